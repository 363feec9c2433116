/*
 * Splits and joins paths as plain text, without asking the file system. The name, folder and
 * extension functions share two searches from the end, for the last delimiter and for the last
 * point after it, so they agree on where a path divides.
 */
#include "platform/filenames.h"

#include "platform/uppercase.h"

namespace platform {

namespace {
bool IsDelimiter(char16_t c, PathRules rules) {
  if (rules == PathRules::Windows) return c == u'\\' || c == u'/' || c == u':';
  return c == u'/';
}

// Index just past the last delimiter (0 when there is none).
size_t NameStart(UStringView path, PathRules rules) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsDelimiter(path[i - 1], rules)) return i;
  return 0;
}

// Index of the extension's point, or npos.
size_t ExtStart(UStringView path, PathRules rules) {
  size_t start = NameStart(path, rules);
  // Stopping at the name keeps a folder's point out: in "a.b/c" the name starts at 4, so there is
  // no extension.
  for (size_t i = path.size(); i > start; --i)
    if (path[i - 1] == u'.') return i - 1;
  return UStringView::npos;
}
}  // namespace

UString ExtractFileName(UStringView path, PathRules rules) {
  return UString(path.substr(NameStart(path, rules)));
}

UString ExtractFilePath(UStringView path, PathRules rules) {
  return UString(path.substr(0, NameStart(path, rules)));
}

UString ExtractFileExt(UStringView path, PathRules rules) {
  size_t p = ExtStart(path, rules);
  return p == UStringView::npos ? UString() : UString(path.substr(p));
}

UString ChangeFileExt(UStringView path, UStringView extension, PathRules rules) {
  size_t p = ExtStart(path, rules);
  UString out(p == UStringView::npos ? path : path.substr(0, p));
  out += extension;
  return out;
}

UString InFolder(UStringView folder, UStringView name, PathRules rules) {
  UString out(folder);
  // Under Windows rules a colon counts too, so "C:" and "x" give "C:x".
  if (!out.empty() && !IsDelimiter(out.back(), rules)) out += rules == PathRules::Windows ? u'\\' : u'/';
  out += name;
  return out;
}

UString PathKey(UStringView path, PathRules rules) {
  if (rules != PathRules::Windows) return UString(path);
  // For comparing only: "c:\a" and "C:/A" both become "C:/A".
  UString key = UpperCaseOfName(path);
  for (char16_t& c : key)
    if (c == u'\\') c = u'/';
  return key;
}

UString FirstChars(UStringView text, size_t n) { return UString(text.substr(0, n)); }

}  // namespace platform
