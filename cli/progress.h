// The status line of a batch at a terminal: how far it has come, rewritten
// in place, and out of the way of every message.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "platform/ustring.h"

namespace cli {

// What the status line tells.
struct ProgressState {
  size_t total = 0;           // inputs of the batch
  size_t done = 0;            // finished, converted or failed
  size_t failed = 0;          // of those done
  std::string current;        // the input being converted, UTF-8; empty between inputs
  size_t others_running = 0;  // inputs being converted besides `current`
};

// "3/40 done, 1 failed, 0:07, converting art/logo.bmp", fitted into
// columns - 1 terminal columns (a line that filled the last column would
// wrap on some terminals): a long name loses its beginning first. Control
// characters of a name become "?", so they cannot move the cursor.
std::string StatusLine(const ProgressState& state, long long elapsed_seconds, int columns);

// The columns a UTF-8 text takes on a terminal, counting every character
// that may be wide as two.
size_t DisplayColumns(const std::string& text);

// The stream a message goes to: standard output or standard error.
enum class Channel { Out, Err };

// The status line of one batch. Every member may be called from any thread;
// each call is done as a whole before another starts.
//
// A batch tells it when an input starts and when it finishes, and prints
// every message through Print, which clears the line first; the line comes
// back at the next redraw, about five times a second, with the time elapsed.
// Thus the lines a terminal keeps are exactly those of a run without it,
// also when the terminal's width changes meanwhile: while the line is
// shown, the cursor stays at its start, where a terminal that rewraps it
// keeps the cursor too, and clearing erases from there to the end of the
// screen (ED), writing nothing a narrower terminal could wrap.
//
// Workers converting inputs side by side share one Progress: each calls
// Started and Finished for the inputs it takes, by their place in the batch,
// and prints through Print. The line counts the inputs finished by all of
// them and names the running input that comes first in the batch, with how
// many more are running.
class Progress {
 public:
  // No status line: Print only runs the writes, one at a time.
  Progress() = default;
  // The status line on `line`, standard error at a terminal. `columns`, asked
  // at each drawing, is the terminal's width (0: unknown, taken as 80).
  // `out_shares_line`: standard output is the same terminal, so that its
  // messages clear the line as well.
  Progress(std::ostream& line, size_t total, std::function<int()> columns, bool out_shares_line);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Input number `input` (its place in the batch) starts being converted.
  void Started(size_t input, const platform::UString& name);
  // It has been converted, or it failed.
  void Finished(size_t input, bool converted);
  // Runs `write`, which prints one message (one or more whole lines) to
  // `channel` and flushes it, while the status line is cleared. `write` must
  // not call this object.
  void Print(Channel channel, const std::function<void()>& write);
  // Clears the line for good and stops the redrawing; the batch's last line
  // comes after this. The destructor does it too.
  void End();

 private:
  void Draw();   // with mutex_ held
  void Clear();  // with mutex_ held
  void Tick();

  std::ostream* line_ = nullptr;
  std::function<int()> columns_;
  bool out_shares_line_ = false;
  std::chrono::steady_clock::time_point start_;

  std::mutex mutex_;
  ProgressState state_;
  std::map<size_t, std::string> running_;  // by place in the batch
  bool drawn_once_ = false;
  std::string shown_;  // the text on the terminal now, the cursor at its start; empty when cleared
  bool ended_ = false;
  std::condition_variable wake_;
  std::thread ticker_;
};

}  // namespace cli
