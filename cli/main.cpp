#include <iostream>
#include <vector>

#include "cli/convert.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<platform::UString> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
  return cli::Run(args, std::cout, std::cerr);
}
#else
int main(int argc, char** argv) {
  // Arguments are names as the system holds them: bytes, kept even where
  // they are not UTF-8.
  std::vector<platform::UString> args;
  for (int i = 1; i < argc; ++i) args.push_back(platform::NameFromBytes(argv[i]));
  return cli::Run(args, std::cout, std::cerr);
}
#endif
