// The file functions on Linux and other POSIX systems.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/errors.h"
#include "platform/filenames.h"
#include "platform/files_common.h"

namespace platform {

namespace {
// A name as the system takes it: bytes, also those that are not UTF-8.
std::string Narrow(const UString& s) { return NameToBytes(s); }

// A file is written in steps of this size, and the disk starts on each step
// while the rest is still being copied, so that the final fsync waits only
// for the tail.
constexpr size_t kWritebackStep = size_t{4} << 20;

#if defined(__linux__)
void StartWriteback(int fd, off_t from, off_t n) { sync_file_range(fd, from, n, SYNC_FILE_RANGE_WRITE); }  // a hint only
#else
void StartWriteback(int, off_t, off_t) {}  // no such hint: the final fsync does it all
#endif

// The process's file mode mask. It can only be read by setting it, so it is
// read once: two threads doing it at once could leave it at 0.
mode_t CreationMask() {
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

// strerror_r comes in two kinds: the GNU one returns the text, the POSIX one
// fills the buffer. (strerror itself may share one buffer between threads.)
[[maybe_unused]] const char* ErrorText(const char* text, const char*) { return text; }
[[maybe_unused]] const char* ErrorText(int failed, const char* buffer) { return failed ? "Unknown error" : buffer; }
}  // namespace

UString SystemErrorText(int code) {
  char buffer[256] = "";
  return TrimReason(U(ErrorText(strerror_r(code, buffer, sizeof buffer), buffer)));
}

ReplacingFile::ReplacingFile(const UString& path) : path_(path), target_(Narrow(path)) {
  const std::string& target = target_;
  struct stat st {};
  mode_t mode = 0;
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw EFCreateError(path, SystemErrorText(EISDIR));
    // Read-only means read-only, also for root, as on Windows.
    if ((st.st_mode & 0222) == 0) throw EFCreateError(path, SystemErrorText(EACCES));
    int probe = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) throw EFCreateError(path, SystemErrorText(errno));
    close(probe);
    mode = st.st_mode & 07777;
  } else {
    mode = 0666 & ~CreationMask();
  }
  std::string folder = Narrow(ExtractFilePath(path, PathRules::Posix));
  temp_ = folder + "." + Narrow(ExtractFileName(path, PathRules::Posix)) + ".XXXXXX";
  int fd = mkostemp(temp_.data(), O_CLOEXEC);
  if (fd < 0) throw EFCreateError(path, SystemErrorText(errno));
  handle_ = fd;
  // The mode the target has, or a new file would get.
  if (fchmod(fd, mode) != 0) {
    int err = errno;
    Discard();
    throw EFCreateError(path, SystemErrorText(err));
  }
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::Discard() {
  if (handle_ < 0) return;
  close(static_cast<int>(handle_));
  unlink(temp_.c_str());
  handle_ = -1;
}

void ReplacingFile::Write(std::string_view bytes) {
  if (failed_ || handle_ < 0) throw EWriteError();
  const int fd = static_cast<int>(handle_);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    bool fail;
    size_t allowed = AllowedBytes(left < kWritebackStep ? left : kWritebackStep, &fail);
    ssize_t written = allowed ? write(fd, p, allowed) : 0;
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 || fail) {
      failed_ = true;
      Discard();
      throw EWriteError();
    }
    p += written;
    left -= static_cast<size_t>(written);
    written_ += static_cast<uint64_t>(written);
    if (written_ - started_ >= kWritebackStep) {
      StartWriteback(fd, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_));
      started_ = written_;
    }
  }
}

void ReplacingFile::Commit() {
  if (failed_ || handle_ < 0) throw EWriteError();
  const int fd = static_cast<int>(handle_);
  bool ok = fsync(fd) == 0;
  handle_ = -1;
  if (close(fd) != 0) ok = false;
  if (!ok) {
    failed_ = true;
    unlink(temp_.c_str());
    throw EWriteError();
  }
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    int err = errno;
    failed_ = true;
    unlink(temp_.c_str());
    throw EFCreateError(path_, SystemErrorText(err));
  }
}

InputFile::InputFile(const UString& path) : path_(path) {
  handle_ = open(Narrow(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (handle_ < 0) throw EFOpenError(path, SystemErrorText(errno));
  struct stat st {};
  if (fstat(static_cast<int>(handle_), &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(static_cast<int>(handle_));
    handle_ = -1;
    throw EFOpenError(path, SystemErrorText(err));
  }
  size_ = static_cast<uint64_t>(st.st_size);
}

InputFile::~InputFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

size_t InputFile::Read(void* buffer, size_t n) {
  size_t total = 0;
  char* p = static_cast<char*>(buffer);
  while (total < n) {
    ssize_t got = read(static_cast<int>(handle_), p + total, n - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Exception(u"Stream read error");
    }
    if (got == 0) break;
    total += static_cast<size_t>(got);
  }
  return total;
}

}  // namespace platform
