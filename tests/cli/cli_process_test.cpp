// vesmark-convert as a separate process, as a shell starts it: signals that
// end a batch, and inputs that are pipes.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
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
