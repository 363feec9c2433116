#include "cli/preview.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace cli {

using conversion::DarkMask;

std::string XmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters are not allowed in XML 1.0.
        out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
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

}  // namespace

Preview::Preview(const DarkMask& motif, int pitch, double line_width, std::string_view title,
                 platform::ByteSink& sink)
    : motif_(motif), map_(pitch, motif.Height()), sink_(sink) {
  block_.reserve(kBlockBytes);
  const double s = pitch;
  // Room around the pixel positions for the squares, the round caps and the
  // one board unit of an elongation.
  const double pad = std::max(s, line_width) / 2 + 1;
  const double left = double(map_.X64(0)) - pad;
  const double top = double(map_.Y64(0)) + pad;  // board Y of the upper edge
  const double width = double(motif.Width() > 0 ? motif.Width() - 1 : 0) * s + 2 * pad;
  const double height = double(motif.Height() > 0 ? motif.Height() - 1 : 0) * s + 2 * pad;
  const std::string box = Num(left) + " " + Num(-top) + " " + Num(width) + " " + Num(height);
  const std::string pitch_text = std::to_string(pitch);
  Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  Put("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + Num(conversion::BoardMap::Mm(width)) +
      "mm\" height=\"" + Num(conversion::BoardMap::Mm(height)) + "mm\" viewBox=\"" + box + "\">\n");
  Put("<title>" + XmlEscaped(title) + "</title>\n");
  Put("<desc>Board units of 0.0254 mm, pitch " + pitch_text +
      "; grey: the motif's pixels; lines: the segments; red: motif pixels that no segment covers</desc>\n");
  Put("<rect x=\"" + Num(left) + "\" y=\"" + Num(-top) + "\" width=\"" + Num(width) + "\" height=\"" + Num(height) +
      "\" fill=\"#ffffff\"/>\n");
  Put("<g transform=\"scale(1,-1)\">\n");
  Put("<g id=\"motif\" fill=\"none\" stroke=\"#d0d0d0\" stroke-width=\"" + pitch_text + "\" stroke-linecap=\"butt\">\n");
  for (int32_t y = 0; y < motif.Height(); ++y) RunLines(y, motif.Row(y));
  EndPath();
  Put("</g>\n");
  Put("<g id=\"segments\" fill=\"none\" stroke=\"#202020\" stroke-width=\"" + Num(line_width) +
      "\" stroke-linecap=\"round\">\n");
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

void Preview::Finish(const DarkMask& uncovered) {
  EndPath();
  Put("</g>\n");
  Put("<g id=\"uncovered\" fill=\"none\" stroke=\"#e00000\" stroke-width=\"" + std::to_string(map_.Pitch()) +
      "\" stroke-linecap=\"butt\">\n");
  for (int32_t y = 0; y < motif_.Height(); ++y) RunLines(y, uncovered.Row(y));
  EndPath();
  Put("</g>\n");
  Put("</g>\n");
  Put("</svg>\n");
  Flush();
}

}  // namespace cli
