// The file functions on Windows.
#include "platform/files.h"

#include <windows.h>

#include <string>

#include "platform/errors.h"
#include "platform/filenames.h"
#include "platform/files_common.h"

namespace platform {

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

ReplacingFile::ReplacingFile(const UString& path) : path_(path), target_(path) {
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
  temp_.reserve(MAX_PATH + 16);  // taking the name below then needs no memory
  if (!GetTempFileNameW(W(folder), L"vsm", 0, temp))
    throw EFCreateError(path, SystemErrorText(static_cast<int>(GetLastError())));
  HANDLE h = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    DeleteFileW(temp);
    throw EFCreateError(path, SystemErrorText(static_cast<int>(err)));
  }
  temp_.assign(reinterpret_cast<const char16_t*>(temp));
  handle_ = reinterpret_cast<intptr_t>(h);
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::Discard() {
  if (handle_ == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  DeleteFileW(W(temp_));
  handle_ = -1;
}

void ReplacingFile::Write(std::string_view bytes) {
  if (failed_ || handle_ == -1) throw EWriteError();
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    bool fail;
    size_t chunk = left > (1u << 24) ? (1u << 24) : left;
    size_t allowed = AllowedBytes(chunk, &fail);
    DWORD written = 0;
    bool ok = !allowed || WriteFile(h, p, static_cast<DWORD>(allowed), &written, nullptr);
    if (!ok || fail || written != allowed) {
      failed_ = true;
      Discard();
      throw EWriteError();
    }
    p += written;
    left -= written;
    written_ += written;
  }
}

void ReplacingFile::Commit() {
  if (failed_ || handle_ == -1) throw EWriteError();
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  const bool ok = FlushFileBuffers(h);
  CloseHandle(h);
  handle_ = -1;
  if (!ok) {
    failed_ = true;
    DeleteFileW(W(temp_));
    throw EWriteError();
  }
  if (!MoveFileExW(W(temp_), W(target_), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD err = GetLastError();
    failed_ = true;
    DeleteFileW(W(temp_));
    throw EFCreateError(path_, SystemErrorText(static_cast<int>(err)));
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
  handle_ = reinterpret_cast<intptr_t>(h);
}

InputFile::~InputFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

size_t InputFile::Read(void* buffer, size_t n) {
  size_t total = 0;
  char* p = static_cast<char*>(buffer);
  while (total < n) {
    DWORD want = static_cast<DWORD>((n - total) > (1u << 24) ? (1u << 24) : (n - total));
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), p + total, want, &got, nullptr)) throw Exception(u"Stream read error");
    if (got == 0) break;
    total += got;
  }
  return total;
}

}  // namespace platform
