// The file functions on Windows.
#include "platform/files.h"

#include <windows.h>
#include <tlhelp32.h>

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

// The Key of an open file: its volume and file index.
std::string HandleKey(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return {};
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
         std::to_string(info.nFileIndexLow);
}

// The Key of the file a path names now, "" when none can be opened.
std::string PathKeyOfFile(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string key = HandleKey(h);
  CloseHandle(h);
  return key;
}

// --- What the end of the process leaves to put right --------------------------

// A file of an output that the process must not leave as it is: a temporary
// file, which goes; or, while outputs are put in place together, a target
// that gets its old file back, or is removed when it is new.
struct Pending {
  enum State {
    kTemporary,  // `temp` is a temporary file: remove it
    kAside,      // `temp` is the old target, kept aside: move it back over the new
    kCreated,    // the target is new (the file `identity`): remove it
  };
  std::wstring temp;
  std::wstring target;
  State state = kTemporary;
  std::string identity;
};

void PutRight(const Pending& p) {
  switch (p.state) {
    case Pending::kTemporary:
      DeleteFileW(p.temp.c_str());  // one that deletes itself is gone once its handle closes
      break;
    case Pending::kAside:
      MoveFileExW(p.temp.c_str(), p.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
      break;
    case Pending::kCreated:
      if (PathKeyOfFile(p.target) == p.identity) DeleteFileW(p.target.c_str());
      break;
  }
}

// Every pending file. It changes, together with the files it describes, only
// with the lock held; the console's handler takes the lock for good.
std::recursive_mutex g_lock;
std::vector<const Pending*>* g_pending = nullptr;

// Set once the console's handler has put the pending files right.
HANDLE g_end = nullptr;

// Ctrl+C, Ctrl+Break, the console closed: puts every pending file right and
// has the process end with the status of an interrupted program (as a shell
// gives it for SIGINT), whatever the other threads are doing. It is ended by
// a thread of the program's own, made beforehand: under Wine, the thread the
// console runs this on can hang when it ends the process itself.
BOOL WINAPI PutRightAndEnd(DWORD) {
  g_lock.lock();
  if (g_pending)
    for (const Pending* p : *g_pending) PutRight(*p);
  SetEvent(g_end);
  Sleep(INFINITE);
  return TRUE;
}

// Stops every other thread of the process where it is, once it stands at a
// point where it can be ended: under Wine, ending threads that are busy can
// leave the one that ends the process waiting for them.
void StopOtherThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId()) continue;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, entry.th32ThreadID);
    if (!thread) continue;
    if (SuspendThread(thread) != static_cast<DWORD>(-1)) {
      CONTEXT context{};
      context.ContextFlags = CONTEXT_CONTROL;
      GetThreadContext(thread, &context);  // returns once the thread has stopped
    }
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
}

DWORD WINAPI EndWhenAsked(void*) {
  WaitForSingleObject(g_end, INFINITE);
  StopOtherThreads();
  TerminateProcess(GetCurrentProcess(), 130);
  return 130;
}

void InstallCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_end = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE ender = g_end ? CreateThread(nullptr, 64 * 1024, EndWhenAsked, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                         : nullptr;
    if (!ender) return;  // then the console's default: the process ends, its pending files as they are
    CloseHandle(ender);
    SetConsoleCtrlHandler(PutRightAndEnd, TRUE);
  });
}

// With the lock held.
void Track(std::vector<const Pending*>*& list, const Pending* p) {
  InstallCleanup();
  if (!list) list = new std::vector<const Pending*>;
  if (std::find(list->begin(), list->end(), p) == list->end()) list->push_back(p);
}

void Untrack(const Pending* p) {
  if (!g_pending) return;
  auto it = std::find(g_pending->begin(), g_pending->end(), p);
  if (it != g_pending->end()) g_pending->erase(it);
}

// A name of a short fixed pattern, "vsm" and eight hex digits, in the folder.
std::wstring TempName(const UString& folder) {
  static std::atomic<unsigned> counter{0};
  const unsigned v = (GetCurrentProcessId() << 16) ^ GetTickCount() ^ (counter++ * 2654435761u);
  wchar_t name[16];
  swprintf(name, 16, L"vsm%08X.tmp", v);
  return Wide(InFolder(folder, reinterpret_cast<const char16_t*>(name), PathRules::Windows));
}

// Marks an open file to be deleted when its last handle closes, or clears
// the mark; false when the system cannot.
bool DeleteOnClose(HANDLE h, bool on) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = on ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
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
  bool self_deleting = false;  // the temporary file goes when its handle closes
  Pending pending;         // temp: the temporary file, or after installing the old target
  bool pending_live = false;
  std::string identity;    // of the file written
  bool installed = false;
};

namespace {

struct Closer {
  void operator()(OutputFile::System* s) const noexcept { CloseOutput(s); }
};
using Output = std::unique_ptr<OutputFile::System, Closer>;

[[noreturn]] void Refuse(const OutputFile::System& s, const UString& reason) { throw EFCreateError(s.path, reason); }
[[noreturn]] void Refuse(const OutputFile::System& s, DWORD code) {
  throw EFCreateError(s.path, SystemErrorText(static_cast<int>(code)), code == ERROR_TOO_MANY_OPEN_FILES);
}

// With the lock held.
void Track(OutputFile::System& s, Pending::State state) {
  s.pending.state = state;
  Track(g_pending, &s.pending);
  s.pending_live = true;
}
void Untrack(OutputFile::System& s) {
  Untrack(&s.pending);
  s.pending_live = false;
  s.pending.temp.clear();
}

constexpr char16_t kPipeReason[] = u"It is a pipe, not a regular file";
constexpr char16_t kDeviceReason[] = u"It is a device, not a regular file";

// Why a path names no file on a disk, whether or not it can be opened now
// (a device such as NUL or COM1, a named pipe without its server): "" when
// it may name one.
UString NotADiskFile(const std::wstring& target) {
  DWORD n = GetFullPathNameW(target.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring full(n, L'\0');
  full.resize(GetFullPathNameW(target.c_str(), n, full.data(), nullptr));
  auto begins = [&](const wchar_t* prefix) {
    const size_t k = wcslen(prefix);
    return full.size() >= k && CompareStringOrdinal(full.c_str(), static_cast<int>(k), prefix, static_cast<int>(k), TRUE) == CSTR_EQUAL;
  };
  if (begins(L"\\\\.\\pipe\\")) return kPipeReason;
  // The device namespace, but for a drive's files spelled through it (\\.\C:\...).
  const bool drive = full.size() >= 6 && full[5] == L':';
  if (begins(L"\\\\.\\") && !drive) return kDeviceReason;
  return {};
}

// What an existing target is: refused unless a file on a disk, and followed
// to the file it finally names (a link's target, which is then replaced).
void CheckExistingTarget(OutputFile::System& s, DWORD attributes) {
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) Refuse(s, ERROR_ACCESS_DENIED);
  struct Handle {
    HANDLE h;
    ~Handle() { CloseHandle(h); }
  };
  DWORD type;
  std::wstring final_path;
  {
    const Handle file{CreateFileW(s.target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE) Refuse(s, GetLastError());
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
  if (type != FILE_TYPE_DISK) Refuse(s, type == FILE_TYPE_PIPE ? kPipeReason : kDeviceReason);
  if (!final_path.empty() &&
      CompareStringOrdinal(ExtendedPath(s.target).c_str(), -1, final_path.c_str(), -1, TRUE) != CSTR_EQUAL)
    s.target = final_path;
  // The target must be writable by us now: read-only, or held by another
  // program without sharing, fails here and the file is left alone.
  HANDLE probe = CreateFileW(s.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) Refuse(s, GetLastError());
  CloseHandle(probe);
}

UString FolderOf(const std::wstring& target) {
  return ExtractFilePath(UString(reinterpret_cast<const char16_t*>(target.c_str()), target.size()), PathRules::Windows);
}

// With the lock held: a new temporary file beside the target, which deletes
// itself when its handle closes however the process ends.
bool MakeTemporary(OutputFile::System& s, DWORD* last_error) {
  const UString folder = FolderOf(s.target);
  DWORD& err = *last_error;
  err = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS); ++attempt) {
    std::wstring temp = SystemPath(TempName(folder));
    s.handle = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (s.handle != INVALID_HANDLE_VALUE) {
      s.self_deleting = DeleteOnClose(s.handle, true);
      s.pending.temp = std::move(temp);
      Track(s, Pending::kTemporary);
      return true;
    }
    err = GetLastError();
  }
  return false;
}

}  // namespace

OutputFile::System* OpenOutput(const UString& path) {
  Output s(new OutputFile::System);
  s->path = path;
  s->target = SystemPath(Wide(path));
  const UString device = NotADiskFile(s->target);
  if (!device.empty()) Refuse(*s, device);
  const DWORD attributes = GetFileAttributesW(s->target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    s->existed = true;
    CheckExistingTarget(*s, attributes);
  }
  s->pending.target = s->target;
  bool made;
  DWORD temp_error = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    made = MakeTemporary(*s, &temp_error);
  }
  if (!made) {
    // No temporary file beside the target. Where the folder takes no new
    // file but the target may be written, write into the target itself, as
    // a plain save does; creating it gives the reason when that fails too.
    // Any other reason (a full disk, the process's file limit) is the
    // error: writing over the old file then would break it.
    if (s->existed && temp_error != ERROR_ACCESS_DENIED) Refuse(*s, temp_error);
    s->handle = CreateFileW(s->target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            s->existed ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (s->handle == INVALID_HANDLE_VALUE) Refuse(*s, GetLastError());
    s->created = !s->existed;
    s->in_place = true;
  }
  s->identity = HandleKey(s->handle);
  return s.release();
}

const std::string& NewIdentity(const OutputFile::System& s) { return s.identity; }

void HandleInterruptions() { InstallCleanup(); }

void HoldProcessEnd() { g_lock.lock(); }
void ReleaseProcessEnd() { g_lock.unlock(); }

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

void InstallOutput(OutputFile::System& s, bool keep_old) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  // The temporary file stays from here on, until it takes the target's
  // place; if that fails, CloseOutput removes it.
  if (s.self_deleting && !DeleteOnClose(s.handle, false)) Refuse(s, GetLastError());
  s.self_deleting = false;
  CloseHandle(s.handle);
  s.handle = INVALID_HANDLE_VALUE;
  if (s.in_place) {
    s.installed = true;
    return;
  }
  const wchar_t* temp = s.pending.temp.c_str();
  const wchar_t* target = s.target.c_str();
  if (!keep_old) {
    if (!MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) Refuse(s, GetLastError());
    Untrack(s);
  } else if (GetFileAttributesW(target) == INVALID_FILE_ATTRIBUTES) {
    // No old file: the new one is removed again if need be.
    if (!MoveFileExW(temp, target, MOVEFILE_WRITE_THROUGH)) Refuse(s, GetLastError());
    s.pending.identity = s.identity;
    Track(s, Pending::kCreated);
  } else {
    // The old file is kept aside under a temporary name of its own.
    const std::wstring aside = SystemPath(TempName(FolderOf(s.target)));
    if (!ReplaceFileW(target, temp, aside.c_str(),
                      REPLACEFILE_WRITE_THROUGH | REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                      nullptr, nullptr)) {
      const DWORD err = GetLastError();
      // The old file went aside, the new one did not take its name: back.
      if (err == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) MoveFileExW(aside.c_str(), target, MOVEFILE_WRITE_THROUGH);
      Refuse(s, err);
    }
    s.pending.temp = aside;
    Track(s, Pending::kAside);
  }
  s.installed = true;
}

void RestoreOutput(OutputFile::System& s) noexcept {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (!s.installed || !s.pending_live) return;
  PutRight(s.pending);
  Untrack(s);
  s.installed = false;
}

void DropOld(OutputFile::System& s) noexcept {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (!s.pending_live) return;
  if (s.pending.state == Pending::kAside) DeleteFileW(s.pending.temp.c_str());
  Untrack(s);
}

void CloseOutput(OutputFile::System* s) noexcept {
  if (!s) return;
  {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (s->handle != INVALID_HANDLE_VALUE) CloseHandle(s->handle);
    if (!s->installed) {
      if (s->pending_live) PutRight(s->pending);
      if (s->created) DeleteFileW(s->target.c_str());
    }
    if (s->pending_live) Untrack(*s);
  }
  delete s;
}

FileIdentity IdentifyFile(const UString& path) {
  const std::wstring p = SystemPath(Wide(path));
  const std::string spelled = "?" + Utf16ToUtf8(PathKey(path, PathRules::Windows));
  HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    const std::string key = HandleKey(h);
    CloseHandle(h);
    if (key.empty()) return {spelled, true};  // a device: known by its name
    return {key, true};
  }
  UString folder = ExtractFilePath(path, PathRules::Windows);
  if (folder.empty()) folder = u".";
  if (folder == path) return {spelled, false};
  const FileIdentity in = IdentifyFile(folder);
  if (!in.Exists) return {spelled, false};
  return {in.Key + "/" + Utf16ToUtf8(PathKey(ExtractFileName(path, PathRules::Windows), PathRules::Windows)), false};
}

InputFile::InputFile(const UString& path) : path_(path) {
  CheckOpenAllowed(path);
  HANDLE h = CreateFileW(SystemPath(Wide(path)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    throw EFOpenError(path, SystemErrorText(static_cast<int>(code)), code == ERROR_TOO_MANY_OPEN_FILES);
  }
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

namespace {
// Reads until n bytes are there or the file ends.
size_t ReadFully(HANDLE h, void* buffer, size_t n) {
  size_t total = 0;
  char* p = static_cast<char*>(buffer);
  while (total < n) {
    DWORD want = static_cast<DWORD>((n - total) > (1u << 24) ? (1u << 24) : (n - total));
    DWORD got = 0;
    if (!ReadFile(h, p + total, want, &got, nullptr)) throw Exception(u"Stream read error");
    if (got == 0) break;
    total += got;
  }
  return total;
}
}  // namespace

size_t InputFile::Read(void* buffer, size_t n) { return ReadFully(reinterpret_cast<HANDLE>(handle_), buffer, n); }

uint64_t InputFile::Size() const { return size_; }

bool InputFile::ReadToEnd(uint64_t) { return true; }  // a pipe is never opened as one here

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
    const int err = static_cast<int>(GetLastError());
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) RaiseFolderError(path, err);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) RaiseFolderError(path, ERROR_DIRECTORY);
  }
}

}  // namespace platform
