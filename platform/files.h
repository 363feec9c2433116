// Reading and writing files, behind a few small functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/ustring.h"

namespace platform {

// Writes `pieces`, one after the other, as the whole new content of `path`.
// The bytes go to a temporary file beside the target, which replaces the
// target only once every byte is written, so a failure never leaves a
// half-written file and an existing target stays as it was.
// Raises EFCreateError (target cannot be created or replaced) or EWriteError.
void SaveFileReplacing(const UString& path, const std::vector<std::string_view>& pieces);

// A file opened for reading, closed by the destructor.
class InputFile {
 public:
  // Raises EFOpenError with the path and the system's reason.
  explicit InputFile(const UString& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  uint64_t Size() const { return size_; }
  // Reads up to n bytes; returns how many were read (0 at the end).
  // Raises Exception("Stream read error") on an I/O error.
  size_t Read(void* buffer, size_t n);

 private:
  UString path_;
  uint64_t size_ = 0;
  intptr_t handle_ = -1;  // the system's: a file descriptor, or a HANDLE on Windows
};

// The system's description of an error code (errno, or GetLastError() on
// Windows), without trailing blanks and full stops.
UString SystemErrorText(int code);

namespace testing {
// Makes writes of SaveFileReplacing fail (as on a full disk) once `bytes`
// bytes have been written; a negative value turns this off.
void FailWritesAfter(long long bytes);
}  // namespace testing

}  // namespace platform
