#include "platform/cmdline.h"

#include "platform/filenames.h"

namespace platform {

namespace {
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsWildcard(char16_t c) { return c == u'*' || c == u'?'; }

// "*" any run of characters, "?" any one; both already in one letter case.
bool Glob(UStringView pattern, UStringView name) {
  size_t p = 0, n = 0;
  size_t star = UStringView::npos, star_n = 0;  // the last "*", and where its run now ends
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      star_n = n;
    } else if (star != UStringView::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}
}  // namespace

bool MatchesWildcard(UStringView pattern, UStringView name) {
  const UString p = PathKey(pattern, PathRules::Windows), n = PathKey(name, PathRules::Windows);
  if (Glob(p, n)) return true;
  // "*.*", and any pattern that ends in ".*", take a name without a point too.
  const bool any_extension = p.size() >= 2 && p.compare(p.size() - 2, 2, u".*") == 0;
  return any_extension && n.find(u'.') == UString::npos && Glob(UStringView(p).substr(0, p.size() - 2), n);
}

std::vector<CommandLineArgument> SplitCommandLine(UStringView line) {
  const size_t n = line.size();
  size_t i = 0;
  if (n > 0 && line[0] == u'"') {
    i = 1;
    while (i < n && line[i] != u'"') ++i;
    if (i < n) ++i;
  } else {
    while (i < n && !IsBlank(line[i])) ++i;
  }

  std::vector<CommandLineArgument> args;
  for (;;) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i >= n) break;
    CommandLineArgument arg;
    bool quoted = false;
    bool just_closed = false;  // the character before was the quote that closed a quoted part
    while (i < n && (quoted || !IsBlank(line[i]))) {
      if (line[i] == u'\\') {
        size_t run = 0;
        while (i + run < n && line[i + run] == u'\\') ++run;
        just_closed = false;
        if (i + run >= n || line[i + run] != u'"') {
          arg.text.append(run, u'\\');
          i += run;
          continue;
        }
        arg.text.append(run / 2, u'\\');
        i += run;
        if (run % 2 == 1) {
          arg.text += u'"';
          ++i;
          continue;
        }
        // An even run: the quote that follows opens or closes, below.
      }
      const char16_t c = line[i++];
      if (c == u'"') {
        if (just_closed) {
          arg.text += u'"';
          just_closed = false;
        } else {
          just_closed = quoted;
          quoted = !quoted;
        }
        continue;
      }
      if (IsWildcard(c)) (quoted ? arg.quoted_wildcard : arg.unquoted_wildcard) = true;
      arg.text += c;
      just_closed = false;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::vector<UString> ExpandWildcards(const CommandLineArgument& argument, const WildcardLister& list) {
  const UString name = ExtractFileName(argument.text, PathRules::Windows);
  bool pattern = false;
  for (char16_t c : name) pattern = pattern || IsWildcard(c);
  if (!pattern || !argument.unquoted_wildcard || argument.quoted_wildcard) return {argument.text};

  const UString folder = ExtractFilePath(argument.text, PathRules::Windows);
  std::vector<UString> paths;
  // The system also matches a name's short 8.3 form (picture_longname.bmpx
  // as PICTUR~1.BMP): only the name itself counts.
  for (const UString& found : list(argument.text))
    if (found != u"." && found != u".." && MatchesWildcard(name, found)) paths.push_back(folder + found);
  if (paths.empty()) return {argument.text};
  return paths;
}

}  // namespace platform
