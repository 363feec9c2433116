// What the file code of each system shares.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "platform/ustring.h"

namespace platform {

// A system's error text without its trailing blanks and full stops.
UString TrimReason(UString text);

// How many of n bytes the write seam (testing::FailWritesAfter) lets through;
// sets *fail when it stops the write there.
size_t AllowedBytes(size_t n, bool* fail);

// Raises the error of MakeFolders for `path`, with the reason of the system's
// error `code`.
[[noreturn]] void RaiseFolderError(const UString& path, int code);

// The system's side of an OutputFile. OpenOutput raises EFCreateError;
// WriteOutput and FinishOutput (which is given the whole length) return
// false when the disk fails; CommitOutput raises EFCreateError; CloseOutput
// removes whatever was not committed and frees the state.
OutputFile::System* OpenOutput(const UString& path);
bool WriteOutput(OutputFile::System& s, const char* bytes, size_t n);
bool FinishOutput(OutputFile::System& s, uint64_t size);
void CommitOutput(OutputFile::System& s);
void CloseOutput(OutputFile::System* s) noexcept;

}  // namespace platform
