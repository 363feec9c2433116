// The file functions on Linux and other POSIX systems.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/errors.h"
#include "platform/filenames.h"
#include "platform/files_common.h"

#if !defined(RENAME_EXCHANGE)
// A system without renameat2: every rename of its kind is unsupported.
#define RENAME_NOREPLACE 1
#define RENAME_EXCHANGE 2
static int renameat2(int, const char*, int, const char*, unsigned) {
  errno = ENOSYS;
  return -1;
}
#endif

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

// --- What a signal that ends the process leaves to put right ----------------

// A file of an output that the process must not leave as it is: a named
// temporary file, which goes; or, while outputs are put in place together,
// a target that gets its old file back, or is removed when it is new.
struct Pending {
  enum State {
    kTemporary,  // `temp` is a temporary file: remove it
    kSwapped,    // `temp` holds the old target, swapped with the new: swap back, remove it
    kAside,      // `temp` is a link to the old target: rename it back over the new
    kCreated,    // the target is new (device `dev`, inode `ino`): remove it
  };
  std::string temp;
  std::string target;
  State state = kTemporary;
  dev_t dev = 0;
  ino_t ino = 0;
};

// Puts one right, as a signal's end or a failed commit needs it. Only calls
// that a signal handler may make.
void PutRight(const Pending& p) {
  switch (p.state) {
    case Pending::kTemporary:
      unlink(p.temp.c_str());
      break;
    case Pending::kSwapped:
      if (renameat2(AT_FDCWD, p.temp.c_str(), AT_FDCWD, p.target.c_str(), RENAME_EXCHANGE) == 0) unlink(p.temp.c_str());
      break;
    case Pending::kAside:
      rename(p.temp.c_str(), p.target.c_str());
      break;
    case Pending::kCreated: {
      struct stat st {};
      if (lstat(p.target.c_str(), &st) == 0 && st.st_dev == p.dev && st.st_ino == p.ino) unlink(p.target.c_str());
      break;
    }
  }
}

// The pending files of every output, for the signal handler. Slots change
// only inside a Critical section, and the handler waits until none is under
// way, so it never sees one half made. There are slots for the two outputs
// of each of the most conversions a batch runs at once, with room to spare;
// one that finds no slot is still put right on every path but a signal.
constexpr int kSlots = 4096;
std::atomic<const Pending*> g_pending[kSlots];
std::atomic<int> g_busy{0};        // Critical sections under way
std::atomic<bool> g_ending{false};  // a signal is ending the process
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void PutRightAndEnd(int signal) {
  if (g_ending.exchange(true)) {
    // Another signal's handler is at work, and ends the process.
    for (;;) pause();
  }
  // A thread in a section holds these signals off: it finishes its step.
  while (g_busy.load() != 0) {
    const timespec pause_a_moment{0, 1000000};
    nanosleep(&pause_a_moment, nullptr);
  }
  for (std::atomic<const Pending*>& slot : g_pending)
    if (const Pending* p = slot.load()) PutRight(*p);
  // Then end as the signal would have ended us (the shell sees 128 + its
  // number), once this handler returns.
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
      action.sa_handler = PutRightAndEnd;
      sigemptyset(&action.sa_mask);
      for (int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
      sigaction(signal, &action, nullptr);
    }
  });
}

// A step that makes, moves or removes a pending file together with its slot.
// The cleanup signals are held off on this thread meanwhile, and a handler on
// another thread waits for the step to end; once the process is ending, no
// step begins. Steps nest: the outermost one counts.
thread_local int t_depth = 0;
thread_local sigset_t t_old_mask;

void EnterCritical() {
  if (t_depth++ > 0) return;
  InstallCleanup();
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kCleanupSignals) sigaddset(&set, signal);
  pthread_sigmask(SIG_BLOCK, &set, &t_old_mask);
  for (;;) {
    g_busy.fetch_add(1);
    if (!g_ending.load()) return;
    g_busy.fetch_sub(1);
    for (;;) pause();  // the handler ends the process
  }
}

void LeaveCritical() {
  if (--t_depth > 0) return;
  g_busy.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &t_old_mask, nullptr);
}

class Critical {
 public:
  Critical() { EnterCritical(); }
  ~Critical() { LeaveCritical(); }
  Critical(const Critical&) = delete;
  Critical& operator=(const Critical&) = delete;
};

// Inside a Critical section: publishes p; its slot, or -1 when every slot is
// taken.
int Publish(const Pending* p) {
  for (int i = 0; i < kSlots; ++i) {
    const Pending* expected = nullptr;
    if (g_pending[i].compare_exchange_strong(expected, p)) return i;
  }
  return -1;
}

void Withdraw(int slot) {
  if (slot >= 0) g_pending[slot].store(nullptr);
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

// A temporary name in the folder of `target`.
std::string TempPatternBeside(const std::string& target) {
  const std::string folder = FolderOf(target);
  return (folder == "." ? std::string() : folder) + kTempPattern;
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

// Too many files open: in this process, or in the whole system.
bool IsProcessLimit(int err) { return err == EMFILE || err == ENFILE; }

std::string Key(const struct stat& st) { return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino); }

}  // namespace

namespace testing {
void UseNamedTemporaries(bool named) { g_named_only = named; }
}  // namespace testing

struct OutputFile::System {
  UString path;          // as the user gave it, for messages
  std::string target;    // the file to replace, links followed
  int fd = -1;
  bool unnamed = false;  // an O_TMPFILE file, linked in when installed
  bool in_place = false; // writing into the target itself
  bool created = false;  // in place, into a file this output created
  bool existed = false;
  Pending pending;       // its temp: a named temporary file, or after installing the old target
  int slot = -1;         // of `pending` for the signal handler, while it is published
  bool pending_live = false;  // `pending` describes a file that must be put right
  struct stat old {};    // the target's, when it existed
  struct stat made {};   // the file written
  std::string identity;  // Key(made)
  mode_t mode = 0;
  off_t flushed = 0, written = 0;
  bool installed = false;
};

namespace {

struct Closer {
  void operator()(OutputFile::System* s) const noexcept { CloseOutput(s); }
};
using Output = std::unique_ptr<OutputFile::System, Closer>;

[[noreturn]] void Refuse(const OutputFile::System& s, int err) {
  throw EFCreateError(s.path, SystemErrorText(err), IsProcessLimit(err));
}

// Inside a Critical section: `pending` now describes a file to put right.
void Track(OutputFile::System& s, Pending::State state) {
  s.pending.state = state;
  if (!s.pending_live) s.slot = Publish(&s.pending);
  s.pending_live = true;
}

// Inside a Critical section: nothing is left to put right.
void Untrack(OutputFile::System& s) {
  Withdraw(s.slot);
  s.slot = -1;
  s.pending_live = false;
  s.pending.temp.clear();
}

// A temporary file in the target's folder, unnamed where the system can.
bool MakeTemporary(OutputFile::System& s, int* err) {
#if defined(O_TMPFILE)
  if (!g_named_only) s.fd = open(FolderOf(s.target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (s.fd >= 0) {
    s.unnamed = true;
    return true;
  }
#endif
  std::string name = TempPatternBeside(s.target);
  Critical step;
  s.fd = mkostemp(name.data(), O_CLOEXEC);
  if (s.fd < 0) {
    *err = errno;
    return false;
  }
  s.pending.temp = std::move(name);
  Track(s, Pending::kTemporary);
  return true;
}

// Inside a Critical section: a new name beside the target linked to `from`
// (a path, or "/proc/self/fd/N"); "" with the reason in *err when none can be made.
std::string LinkBeside(const std::string& target, const std::string& from, int* err) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempPatternBeside(target);
    // mkstemp's own choice of name, given up at once: only the name is used.
    const int probe = mkostemp(name.data(), O_CLOEXEC);
    if (probe < 0) {
      *err = errno;
      return {};
    }
    close(probe);
    unlink(name.c_str());
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
    if (errno != EEXIST) {
      *err = errno;
      return {};
    }
  }
  *err = EEXIST;
  return {};
}

// Whether the system cannot do this kind of rename on this file system.
bool Unsupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP; }

}  // namespace

OutputFile::System* OpenOutput(const UString& path) {
  Output s(new OutputFile::System);
  s->path = path;
  s->target = FollowLinks(Narrow(path));
  if (s->target.empty()) Refuse(*s, errno);
  s->pending.target = s->target;
  if (stat(s->target.c_str(), &s->old) == 0) {
    s->existed = true;
    UString reason = NotARegularFile(s->old);
    if (!reason.empty()) throw EFCreateError(path, reason);
    // Read-only means read-only, also for root, as on Windows.
    if ((s->old.st_mode & 0222) == 0) Refuse(*s, EACCES);
    int probe = open(s->target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) Refuse(*s, errno);
    close(probe);
    s->mode = s->old.st_mode & 07777;
  } else {
    s->mode = 0666 & ~CreationMask();
  }
  int temp_err = 0;
  if (!MakeTemporary(*s, &temp_err)) {
    // No temporary file beside the target. Where the folder takes no new
    // file but the target may be written, write into the target itself, as
    // a plain save does; creating it gives the reason when that fails too.
    // Any other reason (a full disk, no file left on it, the process's file
    // limit) is the error: writing over the old file then would break it.
    if (s->existed && temp_err != EACCES && temp_err != EPERM) Refuse(*s, temp_err);
    if (s->existed) {
      s->fd = open(s->target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    } else {
      s->fd = open(s->target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, s->mode);
      s->created = s->fd >= 0;
    }
    if (s->fd < 0) Refuse(*s, errno);
    s->in_place = true;
  }
  if (fstat(s->fd, &s->made) != 0) Refuse(*s, errno);
  s->identity = Key(s->made);
  return s.release();
}

const std::string& NewIdentity(const OutputFile::System& s) { return s.identity; }

void HandleInterruptions() { InstallCleanup(); }

void HoldProcessEnd() { EnterCritical(); }
void ReleaseProcessEnd() { LeaveCritical(); }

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

void InstallOutput(OutputFile::System& s, bool keep_old) {
  // Written in place: there already, with nothing to give back.
  if (s.in_place) {
    s.installed = true;
    return;
  }
  const std::string fd_path = "/proc/self/fd/" + std::to_string(s.fd);
  Critical step;
  s.pending.dev = s.made.st_dev;
  s.pending.ino = s.made.st_ino;
  // An unnamed file is linked in under the target's name when there is none
  // yet; else under a temporary name, which then takes the target's place.
  if (s.unnamed && !s.existed && linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, s.target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    if (keep_old) Track(s, Pending::kCreated);
    s.installed = true;
    return;
  }
  int err = 0;
  if (s.pending.temp.empty()) {
    std::string name = LinkBeside(s.target, fd_path, &err);
    if (name.empty()) Refuse(s, err);
    s.pending.temp = std::move(name);
    Track(s, Pending::kTemporary);
  }
  const char* temp = s.pending.temp.c_str();
  const char* target = s.target.c_str();
  if (!keep_old) {
    if (rename(temp, target) != 0) Refuse(s, errno);
    Untrack(s);
    s.installed = true;
    return;
  }
  // The old file, or that there was none, is kept for RestoreOutput.
  if (renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_NOREPLACE) == 0) {
    s.pending.temp.clear();
    Track(s, Pending::kCreated);
  } else if (errno != EEXIST && !Unsupported(errno)) {
    Refuse(s, errno);
  } else if (renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_EXCHANGE) == 0) {
    Track(s, Pending::kSwapped);  // the temporary name now holds the old file
  } else if (!Unsupported(errno)) {
    Refuse(s, errno);
  } else {
    // A file system without the exchange: a second link to the old file.
    std::string aside = LinkBeside(s.target, s.target, &err);
    if (aside.empty()) Refuse(s, err);
    if (rename(temp, target) != 0) {
      err = errno;
      unlink(aside.c_str());
      Refuse(s, err);
    }
    s.pending.temp = std::move(aside);
    Track(s, Pending::kAside);
  }
  s.installed = true;
}

void RestoreOutput(OutputFile::System& s) noexcept {
  if (!s.installed || !s.pending_live) return;
  Critical step;
  PutRight(s.pending);  // which leaves no file of this output behind
  Untrack(s);
  s.installed = false;
}

void DropOld(OutputFile::System& s) noexcept {
  if (!s.pending_live) return;
  Critical step;
  if (s.pending.state == Pending::kSwapped || s.pending.state == Pending::kAside) unlink(s.pending.temp.c_str());
  Untrack(s);
}

void CloseOutput(OutputFile::System* s) noexcept {
  if (!s) return;
  if (s->fd >= 0) close(s->fd);
  if (!s->installed) {
    Critical step;
    if (s->pending_live) {
      PutRight(s->pending);
      Untrack(*s);
    }
    if (s->created) unlink(s->target.c_str());
  }
  if (s->pending_live) {
    Critical step;
    Untrack(*s);
  }
  delete s;
}

FileIdentity IdentifyFile(const UString& path) {
  const std::string p = Narrow(path);
  struct stat st {};
  if (stat(p.c_str(), &st) == 0) return {Key(st), true};
  const std::string target = FollowLinks(p);
  const size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  if (stat(folder.c_str(), &st) == 0)
    return {Key(st) + "/" + name, false};
  return {"?" + p, false};  // nothing can be written there anyway
}

namespace {

// Reads until n bytes are there or the file ends.
size_t ReadFully(int fd, void* buffer, size_t n) {
  size_t total = 0;
  char* p = static_cast<char*>(buffer);
  while (total < n) {
    ssize_t got = read(fd, p + total, n - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Exception(u"Stream read error");
    }
    if (got == 0) break;
    total += static_cast<size_t>(got);
  }
  return total;
}

// A file without a name in the folder for temporary files ($TMPDIR, else
// /tmp): nothing is left of it however the process ends. -1 with errno set
// when none can be made.
int ScratchFile() {
  const char* env = getenv("TMPDIR");
  const std::string folder = env && *env ? env : "/tmp";
  int fd = -1;
#if defined(O_TMPFILE)
  fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  if (fd < 0) {
    // A file system without unnamed files: a name, given up at once.
    std::string name = folder + "/" + kTempPattern;
    Critical step;
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
  }
  return fd;
}

}  // namespace

// What a pipe gave this process so far, kept in a scratch file: the first
// reading takes its bytes from the pipe, and each reading gets what the
// copy holds before it asks the pipe for more.
struct InputFile::Pipe {
  std::mutex mutex;
  int pipe = -1;  // as first opened, kept open for the rest
  int copy = -1;
  int copy_error = 0;  // why no copy could be made: every opening fails so
  uint64_t size = 0;  // of the copy
  bool ended = false;
  ~Pipe() {
    if (pipe >= 0) close(pipe);
    if (copy >= 0) close(copy);
  }
  // With `mutex` held: takes in up to n more bytes; how many came.
  size_t More(size_t n) {
    char block[65536];
    const size_t got = ReadFully(pipe, block, n < sizeof block ? n : sizeof block);
    if (got == 0) ended = true;
    for (size_t at = 0; at < got;) {
      const ssize_t done = pwrite(copy, block + at, got - at, static_cast<off_t>(size + at));
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) throw Exception(u"Stream read error");
      at += static_cast<size_t>(done);
    }
    size += got;
    return got;
  }
};

namespace {
// Every pipe the process has opened, by its identity.
std::mutex g_pipes_lock;
std::map<std::string, std::shared_ptr<InputFile::Pipe>>& Pipes() {
  static auto* pipes = new std::map<std::string, std::shared_ptr<InputFile::Pipe>>;
  return *pipes;
}
}  // namespace

namespace {
// A pipe whose bytes could not be kept fails every opening with the reason.
void CheckCopy(const UString& path, const InputFile::Pipe& pipe) {
  if (pipe.copy >= 0) return;
  throw EFOpenError(path, u"It is a pipe, and no file can be made to keep what it gives: " +
                              SystemErrorText(pipe.copy_error), IsProcessLimit(pipe.copy_error));
}
}  // namespace

InputFile::InputFile(const UString& path) : path_(path) {
  CheckOpenAllowed(path);
  // A pipe read before is not opened again: with its writer gone, that
  // would wait for another.
  struct stat known_st {};
  if (stat(Narrow(path).c_str(), &known_st) == 0 && (S_ISFIFO(known_st.st_mode) || S_ISSOCK(known_st.st_mode))) {
    std::lock_guard<std::mutex> lock(g_pipes_lock);
    const auto it = Pipes().find(Key(known_st));
    if (it != Pipes().end()) {
      CheckCopy(path, *it->second);
      pipe_ = it->second;
      return;
    }
  }
  int fd = open(Narrow(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFOpenError(path, SystemErrorText(errno), IsProcessLimit(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    throw EFOpenError(path, SystemErrorText(err));
  }
  if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) {
    handle_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    return;
  }
  std::lock_guard<std::mutex> lock(g_pipes_lock);
  std::shared_ptr<Pipe>& known = Pipes()[Key(st)];
  if (known) {
    close(fd);  // it is read through the first opening
  } else {
    known = std::make_shared<Pipe>();
    known->pipe = fd;
    known->copy = ScratchFile();
    if (known->copy < 0) known->copy_error = errno;
  }
  CheckCopy(path, *known);
  pipe_ = known;
}

InputFile::~InputFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

uint64_t InputFile::Size() const {
  if (!pipe_) return size_;
  std::lock_guard<std::mutex> lock(pipe_->mutex);
  return pipe_->ended ? pipe_->size : 0;
}

size_t InputFile::Read(void* buffer, size_t n) {
  if (!pipe_) return ReadFully(static_cast<int>(handle_), buffer, n);
  std::lock_guard<std::mutex> lock(pipe_->mutex);
  char* p = static_cast<char*>(buffer);
  size_t total = 0;
  while (total < n) {
    if (position_ < pipe_->size) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(n - total, pipe_->size - position_));
      const ssize_t got = pread(pipe_->copy, p + total, want, static_cast<off_t>(position_));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) throw Exception(u"Stream read error");
      total += static_cast<size_t>(got);
      position_ += static_cast<uint64_t>(got);
    } else if (pipe_->ended || pipe_->More(n - total) == 0) {
      break;
    }
  }
  return total;
}

bool InputFile::ReadToEnd(uint64_t limit) {
  if (!pipe_) return true;
  std::lock_guard<std::mutex> lock(pipe_->mutex);
  while (!pipe_->ended) {
    if (pipe_->size > limit) return false;
    pipe_->More(size_t{1} << 20);
  }
  return pipe_->size <= limit;
}

bool IsFolder(const UString& path) {
  struct stat st {};
  return stat(Narrow(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsStream(const UString& path) {
  struct stat st {};
  return stat(Narrow(path).c_str(), &st) == 0 &&
         (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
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
