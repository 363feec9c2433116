// Saving replaces the target only when every byte is written; every failure
// leaves an existing target as it was and no temporary file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/stringlist.h"
#include "support/heldfile.h"
#include "support/tempdir.h"

using platform::StringList;
using testsupport::Listing;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {
std::u16string P(const fs::path& p) { return p.u16string(); }

StringList& Lines(StringList& list) {
  list.AddAscii("Layout (");
  list.AddAscii(")");
  return list;
}

// The message of what saving raises, or "" when it succeeds.
std::string SaveMessage(const StringList& list, const fs::path& target) {
  try {
    list.SaveToFile(P(target), 1252);
  } catch (const platform::Exception& e) {
    return platform::Utf16ToUtf8(e.Message());
  }
  return "";
}

class SaveFile : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::testing::FailWritesAfter(-1);
    platform::testing::UseNamedTemporaries(false);
  }
  TempDir dir;
  StringList list;
};
}  // namespace

TEST_F(SaveFile, WritesNewFileAndReplacesLongerOne) {
  Lines(list);
  fs::path target = dir / "out.pcb";
  EXPECT_EQ(SaveMessage(list, target), "");
  EXPECT_EQ(ReadFile(target), "Layout (\r\n)\r\n");
  WriteFile(target, std::string(5000, 'o'));
  EXPECT_EQ(SaveMessage(list, target), "");
  EXPECT_EQ(ReadFile(target), "Layout (\r\n)\r\n");
  EXPECT_EQ(Listing(dir.Path()), "out.pcb\n");
}

TEST_F(SaveFile, TargetsThatCannotBeCreatedKeepTheOldFile) {
  Lines(list);
  const std::string prefix_missing = "Cannot create file \"" + (dir / "no-such-folder" / "x.pcb").string() + "\". ";
  std::string m = SaveMessage(list, dir / "no-such-folder" / "x.pcb");
  EXPECT_EQ(m.rfind(prefix_missing, 0), 0u) << m;
  EXPECT_GT(m.size(), prefix_missing.size()) << "the system's reason follows";

  fs::path folder = dir / "folder.pcb";
  fs::create_directory(folder);
  m = SaveMessage(list, folder);
  EXPECT_EQ(m.rfind("Cannot create file \"" + folder.string() + "\". ", 0), 0u) << m;
  EXPECT_TRUE(fs::is_directory(folder));

  fs::path readonly = dir / "readonly.pcb";
  WriteFile(readonly, "old content\r\n");
  fs::permissions(readonly, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  m = SaveMessage(list, readonly);
  EXPECT_EQ(m.rfind("Cannot create file \"" + readonly.string() + "\". ", 0), 0u) << m;
  EXPECT_EQ(ReadFile(readonly), "old content\r\n");

  EXPECT_EQ(Listing(dir.Path()), "folder.pcb\nreadonly.pcb\n") << "no temporary file left";
  EXPECT_EQ(SaveMessage(list, dir / "good.pcb"), "") << "the next save to a good path works";
}

TEST_F(SaveFile, AFailedWriteLeavesTheOldFileWhole) {
  for (int i = 0; i < 1000; ++i) list.AddAscii("      (1000 1002 1001 1002 0 23)");
  fs::path target = dir / "out.pcb";
  WriteFile(target, "the good old file\r\n");
  for (bool named : {false, true}) {
    platform::testing::UseNamedTemporaries(named);
    for (long long after : {0LL, 1LL, 4096LL, 30000LL}) {
      platform::testing::FailWritesAfter(after);
      EXPECT_EQ(SaveMessage(list, target), "Stream write error") << after;
      EXPECT_EQ(ReadFile(target), "the good old file\r\n");
      EXPECT_EQ(Listing(dir.Path()), "out.pcb\n");
    }
  }
  platform::testing::UseNamedTemporaries(false);
  platform::testing::FailWritesAfter(-1);
  EXPECT_EQ(SaveMessage(list, target), "");
  EXPECT_EQ(ReadFile(target).size(), list.ByteCount());
}

// The one file beside `target` in its folder that is not it: the temporary one.
fs::path TemporaryBeside(const fs::path& target) {
  fs::path found;
  for (const auto& e : fs::directory_iterator(target.parent_path()))
    if (e.path() != target) found = e.path();
  return found;
}

TEST_F(SaveFile, AFileWrittenInStepsIsOnDiskAsItGoesAndReplacesTheTargetOnCommit) {
  fs::path target = dir / "out.svg";
  WriteFile(target, "the good old file\n");
  const std::string block(100000, 'b');
  {
    // A named temporary file, so that the test can watch it grow; an
    // unnamed one has no name to look at.
    platform::testing::UseNamedTemporaries(true);
    platform::OutputFile file(P(target));
    platform::testing::UseNamedTemporaries(false);
    for (int i = 1; i <= 3; ++i) {
      file.Write(block);
      // Each block is in the temporary file once it is handed over, none in the target.
      fs::path temp = TemporaryBeside(target);
      ASSERT_FALSE(temp.empty());
      EXPECT_EQ(fs::file_size(temp), static_cast<uintmax_t>(i) * block.size());
      EXPECT_EQ(ReadFile(target), "the good old file\n");
    }
    file.Write("");
    file.Write("end\n");
    file.Commit();
  }
  EXPECT_EQ(ReadFile(target), block + block + block + "end\n");
  EXPECT_EQ(Listing(dir.Path()), "out.svg\n");
}

TEST_F(SaveFile, AFileDroppedOrFailedInStepsLeavesTheTargetWhole) {
  fs::path target = dir / "out.svg";
  WriteFile(target, "the good old file\n");
  {
    platform::OutputFile file(P(target));
    file.Write("half of it");
  }  // dropped without Commit: the conversion failed elsewhere
  EXPECT_EQ(ReadFile(target), "the good old file\n");
  EXPECT_EQ(Listing(dir.Path()), "out.svg\n");

  // The disk fills after `after` more bytes, within the second block (small
  // pieces are gathered, so the failure shows when they go to the disk).
  for (long long after : {0LL, 1LL, 9LL}) {
    {
      platform::OutputFile file(P(target));
      file.Write("0123456789");
      platform::testing::FailWritesAfter(after);
      file.Write("abcdefghij");
      EXPECT_THROW(file.Finish(), platform::EWriteError) << after;
      platform::testing::FailWritesAfter(-1);
      EXPECT_THROW(file.Write("more"), platform::EWriteError) << after;
      EXPECT_THROW(file.Commit(), platform::EWriteError) << after;
      EXPECT_EQ(ReadFile(target), "the good old file\n") << after;
    }
    EXPECT_EQ(Listing(dir.Path()), "out.svg\n") << after << ": no temporary file left";
  }
  // A large piece goes to the disk at once, and so does its failure.
  for (long long after : {0LL, 70000LL}) {
    {
      platform::OutputFile file(P(target));
      platform::testing::FailWritesAfter(after);
      EXPECT_THROW(file.Write(std::string(100000, 'x')), platform::EWriteError) << after;
      platform::testing::FailWritesAfter(-1);
      EXPECT_THROW(file.Commit(), platform::EWriteError) << after;
    }
    EXPECT_EQ(ReadFile(target), "the good old file\n") << after;
    EXPECT_EQ(Listing(dir.Path()), "out.svg\n") << after;
  }
}

// What a TargetCheck raises: the test's own refusal.
struct Refused {};

// A target that resolves to another file between opening and replacing is
// not replaced: the check sees the file as it is then.
TEST_F(SaveFile, TheTargetIsCheckedAgainJustBeforeItIsReplaced) {
  const fs::path guarded = dir / "guarded.pcb", target = dir / "target.pcb";
  WriteFile(guarded, "guarded\r\n");
  const std::string guarded_key = platform::IdentifyFile(P(guarded)).Key;
  int asked = 0;
  const platform::TargetCheck check = [&](const platform::FileIdentity& resolved) {
    ++asked;
    if (resolved.Key == guarded_key) throw Refused{};
  };
  for (bool named : {false, true}) {
    platform::testing::UseNamedTemporaries(named);
    asked = 0;
    fs::remove(target);
    {
      platform::OutputFile out(P(target), check);
      out.Write("new\r\n");
      // Another program makes the target a second name of the guarded file.
      fs::create_hard_link(guarded, target);
      EXPECT_THROW(out.Commit(), Refused) << named;
    }
    EXPECT_EQ(asked, 2) << named << ": when opened and before replacing";
    EXPECT_EQ(ReadFile(guarded), "guarded\r\n") << named;
    EXPECT_EQ(Listing(dir.Path()), "guarded.pcb\ntarget.pcb\n") << named << ": no temporary file left";
    // Opened when it already is: refused before anything is made.
    EXPECT_THROW(platform::OutputFile(P(target), check), Refused) << named;
    EXPECT_EQ(Listing(dir.Path()), "guarded.pcb\ntarget.pcb\n") << named;
  }
}

// Runs `body` with either kind of temporary file, `first` holding "old
// first" or not there.
void ForEachTemporaryAndFirst(const fs::path& first, const std::function<void(bool first_existed)>& body) {
  for (bool named : {false, true}) {
    for (bool first_existed : {false, true}) {
      SCOPED_TRACE(std::string(named ? "named" : "unnamed") + (first_existed ? ", replacing" : ", new"));
      platform::testing::UseNamedTemporaries(named);
      fs::remove(first);
      if (first_existed) WriteFile(first, "old first\r\n");
      body(first_existed);
    }
  }
}

TEST_F(SaveFile, FilesCommittedTogetherAreAllReplacedOrNone) {
  const fs::path first = dir / "first.pcb", second = dir / "second.svg";
  ForEachTemporaryAndFirst(first, [&](bool first_existed) {
    WriteFile(second, "old second\n");
    bool refuse_second = false;
    {
      platform::OutputFile a(P(first));
      platform::OutputFile b(P(second), [&](const platform::FileIdentity&) {
        if (refuse_second) throw Refused{};
      });
      a.Write("new first\r\n");
      b.Write("new second\n");
      refuse_second = true;
      // Refused when checked: before anything is replaced.
      EXPECT_THROW(platform::CommitTogether({&a, &b}), Refused);
    }
    EXPECT_EQ(fs::exists(first) ? ReadFile(first) : "(none)", first_existed ? "old first\r\n" : "(none)");
    EXPECT_EQ(ReadFile(second), "old second\n");
    {
      platform::OutputFile a(P(first));
      platform::OutputFile b(P(second));
      a.Write("new first\r\n");
      b.Write("new second\n");
      platform::CommitTogether({&a, &b});
    }
    EXPECT_EQ(ReadFile(first), "new first\r\n");
    EXPECT_EQ(ReadFile(second), "new second\n");
    EXPECT_EQ(Listing(dir.Path()), "first.pcb\nsecond.svg\n");
  });
}

TEST_F(SaveFile, WhenOneOfTheFilesCannotBeReplacedTheOthersGetTheirOldFilesBack) {
  const fs::path first = dir / "first.pcb", second = dir / "held" / "second.svg", middle = dir / "middle.txt";
  fs::create_directory(dir / "held");
  WriteFile(second, "old second\n");
  testsupport::HeldAgainstReplacing held(second);
  if (!held.Held()) GTEST_SKIP() << "the file cannot be held here (on Linux it needs root to mount)";
  ForEachTemporaryAndFirst(first, [&](bool first_existed) {
    WriteFile(middle, "old middle\n");
    {
      platform::OutputFile a(P(first)), m(P(middle)), b(P(second));
      a.Write("new first\r\n");
      m.Write("new middle\n");
      b.Write("new second\n");
      try {
        platform::CommitTogether({&a, &m, &b});
        ADD_FAILURE() << "replaced a held file";
      } catch (const platform::EFCreateError& e) {
        const std::string message = platform::Utf16ToUtf8(e.Message());
        EXPECT_EQ(message.rfind("Cannot create file \"" + platform::Utf16ToUtf8(P(second)) + "\". ", 0), 0u) << message;
      }
    }
    EXPECT_EQ(fs::exists(first) ? ReadFile(first) : "(none)", first_existed ? "old first\r\n" : "(none)");
    EXPECT_EQ(ReadFile(middle), "old middle\n");
    EXPECT_EQ(ReadFile(second), "old second\n");
    EXPECT_EQ(Listing(dir.Path()), std::string(first_existed ? "first.pcb\n" : "") + "held\nmiddle.txt\n")
        << "no temporary file left";
    EXPECT_EQ(Listing(dir / "held"), "second.svg\n");
  });
}

TEST(InputFile, MissingFileAndFolderGiveTheOpenMessage) {
  TempDir dir;
  fs::path missing = dir / "gone.bmp";
  try {
    platform::InputFile f(P(missing));
    FAIL() << "opened a missing file";
  } catch (const platform::EFOpenError& e) {
    std::string m = platform::Utf16ToUtf8(e.Message());
    EXPECT_EQ(m.rfind("Cannot open file \"" + missing.string() + "\". ", 0), 0u) << m;
  }
  fs::create_directory(dir / "x.bmp");
  EXPECT_THROW(platform::InputFile f(P(dir / "x.bmp")), platform::EFOpenError);
}

TEST(Folders, MakeFoldersMakesTheMissingOnesAndNamesWhatStopsIt) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  const std::string sep(1, fs::path::preferred_separator);
  struct Case {
    std::string path;  // under the folder
    bool made;
  };
  const Case cases[] = {
      {"a", true},
      {"a", true},                                   // there already
      {"b" + sep + "c" + sep + "d", true},          // with its parents
      {"e/f/", true},                                // ending in a delimiter
      {"g//h", true},                                // a doubled delimiter
      {"file", false},                                     // a file of that name
      {"file" + sep + "sub", false},                       // a file above it
  };
  for (const Case& c : cases) {
    const fs::path path = dir / c.path;
    try {
      platform::MakeFolders(P(path));
      EXPECT_TRUE(c.made) << c.path << " was made";
      EXPECT_TRUE(fs::is_directory(path)) << c.path;
      EXPECT_TRUE(platform::IsFolder(P(path))) << c.path;
    } catch (const platform::Exception& e) {
      const std::string m = platform::Utf16ToUtf8(e.Message());
      EXPECT_FALSE(c.made) << c.path << ": " << m;
      EXPECT_EQ(m.rfind("Cannot create folder \"" + path.string() + "\". ", 0), 0u) << m;
      EXPECT_GT(m.size(), path.string().size() + 25) << "a reason follows: " << m;
    }
  }
  EXPECT_EQ(ReadFile(dir / "file"), "x");
  EXPECT_FALSE(platform::IsFolder(P(dir / "file")));
  EXPECT_FALSE(platform::IsFolder(P(dir / "missing")));
}

#ifdef _WIN32
#include <windows.h>

TEST_F(SaveFile, ATargetHeldWithoutSharingIsLeftAlone) {
  Lines(list);
  fs::path target = dir / "held.pcb";
  WriteFile(target, "held\r\n");
  HANDLE h = CreateFileW(target.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string m = SaveMessage(list, target);
  CloseHandle(h);
  EXPECT_EQ(m.rfind("Cannot create file \"" + target.string() + "\". ", 0), 0u) << m;
  EXPECT_EQ(ReadFile(target), "held\r\n");
  EXPECT_EQ(Listing(dir.Path()), "held.pcb\n");
  EXPECT_EQ(SaveMessage(list, target), "") << "saving works once the file is free";
}

#else
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A signal that ends the process while it writes: the named temporary file is
// removed first, and the process still ends by that signal. An unnamed one
// needs nothing: not even SIGKILL leaves it behind.
TEST(OutputFile, ASignalDuringTheWriteLeavesNoTemporaryFile) {
  struct Case {
    const char* what;
    int signal;
    bool named;
  } cases[] = {
      {"SIGINT, named temporary", SIGINT, true},
      {"SIGTERM, named temporary", SIGTERM, true},
      {"SIGHUP, named temporary", SIGHUP, true},
      {"SIGKILL, unnamed temporary", SIGKILL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "out.pcb", "the good old file\r\n");
    const pid_t child = fork();
    if (child == 0) {
      platform::testing::UseNamedTemporaries(c.named);
      platform::OutputFile out(P(dir / "out.pcb"));
      out.Write(std::string(1 << 20, 'x'));
      out.Finish();
      kill(getpid(), c.signal);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_EQ(ReadFile(dir / "out.pcb"), "the good old file\r\n");
    EXPECT_EQ(Listing(dir.Path()), "out.pcb\n");
  }
}

// The temporary name is short whatever the target's: a name of the longest
// length the system takes can be saved, with either kind of temporary file.
TEST_F(SaveFile, TheLongestNameTheSystemTakesCanBeSaved) {
  Lines(list);
  const std::string name = std::string(251, 'n') + ".pcb";  // NAME_MAX, 255 bytes
  for (bool named : {false, true}) {
    platform::testing::UseNamedTemporaries(named);
    EXPECT_EQ(SaveMessage(list, dir / name), "") << named;
    platform::testing::UseNamedTemporaries(false);
    EXPECT_EQ(ReadFile(dir / name), "Layout (\r\n)\r\n");
    EXPECT_EQ(Listing(dir.Path()), name + "\n");
  }
}

// A replaced file keeps its permission bits, with either kind of temporary.
TEST_F(SaveFile, AReplacedFileKeepsItsPermissionBits) {
  Lines(list);
  const fs::path target = dir / "out.pcb";
  for (mode_t mode : {0600, 0640, 0664, 0755}) {
    for (bool named : {false, true}) {
      WriteFile(target, "old\r\n");
      ASSERT_EQ(chmod(target.c_str(), mode), 0);
      platform::testing::UseNamedTemporaries(named);
      EXPECT_EQ(SaveMessage(list, target), "");
      platform::testing::UseNamedTemporaries(false);
      struct stat st {};
      ASSERT_EQ(stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode) << named;
      EXPECT_EQ(ReadFile(target), "Layout (\r\n)\r\n");
    }
  }
  EXPECT_EQ(Listing(dir.Path()), "out.pcb\n");
}

// A real full disk: a tiny tmpfs, when the test may mount one.
TEST_F(SaveFile, AFullDiskGivesTheWriteErrorAndKeepsTheOldFile) {
  fs::path mnt = dir / "small";
  fs::create_directory(mnt);
  if (geteuid() != 0 || mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  struct Unmount { fs::path p; ~Unmount() { umount(p.c_str()); } } unmount{mnt};
  fs::path target = mnt / "out.pcb";
  WriteFile(target, "the good old file\r\n");
  for (int i = 0; i < 4000; ++i) list.AddAscii("      (1000 1002 1001 1002 0 23)");  // about 130 KB
  EXPECT_EQ(SaveMessage(list, target), "Stream write error");
  EXPECT_EQ(ReadFile(target), "the good old file\r\n");
  EXPECT_EQ(Listing(mnt), "out.pcb\n");
  platform::StringList small;
  Lines(small);
  EXPECT_EQ(SaveMessage(small, target), "");
  EXPECT_EQ(ReadFile(target), "Layout (\r\n)\r\n");
}

// A disk with neither a block nor a file left: no temporary can be made, and
// writing into the old file instead would break it off at the first block.
// Only a folder that refuses new files makes a save write in place.
TEST_F(SaveFile, NoRoomForATemporaryKeepsTheOldFileWhole) {
  fs::path mnt = dir / "small";
  fs::create_directory(mnt);
  // Three files: the folder, the target and the filler.
  if (geteuid() != 0 || mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k,nr_inodes=3") != 0)
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  struct Unmount { fs::path p; ~Unmount() { umount(p.c_str()); } } unmount{mnt};
  const fs::path target = mnt / "out.pcb";
  const std::string old(6000, 'o');
  WriteFile(target, old);
  {
    std::ofstream filler(mnt / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    for (int i = 0; i < 64 && filler; ++i) filler << block << std::flush;
  }
  for (int i = 0; i < 4000; ++i) list.AddAscii("      (1000 1002 1001 1002 0 23)");
  const std::string m = SaveMessage(list, target);
  EXPECT_NE(m.find("No space left on device"), std::string::npos) << m;
  EXPECT_TRUE(ReadFile(target) == old) << "the old file was written over";
  EXPECT_EQ(Listing(mnt), "filler\nout.pcb\n");
}
#endif
