#include "cli/preview.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cli/stats.h"

#include "platform/ustring.h"

namespace cli {

using conversion::DarkMask;

std::string XmlEscaped(std::string_view text) {
  std::string out;
  platform::Utf8Reader reader(text);
  for (size_t at = 0; ; at = reader.Position()) {
    char32_t c;
    if (!reader.Next(&c)) break;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Only the characters XML 1.0 allows, and of its control
        // characters none; bytes that are not UTF-8 as the replacement.
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) out += '?';
        else if (c == 0xFFFD) out += "\xEF\xBF\xBD";
        else out.append(text, at, reader.Position() - at);
    }
  }
  return out;
}

namespace {

// A number for an attribute: up to 4 decimals, no trailing zeros, always a
// point as the separator.
std::string Num(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", v);
  std::string s = buffer;
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

// Half board units, exactly: 2001 is "1000.5".
char* PutHalves(char* p, int64_t halves) {
  if (halves < 0) {
    *p++ = '-';
    halves = -halves;
  }
  p = std::to_chars(p, p + 24, halves / 2).ptr;
  if (halves % 2) {
    std::memcpy(p, ".5", 2);
    p += 2;
  }
  return p;
}

// Two numbers of path data: a minus sign separates them as well as a blank.
char* PutPair(char* p, int64_t a, int64_t b) {
  p = PutHalves(p, a);
  if (b >= 0) *p++ = ' ';
  return PutHalves(p, b);
}

// A line by (dx, dy): h or v where it is horizontal or vertical.
char* PutLineBy(char* p, int64_t dx, int64_t dy) {
  if (dy == 0) {
    *p++ = 'h';
    return PutHalves(p, dx);
  }
  if (dx == 0) {
    *p++ = 'v';
    return PutHalves(p, dy);
  }
  *p++ = 'l';
  return PutPair(p, dx, dy);
}

// The most one subpath takes: a move and a line, each of two numbers of up
// to 19 digits, a sign and a half.
constexpr size_t kSubpathRoom = 2 * (1 + 2 * 23 + 1);

// The colours of the layers, which the legend repeats.
constexpr const char* kMotifColour = "#d0d0d0";
constexpr const char* kSegmentColour = "#202020";
constexpr const char* kUncoveredColour = "#e00000";
// The pen's check: parts of the motif narrower than the pen, which print
// wider than drawn, and gaps narrower than it, which close.
constexpr const char* kNarrowColour = "#f08000";
constexpr const char* kGapColour = "#1e64ff";
// Around the board, and the board itself: the white of the board is where
// the picture is.
constexpr const char* kPageColour = "#ececec";
constexpr const char* kBoardColour = "#ffffff";
constexpr const char* kTextColour = "#303030";
constexpr const char* kScaleBarColour = "#000000";

// The frame's measures, in the height of its text (an em).
constexpr double kEmsPerSide = 50;    // the board's longer side, drawing included
constexpr double kRowEms = 1.5;       // one line of the panel
constexpr double kCharEms = 0.65;     // a generous average width of a character
constexpr double kSwatchEms = 2.4;    // a legend entry's sample of its colour
constexpr double kGapEms = 1.5;       // between the panel's columns
// Legend entries that appear only with their layer need room all the same:
// the frame is laid out before anything is drawn. A label that long fits.
constexpr size_t kLongestLabel = 28;

// The scale bar's length in mm: 1, 2 or 5 times a power of ten, at most
// `most`.
double ScaleBarMm(double most) {
  double step = std::pow(10.0, std::floor(std::log10(most)));
  for (double f : {5.0, 2.0}) {
    if (f * step <= most * (1 + 1e-9)) return f * step;
  }
  return step;
}

}  // namespace

Preview::Preview(const DarkMask& motif, int pitch, double line_width, std::string_view title,
                 platform::ByteSink& sink, const conversion::FineGrid* grid, const PenMarks& marks)
    : motif_(motif),
      grid_(grid ? std::optional<conversion::FineGrid>(*grid) : std::nullopt),
      map_(pitch, grid ? grid->BoardHeight : motif.Height()),
      sink_(sink) {
  block_.reserve(kBlockBytes);
  const double s = pitch;
  // The board: the squares of one pitch around the pixel positions, as
  // large as the PCB file's board.
  const int32_t board_columns = grid ? grid->BoardWidth : motif.Width();
  const int32_t board_rows = grid ? grid->BoardHeight : motif.Height();
  const double columns = std::max(board_columns, 1), rows = std::max(board_rows, 1);
  const double board_left = double(map_.X64(0)) - s / 2;
  const double board_top = -(double(map_.Y64(0)) + s / 2);  // view box Y: board Y mirrored
  const double board_width = columns * s, board_height = rows * s;
  // What is drawn reaches past it by the round caps and the one board unit
  // of an elongation.
  const double reach = std::max(0.0, (line_width - s) / 2) + 1;
  const double left = board_left - reach, top = board_top - reach;
  const double width = board_width + 2 * reach, height = board_height + 2 * reach;

  // The panel beside the drawing: the scale bar, the board's size, the pitch
  // and the legend, one item a line, in columns below the drawing or in one
  // column to its right, whichever shows the drawing larger in a window of
  // 4 by 3.
  const double em = std::max(width, height) / kEmsPerSide;
  const double bar_mm = ScaleBarMm(0.3 * conversion::BoardMap::Mm(std::max(board_width, board_height)));
  const std::string bar_label = Num(bar_mm) + " mm";
  const double bar = conversion::BoardMap::Units(bar_mm);
  const std::string lines_mm = Num(conversion::BoardMap::Mm(line_width));
  const std::string texts[] = {
      "board " + Mm(map_.PixelsMm(board_columns)) + " by " + Mm(map_.PixelsMm(board_rows)) + " mm",
      "pitch " + std::to_string(pitch) + " (" + Num(map_.PitchMm()) + " mm), lines " + lines_mm + " mm wide",
  };
  double item_width = bar + em * (1 + kCharEms * double(bar_label.size()));
  for (const std::string& t : texts) item_width = std::max(item_width, em * kCharEms * double(t.size()));
  item_width = std::max(item_width, em * (kSwatchEms + 1 + kCharEms * double(kLongestLabel)));
  constexpr size_t kItems = 3 + kLegendSlots;  // scale bar, board, pitch, legend
  struct Layout {
    double panel_x, panel_y, frame_width, frame_height;
    size_t rows;
  };
  auto below = [&] {
    const double panel_width = std::max(width, item_width);
    const size_t columns_fit = static_cast<size_t>((panel_width + kGapEms * em) / (item_width + kGapEms * em));
    const size_t panel_rows = (kItems + std::max<size_t>(columns_fit, 1) - 1) / std::max<size_t>(columns_fit, 1);
    return Layout{left, top + height + em, panel_width, height + em + double(panel_rows) * kRowEms * em, panel_rows};
  };
  auto beside = [&] {
    return Layout{left + width + em, top, width + em + item_width, std::max(height, kItems * kRowEms * em), kItems};
  };
  auto fit = [](const Layout& l) { return std::min(4 / l.frame_width, 3 / l.frame_height); };
  const Layout a = below(), b = beside();
  const Layout& layout = fit(a) >= fit(b) ? a : b;
  auto item = [&](size_t i) {
    return std::pair{layout.panel_x + double(i / layout.rows) * (item_width + kGapEms * em),
                     layout.panel_y + double(i % layout.rows) * kRowEms * em};
  };
  for (size_t i = 0; i < kLegendSlots; ++i) {
    const auto [x, y] = item(3 + i);
    legend_slots_[i] = {x, y};
  }
  em_ = em;

  // The view box: the frame with a margin of one em.
  const double box_left = left - em, box_top = top - em;
  const double box_width = layout.frame_width + 2 * em, box_height = layout.frame_height + 2 * em;
  const std::string pitch_text = std::to_string(pitch);
  Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  Put("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"100%\" height=\"100%\" viewBox=\"" +
      Num(box_left) + " " + Num(box_top) + " " + Num(box_width) + " " + Num(box_height) +
      "\" preserveAspectRatio=\"xMidYMid meet\" style=\"background:" + kPageColour + "\">\n");
  Put("<title>" + XmlEscaped(title) + "</title>\n");
  Put("<desc>Board units of 0.0254 mm, pitch " + pitch_text + "; light grey: the motif's pixels; dark lines: the "
      "segments; red: motif pixels that no segment covers; white: the board</desc>\n");
  Put(std::string("<rect id=\"page\" x=\"") + Num(box_left) + "\" y=\"" + Num(box_top) + "\" width=\"" +
      Num(box_width) + "\" height=\"" + Num(box_height) + "\" fill=\"" + kPageColour + "\"/>\n");
  Put(std::string("<rect id=\"board\" x=\"") + Num(board_left) + "\" y=\"" + Num(board_top) + "\" width=\"" +
      Num(board_width) + "\" height=\"" + Num(board_height) + "\" fill=\"" + kBoardColour + "\"/>\n");

  // The panel's text sits on a base line near the bottom of its line.
  const double base = 1.1 * em, middle = 0.75 * em;
  PanelGroup("frame");
  const auto [bar_x, bar_y] = item(0);
  Put(std::string("<rect id=\"scale-bar\" x=\"") + Num(bar_x) + "\" y=\"" + Num(bar_y + middle - 0.25 * em) +
      "\" width=\"" + Num(bar) + "\" height=\"" + Num(0.5 * em) + "\" fill=\"" + kScaleBarColour + "\"/>\n");
  Text(bar_x + bar + 0.5 * em, bar_y + base, bar_label);
  for (size_t i = 0; i < 2; ++i) {
    const auto [x, y] = item(1 + i);
    Text(x, y + base, texts[i]);
  }
  Put("</g>\n");

  Put("<g transform=\"scale(1,-1)\">\n");
  MaskLayer("motif", kMotifColour, motif);
  // The pen's check is drawn over the segments, see-through.
  if (marks.Check && marks.Grid) marks_ = marks;
  Put(std::string("<g id=\"segments\" fill=\"none\" stroke=\"") + kSegmentColour + "\" stroke-width=\"" +
      Num(line_width) + "\" stroke-linecap=\"round\">\n");
}

void Preview::PanelGroup(const char* id) {
  Put(std::string("<g id=\"") + id + "\" font-family=\"sans-serif\" font-size=\"" + Num(em_) + "\" fill=\"" +
      kTextColour + "\">\n");
}

void Preview::Text(double x, double y, std::string_view text) {
  Put("<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\">" + XmlEscaped(text) + "</text>\n");
}

void Preview::LegendEntry(size_t slot, Swatch swatch, const char* colour, std::string_view label) {
  const Slot at = legend_slots_.at(slot);
  const double em = em_, w = kSwatchEms * em;
  if (swatch == Swatch::Area) {
    Put("<rect x=\"" + Num(at.x) + "\" y=\"" + Num(at.y + 0.35 * em) + "\" width=\"" + Num(w) + "\" height=\"" +
        Num(0.8 * em) + "\" fill=\"" + colour + "\"/>\n");
  } else {
    Put("<path d=\"M" + Num(at.x + 0.25 * em) + " " + Num(at.y + 0.75 * em) + "h" + Num(w - 0.5 * em) +
        "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + Num(0.5 * em) + "\" stroke-linecap=\"round\"/>\n");
  }
  Text(at.x + w + 0.6 * em, at.y + 1.1 * em, label);
}

void Preview::Put(std::string_view text) {
  // Every block but the last is full.
  while (!text.empty()) {
    const size_t n = std::min(kBlockBytes - block_.size(), text.size());
    block_.append(text.substr(0, n));
    text.remove_prefix(n);
    if (block_.size() == kBlockBytes) Flush();
  }
}

void Preview::Flush() {
  if (block_.empty()) return;
  sink_.Write(block_);
  block_.clear();
}

void Preview::Line(int64_t x, int64_t y, int64_t dx, int64_t dy) {
  char text[kSubpathRoom];
  char* p = text;
  if (path_open_) {
    *p++ = 'm';
    p = PutLineBy(PutPair(p, x - x_, y - y_), dx, dy);
  }
  if (!path_open_ || path_bytes_ + static_cast<size_t>(p - text) > kMaxPathData) {
    // A path starts from where it is, not from where the last one ended.
    EndPath();
    Put("<path d=\"");
    path_open_ = true;
    path_bytes_ = 0;
    p = text;
    *p++ = 'M';
    p = PutLineBy(PutPair(p, x, y), dx, dy);
  }
  Put(std::string_view(text, static_cast<size_t>(p - text)));
  path_bytes_ += static_cast<size_t>(p - text);
  x_ = x + dx;
  y_ = y + dy;
}

void Preview::EndPath() {
  if (!path_open_) return;
  Put("\"/>\n");
  path_open_ = false;
}

void Preview::RunLines(int32_t row, const uint64_t* bits) {
  // A run from column `a` to before `b` is a line from the left edge of its
  // first square to the right edge of its last, through their centres.
  const int64_t s = map_.Pitch();
  const int64_t y = 2 * map_.Y64(row);
  const size_t words = motif_.WordsPerRow();
  // The bits past the width are clear, so a run ends at the width at most.
  const int64_t end = static_cast<int64_t>(words) * 64;
  for (int64_t a = conversion::NextSet(bits, words, 0); a < end;) {
    const int64_t b = conversion::NextClear(bits, words, a);
    Line(2 * map_.X64(a) - s, y, 2 * (b - a) * s, 0);
    a = conversion::NextSet(bits, words, b);
  }
}

void Preview::Record(const conversion::SegmentRecord& r) {
  Line(2 * int64_t{r.X1}, 2 * int64_t{r.Y1}, 2 * (int64_t{r.X2} - r.X1), 2 * (int64_t{r.Y2} - r.Y1));
}

void Preview::MaskLayer(const char* id, const char* colour, const DarkMask& mask) {
  if (grid_) {
    SampleGroup(id, colour, *grid_);
    for (int32_t y = 0; y < mask.Height(); ++y) {
      const uint64_t* row = mask.Row(y);
      for (int64_t x = conversion::NextSet(row, mask.WordsPerRow(), 0); x < mask.Width();) {
        const int64_t end = std::min<int64_t>(conversion::NextClear(row, mask.WordsPerRow(), x), mask.Width());
        SampleRun(y, x, end);
        x = conversion::NextSet(row, mask.WordsPerRow(), end);
      }
    }
  } else {
    Put(std::string("<g id=\"") + id + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" +
        std::to_string(map_.Pitch()) + "\" stroke-linecap=\"butt\">\n");
    for (int32_t y = 0; y < mask.Height(); ++y) {
      const uint64_t* row = mask.Row(y);
      RunLines(y, row);
    }
  }
  EndPath();
  Put("</g>\n");
}

void Preview::SampleGroup(const char* id, const char* colour, const conversion::FineGrid& grid, bool see_through,
                          double dx, double dy) {
  // Sample (i, j)'s corner lies at (X(i - 0.5), Y(j - 0.5)) on the board.
  Put(std::string("<g id=\"") + id + "\" transform=\"matrix(" + Num(grid.SampleWidth()) + " 0 0 " +
      Num(-grid.SampleHeight()) + " " + Num(grid.X(-0.5) + dx) + " " + Num(grid.Y(-0.5) + dy) +
      ")\" fill=\"none\" stroke=\"" +
      colour + "\" stroke-width=\"1\" stroke-linecap=\"butt\"" + (see_through ? " stroke-opacity=\"0.6\"" : "") +
      ">\n");
}

void Preview::Finish(const DarkMask& uncovered) {
  EndPath();
  Put("</g>\n");
  // The pen's check, on the grid it was made on.
  if (const conversion::PenCheck* check = marks_.Check) {
    narrow_marked_ = !check->NarrowRuns.empty();
    gaps_marked_ = !check->GapRuns.empty();
    const double dx = -static_cast<double>(marks_.Left) * map_.Pitch(), dy = -static_cast<double>(marks_.Below) * map_.Pitch();
    if (narrow_marked_) {
      SampleGroup("narrow", kNarrowColour, *marks_.Grid, true, dx, dy);
      for (const conversion::ThinPart::Run& r : check->NarrowRuns) SampleRun(r.row, r.begin, r.end);
      EndPath();
      Put("</g>\n");
    }
    if (gaps_marked_) {
      SampleGroup("gaps", kGapColour, *marks_.Grid, true, dx, dy);
      for (const conversion::ThinPart::Run& r : check->GapRuns) SampleRun(r.row, r.begin, r.end);
      EndPath();
      Put("</g>\n");
    }
  }
  MaskLayer("uncovered", kUncoveredColour, uncovered);
  Put("</g>\n");
  // Each layer's entry, once it is known what was drawn.
  PanelGroup("legend");
  LegendEntry(0, Swatch::Area, kMotifColour, "motif pixels");
  LegendEntry(1, Swatch::Line, kSegmentColour, "segments");
  LegendEntry(2, Swatch::Area, kUncoveredColour, "motif pixels no segment covers");
  size_t slot = 3;
  if (narrow_marked_) LegendEntry(slot++, Swatch::Area, kNarrowColour, "narrower than the pen");
  if (gaps_marked_) LegendEntry(slot++, Swatch::Area, kGapColour, "gaps narrower than the pen");
  Put("</g>\n");
  Put("</svg>\n");
  Flush();
}

}  // namespace cli
