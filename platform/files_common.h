// What the file code of each system shares.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "platform/ustring.h"

namespace platform {

// A system's error text without its trailing blanks and full stops.
UString TrimReason(UString text);

// Raises EFOpenError for `path` when the open seam (testing::FailOpensAfter)
// refuses another opening.
void CheckOpenAllowed(const UString& path);

// How many of n bytes the write seam (testing::FailWritesAfter) lets through;
// sets *fail when it stops the write there.
size_t AllowedBytes(size_t n, bool* fail);

// Raises the error of MakeFolders for `path`, with the reason of the system's
// error `code`.
[[noreturn]] void RaiseFolderError(const UString& path, int code);

// The system's side of an OutputFile. OpenOutput raises EFCreateError;
// NewIdentity is the Key of the file written; WriteOutput and FinishOutput
// (which is given the whole length) return false when the disk fails.
// InstallOutput puts the file in place (EFCreateError), with `keep_old`
// keeping the file it replaces aside, for RestoreOutput to put back or
// DropOld to remove; CloseOutput removes whatever was not installed, and
// frees the state.
OutputFile::System* OpenOutput(const UString& path);
const std::string& NewIdentity(const OutputFile::System& s);
bool WriteOutput(OutputFile::System& s, const char* bytes, size_t n);
bool FinishOutput(OutputFile::System& s, uint64_t size);
void InstallOutput(OutputFile::System& s, bool keep_old);
void RestoreOutput(OutputFile::System& s) noexcept;
void DropOld(OutputFile::System& s) noexcept;
void CloseOutput(OutputFile::System* s) noexcept;

// Between the two, the end of the process (a signal, the console's Ctrl+C)
// waits: what is put in place meanwhile is put there whole or put back whole.
// They nest.
void HoldProcessEnd();
void ReleaseProcessEnd();

}  // namespace platform
