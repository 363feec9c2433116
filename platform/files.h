// Reading and writing files, behind a few small functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytesink.h"
#include "platform/ustring.h"

namespace platform {

// A file written as its bytes are made, so that no writer holds it whole.
// The bytes go to a temporary file beside the target, which replaces the
// target only in Commit, once every byte is written: a failure, or a file
// dropped without Commit, never leaves a half-written file, and an existing
// target stays as it was.
class ReplacingFile final : public ByteSink {
 public:
  // Checks that `path` can be written (not a folder, not read-only, not held
  // by another program) and creates the temporary file beside it.
  // Raises EFCreateError.
  explicit ReplacingFile(const UString& path);
  // Without Commit, removes the temporary file.
  ~ReplacingFile() override;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Appends `bytes`. Raises EWriteError, having removed the temporary file;
  // so does every later Write or Commit.
  void Write(std::string_view bytes) override;
  // Makes what was written the target's content. Raises EWriteError (the
  // bytes did not reach the disk) or EFCreateError (the target could not
  // be replaced); either way the target stays as it was.
  void Commit();

 private:
  void Discard();

  // The names as the system takes them, made before the temporary file is,
  // so that nothing which could fail for want of memory comes between its
  // creation and its removal.
#ifdef _WIN32
  using SystemName = UString;
#else
  using SystemName = std::string;  // the bytes of the name
#endif

  UString path_;
  SystemName target_;
  SystemName temp_;
  intptr_t handle_ = -1;  // the system's: a file descriptor, or a HANDLE on Windows
  bool failed_ = false;
  uint64_t written_ = 0;
  uint64_t started_ = 0;  // the bytes whose way to the disk has been started
};

// Writes `pieces`, one after the other, as the whole new content of `path`:
// a ReplacingFile written and committed in one go, with its guarantees.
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
// Makes writes of ReplacingFile (and so of SaveFileReplacing) fail (as on a full disk) once `bytes`
// bytes have been written; a negative value turns this off.
void FailWritesAfter(long long bytes);
}  // namespace testing

}  // namespace platform
