// File name functions, with the path delimiters of a host.
#pragma once
#include "platform/ustring.h"

namespace platform {

enum class PathRules {
  Windows,  // "\", "/" and ":" end a folder or drive part
  Posix,    // only "/"
#ifdef _WIN32
  Host = Windows,
#else
  Host = Posix,
#endif
};

// The part after the last delimiter; the whole text when there is none.
UString ExtractFileName(UStringView path, PathRules rules = PathRules::Host);

// The folder part, including its last delimiter; empty when there is none.
UString ExtractFilePath(UStringView path, PathRules rules = PathRules::Host);

// The extension including its point ("" when none): the part from the last
// point that follows the last delimiter.
UString ExtractFileExt(UStringView path, PathRules rules = PathRules::Host);

// Replaces the extension (see ExtractFileExt) by `extension`, which may be
// empty; a name without one gets `extension` appended.
UString ChangeFileExt(UStringView path, UStringView extension, PathRules rules = PathRules::Host);

// `name` inside `folder`, with one delimiter between them: the folder's own
// last one, or else "\" on Windows and "/" elsewhere. An empty folder gives
// the name alone.
UString InFolder(UStringView folder, UStringView name, PathRules rules = PathRules::Host);

// A path as the file system compares it: on Windows without regard to the
// case of any letter (by Windows' upper case, see uppercase.h), and "\" the
// same as "/"; elsewhere as it stands.
UString PathKey(UStringView path, PathRules rules = PathRules::Host);

// The first n UTF-16 units of text, or the whole text when it is shorter.
UString FirstChars(UStringView text, size_t n);

}  // namespace platform
