// What a conversion does to the files around it: it writes only the files
// named as its outputs, whole, and only when the whole run succeeds; a target
// that is no regular file, the input itself, or one file spelled two ways is
// refused; a link is followed; nothing is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "cli_support.h"
#include "conversion/pcbfile.h"
#include "platform/files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace clitest {
namespace {

// The line end is part of the text, so a snapshot of an untouched old file shows the carriage
// return and line feed inside its quotes, before the newline that Snapshot adds itself.
const char kOld[] = "the good old file\r\n";

// What a folder entry is: a regular file shows what it holds (the old text,
// or <pcb>, <svg>, <bmp> for a file of that kind), a link its target.
std::string Describe(const fs::path& p) {
  // The link is looked at without following it, and before any other kind, because reading a path
  // would follow the link and hide it. Pipes and devices are also sorted out before ReadFile,
  // since opening a pipe that has no writer can block the test for good.
  const fs::file_status link = fs::symlink_status(p);
  if (fs::is_symlink(link)) return " -> " + fs::read_symlink(p).string();
  if (fs::is_directory(link)) return "/";
  if (fs::is_character_file(link) || fs::is_block_file(link)) return " (device)";
  if (fs::is_fifo(link)) return " (pipe)";
  const std::string content = ReadFile(p);
  // rfind with position 0 matches only at the start, so this is a prefix test. It tells the kind
  // of the file and not that the file is complete; tests that care about the bytes compare them
  // separately.
  if (content.rfind(conversion::kHeaderLines[0], 0) == 0) return " <pcb>";
  if (content.rfind("<?xml", 0) == 0) return " <svg>";
  if (content.rfind("BM", 0) == 0) return " <bmp>";
  return " \"" + content + "\"";
}

// Every entry of a folder and of its subfolders, sorted, one a line.
std::string Snapshot(const fs::path& dir) {
  std::vector<std::string> lines;
  // The iterator does not enter linked folders by default, so a link appears as one line and a
  // looping link does no harm. Paths are made relative and given forward slashes, so the expected
  // text is the same wherever the temporary folder lies.
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    lines.push_back(it->path().lexically_relative(dir).generic_string() + Describe(it->path()));
#ifdef _WIN32
    // The run-time's folder listing stops at MAX_PATH; such a folder is
    // checked through the program's own file functions instead.
    if (it->path().native().size() > 100) it.disable_recursion_pending();
#endif
  }
  // Folder order is unspecified, so whole lines are sorted, descriptions included: "real/" comes
  // before "real/r.pcb <pcb>". A leftover temporary file would be an extra line and fail the
  // comparison.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

const std::vector<std::string> kArt = {"#..##", ".###.", "#...#"};

// One row of a table run by RunCases. The rows are written as aggregates, so the order of the
// fields matters, and the last one may be left out.
struct Case {
  const char* what;
  // Makes the files of the case in `dir` (the picture in.bmp is there) and
  // returns the arguments after the input; "" to skip the case here.
  std::function<std::vector<std::string>(const fs::path& dir)> setup;
  int exit_code;
  // Compared as a prefix, so a row may stop at a part that differs between systems, such as the
  // path separator after {dir}. An empty message is stricter: stderr must then hold nothing at
  // all.
  std::string message;   // the start of stderr's text after the program's name, with {dir} for the folder
  std::string snapshot;  // of the folder afterwards
  std::function<void(const fs::path& dir)> check = nullptr;  // more to check afterwards
};

std::string Expand(std::string text, const fs::path& dir) {
  // Each pass searches from the start again, so the loop ends only if the folder's own path does
  // not contain "{dir}". The 5 is the length of that placeholder.
  for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, S(dir));
  return text;
}

// Gives each case a folder of its own holding in.bmp, lets setup add to it, then runs the
// converter with the input's path put in front of the returned arguments. Stdout is not compared
// here.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteArt(dir, "in.bmp", kArt);
    std::vector<std::string> args = c.setup(dir.Path());
    // An empty list means that the case cannot be set up on this system. A case that needs no
    // special option must therefore still return some argument, or it would be skipped silently.
    if (args.empty()) continue;
    args.insert(args.begin(), S(dir / "in.bmp"));
    const Result r = RunCli(args);
    EXPECT_EQ(r.code, c.exit_code) << r.err;
    const std::string message = Expand("vesmark-convert: " + c.message, dir.Path());
    if (c.message.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_EQ(r.err.substr(0, message.size()), message);
    // The snapshot comes before the extra check because a check may change the folder: the long
    // path case deletes its file on Windows.
    EXPECT_EQ(Snapshot(dir.Path()), c.snapshot);
    if (c.check) c.check(dir.Path());
  }
}

std::string P(const fs::path& p) { return S(p); }

// In the failing cases the expected snapshot is just what setup left behind, so an output written
// too early or a forgotten temporary file shows up as a difference.
TEST(CliSaving, OnlyTheNamedOutputsAreWrittenAndOnlyWhenTheRunSucceeds) {
  RunCases({
      {"the output would be the input", [](const fs::path& d) { return std::vector<std::string>{"-o", P(d / "in.bmp")}; },
       1, "the output \"{dir}", "in.bmp <bmp>\n"},
      {"the output is the input spelled another way",
       [](const fs::path& d) {
         // The folder has to exist, since a POSIX system resolves "sub/.." by really looking up
         // "sub". Joining paths does not tidy them, so the dots reach the converter as written.
         fs::create_directory(d / "sub");
         return std::vector<std::string>{"-o", P(d / "sub" / ".." / "." / "in.bmp")};
       },
       1, "the output \"{dir}", "in.bmp <bmp>\nsub/\n"},
      {"the preview is the output spelled another way",
       [](const fs::path& d) {
         // Neither spelling names an existing file yet, so the clash cannot be found by comparing
         // the identity of two files on disk. The next case repeats it with the file present.
         return std::vector<std::string>{"-o", P(d / "out.pcb"), "--preview", P(d / "." / "out.pcb")};
       },
       1, "the preview \"{dir}", "in.bmp <bmp>\n"},
      {"the preview is the existing output spelled another way",
       [](const fs::path& d) {
         WriteFile(d / "out.pcb", kOld);
         return std::vector<std::string>{"-o", P(d / "out.pcb"), "--preview", P(d / "." / "out.pcb")};
       },
       1, "the preview \"{dir}", "in.bmp <bmp>\nout.pcb \"the good old file\r\n\"\n"},
      {"the preview is the input spelled another way",
       [](const fs::path& d) {
         return std::vector<std::string>{"-o", P(d / "out.pcb"), "--preview", P(d / "." / "in.bmp")};
       },
       1, "the preview \"{dir}", "in.bmp <bmp>\n"},
      {"the preview cannot be made: the PCB file is not written either",
       [](const fs::path& d) {
         // The output could be written and only the preview fails, its folder being absent. The
         // old text must survive, so the output may not be replaced before the preview is known to
         // work.
         WriteFile(d / "out.pcb", kOld);
         return std::vector<std::string>{"-o", P(d / "out.pcb"), "--preview", P(d / "nodir" / "p.svg")};
       },
       1, "Cannot create file \"{dir}", "in.bmp <bmp>\nout.pcb \"the good old file\r\n\"\n"},
      {"a missing folder gives the reason creating the file gives",
       [](const fs::path& d) { return std::vector<std::string>{"-o", P(d / "nodir" / "x.pcb")}; }, 1,
#ifdef _WIN32
       "Cannot create file \"{dir}\\nodir\\x.pcb\". " + platform::Utf16ToUtf8(platform::SystemErrorText(ERROR_PATH_NOT_FOUND)) + ".",
#else
       "Cannot create file \"{dir}/nodir/x.pcb\". No such file or directory.",
#endif
       "in.bmp <bmp>\n"},
      {"both outputs written when both can be",
       [](const fs::path& d) {
         WriteFile(d / "out.pcb", kOld);
         return std::vector<std::string>{"-o", P(d / "out.pcb"), "--preview", P(d / "p.svg"), "--quiet"};
       },
       0, "", "in.bmp <bmp>\nout.pcb <pcb>\np.svg <svg>\n"},
      {"a name of 250 characters, within what the system accepts",
       [](const fs::path& d) {
#ifdef _WIN32
         // Temporary names never grew with the target's there; and the
         // run-time's listing cannot show a file of this path.
         if (d.native().size()) return std::vector<std::string>{};
#endif
         // 246 characters and ".pcb" make 250, close to the 255 bytes common Linux file systems
         // allow for one name. A temporary name built by adding more than 5 characters to the
         // target's would not fit.
         return std::vector<std::string>{"-o", P(d / (std::string(246, 'n') + ".pcb")), "--quiet"};
       },
       0, "", "in.bmp <bmp>\n" + std::string(246, 'n') + ".pcb <pcb>\n"},
      {"a path of over 300 characters",
       [](const fs::path& d) {
         // The parts below the temporary folder are 120, 120 and 104 characters, 344 without
         // separators. The path is thus past the 260 of MAX_PATH while each single name stays
         // within the usual limit.
         const fs::path deep = d / std::string(120, 'a') / std::string(120, 'b');
         fs::create_directories(deep);
         return std::vector<std::string>{"-o", P(deep / (std::string(100, 'c') + ".pcb")), "--quiet"};
       },
       0, "",
       std::string(120, 'a') + "/\n" +
#ifndef _WIN32
           std::string(120, 'a') + "/" + std::string(120, 'b') + "/\n" + std::string(120, 'a') + "/" +
           std::string(120, 'b') + "/" + std::string(100, 'c') + ".pcb <pcb>\n" +
#endif
           "in.bmp <bmp>\n",
       [](const fs::path& d) {
         const fs::path deep = d / std::string(120, 'a') / std::string(120, 'b');
         // On Windows the snapshot stops above this file, so its size stands in for the look at
         // its content: kArt with the default options gives 717 bytes.
         EXPECT_EQ(platform::InputFile((deep / (std::string(100, 'c') + ".pcb")).u16string()).Size(), 717u);
#ifdef _WIN32
         // The deep folder holds the file and nothing else.
         std::vector<std::string> names;
         WIN32_FIND_DATAW found;
         const std::wstring pattern = L"\\\\?\\" + (deep / "*").wstring();
         HANDLE h = FindFirstFileW(pattern.c_str(), &found);
         ASSERT_NE(h, INVALID_HANDLE_VALUE);
         do {
           const std::wstring name = found.cFileName;
           // The search also returns the folder itself and its parent, which are not files left by
           // the run.
           if (name != L"." && name != L"..") names.push_back(S(fs::path(name)));
         } while (FindNextFileW(h, &found));
         FindClose(h);
         EXPECT_EQ(names, std::vector<std::string>{std::string(100, 'c') + ".pcb"});
         // Nor can the run-time remove it.
         DeleteFileW((L"\\\\?\\" + (deep / (std::string(100, 'c') + ".pcb")).wstring()).c_str());
         // The file has to go first, because RemoveDirectoryW removes only an empty folder.
         RemoveDirectoryW((L"\\\\?\\" + deep.wstring()).c_str());
#endif
       }},
  });
}

TEST(CliSaving, TargetsThatAreNoRegularFileAreRefusedAtOnce) {
  RunCases({
#ifdef _WIN32
      {"a device name", [](const fs::path&) { return std::vector<std::string>{"-o", "NUL"}; }, 1,
       "Cannot create file \"NUL\". It is a device, not a regular file.", "in.bmp <bmp>\n"},
#else
      {"a character device",
       [](const fs::path& d) {
         // Creating a device node needs privileges that an ordinary user lacks, so a failure skips
         // the case instead of failing it.
         if (mknod(P(d / "dev").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return std::vector<std::string>{};
         return std::vector<std::string>{"-o", P(d / "dev")};
       },
       1, "Cannot create file \"{dir}/dev\". It is a device, not a regular file.", "dev (device)\nin.bmp <bmp>\n"},
      {"a pipe: refused without waiting for a reader",
       [](const fs::path& d) {
         // Opening a pipe for writing normally waits until someone reads from it. Nobody does
         // here, so a converter that opened the target before checking its kind would hang the
         // test.
         mkfifo(P(d / "ff.pcb").c_str(), 0666);
         return std::vector<std::string>{"-o", P(d / "ff.pcb")};
       },
       1, "Cannot create file \"{dir}/ff.pcb\". It is a pipe, not a regular file.", "ff.pcb (pipe)\nin.bmp <bmp>\n"},
      {"a link to a pipe",
       [](const fs::path& d) {
         mkfifo(P(d / "ff").c_str(), 0666);
         // The link's text is relative to the folder the link is in. The expected message names
         // the link, as the user gave it, and not the pipe behind it.
         fs::create_symlink("ff", d / "link.pcb");
         return std::vector<std::string>{"-o", P(d / "link.pcb")};
       },
       1, "Cannot create file \"{dir}/link.pcb\". It is a pipe, not a regular file.",
       "ff (pipe)\nin.bmp <bmp>\nlink.pcb -> ff\n"},
#endif
      {"a folder where the output goes without -o",  // -o with a folder writes into it
       [](const fs::path& d) {
         // Without -o the output for in.bmp is in.pcb beside it, which is where the folder is put.
         // The pitch option is there so that the list is not empty, which would skip the case.
         fs::create_directory(d / "in.pcb");
         return std::vector<std::string>{"--pitch", "1"};
       },
       1, "Cannot create file \"{dir}", "in.bmp <bmp>\nin.pcb/\n"},
  });
}

#ifndef _WIN32
// The snapshots show that the link is still a link and that its target received the PCB. Replacing
// the link itself with a regular file would lose the arrow from its line.
TEST(CliSaving, ALinkIsFollowedAndTheFileItNamesKeepsItsModeAndOwner) {
  RunCases({
      {"a link to an existing file",
       [](const fs::path& d) {
         fs::create_directory(d / "real");
         WriteFile(d / "real" / "r.pcb", kOld);
         fs::create_symlink("real/r.pcb", d / "link.pcb");
         return std::vector<std::string>{"-o", P(d / "link.pcb"), "--quiet"};
       },
       0, "", "in.bmp <bmp>\nlink.pcb -> real/r.pcb\nreal/\nreal/r.pcb <pcb>\n"},
      {"a link to a link to a file not there yet",
       [](const fs::path& d) {
         // The names resolve from a.pcb through b.pcb to c.pcb, which does not exist. The new file
         // must appear at the end of the chain with both links unchanged.
         fs::create_symlink("b.pcb", d / "a.pcb");
         fs::create_symlink("c.pcb", d / "b.pcb");
         return std::vector<std::string>{"-o", P(d / "a.pcb"), "--quiet"};
       },
       0, "", "a.pcb -> b.pcb\nb.pcb -> c.pcb\nc.pcb <pcb>\nin.bmp <bmp>\n"},
      {"a link that loops",
       [](const fs::path& d) {
         fs::create_symlink("y.pcb", d / "x.pcb");
         fs::create_symlink("x.pcb", d / "y.pcb");
         return std::vector<std::string>{"-o", P(d / "x.pcb")};
       },
       1, "Cannot create file \"{dir}/x.pcb\". Too many levels of symbolic links.",
       "in.bmp <bmp>\nx.pcb -> y.pcb\ny.pcb -> x.pcb\n"},
      {"a hard link of the input",
       [](const fs::path& d) {
         // A hard link has a path of its own and nothing to follow, so only comparing the files'
         // identity reveals that it is the input.
         fs::create_hard_link(d / "in.bmp", d / "same.pcb");
         return std::vector<std::string>{"-o", P(d / "same.pcb")};
       },
       1, "the output \"{dir}/same.pcb\" would replace the input.", "in.bmp <bmp>\nsame.pcb <bmp>\n"},
      {"a link to the input as the preview",
       [](const fs::path& d) {
         fs::create_symlink("in.bmp", d / "p.svg");
         return std::vector<std::string>{"-o", P(d / "out.pcb"), "--preview", P(d / "p.svg")};
       },
       1, "the preview \"{dir}/p.svg\" would replace the input.", "in.bmp <bmp>\np.svg -> in.bmp\n"},
  });

  TempDir dir;
  WriteArt(dir, "in.bmp", kArt);
  WriteFile(dir / "r.pcb", kOld);
  // The mode is set explicitly because the one a new file gets depends on the umask. 0640 differs
  // from the usual default, so a replacement made with default permissions would be noticed.
  ASSERT_EQ(chmod(P(dir / "r.pcb").c_str(), 0640), 0);
  // Giving a file to another user needs root, so the owner and group are checked only then; the
  // mode is checked for everyone.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(P(dir / "r.pcb").c_str(), 1234, 5678), 0);
  }
  fs::create_symlink("r.pcb", dir / "l.pcb");
  EXPECT_EQ(RunCli({S(dir / "in.bmp"), "-o", S(dir / "l.pcb"), "--quiet"}).code, 0);
  struct stat st {};
  ASSERT_EQ(stat(P(dir / "r.pcb").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
}

// Runs the converter as another user in a child process; its exit code and
// stderr.
Result RunAs(uid_t uid, const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {-1, "", "no pipe"};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    // The group is changed first, since a process that has given up root may no longer change it.
    // Code 99 here and 98 below keep trouble in the child apart from the codes 0 and 1 the tests
    // expect of the converter.
    if (setgid(uid) != 0 || setuid(uid) != 0) _exit(99);
    const Result r = RunCli(args);
    if (write(pipe_fds[1], r.err.data(), r.err.size()) < 0) _exit(98);
    // _exit ends the child without running the exit handlers and destructors inherited from the
    // test program, which would otherwise act on the parent's temporary folders or test output.
    _exit(r.code);
  }
  // The parent must close its copy of the writing end, or the read loop would never see the end of
  // the data. Reading also comes before waitpid, so a child with more text than the pipe holds
  // cannot block for ever.
  close(pipe_fds[1]);
  std::string err;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", err};
}

TEST(CliSaving, AFileInAFolderClosedToUsIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  constexpr uid_t kNobody = 65534;
  TempDir dir;
  const fs::path folder = dir / "ro";
  fs::create_directory(folder);
  WriteArt(dir, "in.bmp", kArt);
  // 5000 bytes is longer than the PCB file that kArt gives, so writing in place without cutting
  // the file would leave a tail of the old letters.
  WriteFile(folder / "t.pcb", std::string(5000, 'o'));
  WriteFile(folder / "locked.pcb", kOld);
  // The two files differ in who may write them: everyone for t.pcb, only the owner for locked.pcb.
  // The folder is 0755 and owned by root, so the other user can reach both but cannot create or
  // rename anything beside them.
  ASSERT_EQ(chmod(P(folder / "t.pcb").c_str(), 0666), 0);
  ASSERT_EQ(chmod(P(folder / "locked.pcb").c_str(), 0644), 0);
  ASSERT_EQ(chmod(P(dir.Path()).c_str(), 0755), 0);
  ASSERT_EQ(chmod(P(folder).c_str(), 0755), 0);
  ASSERT_EQ(chmod(P(dir / "in.bmp").c_str(), 0644), 0);

  Result r = RunAs(kNobody, {S(dir / "in.bmp"), "-o", S(folder / "t.pcb"), "--quiet"});
  EXPECT_EQ(r.code, 0) << r.err;

  r = RunAs(kNobody, {S(dir / "in.bmp"), "-o", S(folder / "locked.pcb")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vesmark-convert: Cannot create file \"" + S(folder / "locked.pcb") + "\". Permission denied.\n");
  r = RunAs(kNobody, {S(dir / "in.bmp"), "-o", S(folder / "new.pcb")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vesmark-convert: Cannot create file \"" + S(folder / "new.pcb") + "\". Permission denied.\n");
  // One snapshot covers all three runs: t.pcb was converted, locked.pcb kept its text, and neither
  // new.pcb nor a temporary file appeared.
  EXPECT_EQ(Snapshot(folder), "locked.pcb \"the good old file\r\n\"\nt.pcb <pcb>\n");

  // The bytes are those of a save that could use a temporary file, and
  // nothing of the longer old file is left.
  ASSERT_EQ(RunCli({S(dir / "in.bmp"), "-o", S(dir / "t.pcb"), "--quiet"}).code, 0);
  EXPECT_EQ(ReadFile(folder / "t.pcb"), ReadFile(dir / "t.pcb"));
}

// A real full disk: a small tmpfs, when the test may mount one. The records
// stream into the file; the old file stays when they no longer fit.
TEST(CliSaving, AFullDiskFailsWithTheWriteErrorAndKeepsTheOldFile) {
  TempDir dir;
  const fs::path mnt = dir / "small";
  fs::create_directory(mnt);
  // The mount is tried only as root. When it fails the test ends here, before the guard below
  // exists, so nothing that was not mounted gets unmounted.
  if (geteuid() != 0 || mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  // Declared after dir, so it is destroyed first and the tmpfs is gone before the temporary folder
  // is. This holds on an early return too.
  struct Unmount {
    fs::path p;
    ~Unmount() { umount(p.c_str()); }
  } unmount{mnt};
  // Single pixels in a checkerboard: about 30 bytes of file per pixel.
  testsupport::WriteFile(dir / "big.bmp", testsupport::Bmp24(200, 200, [](int x, int y) {
                           // Half of the 40000 pixels are dark, those with an even x + y. At about
                           // 30 bytes each, 20000 of them need some 600000 bytes, well over the
                           // 262144 the disk holds.
                           return (x + y) % 2 ? 0xFFFFFFu : 0u;
                         }));
  WriteArt(dir, "in.bmp", kArt);
  WriteFile(mnt / "out.pcb", kOld);
  for (const char* named : {"unnamed", "named"}) {
    SCOPED_TRACE(named);
    // Both ways of making a temporary file are run against the full disk. The switch outlives the
    // run, so it is put back right after it, before the results are looked at.
    platform::testing::UseNamedTemporaries(std::string(named) == "named");
    const Result r = RunCli({S(dir / "big.bmp"), "-o", S(mnt / "out.pcb"), "--pitch", "4"});
    platform::testing::UseNamedTemporaries(false);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vesmark-convert: Stream write error.\n");
    EXPECT_EQ(Snapshot(mnt), "out.pcb \"the good old file\r\n\"\n");
  }
  // If the failed runs had left their data on the disk, even this small file might not fit, so
  // success here shows that the space was given back.
  const Result r = RunCli({S(dir / "in.bmp"), "-o", S(mnt / "out.pcb"), "--quiet"});
  EXPECT_EQ(r.code, 0) << "a small one still fits: " << r.err;
  EXPECT_EQ(Snapshot(mnt), "out.pcb <pcb>\n");
}
#endif

TEST(CliSaving, ABatchComparesItsTargetsAsFiles) {
  TempDir dir;
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "out");
  WriteArt(dir, "pic.bmp", kArt);
  WriteArt(dir, "a/pic.bmp", kArt);
  // Two inputs of one name would write one file: the second one fails.
  const Result r = RunCli({S(dir / "pic.bmp"), S(dir / "a" / "pic.bmp"), "-o", S(dir / "out"), "--quiet"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("is also the target of an earlier input in this batch"), std::string::npos) << r.err;
  EXPECT_EQ(Snapshot(dir / "out"), "pic.pcb <pcb>\n");
}

}  // namespace
}  // namespace clitest
