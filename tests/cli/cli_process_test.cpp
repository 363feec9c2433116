// vesmark-convert as a separate process, as a shell starts it: signals that
// end a batch, and inputs that are pipes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_support.h"
#include "cli/process.h"
#include "conversion/pcbfile.h"

using namespace clitest;

namespace {

// Every name in a folder.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

bool IsWholePcb(const std::string& file) {
  return file.rfind(conversion::kHeaderLines[0], 0) == 0 && file.size() > 3 && file.substr(file.size() - 3) == ")\r\n";
}

}  // namespace

// A signal that ends a batch of conversions side by side, replacing files
// that are there: every temporary file goes, a conversion's PCB file and
// preview are both new or both old, and the process ends by the signal (a
// shell shows 130 for SIGINT).
TEST(CliProcess, ASignalEndingAParallelBatchLeavesEveryFileWholeAndNoTemporaryFile) {
  TempDir dir;
  fs::create_directory(dir / "in");
  fs::create_directory(dir / "out");
  constexpr int kInputs = 120;
  std::vector<std::string> args;
  for (int k = 0; k < kInputs; ++k) {
    const std::string name = "p" + std::to_string(k);
    std::vector<std::string> art(40, std::string(60, '.'));
    for (size_t y = 0; y < art.size(); ++y)
      for (size_t x = (y + static_cast<size_t>(k)) % 3; x < art[y].size(); x += 3) art[y][x] = '#';
    WriteArt(dir, "in/" + name + ".bmp", art);
    args.push_back("in/" + name + ".bmp");
  }
  for (const char* a : {"-o", "out", "--preview", "out", "-j", "8", "-q"}) args.push_back(a);
  std::mt19937 random(12345);
  for (const int signal : {SIGINT, SIGTERM}) {
    for (int trial = 0; trial < 10; ++trial) {
      SCOPED_TRACE(std::string(strsignal(signal)) + ", trial " + std::to_string(trial));
      for (int k = 0; k < kInputs; ++k) {
        WriteFile(dir / "out" / ("p" + std::to_string(k) + ".pcb"), "old");
        WriteFile(dir / "out" / ("p" + std::to_string(k) + ".svg"), "old");
      }
      int output = -1;
      const pid_t pid = StartRedirected(dir.Path().string(), args, &output);
      ASSERT_GT(pid, 0);
      // Once the first file is replaced, a little later.
      for (int i = 0; i < 2000 && ReadFile(dir / "out" / "p0.pcb") == "old"; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
      kill(pid, signal);
      std::string said;
      while (ReadSome(output, said, 10000)) {
      }
      close(output);
      const int code = ExitCode(pid);
      if (code == 0) continue;  // it was done before the signal came
      EXPECT_EQ(code, 128 + signal) << said;
      for (const std::string& name : Names(dir / "out")) EXPECT_EQ(name.rfind(".vsm", 0), std::string::npos) << name;
      for (int k = 0; k < kInputs; ++k) {
        const std::string pcb = ReadFile(dir / "out" / ("p" + std::to_string(k) + ".pcb"));
        const std::string svg = ReadFile(dir / "out" / ("p" + std::to_string(k) + ".svg"));
        EXPECT_EQ(pcb == "old", svg == "old") << k;
        EXPECT_TRUE(pcb == "old" || IsWholePcb(pcb)) << k;
        EXPECT_TRUE(svg == "old" || svg.substr(svg.size() - 7) == "</svg>\n") << k;
      }
    }
  }
}

// A picture that comes through a pipe, named or as standard input, converts
// as the same picture from a file does, also where it is read twice (to
// choose the threshold, to trim it to a size) or must be whole first (a
// bitmap, an SVG): what the pipe gives is kept in a file without a name (in
// TMPDIR), so that nothing is left behind.
TEST(CliProcess, APictureFromAPipeConvertsAsFromAFile) {
  const std::string bmp = ReadFile(std::string(VESMARK_SOURCE_DIR) + "/samples/logo.bmp");
  const std::string png = ReadFile(std::string(VESMARK_SOURCE_DIR) + "/samples/logo.png");
  const std::string svg = ReadFile(std::string(VESMARK_SOURCE_DIR) + "/samples/logo.svg");
  struct Case {
    const char* what;
    std::string bytes;
    bool named;       // a named pipe "in.bmp"; else standard input, "/dev/stdin"
    std::vector<std::string> options;
    int code;
    std::string said;  // how the output begins
  };
  const Case cases[] = {
      {"a bitmap through a named pipe", bmp, true, {}, 0, "Wrote "},
      {"a bitmap as standard input", bmp, false, {}, 0, "Wrote "},
      {"a PNG as standard input", png, false, {}, 0, "Wrote "},
      {"an SVG", svg, false, {"--width", "5"}, 0, "Wrote "},
      {"a bitmap read twice for its threshold", bmp, false, {"--threshold", "auto"}, 0, "Wrote "},
      {"a PNG read twice to trim it to a size", png, true, {"--trim", "--width", "1"}, 0, "Wrote "},
      {"an empty pipe", "", true, {}, 1, "vesmark-convert: Bitmap image is not valid (the file ends"},
      {"a bitmap cut short", bmp.substr(0, bmp.size() / 2), false, {}, 1, "vesmark-convert: Bitmap image is not valid"},
      // Taken in no further than the bitmap its header describes can hold
      // (a MiB beside), not as far as the largest bitmap could. (A named
      // pipe: its writer learns when the program stops reading.)
      {"a bitmap with more after it than it can hold", bmp + std::string(3 << 20, 'x'), true, {}, 1,
       "vesmark-convert: Bitmap image is not valid (the pipe gives more than the bitmap its header describes holds)"},
  };
  signal(SIGPIPE, SIG_IGN);  // a writer the program stops reading is told so
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir / "tmp");
    fs::create_directory(dir / "ref");
    WriteFile(dir / "ref" / "in.pic", c.bytes);
    std::vector<std::string> args = {"ref/in.pic", "-o", "ref/out.pcb"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Ran ref = Redirected(dir.Path().string(), args);
    int fds[2] = {-1, -1};
    std::string input = "/dev/stdin";
    if (c.named) {
      input = "in.bmp";
      ASSERT_EQ(mkfifo((dir / "in.bmp").c_str(), 0600), 0);
    } else {
      ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);  // the program keeps only its standard input
    }
    std::thread writer([&] {
      const int fd = c.named ? open((dir / "in.bmp").c_str(), O_WRONLY) : fds[1];
      for (size_t at = 0; at < c.bytes.size();) {
        const ssize_t n = write(fd, c.bytes.data() + at, c.bytes.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      close(fd);
    });
    args[0] = input;
    args[2] = "out.pcb";
    const Ran ran = Redirected(dir.Path().string(), args, fds[0], {"TMPDIR=" + (dir / "tmp").string()});
    writer.join();
    if (fds[0] >= 0) close(fds[0]);
    EXPECT_EQ(ran.code, c.code) << ran.output;
    EXPECT_EQ(ran.output.rfind(c.said, 0), 0u) << ran.output;
    if (c.code == 0) {
      EXPECT_EQ(ref.code, 0) << ref.output;
      EXPECT_EQ(ReadFile(dir / "out.pcb"), ReadFile(dir / "ref" / "out.pcb"));
    }
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  }
  // Where nothing can keep what a pipe gives, every input that reads it says
  // so (the second reading once found nothing and could only fail to read).
  TempDir dir;
  int fds[2] = {-1, -1};
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(write(fds[1], bmp.data(), 1000), 1000);  // within what the pipe holds
  close(fds[1]);
  const Ran ran = Redirected(dir.Path().string(), {"/dev/stdin", "/proc/self/fd/0", "-o", "out/", "-j", "1"}, fds[0],
                             {"TMPDIR=" + (dir / "missing").string()});
  close(fds[0]);
  EXPECT_EQ(ran.code, 1);
  for (const char* input : {"/dev/stdin", "/proc/self/fd/0"})
    EXPECT_NE(ran.output.find(std::string("vesmark-convert: ") + input + ": Cannot open file \"" + input +
                              "\". It is a pipe, and no file can be made to keep what it gives: "),
              std::string::npos) << ran.output;
}

namespace {

// A pipe or a device has no folder to put its output beside: without -o it
// is refused before anything is read or written, and says what to give; in
// a batch the other inputs convert.
TEST(CliProcess, APipeWithoutAnOutputNameIsRefusedUnread) {
  const std::string bmp = ReadFile(std::string(VESMARK_SOURCE_DIR) + "/samples/logo.bmp");
  const std::string kept = bmp.substr(0, 1000);  // within what a pipe holds
  const auto refusal = [](const std::string& input) {
    return "the input \"" + input + "\" is a pipe or a device, not a file to write the output beside; name the "
           "output (or a folder for it) with -o.\n";
  };
  struct Case {
    const char* what;
    bool named;  // a named pipe "in.bmp"; else standard input, "/dev/stdin"
    std::vector<std::string> more;
    std::string said;
  };
  const Case cases[] = {
      {"standard input", false, {}, "vesmark-convert: " + refusal("/dev/stdin")},
      {"a named pipe", true, {}, "vesmark-convert: " + refusal("in.bmp")},
      {"a named pipe beside a file in a batch", true, {"a.bmp"}, "vesmark-convert: in.bmp: " + refusal("in.bmp")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "a.bmp", bmp);
    int fds[2] = {-1, -1};
    std::string input = "/dev/stdin";
    if (c.named) {
      input = "in.bmp";
      ASSERT_EQ(mkfifo((dir / "in.bmp").c_str(), 0600), 0);
      // Held open both ways, so that neither end waits for the other.
      fds[0] = fds[1] = open((dir / "in.bmp").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(fds[0], 0);
    } else {
      ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    }
    ASSERT_EQ(write(fds[1], kept.data(), kept.size()), static_cast<ssize_t>(kept.size()));
    if (!c.named) close(fds[1]), fds[1] = -1;
    std::vector<std::string> args = {input};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Ran ran = Redirected(dir.Path().string(), args, c.named ? -1 : fds[0]);
    EXPECT_EQ(ran.code, 1) << ran.output;
    EXPECT_NE(ran.output.find(c.said), std::string::npos) << ran.output;
    EXPECT_FALSE(fs::exists(c.named ? dir / "in.pcb" : fs::path("/dev/stdin.pcb"))) << "no file beside the pipe";
    EXPECT_EQ(fs::exists(dir / "a.pcb"), !c.more.empty()) << "the file of the batch converts";
    // Nothing was read: the pipe holds all it was given.
    std::string left(kept.size() + 1, '\0');
    EXPECT_EQ(read(fds[0], left.data(), left.size()), static_cast<ssize_t>(kept.size()));
    close(fds[0]);
  }
}

}  // namespace
