// A file held as another program may hold it, so that it cannot be replaced.
#pragma once
#include <filesystem>

#include "support/tempdir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace testsupport {

// On Linux a file mounted over `file` (nothing can be renamed onto it:
// EBUSY), on Windows a handle open on it that does not share deletion (it
// cannot be replaced). Held() is false when the test may not do that (on
// Linux mounting needs root).
class HeldAgainstReplacing {
 public:
  explicit HeldAgainstReplacing(const std::filesystem::path& file) : file_(file) {
#ifdef _WIN32
    handle_ = CreateFileW(file.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    held_ = handle_ != INVALID_HANDLE_VALUE;
#else
    const std::filesystem::path source = file.string() + ".mounted";
    WriteFile(source, ReadFile(file));
    held_ = geteuid() == 0 && mount(source.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) == 0;
    std::filesystem::remove(source);
#endif
  }
  ~HeldAgainstReplacing() {
    if (!held_) return;
#ifdef _WIN32
    CloseHandle(handle_);
#else
    umount(file_.c_str());
#endif
  }
  HeldAgainstReplacing(const HeldAgainstReplacing&) = delete;
  HeldAgainstReplacing& operator=(const HeldAgainstReplacing&) = delete;
  bool Held() const { return held_; }

 private:
  std::filesystem::path file_;
  bool held_ = false;
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#endif
};

}  // namespace testsupport
