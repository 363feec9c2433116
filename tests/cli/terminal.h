// What a terminal keeps of a program's output that rewrites a status line in
// place with "\r" and erases it with ED ("\x1b[J", from the cursor on, in
// its row here): each
// line as it finally stands, the status texts that were drawn on the way, and
// every place where a line was printed over a status that was not cleared
// first, or a status was left at the end.
#pragma once
#include <string>
#include <vector>

#include "cli/progress.h"

namespace clitest {

struct Screen {
  std::vector<std::string> kept;
  std::vector<std::string> statuses;
  std::vector<std::string> faults;
};

namespace detail {

constexpr char kEraseBelow[] = "\x1b[J";

// One terminal row, a cell per column; a wide character's second cell is empty.
class Row {
 public:
  void Write(const std::string& text) {  // from the first column, as after "\r"
    size_t column = 0;
    for (size_t i = 0; i < text.size();) {
      if (text.compare(i, 3, kEraseBelow) == 0) {
        if (cells_.size() > column) cells_.resize(column);
        i += 3;
        continue;
      }
      const unsigned char c = static_cast<unsigned char>(text[i]);
      size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (length > text.size() - i) length = text.size() - i;
      const std::string ch = text.substr(i, length);
      const size_t width = cli::DisplayColumns(ch);
      if (cells_.size() < column + width) cells_.resize(column + width, " ");
      cells_[column] = ch;
      if (width == 2) cells_[column + 1] = "";
      column += width;
      i += length;
    }
  }
  bool Blank() const {
    for (const std::string& cell : cells_)
      if (cell != " ") return false;
    return true;
  }
  std::string Text() const {
    std::string text;
    for (const std::string& cell : cells_) text += cell;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

 private:
  std::vector<std::string> cells_;
};

inline std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == at) parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

}  // namespace detail

inline Screen ReadScreen(const std::string& bytes) {
  Screen screen;
  std::vector<std::string> pieces = detail::Split(bytes, '\n');
  for (size_t i = 0; i < pieces.size(); ++i) {
    const bool ended = i + 1 < pieces.size();  // the last piece is the row the cursor stays on
    std::string piece = pieces[i];
    if (ended && !piece.empty() && piece.back() == '\r') piece.pop_back();  // a line end, as a console writes it
    const std::vector<std::string> segments = detail::Split(piece, '\r');
    const size_t drawn = ended ? segments.size() - 1 : segments.size();
    detail::Row row;
    for (size_t k = 0; k < drawn; ++k) {
      row.Write(segments[k]);
      detail::Row alone;
      alone.Write(segments[k]);
      if (!alone.Blank()) screen.statuses.push_back(alone.Text());
    }
    if (!ended) {
      if (!row.Blank()) screen.faults.push_back("left at the end: \"" + row.Text() + "\"");
      continue;
    }
    const std::string& message = segments.back();
    if (!row.Blank()) screen.faults.push_back("printed over \"" + row.Text() + "\": \"" + message + "\"");
    row.Write(message);
    screen.kept.push_back(row.Text());
  }
  return screen;
}

}  // namespace clitest
