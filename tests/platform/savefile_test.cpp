// Saving replaces the target only when every byte is written; every failure
// leaves an existing target as it was and no temporary file behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/stringlist.h"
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
  void TearDown() override { platform::testing::FailWritesAfter(-1); }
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
  for (long long after : {0LL, 1LL, 4096LL, 30000LL}) {
    platform::testing::FailWritesAfter(after);
    EXPECT_EQ(SaveMessage(list, target), "Stream write error") << after;
    EXPECT_EQ(ReadFile(target), "the good old file\r\n");
    EXPECT_EQ(Listing(dir.Path()), "out.pcb\n");
  }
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
    platform::ReplacingFile file(P(target));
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
    platform::ReplacingFile file(P(target));
    file.Write("half of it");
  }  // dropped without Commit: the conversion failed elsewhere
  EXPECT_EQ(ReadFile(target), "the good old file\n");
  EXPECT_EQ(Listing(dir.Path()), "out.svg\n");

  // The disk fills after `after` more bytes, within the second block.
  for (long long after : {0LL, 1LL, 9LL}) {
    platform::ReplacingFile file(P(target));
    file.Write("0123456789");
    platform::testing::FailWritesAfter(after);
    EXPECT_THROW(file.Write("abcdefghij"), platform::EWriteError) << after;
    platform::testing::FailWritesAfter(-1);
    EXPECT_EQ(Listing(dir.Path()), "out.svg\n") << after << ": the temporary file goes at once";
    EXPECT_THROW(file.Write("more"), platform::EWriteError) << after;
    EXPECT_THROW(file.Commit(), platform::EWriteError) << after;
    EXPECT_EQ(ReadFile(target), "the good old file\n") << after;
  }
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
#include <sys/mount.h>
#include <unistd.h>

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
#endif
