// The command line as a Windows program receives it: one text that the
// program splits itself, and wildcards that the program expands itself,
// since no Windows shell does either.
#pragma once
#include <functional>
#include <vector>

#include "platform/ustring.h"

namespace platform {

// One argument, and where its wildcard characters ("*", "?") stood.
struct CommandLineArgument {
  UString text;
  bool unquoted_wildcard = false;  // one stood outside double quotes
  bool quoted_wildcard = false;    // one stood inside double quotes
};

// The arguments after the program name, split by the rules of
// CommandLineToArgvW and the C run-time:
// - arguments are separated by spaces and tabs outside double quotes;
// - the program name ends at the next double quote when it starts with one,
//   else at the first space or tab; backslashes are plain characters in it;
// - 2n backslashes before a double quote give n backslashes, and the quote
//   opens or closes a quoted part; 2n + 1 give n backslashes and a literal
//   double quote; backslashes before anything else are themselves;
// - a double quote right after the one that closed a quoted part is a
//   literal double quote, and what follows is outside quotes again.
std::vector<CommandLineArgument> SplitCommandLine(UStringView line);

// The names that a pattern matches in its folder, in the order the folder
// lists them (on Windows: FindFirstFileW and FindNextFileW).
using WildcardLister = std::function<std::vector<UString>(const UString& pattern)>;

// Whether a file name matches a wildcard pattern as Windows users know it:
// "*" any run of characters, "?" any one, letters without regard to case; a
// pattern that ends in ".*" ("*.*") takes a name without a point as well.
bool MatchesWildcard(UStringView pattern, UStringView name);

// What an argument stands for, as the C run-times expand wildcards: when its
// last component holds "*" or "?" and no wildcard of it was quoted, each name
// that `list` gives for it except "." and ".." and those that do not match it
// themselves (MatchesWildcard), after the argument's folder part as it was
// written; else, and when nothing matches, the argument itself.
std::vector<UString> ExpandWildcards(const CommandLineArgument& argument, const WildcardLister& list);

#ifdef _WIN32
// This process's command line (GetCommandLineW).
UString ProcessCommandLine();
// The names in a folder that match the pattern's last component, as
// FindFirstFileW gives them; none when the pattern matches nothing.
std::vector<UString> FindMatchingNames(const UString& pattern);
#endif

}  // namespace platform
