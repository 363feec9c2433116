#include <exception>
#include <iostream>
#include <new>
#include <vector>

#include "cli/convert.h"
#include "platform/cmdline.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

cli::Prompt HostPrompt() {
  cli::Prompt prompt;
  prompt.out_is_terminal = platform::IsTerminal(platform::StdStream::Out);
  prompt.err_is_terminal = platform::IsTerminal(platform::StdStream::Err);
  prompt.err_columns = [] { return platform::TerminalColumns(platform::StdStream::Err); };
  return prompt;
}

int RunAtPrompt(const std::vector<platform::UString>& args, const cli::Prompt& prompt) {
  platform::HandleInterruptions();
  std::ostream& out = platform::TextStream(platform::StdStream::Out);
  std::ostream& err = platform::TextStream(platform::StdStream::Err);
  int code = cli::kExitFailed;
  // What the conversions do not answer themselves (a thread the system will
  // not make, a fault of the program) ends the run with its message, not with
  // an abort: the files being written are discarded as any failure leaves
  // them, and those in place stay whole.
  try {
    code = cli::Run(args, out, err, prompt);
  } catch (const std::bad_alloc&) {
    err << "vesmark-convert: Out of memory.\n";
  } catch (const std::exception& e) {
    err << "vesmark-convert: The run stopped: " << platform::Printable(e.what()) << ".\n";
  } catch (...) {
    err << "vesmark-convert: The run stopped on an unknown error.\n";
  }
  // Output that never arrived is a failure, as careful command-line tools
  // have it: a full disk or a closed pipe is not a success.
  const platform::UString reason = platform::FinishStandardOutput();
  if (!reason.empty()) {
    err << "vesmark-convert: Cannot write to standard output. " << platform::Utf16ToUtf8(reason) << ".\n";
    if (code == cli::kExitOk) code = cli::kExitFailed;
  }
  err.flush();
  return code;
}

}  // namespace

#ifdef _WIN32
// The run-time expands no wildcards of its own: it would also expand quoted
// ones, which the program's own expansion keeps as they were typed.
extern "C" {
int _dowildcard = 0;
}

// The arguments come from the command line as typed, since only it tells
// which wildcards were quoted; wmain's own are not used.
int wmain(int, wchar_t**) {
  const std::vector<platform::CommandLineArgument> line = platform::SplitCommandLine(platform::ProcessCommandLine());
  std::vector<platform::UString> args;
  for (const platform::CommandLineArgument& a : line) args.push_back(a.text);
  cli::Prompt prompt = HostPrompt();
  prompt.expand_input = [&line](size_t index) { return platform::ExpandWildcards(line[index], platform::FindMatchingNames); };
  return RunAtPrompt(args, prompt);
}
#else
int main(int argc, char** argv) {
  // Arguments are names as the system holds them: bytes, kept even where
  // they are not UTF-8.
  std::vector<platform::UString> args;
  for (int i = 1; i < argc; ++i) args.push_back(platform::NameFromBytes(argv[i]));
  return RunAtPrompt(args, HostPrompt());
}
#endif
