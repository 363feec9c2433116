#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/filenames.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#endif

namespace platform {

namespace {
std::atomic<long long> g_write_budget{-1};

UString TrimReason(UString text) {
  while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
  return text;
}

// How many of n bytes the write seam lets through.
size_t AllowedBytes(size_t n, bool* fail) {
  long long budget = g_write_budget.load();
  *fail = false;
  if (budget < 0) return n;
  if (static_cast<unsigned long long>(budget) >= n) {
    g_write_budget = budget - static_cast<long long>(n);
    return n;
  }
  g_write_budget = 0;
  *fail = true;
  return static_cast<size_t>(budget);
}
}  // namespace

namespace testing {
void FailWritesAfter(long long bytes) { g_write_budget = bytes; }
}  // namespace testing

#ifdef _WIN32

namespace {
const wchar_t* W(const UString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
}  // namespace

UString SystemErrorText(int code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  UString text;
  if (n && buffer) text.assign(reinterpret_cast<const char16_t*>(buffer), n);
  if (buffer) LocalFree(buffer);
  if (text.empty()) text = U("System error " + std::to_string(code));
  return TrimReason(text);
}

void SaveFileReplacing(const UString& path, const std::vector<std::string_view>& pieces) {
  DWORD attributes = GetFileAttributesW(W(path));
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Checked here too, since the system's own check does not hold for every
    // account everywhere (Wine run as root).
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
      throw EFCreateError(path, SystemErrorText(ERROR_ACCESS_DENIED));
    // The target must be writable by us now: read-only, or held by another
    // program without sharing, fails here and the file is left alone.
    HANDLE probe = CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) throw EFCreateError(path, SystemErrorText(static_cast<int>(GetLastError())));
    CloseHandle(probe);
  }
  UString folder = ExtractFilePath(path, PathRules::Windows);
  if (folder.empty()) folder = u".";
  wchar_t temp[MAX_PATH + 16];
  if (!GetTempFileNameW(W(folder), L"vsm", 0, temp))
    throw EFCreateError(path, SystemErrorText(static_cast<int>(GetLastError())));
  HANDLE h = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    DeleteFileW(temp);
    throw EFCreateError(path, SystemErrorText(static_cast<int>(err)));
  }
  bool ok = true;
  for (std::string_view piece : pieces) {
    const char* p = piece.data();
    size_t left = piece.size();
    while (ok && left > 0) {
      bool fail;
      size_t chunk = left > (1u << 24) ? (1u << 24) : left;
      size_t allowed = AllowedBytes(chunk, &fail);
      DWORD written = 0;
      if (allowed && !WriteFile(h, p, static_cast<DWORD>(allowed), &written, nullptr)) ok = false;
      if (fail || written != allowed) ok = false;
      p += written;
      left -= written;
    }
    if (!ok) break;
  }
  if (ok && !FlushFileBuffers(h)) ok = false;
  CloseHandle(h);
  if (!ok) {
    DeleteFileW(temp);
    throw EWriteError();
  }
  if (!MoveFileExW(temp, W(path), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD err = GetLastError();
    DeleteFileW(temp);
    throw EFCreateError(path, SystemErrorText(static_cast<int>(err)));
  }
}

InputFile::InputFile(const UString& path) : path_(path) {
  HANDLE h = CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw EFOpenError(path, SystemErrorText(static_cast<int>(GetLastError())));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    throw EFOpenError(path, SystemErrorText(ERROR_ACCESS_DENIED));
  }
  size_ = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  handle_ = h;
}

InputFile::~InputFile() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

size_t InputFile::Read(void* buffer, size_t n) {
  size_t total = 0;
  char* p = static_cast<char*>(buffer);
  while (total < n) {
    DWORD want = static_cast<DWORD>((n - total) > (1u << 24) ? (1u << 24) : (n - total));
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), p + total, want, &got, nullptr)) throw Exception(u"Stream read error");
    if (got == 0) break;
    total += got;
  }
  return total;
}

#else

namespace {
// A name as the system takes it: bytes, also those that are not UTF-8.
std::string Narrow(const UString& s) { return NameToBytes(s); }
}  // namespace

UString SystemErrorText(int code) { return TrimReason(U(std::strerror(code))); }

void SaveFileReplacing(const UString& path, const std::vector<std::string_view>& pieces) {
  const std::string target = Narrow(path);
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
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  std::string folder = Narrow(ExtractFilePath(path, PathRules::Posix));
  std::string temp = folder + "." + Narrow(ExtractFileName(path, PathRules::Posix)) + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw EFCreateError(path, SystemErrorText(errno));
  bool ok = true;
#if defined(__linux__)
  // The disk starts on what is written while the rest is still being copied,
  // so that the final fsync waits only for the tail.
  constexpr off_t kWritebackStep = off_t{4} << 20;
  off_t written_total = 0, flushed = 0;
#endif
  for (std::string_view piece : pieces) {
    const char* p = piece.data();
    size_t left = piece.size();
    while (ok && left > 0) {
      bool fail;
#if defined(__linux__)
      size_t allowed = AllowedBytes(left < size_t{kWritebackStep} ? left : size_t{kWritebackStep}, &fail);
#else
      size_t allowed = AllowedBytes(left, &fail);
#endif
      ssize_t written = allowed ? write(fd, p, allowed) : 0;
      if (written < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      p += written;
      left -= static_cast<size_t>(written);
      if (fail) ok = false;
#if defined(__linux__)
      written_total += written;
      if (written_total - flushed >= kWritebackStep) {
        sync_file_range(fd, flushed, written_total - flushed, SYNC_FILE_RANGE_WRITE);  // a hint only
        flushed = written_total;
      }
#endif
    }
    if (!ok) break;
  }
  if (ok && fchmod(fd, mode) != 0) ok = false;
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlink(temp.c_str());
    throw EWriteError();
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    throw EFCreateError(path, SystemErrorText(err));
  }
}

InputFile::InputFile(const UString& path) : path_(path) {
  fd_ = open(Narrow(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw EFOpenError(path, SystemErrorText(errno));
  struct stat st {};
  if (fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd_);
    fd_ = -1;
    throw EFOpenError(path, SystemErrorText(err));
  }
  size_ = static_cast<uint64_t>(st.st_size);
}

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

size_t InputFile::Read(void* buffer, size_t n) {
  size_t total = 0;
  char* p = static_cast<char*>(buffer);
  while (total < n) {
    ssize_t got = read(fd_, p + total, n - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Exception(u"Stream read error");
    }
    if (got == 0) break;
    total += static_cast<size_t>(got);
  }
  return total;
}

#endif

}  // namespace platform
