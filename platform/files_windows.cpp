// The file functions on Windows.
#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/filenames.h"
#include "platform/files_common.h"

namespace platform {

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

namespace {

std::wstring Wide(const UString& s) { return std::wstring(reinterpret_cast<const wchar_t*>(s.c_str()), s.size()); }
int LastError() { return static_cast<int>(GetLastError()); }

// The path in its full "\\?\" form, which has no MAX_PATH limit; the path itself
// when the system cannot make it full.
std::wstring ExtendedPath(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  full.resize(n);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// A path the system takes at any length: a long one in its extended form.
std::wstring SystemPath(const std::wstring& path) {
  constexpr size_t kShortEnough = MAX_PATH - 12;
  return path.size() < kShortEnough ? path : ExtendedPath(path);
}

// --- Temporary files, removed when the console ends the process --------------

std::mutex g_temp_lock;
std::vector<std::wstring>* g_temp_names = nullptr;

BOOL WINAPI RemoveTempFiles(DWORD) {
  std::lock_guard<std::mutex> lock(g_temp_lock);
  if (g_temp_names)
    for (const std::wstring& name : *g_temp_names) DeleteFileW(name.c_str());
  return FALSE;  // and the default handler ends the process
}

void Publish(const std::wstring& name) {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(RemoveTempFiles, TRUE); });
  std::lock_guard<std::mutex> lock(g_temp_lock);
  if (!g_temp_names) g_temp_names = new std::vector<std::wstring>;
  g_temp_names->push_back(name);
}

void Withdraw(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(g_temp_lock);
  if (!g_temp_names) return;
  auto it = std::find(g_temp_names->begin(), g_temp_names->end(), name);
  if (it != g_temp_names->end()) g_temp_names->erase(it);
}

// A name of a short fixed pattern, "vsm" and eight hex digits, in the folder.
std::wstring TempName(const UString& folder) {
  static std::atomic<unsigned> counter{0};
  const unsigned v = (GetCurrentProcessId() << 16) ^ GetTickCount() ^ (counter++ * 2654435761u);
  wchar_t name[16];
  swprintf(name, 16, L"vsm%08X.tmp", v);
  return Wide(InFolder(folder, reinterpret_cast<const char16_t*>(name), PathRules::Windows));
}

}  // namespace

namespace testing {
void UseNamedTemporaries(bool) {}  // they always are
}  // namespace testing

struct OutputFile::System {
  UString path;            // as the user gave it, for messages
  std::wstring target;     // the file to replace, as the system takes it
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool existed = false;
  bool in_place = false;   // writing into the target itself
  bool created = false;    // in place, into a file this output created
  std::wstring temp;       // the temporary file, published
  bool committed = false;
};

namespace {

struct Closer {
  void operator()(OutputFile::System* s) const noexcept { CloseOutput(s); }
};
using Output = std::unique_ptr<OutputFile::System, Closer>;

[[noreturn]] void Refuse(const Output& s, const UString& reason) { throw EFCreateError(s->path, reason); }

// What an existing target is: refused unless a file on a disk, and followed
// to the file it finally names (a link's target, which is then replaced).
void CheckExistingTarget(const Output& s, DWORD attributes) {
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
    Refuse(s, SystemErrorText(ERROR_ACCESS_DENIED));
  struct Handle {
    HANDLE h;
    ~Handle() { CloseHandle(h); }
  };
  DWORD type;
  std::wstring final_path;
  {
    const Handle file{CreateFileW(s->target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE) Refuse(s, SystemErrorText(LastError()));
    type = GetFileType(file.h);
    if (type == FILE_TYPE_DISK) {
      DWORD n = GetFinalPathNameByHandleW(file.h, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (n) {
        final_path.resize(n);
        n = GetFinalPathNameByHandleW(file.h, final_path.data(), n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        final_path.resize(n);
      }
    }
  }
  if (type != FILE_TYPE_DISK) Refuse(s, type == FILE_TYPE_PIPE ? u"It is a pipe, not a regular file"
                                                               : u"It is a device, not a regular file");
  if (!final_path.empty() &&
      CompareStringOrdinal(ExtendedPath(s->target).c_str(), -1, final_path.c_str(), -1, TRUE) != CSTR_EQUAL)
    s->target = final_path;
  // The target must be writable by us now: read-only, or held by another
  // program without sharing, fails here and the file is left alone.
  HANDLE probe = CreateFileW(s->target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) Refuse(s, SystemErrorText(LastError()));
  CloseHandle(probe);
}

UString FolderOf(const std::wstring& target) {
  return ExtractFilePath(UString(reinterpret_cast<const char16_t*>(target.c_str()), target.size()), PathRules::Windows);
}

}  // namespace

OutputFile::System* OpenOutput(const UString& path) {
  Output s(new OutputFile::System);
  s->path = path;
  s->target = SystemPath(Wide(path));
  const DWORD attributes = GetFileAttributesW(s->target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    s->existed = true;
    CheckExistingTarget(s, attributes);
  }
  const UString folder = FolderOf(s->target);
  DWORD err = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS); ++attempt) {
    std::wstring temp = SystemPath(TempName(folder));
    // Shared for deletion, so that the console handler can remove it while
    // it is being written.
    s->handle = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (s->handle != INVALID_HANDLE_VALUE) {
      s->temp = std::move(temp);
      Publish(s->temp);
      return s.release();
    }
    err = GetLastError();
  }
  // No temporary file beside the target: write into the target itself, as
  // a plain save does; creating it gives the reason when that fails too.
  s->handle = CreateFileW(s->target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          s->existed ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (s->handle == INVALID_HANDLE_VALUE) Refuse(s, SystemErrorText(LastError()));
  s->created = !s->existed;
  s->in_place = true;
  return s.release();
}

bool WriteOutput(OutputFile::System& s, const char* p, size_t left) {
  while (left > 0) {
    bool fail;
    const size_t chunk = left > (1u << 24) ? (1u << 24) : left;
    const size_t allowed = AllowedBytes(chunk, &fail);
    DWORD written = 0;
    if (allowed && !WriteFile(s.handle, p, static_cast<DWORD>(allowed), &written, nullptr)) return false;
    if (fail || written != allowed) return false;
    p += written;
    left -= written;
  }
  return true;
}

bool FinishOutput(OutputFile::System& s, uint64_t size) {
  if (s.in_place) {
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(s.handle, end, nullptr, FILE_BEGIN) || !SetEndOfFile(s.handle)) return false;
  }
  return FlushFileBuffers(s.handle) != 0;
}

void CommitOutput(OutputFile::System& s) {
  CloseHandle(s.handle);
  s.handle = INVALID_HANDLE_VALUE;
  if (!s.in_place) {
    if (!MoveFileExW(s.temp.c_str(), s.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      throw EFCreateError(s.path, SystemErrorText(LastError()));
    Withdraw(s.temp);
    s.temp.clear();
  }
  s.committed = true;
}

void CloseOutput(OutputFile::System* s) noexcept {
  if (!s) return;
  if (s->handle != INVALID_HANDLE_VALUE) CloseHandle(s->handle);
  if (!s->committed) {
    if (!s->temp.empty()) DeleteFileW(s->temp.c_str());
    if (s->created) DeleteFileW(s->target.c_str());
  }
  if (!s->temp.empty()) Withdraw(s->temp);
  delete s;
}

FileIdentity IdentifyFile(const UString& path) {
  const std::wstring p = SystemPath(Wide(path));
  const std::string spelled = "?" + Utf16ToUtf8(PathKey(path, PathRules::Windows));
  HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return {spelled, true};  // a device: known by its name
    return {std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
                std::to_string(info.nFileIndexLow),
            true};
  }
  UString folder = ExtractFilePath(path, PathRules::Windows);
  if (folder.empty()) folder = u".";
  if (folder == path) return {spelled, false};
  const FileIdentity in = IdentifyFile(folder);
  if (!in.Exists) return {spelled, false};
  return {in.Key + "/" + Utf16ToUtf8(PathKey(ExtractFileName(path, PathRules::Windows), PathRules::Windows)), false};
}

InputFile::InputFile(const UString& path) : path_(path) {
  HANDLE h = CreateFileW(SystemPath(Wide(path)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

bool IsFolder(const UString& path) {
  const DWORD attributes = GetFileAttributesW(SystemPath(Wide(path)).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void MakeFolders(const UString& path) {
  const std::wstring p = Wide(path);
  auto delimiter = [&](size_t i) { return p[i] == L'\\' || p[i] == L'/'; };
  // A drive ("C:", "C:\\") or a share ("\\\\server\\share\\") is there or not; the
  // folders below it are made from the top down.
  size_t start = 0;
  if (p.size() >= 2 && p[1] == L':') {
    start = 2;
  } else if (p.size() >= 2 && delimiter(0) && delimiter(1)) {
    int names = 0;
    for (start = 2; start < p.size() && names < 2; ++start)
      if (delimiter(start)) ++names;
  }
  for (size_t end = start; end <= p.size(); ++end) {
    if (end < p.size() && !delimiter(end)) continue;
    if (end == 0 || delimiter(end - 1)) continue;  // no name before this delimiter
    const std::wstring folder = SystemPath(p.substr(0, end));
    if (CreateDirectoryW(folder.c_str(), nullptr)) continue;
    const int err = LastError();
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) RaiseFolderError(path, err);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) RaiseFolderError(path, ERROR_DIRECTORY);
  }
}

}  // namespace platform
