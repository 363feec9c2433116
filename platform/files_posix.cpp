// The file functions on Linux and other POSIX systems.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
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

namespace {

std::atomic<bool> g_named_only{false};

// --- Named temporary files, removed when a signal ends the process ---------

// The names of the temporary files that exist now. A signal handler may only
// read them: each slot holds a name allocated before it is published. There
// are slots for the two outputs of each of the most conversions a batch runs
// at once, with room to spare; a name that finds no slot is still removed on
// every path but a signal.
constexpr int kTempSlots = 4096;
std::atomic<char*> g_temp_names[kTempSlots];
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTempFilesAndDie(int signal) {
  for (std::atomic<char*>& slot : g_temp_names) {
    char* name = slot.exchange(nullptr);
    if (name) unlink(name);
  }
  // Then end as the signal would have ended us.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  raise(signal);
}

void InstallCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signal : kCleanupSignals) {
      struct sigaction old {};
      if (sigaction(signal, nullptr, &old) != 0) continue;
      // A signal the process was told to ignore (nohup) stays ignored, and
      // one with a handler of its own keeps it.
      if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
      struct sigaction action {};
      action.sa_handler = RemoveTempFilesAndDie;
      sigemptyset(&action.sa_mask);
      for (int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
      sigaction(signal, &action, nullptr);
    }
  });
}

// Holds the cleanup signals off while a temporary name is made or given up,
// so that the name and its slot always agree.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCleanupSignals) sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Publishes a name; its slot, or -1 when every slot is taken.
int Publish(const std::string& name) {
  char* copy = strdup(name.c_str());
  if (!copy) return -1;
  for (int i = 0; i < kTempSlots; ++i) {
    char* expected = nullptr;
    if (g_temp_names[i].compare_exchange_strong(expected, copy)) return i;
  }
  std::free(copy);
  return -1;
}

void Withdraw(int slot) {
  if (slot < 0) return;
  std::free(g_temp_names[slot].exchange(nullptr));
}

// The short fixed pattern of a temporary name: ".vsm" and six characters,
// whatever the length of the target's name.
constexpr char kTempPattern[] = ".vsmXXXXXX";

// --- Following links ----------------------------------------------------------

// The file a path names, its symbolic links followed, also when the last
// one points to a file not there yet; errno set and "" when it loops.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = readlink(path.c_str(), link.data(), link.size())) >= static_cast<ssize_t>(link.size()))
      link.resize(link.size() * 2);
    if (n < 0) return path;  // the system reports the reason when the file is opened
    link.resize(static_cast<size_t>(n));
    if (link.empty() || link[0] == '/') {
      path = link;
    } else {
      const size_t slash = path.rfind('/');
      path = slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
  }
  errno = ELOOP;
  return {};
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// The reason a target that exists is no file to write, or "" when it is one.
UString NotARegularFile(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return SystemErrorText(EISDIR);
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return u"It is a device, not a regular file";
  if (S_ISFIFO(st.st_mode)) return u"It is a pipe, not a regular file";
  if (S_ISSOCK(st.st_mode)) return u"It is a socket, not a regular file";
  return u"It is not a regular file";
}

}  // namespace

namespace testing {
void UseNamedTemporaries(bool named) { g_named_only = named; }
}  // namespace testing

struct OutputFile::System {
  UString path;          // as the user gave it, for messages
  std::string target;    // the file to replace, links followed
  int fd = -1;
  bool unnamed = false;  // an O_TMPFILE file, linked in on commit
  bool in_place = false; // writing into the target itself
  bool created = false;  // in place, into a file this output created
  bool existed = false;
  std::string temp;      // a named temporary file
  int slot = -1;         // its slot for the signal handler
  struct stat old {};    // the target's, when it existed
  mode_t mode = 0;
  off_t flushed = 0, written = 0;
  bool committed = false;
};

namespace {

struct Closer {
  void operator()(OutputFile::System* s) const noexcept { CloseOutput(s); }
};
using Output = std::unique_ptr<OutputFile::System, Closer>;

[[noreturn]] void Refuse(const Output& s, int err) { throw EFCreateError(s->path, SystemErrorText(err)); }

// A temporary file in the target's folder, unnamed where the system can.
bool MakeTemporary(OutputFile::System& s, int* err) {
  const std::string folder = FolderOf(s.target);
#if defined(O_TMPFILE)
  if (!g_named_only) s.fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (s.fd >= 0) {
    s.unnamed = true;
    return true;
  }
#endif
  std::string name = (folder == "." ? std::string() : folder) + kTempPattern;
  InstallCleanup();
  SignalsHeld held;
  s.fd = mkostemp(name.data(), O_CLOEXEC);
  if (s.fd < 0) {
    *err = errno;
    return false;
  }
  s.temp = std::move(name);
  s.slot = Publish(s.temp);
  return true;
}

}  // namespace

OutputFile::System* OpenOutput(const UString& path) {
  Output s(new OutputFile::System);
  s->path = path;
  s->target = FollowLinks(Narrow(path));
  if (s->target.empty()) Refuse(s, errno);
  if (stat(s->target.c_str(), &s->old) == 0) {
    s->existed = true;
    UString reason = NotARegularFile(s->old);
    if (!reason.empty()) throw EFCreateError(path, reason);
    // Read-only means read-only, also for root, as on Windows.
    if ((s->old.st_mode & 0222) == 0) Refuse(s, EACCES);
    int probe = open(s->target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) Refuse(s, errno);
    close(probe);
    s->mode = s->old.st_mode & 07777;
  } else {
    s->mode = 0666 & ~CreationMask();
  }
  int temp_err = 0;
  if (MakeTemporary(*s, &temp_err)) return s.release();
  // No temporary file beside the target: write into the target itself, as
  // a plain save does; creating it gives the reason when that fails too.
  if (s->existed) {
    s->fd = open(s->target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  } else {
    s->fd = open(s->target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, s->mode);
    s->created = s->fd >= 0;
  }
  if (s->fd < 0) Refuse(s, errno);
  s->in_place = true;
  return s.release();
}

bool WriteOutput(OutputFile::System& s, const char* p, size_t left) {
  while (left > 0) {
    bool fail;
    size_t allowed = AllowedBytes(left < kWritebackStep ? left : kWritebackStep, &fail);
    ssize_t n = allowed ? pwrite(s.fd, p, allowed, s.written) : 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
    s.written += n;
    if (fail) return false;
    if (s.written - s.flushed >= static_cast<off_t>(kWritebackStep)) {
      StartWriteback(s.fd, s.flushed, s.written - s.flushed);
      s.flushed = s.written;
    }
  }
  return true;
}

bool FinishOutput(OutputFile::System& s, uint64_t size) {
  if (s.in_place && ftruncate(s.fd, static_cast<off_t>(size)) != 0) return false;
  if (!s.in_place) {
    if (fchmod(s.fd, s.mode) != 0) return false;
    // Only root may give a file away; for others the owner is who saves.
    if (s.existed && geteuid() == 0 && fchown(s.fd, s.old.st_uid, s.old.st_gid) != 0) return false;
  }
  return fsync(s.fd) == 0;
}

void CommitOutput(OutputFile::System& s) {
  int err = 0;
  if (s.unnamed) {
    // Linked in under the target's name when there is none yet; else under a
    // temporary name that is then renamed over the target.
    const std::string fd_path = "/proc/self/fd/" + std::to_string(s.fd);
    if (!s.existed && linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, s.target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      s.committed = true;
      return;
    }
    const std::string folder = FolderOf(s.target);
    InstallCleanup();
    SignalsHeld held;
    for (int attempt = 0; attempt < 100 && s.temp.empty(); ++attempt) {
      std::string name = (folder == "." ? std::string() : folder) + kTempPattern;
      // mkstemp's own choice of name, given up at once: only the name is used.
      int probe = mkostemp(name.data(), O_CLOEXEC);
      if (probe < 0) {
        err = errno;
        break;
      }
      close(probe);
      unlink(name.c_str());
      if (linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        s.temp = std::move(name);
        s.slot = Publish(s.temp);
      } else if (errno != EEXIST) {
        err = errno;
        break;
      }
    }
    if (s.temp.empty()) throw EFCreateError(s.path, SystemErrorText(err ? err : EEXIST));
  }
  if (!s.in_place) {
    SignalsHeld held;
    if (rename(s.temp.c_str(), s.target.c_str()) != 0) throw EFCreateError(s.path, SystemErrorText(errno));
    Withdraw(s.slot);
    s.slot = -1;
    s.temp.clear();
  }
  s.committed = true;
}

void CloseOutput(OutputFile::System* s) noexcept {
  if (!s) return;
  if (s->fd >= 0) close(s->fd);
  if (!s->committed) {
    SignalsHeld held;
    if (!s->temp.empty()) unlink(s->temp.c_str());
    if (s->created) unlink(s->target.c_str());
  }
  Withdraw(s->slot);
  delete s;
}

FileIdentity IdentifyFile(const UString& path) {
  const std::string p = Narrow(path);
  struct stat st {};
  if (stat(p.c_str(), &st) == 0) return {std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino), true};
  const std::string target = FollowLinks(p);
  const size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  if (stat(folder.c_str(), &st) == 0)
    return {std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" + name, false};
  return {"?" + p, false};  // nothing can be written there anyway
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

bool IsFolder(const UString& path) {
  struct stat st {};
  return stat(Narrow(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void MakeFolders(const UString& path) {
  const std::string p = Narrow(path);
  // Each folder from the top down: the path up to each "/" after a name,
  // then the whole.
  for (size_t end = p.find('/', 1);; end = p.find('/', end + 1)) {
    const std::string folder = p.substr(0, end);
    if (!folder.empty() && folder.back() != '/' && mkdir(folder.c_str(), 0777) != 0) {
      const int err = errno;
      struct stat st {};
      if (stat(folder.c_str(), &st) != 0) RaiseFolderError(path, err);
      if (!S_ISDIR(st.st_mode)) RaiseFolderError(path, ENOTDIR);
    }
    if (end == std::string::npos) return;
  }
}

}  // namespace platform
