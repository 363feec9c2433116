// vesmark-convert itself at a terminal (a pseudo-terminal of 80 columns that
// holds both standard streams), against the same run redirected into a pipe.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/process.h"
#include "cli/terminal.h"

using namespace clitest;

namespace {

// The program on a pseudo-terminal of its own, watched while it runs.
class OnTerminal {
 public:
  OnTerminal(const std::string& folder, const std::vector<std::string>& args) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) Exec(folder, args);
  }
  ~OnTerminal() {
    if (master_ >= 0) close(master_);
  }
  bool Started() const { return pid_ > 0; }

  // Waits up to ten seconds for the output to satisfy `done`.
  bool WaitFor(const std::function<bool(const std::string&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done(output_)) {
      if (std::chrono::steady_clock::now() > deadline || !ReadSome(master_, output_, 50)) return done(output_);
    }
    return true;
  }

  Ran Finish() {
    while (ReadSome(master_, output_, 10000)) {
    }
    return {ExitCode(pid_), output_};
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
};

Ran AtTerminal(const std::string& folder, const std::vector<std::string>& args) {
  OnTerminal run(folder, args);
  if (!run.Started()) return {};
  return run.Finish();
}

}  // namespace

TEST(CliAtTerminal, KeepsTheLinesOfARedirectedRunAndClearsTheStatusLine) {
  TempDir dir;
  WriteArt(dir, "a.bmp", {"##", ".#"});
  WriteFile(dir / "bad.bmp", "BM this is not a bitmap");
  WriteArt(dir, "\xC4\x8D\x61j.bmp", {"#.#"});     // "čaj"
  WriteArt(dir, "\xE4\xB8\xAD.bmp", {"#", "#"});  // a CJK ideograph, two columns wide
  struct Case {
    const char* what;
    std::vector<std::string> args;
    size_t status_of;  // the inputs the status line counts; 0: none shown
  };
  const Case cases[] = {
      {"a batch", {"a.bmp", "bad.bmp", "\xC4\x8D\x61j.bmp", "\xE4\xB8\xAD.bmp", "--pitch", "2"}, 4},
      {"with statistics", {"a.bmp", "\xE4\xB8\xAD.bmp", "--stats"}, 2},
      {"quiet", {"a.bmp", "bad.bmp", "\xE4\xB8\xAD.bmp", "-q"}, 0},
      {"turned off", {"a.bmp", "bad.bmp", "--no-progress"}, 0},
      {"one input", {"a.bmp"}, 0},
      {"a bad command line", {"a.bmp", "--pitch", "0"}, 0},
  };
  for (const Case& c : cases) {
    const Ran redirected = Redirected(dir.Path().string(), c.args);
    const Ran terminal = AtTerminal(dir.Path().string(), c.args);
    EXPECT_EQ(terminal.code, redirected.code) << c.what;
    const Screen screen = ReadScreen(terminal.output);
    EXPECT_EQ(screen.kept, Lines(redirected.output)) << c.what;
    EXPECT_EQ(screen.faults, std::vector<std::string>{}) << c.what;
    if (c.status_of == 0) {
      EXPECT_EQ(screen.statuses, std::vector<std::string>{}) << c.what;
    } else {
      ASSERT_FALSE(screen.statuses.empty()) << c.what << ": " << terminal.output;
      EXPECT_EQ(screen.statuses.front(), "0/" + std::to_string(c.status_of) + " done, 0 failed, 0:00, converting a.bmp")
          << c.what;
    }
    EXPECT_EQ(ReadScreen(redirected.output).statuses, std::vector<std::string>{}) << c.what;
  }
}

TEST(CliAtTerminal, TheLineKeepsTimeWhileAFileIsSlowToComeAndLaterLinesWaitForIt) {
  // A named pipe is an input that arrives only when the test writes to it
  // (its output named, as a pipe's must be). One at a time, b.bmp waits behind it; side by side it is converted, but
  // its line waits for the slow file's.
  struct Case {
    const char* jobs;
    const char* status;  // shown while the slow file is awaited
  };
  const Case cases[] = {
      {"1", "1/3 done, 0 failed, 0:01, converting slow.bmp"},
      {"3", "2/3 done, 0 failed, 0:01, converting slow.bmp"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteArt(dir, "a.bmp", {"##"});
    WriteArt(dir, "b.bmp", {"##"});
    const std::string slow = (dir / "slow.bmp").string();
    ASSERT_EQ(mkfifo(slow.c_str(), 0600), 0);
    OnTerminal run(dir.Path().string(), {"a.bmp", "slow.bmp", "b.bmp", "-j", c.jobs, "-o", "out"});
    ASSERT_TRUE(run.Started());
    auto last_status = [](const std::string& output) {
      const Screen screen = ReadScreen(output);
      return screen.statuses.empty() ? std::string() : screen.statuses.back();
    };
    EXPECT_TRUE(run.WaitFor([&](const std::string& out) {
      return last_status(out).find(", converting slow.bmp") != std::string::npos;
    })) << c.jobs;
    std::vector<std::string> kept_meanwhile;
    EXPECT_TRUE(run.WaitFor([&](const std::string& out) {
      kept_meanwhile = ReadScreen(out).kept;
      return last_status(out) == c.status;
    })) << c.jobs << ": the elapsed time goes on";
    EXPECT_EQ(kept_meanwhile, std::vector<std::string>{"Wrote 1 segment, board 0.0508 by 0.0254 mm, to out/a.pcb"})
        << c.jobs;
    // Nothing comes: the file ends at once and fails, and the batch goes on.
    const int writer = open(slow.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    close(writer);
    const Ran ran = run.Finish();
    EXPECT_EQ(ran.code, 1);
    const Screen screen = ReadScreen(ran.output);
    EXPECT_EQ(screen.faults, std::vector<std::string>{});
    ASSERT_EQ(screen.kept.size(), 4u) << ran.output;
    EXPECT_EQ(screen.kept[0], "Wrote 1 segment, board 0.0508 by 0.0254 mm, to out/a.pcb");
    EXPECT_EQ(screen.kept[1].rfind("vesmark-convert: slow.bmp: Bitmap image is not valid", 0), 0u) << screen.kept[1];
    EXPECT_EQ(screen.kept[2], "Wrote 1 segment, board 0.0508 by 0.0254 mm, to out/b.pcb");
    EXPECT_EQ(screen.kept[3], "3 files: 2 converted, 1 failed");
  }
}

namespace {

// tmux, a terminal that rewraps its lines when it is resized, on a server of
// the test's own; its output goes nowhere.
std::string Tmux(const std::string& socket, const std::string& args) {
  const std::string command = "tmux -L " + socket + " -f /dev/null " + args + " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

// The screen ends as a run without the status line ends, whatever the
// terminal's width does while the line is shown: narrower (it rewraps the
// line), much narrower, or wider. The terminal is full, as at a prompt, so
// that the run is at its bottom.
TEST(CliAtTerminal, TheScreenEndsAsWithoutTheLineWhateverTheWidthDoes) {
  if (system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh)";
  const std::string png = ReadFile(std::string(VESMARK_TEST_DATA) + "/png/palette-2.png");
  const std::string slow = "a-picture-whose-name-is-long-and-that-comes-slowly.png";
  struct Case {
    int from, to;  // columns
  };
  for (const Case& c : {Case{100, 40}, Case{100, 20}, Case{50, 120}}) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " columns");
    TempDir dir;
    WriteArt(dir, "a.bmp", {"##"});
    WriteArt(dir, "b.bmp", {"##"});
    fs::create_directory(dir / "ref");
    WriteFile(dir / "ref" / slow, png);
    fs::copy_file(dir / "a.bmp", dir / "ref" / "a.bmp");
    fs::copy_file(dir / "b.bmp", dir / "ref" / "b.bmp");
    const std::vector<std::string> args = {"a.bmp", slow, "b.bmp", "-j", "1", "-o", "out"};  // a pipe's output named
    const Ran plain = Redirected((dir / "ref").string(), args);
    ASSERT_EQ(mkfifo((dir / slow).c_str(), 0600), 0);

    const std::string socket = "vesmark-test-" + std::to_string(getpid());
    std::string command = "seq 1 40; " + Quoted(VESMARK_CONVERT);
    for (const std::string& a : args) command += " " + Quoted(a);
    command += "; echo END; sleep 60";
    Tmux(socket, "new-session -d -x " + std::to_string(c.from) + " -y 20 -c " + Quoted(dir.Path().string()) + " " +
                     Quoted(command) + " \\; set -g window-size manual");
    auto screen = [&] { return Tmux(socket, "capture-pane -p -J -S -"); };
    auto wait_for = [&](const std::string& part) {
      for (int i = 0; i < 1000; ++i) {
        if (screen().find(part) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return false;
    };
    EXPECT_TRUE(wait_for(", converting ")) << screen();
    Tmux(socket, "resize-window -x " + std::to_string(c.to));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the line is drawn again at the new width
    {
      std::ofstream fifo(dir / slow, std::ios::binary);
      fifo << png;
    }
    EXPECT_TRUE(wait_for("\nEND\n")) << screen();
    const std::vector<std::string> shown = Lines(screen());
    Tmux(socket, "kill-server");
    std::vector<std::string> expected;
    for (int k = 1; k <= 40; ++k) expected.push_back(std::to_string(k));
    for (const std::string& line : Lines(plain.output)) expected.push_back(line);
    expected.push_back("END");
    std::vector<std::string> kept(shown.begin(), shown.end());
    while (!kept.empty() && kept.back().empty()) kept.pop_back();  // the rows below the cursor
    EXPECT_EQ(kept, expected);
  }
}
