// The status line of a batch: its text, when it shows, and that it is out of
// the way of every message, also with several threads.
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_support.h"
#include "cli/terminal.h"

using namespace clitest;

// The fields of each state follow from the expected text: {3, 2, 1, "", 0} gives "2/3 done, 1
// failed", so they are the total, the finished, the failed, the name being converted and how many
// more run beside it. An empty name drops the "converting" part.
TEST(ProgressText, StatusLineFitsTheTerminal) {
  struct Case {
    const char* what;
    cli::ProgressState state;
    long long elapsed;
    int columns;
    std::string line;
  };
  // The name is 11 + 60 + 9 = 80 characters. At 60 columns the line may take 59: the text before
  // the name takes 37 and "..." 3, which leaves 19 for the end of the name, ten x's and
  // "/page.bmp". With " and 2 more" (11) only the 8 of "page.bmp" remain.
  const std::string longname = "scans/2024/" + std::string(60, 'x') + "/page.bmp";
  // Widths are chosen so that the cut falls exactly on the limit. At 47 columns, 46 are usable: 37
  // + 3 + 2 for one ideograph + 4 for ".bmp". The "a" after \x8D is spelled \x61 because a hex
  // escape would otherwise swallow it as a further digit.
  const Case cases[] = {
      {"the first file", {3, 0, 0, "a.bmp", 0}, 0, 80, "0/3 done, 0 failed, 0:00, converting a.bmp"},
      {"between files", {3, 2, 1, "", 0}, 7, 80, "2/3 done, 1 failed, 0:07"},
      {"minutes", {40, 12, 0, "b.bmp", 0}, 754, 80, "12/40 done, 0 failed, 12:34, converting b.bmp"},
      {"hours", {40, 12, 0, "b.bmp", 0}, 3 * 3600 + 5 * 60 + 9, 80, "12/40 done, 0 failed, 3:05:09, converting b.bmp"},
      {"workers at once", {9, 1, 0, "c.bmp", 3}, 1, 80, "1/9 done, 0 failed, 0:01, converting c.bmp and 3 more"},
      {"a long name loses its beginning", {2, 0, 0, longname, 0}, 0, 60,
       "0/2 done, 0 failed, 0:00, converting ..." + std::string(10, 'x') + "/page.bmp"},
      {"and keeps what follows it", {2, 0, 0, longname, 2}, 0, 60,
       "0/2 done, 0 failed, 0:00, converting ...page.bmp and 2 more"},
      {"no room for a name", {2, 0, 0, longname, 0}, 0, 40, "0/2 done, 0 failed, 0:00"},
      {"no room for the counts", {2, 0, 0, "a.bmp", 0}, 0, 11, "0/2 done, "},
      {"a name of wide characters", {2, 0, 0, "\xE4\xB8\xAD\xE6\x96\x87\xE5\x90\x8D.bmp", 0}, 0, 47,
       "0/2 done, 0 failed, 0:00, converting ...\xE5\x90\x8D.bmp"},
      {"control characters of a name", {2, 0, 0, "a\rb\nc\x1B[2J.bmp", 0}, 0, 80,
       "0/2 done, 0 failed, 0:00, converting a?b?c?[2J.bmp"},
      {"Czech letters take a column each", {2, 0, 0, "\xC4\x8D\x61j.bmp", 0}, 0, 45,
       "0/2 done, 0 failed, 0:00, converting \xC4\x8D\x61j.bmp"},
  };
  for (const Case& c : cases) {
    const std::string line = cli::StatusLine(c.state, c.elapsed, c.columns);
    EXPECT_EQ(line, c.line) << c.what;
    // The last column stays free: a terminal may wrap when it is filled, and a carriage return
    // would then no longer reach the start of the status line.
    EXPECT_LE(cli::DisplayColumns(line), static_cast<size_t>(c.columns - 1)) << c.what;
  }
}

TEST(ProgressText, DisplayColumns) {
  struct Case { const char* text; size_t columns; };
  // The last literal is split before "b", since b is a hex digit and would be read as part of
  // \xAD. Its width is 1 + 2 + 1 = 4, although it holds five bytes.
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC4\x8D", 1},              // a Latin letter
      {"\xE4\xB8\xAD", 2},          // a CJK ideograph
      {"\xF0\x9F\x98\x80", 2},      // an emoji
      {"a\xE4\xB8\xAD" "b", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::DisplayColumns(c.text), c.columns) << c.text;
}

namespace {

// vesmark-convert with standard output and standard error on one stream, as
// on one terminal, or as redirected together ("2>&1").
struct Shared {
  int code;
  std::string text;
};

// One stringstream serves as both streams, so the text records the order of messages and status
// lines relative to each other, which two separate streams would lose.
Shared RunShared(const std::vector<std::string>& args, bool terminal) {
  std::vector<std::u16string> u;
  for (const std::string& a : args) u.push_back(platform::U(a));
  std::ostringstream both;
  cli::Prompt prompt;
  prompt.out_is_terminal = prompt.err_is_terminal = terminal;
  // At 100 columns, 99 are usable and the text before a name takes 37, so a path of up to 62
  // columns is shown uncut. A test that expects the whole path in the status depends on this.
  prompt.err_columns = [] { return 100; };
  const int code = cli::Run(u, both, both, prompt);
  return {code, both.str()};
}

}  // namespace

TEST(ProgressRun, OnATerminalTheKeptLinesAreThoseOfARedirectedRun) {
  TempDir dir;
  const std::string a = S(WriteArt(dir, "a.bmp", {"##", ".#"}));
  const std::string bad = S(dir / "bad.bmp");
  WriteFile(dir / "bad.bmp", "BM this is not a bitmap");
  const std::string c = S(WriteArt(dir, "c.bmp", {"#"}));
  // The failing input stands once in the middle and once at the end. The last run needs --progress
  // because -q alone turns the status line off.
  const std::vector<std::vector<std::string>> runs = {
      {a, bad, c},
      {a, bad, c, "--stats"},
      {a, c, bad, "-q", "--progress"},
  };
  for (const auto& args : runs) {
    std::vector<std::string> redirected = args;
    // A forced line would show in the redirected run too, so the option is reversed there to get a
    // plain text to compare with.
    for (std::string& arg : redirected)
      if (arg == "--progress") arg = "--no-progress";
    const Shared plain = RunShared(redirected, false);
    const Shared shown = RunShared(args, true);
    EXPECT_EQ(shown.code, plain.code);
    const Screen screen = ReadScreen(shown.text);
    EXPECT_EQ(screen.kept, Lines(plain.text)) << args.back();
    EXPECT_EQ(screen.faults, std::vector<std::string>{}) << args.back();
    // This must stop the test, as front() on an empty vector is undefined.
    ASSERT_FALSE(screen.statuses.empty()) << args.back();
    EXPECT_EQ(screen.statuses.front(), "0/3 done, 0 failed, 0:00, converting " + a) << args.back();
    EXPECT_EQ(ReadScreen(plain.text).statuses, std::vector<std::string>{}) << "no status line without a terminal";
  }
}

TEST(ProgressRun, WhenTheLineShows) {
  TempDir dir;
  const std::string a = S(WriteArt(dir, "a.bmp", {"#"}));
  const std::string b = S(WriteArt(dir, "b.bmp", {"#"}));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool terminal;
    bool shown;
  };
  const Case cases[] = {
      {"a batch at a terminal", {a, b}, true, true},
      {"one input", {a}, true, false},
      {"quiet", {a, b, "-q"}, true, false},
      {"turned off", {a, b, "--no-progress"}, true, false},
      {"redirected", {a, b}, false, false},
      {"forced while redirected", {a, b, "--progress"}, false, true},
      {"forced for one input", {a, "--progress"}, false, true},
      {"forced while quiet", {a, b, "--quiet", "--progress"}, true, true},
      {"the last of the two counts", {a, b, "--progress", "--no-progress"}, true, false},
      {"the last of the two counts", {a, b, "--no-progress", "--progress"}, false, true},
  };
  for (const Case& c : cases) {
    const Shared r = RunShared(c.args, c.terminal);
    EXPECT_EQ(r.code, 0) << c.what;
    const Screen screen = ReadScreen(r.text);
    EXPECT_EQ(!screen.statuses.empty(), c.shown) << c.what << ": " << r.text;
    EXPECT_EQ(screen.faults, std::vector<std::string>{}) << c.what;
  }
  // A wrong use of an option ends with status 2, apart from the 1 of a batch in which an input
  // failed.
  const Shared r = RunShared({a, "--progress=yes"}, true);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.text.find("option --progress takes no value"), std::string::npos) << r.text;
}

TEST(ProgressRun, OnlyMessagesToTheTerminalClearTheLine) {
  // Standard output to a file, standard error at the terminal: the success
  // lines go on while the status line stays; a failure clears it.
  TempDir dir;
  const std::string a = S(WriteArt(dir, "a.bmp", {"##"}));
  const std::string b = S(WriteArt(dir, "b.bmp", {"##"}));
  std::vector<std::u16string> args = {platform::U(a), platform::U(S(dir / "missing.bmp")), platform::U(b)};
  std::ostringstream out, err;
  cli::Prompt prompt;
  prompt.err_is_terminal = true;
  EXPECT_EQ(cli::Run(args, out, err, prompt), 1);
  EXPECT_EQ(out.str().find('\r'), std::string::npos);
  // Two success lines and the closing count; the failure goes to the other stream.
  EXPECT_EQ(Lines(out.str()).size(), 3u);
  const Screen screen = ReadScreen(err.str());
  ASSERT_EQ(screen.kept.size(), 1u) << err.str();
  EXPECT_EQ(screen.kept[0].rfind("vesmark-convert: " + S(dir / "missing.bmp") + ": Cannot open file", 0), 0u);
  EXPECT_EQ(screen.faults, std::vector<std::string>{});
  EXPECT_FALSE(screen.statuses.empty());
}

namespace {

// What the stream holds, read while the line's drawing is held off.
std::string Snapshot(cli::Progress& progress, const std::ostringstream& stream) {
  std::string text;
  // Copying the stream outside Print would race with a redraw from another thread. `stream` must
  // therefore be the one that `progress` draws on.
  progress.Print(cli::Channel::Out, [&] { text = stream.str(); });
  return text;
}

// Waits (up to ten seconds) for a redraw whose status contains `part`.
bool RedrawShows(cli::Progress& progress, const std::ostringstream& stream, const std::string& part) {
  // Only the newest status is examined, so one that is replaced between two polls is missed.
  // Callers wait for a state that lasts until their own next call.
  for (int i = 0; i < 1000; ++i) {
    const Screen screen = ReadScreen(Snapshot(progress, stream));
    if (!screen.statuses.empty() && screen.statuses.back().find(part) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

TEST(ProgressLine, CountsEveryWorkerAndNamesTheFirstRunning) {
  std::ostringstream stream;
  cli::Progress progress(stream, 5, [] { return 80; }, false);
  progress.Started(0, u"a.bmp");
  progress.Started(1, u"b.bmp");
  progress.Started(2, u"c.bmp");
  // The text looked for stops before the time, which may have moved on by the time of the redraw.
  EXPECT_TRUE(RedrawShows(progress, stream, "0/5 done, 0 failed, ")) << stream.str();
  EXPECT_TRUE(RedrawShows(progress, stream, ", converting a.bmp and 2 more"));
  // Input 1 fails while input 0 still runs, so the name stays a.bmp and only the number of others
  // drops, from 2 to 1.
  progress.Finished(1, false);
  EXPECT_TRUE(RedrawShows(progress, stream, ", converting a.bmp and 1 more"));
  // With 0 and 1 finished, input 2 alone is left: its name moves up and the "and ... more" part
  // goes.
  progress.Finished(0, true);
  EXPECT_TRUE(RedrawShows(progress, stream, ", converting c.bmp"));
  EXPECT_EQ(ReadScreen(Snapshot(progress, stream)).statuses.back().substr(0, 19), "2/5 done, 1 failed,");
  progress.Finished(2, true);
  // "0:0" matches 0:00 to 0:09, so a slow machine has ten seconds from the start.
  EXPECT_TRUE(RedrawShows(progress, stream, "3/5 done, 1 failed, 0:0"));
  progress.End();
  progress.End();  // once is enough; a second time does nothing
  // The stream is read directly here, which relies on nothing being drawn after End.
  const Screen screen = ReadScreen(stream.str());
  EXPECT_EQ(screen.kept, std::vector<std::string>{});
  EXPECT_EQ(screen.faults, std::vector<std::string>{});
}

TEST(ProgressLine, MessagesOfManyThreadsStayWholeAndClearOfTheLine) {
  constexpr size_t kThreads = 4, kEach = 100;
  // The second round uses a default-constructed Progress, which draws nothing but must still keep
  // the messages of different threads apart.
  for (const bool shown : {true, false}) {
    std::ostringstream stream;
    {
      const auto progress = shown ? std::make_unique<cli::Progress>(stream, kThreads * kEach, [] { return 60; }, true)
                                  : std::make_unique<cli::Progress>();
      std::vector<std::thread> workers;
      for (size_t t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop changes it; the rest is shared by reference
        // and outlives the threads, which are joined below. Every seventh input counts as failed
        // and reports on Channel::Err, so both channels are mixed on the one stream.
        workers.emplace_back([&, t] {
          // Thread t takes t, t + 4, t + 8 and so on, so no input is done twice and k % kThreads
          // gives back the thread's number.
          for (size_t k = t; k < kThreads * kEach; k += kThreads) {
            progress->Started(k, platform::U("in" + std::to_string(k) + ".bmp"));
            progress->Finished(k, k % 7 != 0);
            // A message in pieces, as the batch's lines are written.
            progress->Print(k % 7 ? cli::Channel::Out : cli::Channel::Err,
                            [&] { stream << "message " << k << " of thread " << t << "\n"; });
          }
        });
      }
      // The threads use `progress`, so they must end before the scope destroys it.
      for (std::thread& w : workers) w.join();
    }  // the destructor ends the line
    const Screen screen = ReadScreen(stream.str());
    EXPECT_EQ(screen.faults, std::vector<std::string>{}) << shown;
    ASSERT_EQ(screen.kept.size(), kThreads * kEach) << shown;
    std::vector<bool> seen(kThreads * kEach);
    for (const std::string& line : screen.kept) {
      // The prefix is checked first because stoul throws when no number follows.
      ASSERT_EQ(line.rfind("message ", 0), 0u) << line;
      // stoul stops at the space: "message 57 of thread 1" gives 57, and 57 % 4 is 1, the thread
      // expected.
      const size_t k = std::stoul(line.substr(8));
      EXPECT_EQ(line, "message " + std::to_string(k) + " of thread " + std::to_string(k % kThreads));
      seen.at(k) = true;
    }
    // Together with the count of 400 lines, no number left unseen means that each message came
    // exactly once.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << shown;
    if (!shown) {
      EXPECT_EQ(screen.statuses, std::vector<std::string>{});
      continue;
    }
    ASSERT_FALSE(screen.statuses.empty());
    // Which thread starts first is not fixed, so the comparison ends at "in", before the input's
    // number.
    EXPECT_EQ(screen.statuses.front().rfind("0/400 done, 0 failed, 0:00, converting in", 0), 0u);
  }
}
