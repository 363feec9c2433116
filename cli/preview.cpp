#include "cli/preview.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace cli {

using conversion::DarkMask;

void TextChunks::Append(std::string_view text) {
  constexpr size_t kChunk = size_t{1} << 20;
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < text.size()) {
    chunks_.emplace_back();
    chunks_.back().reserve(std::max(kChunk, text.size()));
  }
  chunks_.back().append(text);
}

std::vector<std::string_view> TextChunks::Pieces() const {
  return std::vector<std::string_view>(chunks_.begin(), chunks_.end());
}

std::string TextChunks::Joined() const {
  std::string all;
  for (const std::string& c : chunks_) all += c;
  return all;
}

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

char* Put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

}  // namespace

Preview::Preview(const DarkMask& motif, int scale, double line_width, std::string_view title)
    : motif_(motif), scale_(scale), map_(scale, motif.Height()) {
  const double s = scale;
  // Room around the pixel positions for the squares, the round caps and the
  // one board unit of an elongation.
  const double pad = std::max(s, line_width) / 2 + 1;
  const double left = double(map_.X64(0)) - pad;
  const double top = double(map_.Y64(0)) + pad;  // board Y of the upper edge
  const double width = double(motif.Width() > 0 ? motif.Width() - 1 : 0) * s + 2 * pad;
  const double height = double(motif.Height() > 0 ? motif.Height() - 1 : 0) * s + 2 * pad;
  const std::string box = Num(left) + " " + Num(-top) + " " + Num(width) + " " + Num(height);
  text_.Append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  text_.Append("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + Num(conversion::BoardMap::Mm(width)) +
               "mm\" height=\"" + Num(conversion::BoardMap::Mm(height)) + "mm\" viewBox=\"" + box + "\">\n");
  text_.Append("<title>" + XmlEscaped(title) + "</title>\n");
  text_.Append("<desc>Board units of 0.0254 mm, pitch " + std::to_string(scale) +
               "; grey: the motif's pixels; lines: the segments; red: motif pixels that no segment covers</desc>\n");
  text_.Append("<rect x=\"" + Num(left) + "\" y=\"" + Num(-top) + "\" width=\"" + Num(width) + "\" height=\"" +
               Num(height) + "\" fill=\"#ffffff\"/>\n");
  text_.Append("<g transform=\"scale(1,-1)\">\n");
  text_.Append("<g id=\"motif\" fill=\"#d0d0d0\">\n");
  for (int32_t y = 0; y < motif.Height(); ++y) {
    const uint64_t* row = motif.Row(y);
    int32_t run_start = -1;
    for (int32_t x = 0; x <= motif.Width(); ++x) {
      const bool dark = x < motif.Width() && ((row[static_cast<size_t>(x) >> 6] >> (x & 63)) & 1);
      if (dark && run_start < 0) run_start = x;
      if (!dark && run_start >= 0) {
        Square(run_start, y, x - run_start);
        run_start = -1;
      }
    }
  }
  text_.Append("</g>\n");
  text_.Append("<g id=\"segments\" fill=\"none\" stroke=\"#202020\" stroke-width=\"" + Num(line_width) +
               "\" stroke-linecap=\"round\">\n");
}

void Preview::Square(int32_t column, int32_t row, int32_t columns) {
  // Centred on the board position: from half a pitch before it.
  const int64_t s = scale_;
  const int64_t x2 = 2 * map_.X64(column) - s;
  const int64_t y2 = 2 * map_.Y64(row) - s;
  char buffer[160];
  char* p = Put(buffer, "<rect x=\"");
  p = PutHalves(p, x2);
  p = Put(p, "\" y=\"");
  p = PutHalves(p, y2);
  p = Put(p, "\" width=\"");
  p = std::to_chars(p, p + 24, int64_t{columns} * s).ptr;
  p = Put(p, "\" height=\"");
  p = std::to_chars(p, p + 24, s).ptr;
  p = Put(p, "\"/>\n");
  text_.Append(std::string_view(buffer, static_cast<size_t>(p - buffer)));
}

void Preview::Record(const conversion::SegmentRecord& r) {
  char buffer[128];
  char* p = Put(buffer, "<line x1=\"");
  p = std::to_chars(p, p + 12, r.X1).ptr;
  p = Put(p, "\" y1=\"");
  p = std::to_chars(p, p + 12, r.Y1).ptr;
  p = Put(p, "\" x2=\"");
  p = std::to_chars(p, p + 12, r.X2).ptr;
  p = Put(p, "\" y2=\"");
  p = std::to_chars(p, p + 12, r.Y2).ptr;
  p = Put(p, "\"/>\n");
  text_.Append(std::string_view(buffer, static_cast<size_t>(p - buffer)));
}

void Preview::Finish(const DarkMask& covered) {
  text_.Append("</g>\n");
  text_.Append("<g id=\"uncovered\" fill=\"#e00000\">\n");
  for (int32_t y = 0; y < motif_.Height(); ++y) {
    const uint64_t* m = motif_.Row(y);
    const uint64_t* c = covered.Row(y);
    for (size_t w = 0; w < motif_.WordsPerRow(); ++w) {
      for (uint64_t bits = m[w] & ~c[w]; bits != 0; bits &= bits - 1)
        Square(static_cast<int32_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits))), y, 1);
    }
  }
  text_.Append("</g>\n");
  text_.Append("</g>\n");
  text_.Append("</svg>\n");
}

void Preview::Save(const platform::UString& path) const { platform::SaveFileReplacing(path, text_.Pieces()); }

}  // namespace cli
