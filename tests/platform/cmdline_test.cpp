// A Windows command line split into arguments, and the wildcards in them
// expanded, on every host; on Windows also against the system's own
// splitting and real folders.
#include "platform/cmdline.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <filesystem>

#include "support/tempdir.h"
#endif

using platform::CommandLineArgument;
using platform::U;
using platform::Utf16ToUtf8;

namespace {

// An argument as text, with where its wildcards stood: "" none, "u" outside
// quotes, "q" inside, "uq" both.
struct Expected {
  std::string text;
  std::string wildcards = "";
};

std::string Wildcards(const CommandLineArgument& a) {
  return std::string(a.unquoted_wildcard ? "u" : "") + (a.quoted_wildcard ? "q" : "");
}

struct SplitCase {
  const char* line;
  std::vector<Expected> args;
};

// Backslashes and quotes as the shell hands them on: R"(...)" is the command
// line exactly as the program receives it.
const SplitCase kSplitCases[] = {
    {R"(v a b)", {{"a"}, {"b"}}},
    {R"(v)", {}},
    {R"(v   a	 b   )", {{"a"}, {"b"}}},  // blanks and a tab between, blanks after
    {R"("C:\Program Files\v.exe" a)", {{"a"}}},
    {R"("C:\dir\"x y)", {{"x"}, {"y"}}},  // the program name ends at its closing quote
    {R"(C:\dir\v.exe "a b" c)", {{"a b"}, {"c"}}},
    {R"(v a"b c"d)", {{"ab cd"}}},
    {R"(v "a b"c d)", {{"a bc"}, {"d"}}},
    {R"(v \"a\")", {{R"("a")"}}},
    {R"(v a\"b)", {{R"(a"b)"}}},
    {R"(v a\b a\\b \\server\share)", {{R"(a\b)"}, {R"(a\\b)"}, {R"(\\server\share)"}}},  // backslashes alone
    {R"(v "C:\My Pictures\\")", {{R"(C:\My Pictures\)"}}},      // two before a quote: one, and the quote closes
    {R"(v "a\\\"b")", {{R"(a\"b)"}}},                           // three: one, and a literal quote
    {R"(v a\\\\"b c")", {{R"(a\\b c)"}}},                       // four: two
    {R"(v "")", {{""}}},
    {R"(v "" b)", {{""}, {"b"}}},
    {R"(v ")", {{""}}},                                        // a quote left open at the end
    {R"(v "a""b")", {{R"(a"b)"}}},                              // a quote right after the closing one
    {R"(v """a""")", {{R"("a")"}}},
    {R"(v "a"""b")", {{R"(a"b)"}}},
    {R"(v "a""b c")", {{R"(a"b)"}, {"c"}}},                     // outside quotes again after the literal one
    {R"(v *.bmp)", {{"*.bmp", "u"}}},
    {R"(v "*.bmp")", {{"*.bmp", "q"}}},
    {R"(v sub\?.bmp)", {{R"(sub\?.bmp)", "u"}}},
    {R"(v "My Pictures"\*.bmp)", {{R"(My Pictures\*.bmp)", "u"}}},
    {R"(v "a*"*)", {{"a**", "uq"}}},
    {R"(v \"*\")", {{R"("*")", "u"}}},  // escaped quotes quote nothing
    {R"(v a.bmp -o out.pcb /?)", {{"a.bmp"}, {"-o"}, {"out.pcb"}, {"/?", "u"}}},
    {"v \xC3\x84x.bmp \"\xE4\xB8\xAD \xE6\x96\x87\"", {{"\xC3\x84x.bmp"}, {"\xE4\xB8\xAD \xE6\x96\x87"}}},
};

}  // namespace

TEST(CommandLine, SplitsAsTheWindowsRunTimeDoes) {
  for (const SplitCase& c : kSplitCases) {
    const std::vector<CommandLineArgument> args = platform::SplitCommandLine(U(c.line));
    ASSERT_EQ(args.size(), c.args.size()) << c.line;
    for (size_t i = 0; i < args.size(); ++i) {
      EXPECT_EQ(Utf16ToUtf8(args[i].text), c.args[i].text) << c.line << " #" << i;
      EXPECT_EQ(Wildcards(args[i]), c.args[i].wildcards) << c.line << " #" << i;
    }
  }
  EXPECT_TRUE(platform::SplitCommandLine(u"").empty());
}

#ifdef _WIN32
TEST(CommandLine, SplitsAsTheSystemDoes) {
  for (const SplitCase& c : kSplitCases) {
    const platform::UString line = U(c.line);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(reinterpret_cast<const wchar_t*>(line.c_str()), &argc);
    ASSERT_NE(argv, nullptr) << c.line;
    std::vector<std::string> system;
    for (int i = 1; i < argc; ++i) system.push_back(Utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i])));
    LocalFree(argv);
    std::vector<std::string> ours;
    for (const CommandLineArgument& a : platform::SplitCommandLine(line)) ours.push_back(Utf16ToUtf8(a.text));
    EXPECT_EQ(ours, system) << c.line;
  }
}
#endif

namespace {

struct ExpandCase {
  const char* typed;  // one argument as on the command line
  std::vector<std::string> paths;
};

const ExpandCase kExpandCases[] = {
    {"*.bmp", {"b.bmp", "a.bmp"}},  // the folder's own order
    {R"("*.bmp")", {"*.bmp"}},      // quoted: as it stands
    {R"(sub\?.bmp)", {R"(sub\x.bmp)", R"(sub\y.bmp)"}},
    {"sub/?.bmp", {"sub/x.bmp", "sub/y.bmp"}},  // the folder part as it was typed
    {R"("sub"\?.bmp)", {R"(sub\x.bmp)", R"(sub\y.bmp)"}},  // only the folder quoted
    {R"("s?b"\?.bmp)", {R"(s?b\?.bmp)"}},                 // a quoted wildcard keeps it all as it stands
    {"C:*.bmp", {"C:c.bmp"}},
    {"*", {"a.bmp", "sub"}},  // without "." and ".."
    {"none*.bmp", {"none*.bmp"}},  // nothing matches
    {R"(sub*\a.bmp)", {R"(sub*\a.bmp)"}},  // a wildcard only in the folder part
    {R"(\"*.bmp\")", {R"("*.bmp")"}},
    {"a.bmp", {"a.bmp"}},
};

// The names each pattern matches, in a folder's order.
const std::map<std::string, std::vector<std::string>> kListing = {
    {"*.bmp", {"b.bmp", "a.bmp"}},
    {R"(sub\?.bmp)", {"x.bmp", "y.bmp"}},
    {"sub/?.bmp", {"x.bmp", "y.bmp"}},
    {"C:*.bmp", {"c.bmp"}},
    {"*", {".", "..", "a.bmp", "sub"}},
};

}  // namespace

TEST(CommandLine, ExpandsUnquotedWildcardsOfTheLastComponent) {
  std::vector<std::string> asked;
  const platform::WildcardLister list = [&](const platform::UString& pattern) {
    asked.push_back(Utf16ToUtf8(pattern));
    std::vector<platform::UString> names;
    auto found = kListing.find(Utf16ToUtf8(pattern));
    if (found != kListing.end())
      for (const std::string& n : found->second) names.push_back(U(n));
    return names;
  };
  for (const ExpandCase& c : kExpandCases) {
    const std::vector<CommandLineArgument> args = platform::SplitCommandLine(U(std::string("v ") + c.typed));
    ASSERT_EQ(args.size(), 1u) << c.typed;
    std::vector<std::string> paths;
    for (const platform::UString& p : platform::ExpandWildcards(args[0], list)) paths.push_back(Utf16ToUtf8(p));
    EXPECT_EQ(paths, c.paths) << c.typed;
  }
  // Only patterns go to the folder, as they were typed.
  EXPECT_EQ(asked, (std::vector<std::string>{"*.bmp", R"(sub\?.bmp)", "sub/?.bmp", R"(sub\?.bmp)", "C:*.bmp", "*",
                                             "none*.bmp", R"("*.bmp")"}));
}

#ifdef _WIN32
TEST(CommandLine, ExpandsInARealFolder) {
  namespace fs = std::filesystem;
  testsupport::TempDir dir;
  fs::create_directories(dir / "sub");
  for (const char* name : {"b.bmp", "a.bmp", "c.txt", "sub/x.bmp", "sub/y.bmp", "sub/zz.bmp"})
    testsupport::WriteFile(dir / name, "x");
  testsupport::WriteFile(dir.Path() / fs::path(u"\u00C4x.bmp"), "x");
  const std::string folder = Utf16ToUtf8(dir.Path().u16string());
  const std::string root = folder + "\\";
  const std::string quoted_root = "\"" + folder + "\"\\";  // in case it holds a blank

  // What the folder lists, in its order, is what a pattern stands for.
  auto listed = [&](const fs::path& in, const std::string& prefix, const std::string& ext, size_t stem) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(in)) {
      const std::string name = Utf16ToUtf8(e.path().filename().u16string());
      if (e.path().extension() == ext && (stem == 0 || e.path().stem().u16string().size() == stem))
        names.push_back(prefix + name);
    }
    return names;
  };
  struct Case {
    std::string typed;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {quoted_root + "*.bmp", listed(dir.Path(), root, ".bmp", 0)},
      {quoted_root + "sub\\?.bmp", listed(dir / "sub", root + "sub\\", ".bmp", 1)},
      {"\"" + root + "*.bmp\"", {root + "*.bmp"}},
      {quoted_root + "none*.bmp", {root + "none*.bmp"}},
      {quoted_root + "nowhere\\*.bmp", {root + "nowhere\\*.bmp"}},
  };
  ASSERT_EQ(cases[0].paths.size(), 3u);
  ASSERT_EQ(cases[1].paths.size(), 2u);
  for (const Case& c : cases) {
    const std::vector<CommandLineArgument> args = platform::SplitCommandLine(U("v " + c.typed));
    ASSERT_EQ(args.size(), 1u) << c.typed;
    std::vector<std::string> paths;
    for (const platform::UString& p : platform::ExpandWildcards(args[0], platform::FindMatchingNames))
      paths.push_back(Utf16ToUtf8(p));
    EXPECT_EQ(paths, c.paths) << c.typed;
  }
}
#endif
