#include "cli/progress.h"

#include <utility>
#include <vector>

namespace cli {

namespace {

constexpr int kDefaultColumns = 80;
constexpr auto kRedrawPeriod = std::chrono::milliseconds(200);
// ED: erases from the cursor to the end of the screen (a Windows console is
// given it as well, see platform::TextStream).
constexpr char kEraseBelow[] = "\x1b[J";

// The characters of a UTF-8 text, each with where it starts and its length.
template <typename Visit>
void ForEachCodePoint(const std::string& text, Visit visit) {
  platform::Utf8Reader reader(text);
  for (size_t at = 0; ; at = reader.Position()) {
    char32_t cp;
    if (!reader.Next(&cp)) return;
    visit(at, reader.Position() - at, cp);
  }
}

// Two columns from the first wide block (Hangul Jamo) upwards: more than
// the terminal may take, never less.
size_t Columns(char32_t cp) { return cp >= 0x1100 ? 2 : 1; }

std::string WithoutControls(const std::string& name) {
  std::string out;
  ForEachCodePoint(name, [&](size_t at, size_t length, char32_t cp) {
    if (platform::IsControl(cp)) out += '?';
    else out.append(name, at, length);
  });
  return out;
}

// The end of `text` that takes at most `columns` columns.
std::string Tail(const std::string& text, size_t columns) {
  std::vector<std::pair<size_t, size_t>> starts;  // where each code point starts, its columns
  ForEachCodePoint(text, [&](size_t at, size_t, char32_t cp) { starts.emplace_back(at, Columns(cp)); });
  size_t used = 0, from = text.size();
  for (size_t k = starts.size(); k > 0; --k) {
    if (used + starts[k - 1].second > columns) break;
    used += starts[k - 1].second;
    from = starts[k - 1].first;
  }
  return text.substr(from);
}

std::string Elapsed(long long seconds) {
  auto two = [](long long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  if (seconds < 3600) return std::to_string(seconds / 60) + ":" + two(seconds % 60);
  return std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
}

}  // namespace

size_t DisplayColumns(const std::string& text) {
  size_t n = 0;
  ForEachCodePoint(text, [&](size_t, size_t, char32_t cp) { n += Columns(cp); });
  return n;
}

std::string StatusLine(const ProgressState& state, long long elapsed_seconds, int columns) {
  const size_t room = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
  const std::string counts = std::to_string(state.done) + "/" + std::to_string(state.total) + " done, " +
                             std::to_string(state.failed) + " failed, " + Elapsed(elapsed_seconds);
  std::string line = counts;
  if (!state.current.empty()) {
    const std::string lead = counts + ", converting ";
    const std::string more = state.others_running ? " and " + std::to_string(state.others_running) + " more" : "";
    const std::string name = WithoutControls(state.current);
    constexpr size_t kLeastOfAName = 8;  // "..." and the last few characters
    if (DisplayColumns(lead + name + more) <= room) {
      line = lead + name + more;
    } else if (DisplayColumns(lead + more) + kLeastOfAName <= room) {
      line = lead + "..." + Tail(name, room - DisplayColumns(lead + more) - 3) + more;
    }
  }
  // The counts alone are ASCII: cut by bytes.
  if (DisplayColumns(line) > room) line.resize(room);
  return line;
}

Progress::Progress(std::ostream& line, size_t total, std::function<int()> columns, bool out_shares_line)
    : line_(&line), columns_(std::move(columns)), out_shares_line_(out_shares_line),
      start_(std::chrono::steady_clock::now()) {
  state_.total = total;
  ticker_ = std::thread([this] { Tick(); });
}

Progress::~Progress() { End(); }

void Progress::Started(size_t input, const platform::UString& name) {
  if (!line_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  running_[input] = platform::Utf16ToUtf8(name);
  // The line appears at once; later it follows at the redraws.
  if (!drawn_once_ && !ended_) Draw();
}

void Progress::Finished(size_t input, bool converted) {
  if (!line_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  running_.erase(input);
  ++state_.done;
  if (!converted) ++state_.failed;
}

void Progress::Print(Channel channel, const std::function<void()>& write) {
  // Without a line too: the messages of several workers must not mix.
  std::lock_guard<std::mutex> lock(mutex_);
  if (line_ && (channel == Channel::Err || out_shares_line_)) Clear();
  write();
}

void Progress::End() {
  if (!line_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return;
    ended_ = true;
    Clear();
  }
  wake_.notify_all();
  ticker_.join();
}

void Progress::Tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ended_) {
    wake_.wait_for(lock, kRedrawPeriod);
    // The first drawing is the first input's start: a slow start (a loaded
    // machine) shows no line of counts alone before it.
    if (!ended_ && drawn_once_) Draw();
  }
}

void Progress::Draw() {
  state_.current.clear();
  state_.others_running = 0;
  if (!running_.empty()) {
    state_.current = running_.begin()->second;
    state_.others_running = running_.size() - 1;
  }
  const long long elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_).count();
  const int columns = columns_ ? columns_() : 0;
  const std::string text = StatusLine(state_, elapsed, columns > 0 ? columns : kDefaultColumns);
  drawn_once_ = true;
  if (text == shown_) return;
  // The text fits the width the terminal has now, so it does not wrap; what
  // an earlier, longer one left is erased, also rows of it that a narrower
  // terminal wrapped it onto; and the cursor goes back to the line's start.
  *line_ << text << kEraseBelow << "\r" << std::flush;
  shown_ = text;
}

void Progress::Clear() {
  if (shown_.empty()) return;
  // From the line's second column, after a blank in its first: nothing is
  // written that a narrower terminal could wrap, and it is never the erasing
  // of a whole screen from its top left, which some terminals (tmux) keep in
  // their history.
  *line_ << " " << kEraseBelow << "\r" << std::flush;
  shown_.clear();
}

}  // namespace cli
