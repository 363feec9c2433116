// Batches side by side (-j): the option, the running of the steps, and whole
// batches that must come out exactly as one input after the other.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_support.h"
#include "cli/jobs.h"
#include "cli/options.h"

using namespace clitest;

TEST(CliJobsOption, ValuesAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    unsigned jobs;  // 0: the default, or a usage error where `error` is given
    const char* error;
  };
  const Case cases[] = {
      {{"a.bmp"}, 0, nullptr},
      {{"a.bmp", "-j", "1"}, 1, nullptr},
      {{"-j", "4", "a.bmp", "b.bmp"}, 4, nullptr},
      {{"a.bmp", "--jobs", "16"}, 16, nullptr},
      {{"a.bmp", "--jobs=1024"}, 1024, nullptr},
      {{"a.bmp", "-j", "2", "-j", "3"}, 3, nullptr},  // the last one counts, as for the other settings
      {{"a.bmp", "-j", "0"}, 0, "-j must be a whole number from 1 to 1024, not \"0\""},
      {{"a.bmp", "--jobs", "1025"}, 0, "--jobs must be a whole number from 1 to 1024, not \"1025\""},
      {{"a.bmp", "--jobs=99999"}, 0, "--jobs must be a whole number from 1 to 1024, not \"99999\""},
      {{"a.bmp", "-j", "-1"}, 0, "-j must be a whole number from 1 to 1024, not \"-1\""},
      {{"a.bmp", "-j", "four"}, 0, "-j must be a whole number from 1 to 1024, not \"four\""},
      {{"a.bmp", "-j", "2.5"}, 0, "-j must be a whole number from 1 to 1024, not \"2.5\""},
      {{"a.bmp", "--jobs="}, 0, "--jobs must be a whole number from 1 to 1024, not \"\""},
      {{"a.bmp", "-j"}, 0, "option -j needs a value"},
      {{"a.bmp", "-j4"}, 0, "unknown option -j4"},
  };
  TempDir dir;
  WriteArt(dir, "a.bmp", {"##"});
  WriteArt(dir, "b.bmp", {"##"});
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "a.bmp" || a == "b.bmp") a = S(dir / a);
    if (!c.error) {
      std::vector<std::u16string> u;
      for (const std::string& a : args) u.push_back(platform::U(a));
      EXPECT_EQ(cli::ParseOptions(u).jobs, c.jobs) << c.args.back();
      continue;
    }
    // A bad value stops the run before anything is converted.
    const Result r = RunCli(args);
    EXPECT_EQ(r.code, 2) << c.args.back();
    EXPECT_EQ(r.err.rfind(std::string("vesmark-convert: ") + c.error + "\nUsage: vesmark-convert", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(testsupport::Listing(dir.Path()), "a.bmp\nb.bmp\n") << c.args.back();
  }
  const Result help = RunCli({"--help"});
  EXPECT_NE(help.out.find("-j, --jobs N"), std::string::npos);
  EXPECT_NE(help.out.find("[-j N]"), std::string::npos);
}

namespace {

// What the steps of RunBatch did, as a test's steps record it.
class Recorder {
 public:
  explicit Recorder(size_t count) : count_(count) {}

  void Start(size_t k) {
    std::lock_guard<std::mutex> lock(mutex_);
    started_.push_back(k);
  }
  // Marks an input as running for the life of the guard.
  struct Running {
    Recorder& r;
    explicit Running(Recorder& recorder) : r(recorder) {
      std::lock_guard<std::mutex> lock(r.mutex_);
      r.most_ = std::max(r.most_, ++r.running_);
      r.changed_.notify_all();
    }
    ~Running() {
      std::lock_guard<std::mutex> lock(r.mutex_);
      --r.running_;
    }
  };
  size_t RunningNow() {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
  }
  size_t Most() {
    std::lock_guard<std::mutex> lock(mutex_);
    return most_;
  }
  // Waits (up to ten seconds) until `n` inputs have run at once.
  bool AwaitRunning(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return most_ >= n; });
  }
  void Report(size_t k) {
    std::lock_guard<std::mutex> lock(mutex_);
    reported_.push_back(k);
  }

  std::vector<size_t> InOrder() const {
    std::vector<size_t> all(count_);
    for (size_t k = 0; k < count_; ++k) all[k] = k;
    return all;
  }
  std::vector<size_t> started_, reported_;

 private:
  size_t count_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t running_ = 0, most_ = 0;
};

}  // namespace

TEST(RunBatch, ReportsInInputOrderWithAtMostNConversionsAtOnce) {
  constexpr size_t kCount = 40;
  for (unsigned jobs : {1u, 2u, 4u, 7u, 64u}) {
    Recorder rec(kCount);
    const size_t wanted = std::min<size_t>(jobs, kCount);
    cli::BatchSteps steps;
    steps.start = [&](size_t k) { rec.Start(k); };
    steps.convert = [&](size_t k, bool last_try) {
      EXPECT_EQ(last_try, jobs == 1) << "only one at a time is every try the last";
      Recorder::Running running(rec);
      // The first ones wait until `wanted` run together: the batch must get
      // there. Later inputs take less time than earlier ones, so they finish first.
      if (k < wanted) {
        EXPECT_TRUE(rec.AwaitRunning(wanted)) << jobs;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200 * ((kCount - k) % 5)));
    };
    steps.report = [&](size_t k) {
      EXPECT_EQ(rec.RunningNow() <= wanted, true);
      rec.Report(k);
    };
    cli::RunBatch(kCount, jobs, steps);
    EXPECT_EQ(rec.started_, rec.InOrder()) << jobs;
    EXPECT_EQ(rec.reported_, rec.InOrder()) << jobs;
    EXPECT_EQ(rec.Most(), wanted) << jobs;
  }
}

TEST(RunBatch, AnInputOutOfMemoryBesideOthersIsConvertedAgainAlone) {
  constexpr size_t kCount = 12;
  for (unsigned jobs : {1u, 3u}) {
    Recorder rec(kCount);
    std::vector<int> tries(kCount), alone_tries(kCount);
    cli::BatchSteps steps;
    steps.start = [&](size_t k) { rec.Start(k); };
    steps.convert = [&](size_t k, bool last_try) {
      Recorder::Running running(rec);
      ++tries[k];
      if (last_try && rec.RunningNow() == 1) ++alone_tries[k];
      // Inputs 4 and 5 take more memory than there is beside the others.
      if ((k == 4 || k == 5) && !last_try) throw std::bad_alloc();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    steps.report = [&](size_t k) { rec.Report(k); };
    cli::RunBatch(kCount, jobs, steps);
    EXPECT_EQ(rec.reported_, rec.InOrder()) << jobs;
    EXPECT_EQ(rec.started_, rec.InOrder()) << jobs << ": a second try starts nothing anew";
    for (size_t k = 0; k < kCount; ++k) {
      const bool again = jobs > 1 && (k == 4 || k == 5);
      EXPECT_EQ(tries[k], again ? 2 : 1) << jobs << " " << k;
      if (again) {
        EXPECT_EQ(alone_tries[k], 1) << k << " ran again with nothing beside it";
      }
    }
  }
}

TEST(RunBatch, AnyOtherErrorComesOutAfterTheEarlierReportsAndStopsTheBatch) {
  constexpr size_t kCount = 200;
  for (unsigned jobs : {1u, 4u}) {
    Recorder rec(kCount);
    cli::BatchSteps steps;
    steps.start = [&](size_t k) { rec.Start(k); };
    steps.convert = [&](size_t k, bool) {
      if (k == 6) throw std::logic_error("input 6");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    steps.report = [&](size_t k) { rec.Report(k); };
    try {
      cli::RunBatch(kCount, jobs, steps);
      ADD_FAILURE() << "no error came out";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "input 6");
    }
    EXPECT_EQ(rec.reported_, (std::vector<size_t>{0, 1, 2, 3, 4, 5})) << jobs;
    EXPECT_LT(rec.started_.size(), kCount / 2) << jobs << ": later inputs are not started";
    if (jobs == 1) {
      EXPECT_EQ(rec.started_.size(), 7u);
    }
  }
}

namespace {

// Every file under `root` with its bytes, by relative path.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[S(fs::relative(e.path(), root))] = ReadFile(e.path());
  return files;
}

// A picture of `w` x `h` pixels whose pattern depends on `seed`: runs,
// single pixels and diagonals, so that every kind of segment turns up.
std::vector<std::string> Pattern(int w, int h, int seed) {
  std::vector<std::string> art(h, std::string(w, '.'));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x * 7 + y * 3 + seed) % (5 + seed % 4) < 2 || (x + y * seed) % 11 == 0) art[y][x] = '#';
  return art;
}

}  // namespace

// The same batch (failures, clashes, notes, statistics, previews) one at a time and
// side by side: the same exit status, the same lines on both streams in the
// same order, and the same files with the same bytes.
TEST(CliJobs, ABatchSideBySideIsTheBatchOneAfterTheOther) {
  TempDir dir;
  const fs::path model = dir / "model";
  fs::create_directories(model / "sub");
  fs::create_directories(model / "out");
  fs::create_directories(model / "folder.bmp");
  std::vector<std::string> inputs;
  // A large picture first: side by side, the small ones after it finish first.
  WriteArt(dir, "model/big.bmp", Pattern(700, 500, 3));
  inputs.push_back("big.bmp");
  for (int k = 0; k < 14; ++k) {
    const std::string name = "p" + std::to_string(k) + ".bmp";
    WriteArt(dir, "model/" + name, Pattern(3 + k * 5, 2 + k % 6, k));
    inputs.push_back(name);
    if (k == 4) {
      WriteFile(model / "bad.bmp", "BM this is not a bitmap");
      WriteFile(model / "bad.pcb", "precious\r\n");  // an earlier output: a failure leaves it whole
      inputs.insert(inputs.end(), {"bad.bmp", "missing.bmp", "notes.txt", "folder.bmp"});
      WriteFile(model / "notes.txt", "not a picture\r\n");
    }
    if (k == 8) {
      // The same name in another folder: a clash where both go to one folder.
      WriteArt(dir, "model/sub/p3.bmp", Pattern(9, 4, 11));
      inputs.push_back("sub/p3.bmp");
    }
  }
  // PNG artwork, one of it transparent; a motif with a note on it (all four
  // corners and most of the picture: white-on-black art?).
  for (const char* png : {"rgb-8.png", "rgba-black-transparent.png"}) {
    fs::copy_file(std::string(VESMARK_TEST_DATA) + "/png/" + png, model / png);
    inputs.push_back(png);
  }
  WriteArt(dir, "model/negative.bmp", {"####", "#..#", "####"});
  inputs.push_back("negative.bmp");
  WriteArt(dir, "model/last.svg", {"#"});  // a preview beside it would replace it
  inputs.push_back("last.svg");

  const fs::path work = dir / "work";
  struct Case {
    const char* what;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"beside the inputs", {"--pitch", "2"}},
      {"into one folder, with previews and statistics", {"-o", "out", "--preview", "out", "--stats"}},
      {"quiet, inverted, a layout, previews beside the inputs",
       {"-q", "--invert", "--layout", "--elongate", "all", "--preview", "."}},
      {"statistics alone", {"--stats", "-q", "--no-vertical-segments", "--format", "4.30"}},
      {"a folder that does not exist", {"-o", "nowhere"}},
      {"at a width, despeckled, with transparency", {"--width", "3", "--despeckle", "2", "--alpha", "--stats"}},
  };
  for (const Case& c : cases) {
    struct Ran {
      Result result;
      std::map<std::string, std::string> files;
    };
    auto run = [&](const char* jobs) {
      // Each run in a fresh copy at the same place, so that the messages
      // name the same paths.
      fs::remove_all(work);
      fs::copy(model, work, fs::copy_options::recursive);
      std::vector<std::string> args;
      for (const std::string& input : inputs) args.push_back(S(work / input));
      for (const std::string& option : c.options)
        args.push_back(option == "out" || option == "nowhere" || option == "." ? S(work / option) : option);
      args.insert(args.end(), {"-j", jobs});
      Ran ran{RunCli(args), {}};
      ran.files = Tree(work);
      return ran;
    };
    const Ran one = run("1");
    EXPECT_EQ(one.result.code, 1) << c.what;
    EXPECT_EQ(Lines(one.result.out).back().find(std::to_string(inputs.size()) + " files: "), 0u) << c.what;
    EXPECT_GE(Lines(one.result.err).size(), 4u) << c.what << ": " << one.result.err;
    EXPECT_EQ(one.files.at("bad.pcb"), "precious\r\n");
    for (const char* jobs : {"2", "4", "64"}) {
      const Ran many = run(jobs);
      EXPECT_EQ(many.result.code, one.result.code) << c.what << ", -j " << jobs;
      EXPECT_EQ(many.result.out, one.result.out) << c.what << ", -j " << jobs;
      EXPECT_EQ(many.result.err, one.result.err) << c.what << ", -j " << jobs;
      EXPECT_TRUE(many.files == one.files) << c.what << ", -j " << jobs;
    }
  }
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)  // the sanitizer reserves far more address space
namespace {

// RunCli in a child process whose address space may grow by `headroom`
// bytes at most, with one malloc arena, so that threads reserve no arenas of
// their own.
Result RunWithin(size_t headroom, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, "", "no pipe"};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    mallopt(M_ARENA_MAX, 1);
    size_t now = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmSize:", 0) == 0) now = std::stoull(line.substr(7)) * 1024;
    const rlimit limit{now + headroom, now + headroom};
    std::string text = "setrlimit failed";
    if (now > 0 && setrlimit(RLIMIT_AS, &limit) == 0) {
      const Result r = RunCli(args);
      text = std::to_string(r.code) + "\n" + std::to_string(r.out.size()) + "\n" + r.out + r.err;
    }
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = write(fds[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  std::istringstream in(text);
  Result r{-1, "", ""};
  size_t out_size = 0;
  if (!(in >> r.code >> out_size)) return {-1, "", text};
  in.get();
  const std::string rest(std::istreambuf_iterator<char>(in), {});
  r.out = rest.substr(0, out_size);
  r.err = rest.substr(std::min(out_size, rest.size()));
  return r;
}

}  // namespace

// Memory for one picture at a time is enough side by side as well: an input
// that finds none beside the others is converted again alone.
TEST(CliJobs, MemoryEnoughForOneAtATimeIsEnoughSideBySide) {
  TempDir dir;
  constexpr int32_t kSide = 12000;  // a mask of 18 MB
  constexpr size_t kMask = size_t{(kSide + 63) / 64} * 8 * kSide;
  std::vector<std::string> args;
  for (int k = 0; k < 4; ++k) {
    const fs::path p = dir / ("wide" + std::to_string(k) + ".bmp");
    WriteFile(p, testsupport::Rle8OneDarkPixel(kSide, kSide - k));
    args.push_back(S(p));
  }
  // One mask and a half, with the stacks of four threads and a little more.
  const size_t headroom = kMask * 3 / 2 + 4 * (size_t{9} << 20) + (size_t{16} << 20);
  std::vector<std::string> one = args, four = args;
  one.insert(one.end(), {"-j", "1"});
  four.insert(four.end(), {"-j", "4"});
  const Result alone = RunWithin(headroom, one);
  ASSERT_EQ(alone.code, 0) << alone.err;
  EXPECT_EQ(Lines(alone.out).size(), 5u) << alone.out;
  const Result side_by_side = RunWithin(headroom, four);
  EXPECT_EQ(side_by_side.code, alone.code) << side_by_side.err;
  EXPECT_EQ(side_by_side.out, alone.out);
  EXPECT_EQ(side_by_side.err, alone.err);
}
#endif
