#include "conversion/contour.h"

#include <bit>

namespace conversion {

namespace {

// The sides of a cell of four sample centres, top-left, top-right,
// bottom-right and bottom-left, and the pieces of contour each kind of cell
// holds: from one side to another, with the dark corners on the left as the
// picture is seen, which keeps them on the left once Y grows upward. The kind is tl | tr << 1 | br << 2 | bl << 3.
enum Side : uint8_t { T, R, B, L };
struct Piece {
  Side from, to;
};
struct CellPieces {
  uint8_t count;
  Piece piece[2];
};
constexpr CellPieces kPieces[16] = {
    {0, {}},                  // all light
    {1, {{L, T}}},            // tl
    {1, {{T, R}}},            // tr
    {1, {{L, R}}},            // tl tr
    {1, {{R, B}}},            // br
    {2, {{R, T}, {L, B}}},    // tl br: dark touching at a corner belong together
    {1, {{T, B}}},            // tr br
    {1, {{L, B}}},            // all but bl
    {1, {{B, L}}},            // bl
    {1, {{B, T}}},            // tl bl
    {2, {{T, L}, {B, R}}},    // tr bl: together, as above
    {1, {{B, R}}},            // all but br
    {1, {{R, L}}},            // br bl
    {1, {{R, T}}},            // all but tr
    {1, {{T, L}}},            // all but tl
    {0, {}},                  // all dark
};

constexpr int32_t kNone = -1;

// The pieces traced so far, each knowing the piece that follows it once that
// one is found; a crossing between two samples is the end of one piece and
// the start of the next, and waits in a slot until both are known.
class Tracer {
 public:
  Tracer(int32_t width, size_t max_points)
      : max_points_(max_points),
        top_in_(static_cast<size_t>(width) + 2, kNone),
        top_out_(top_in_),
        bottom_in_(top_in_),
        bottom_out_(top_in_),
        side_in_(top_in_),
        side_out_(top_in_) {}

  bool Full() const { return full_; }

  // The crossings of cell row `row` (between sample rows row and row + 1)
  // are on its top (sample row `row`), its bottom and its sides.
  void BeginRow() {
    top_in_.swap(bottom_in_);
    top_out_.swap(bottom_out_);
  }

  // Cell `c` has its left corners in sample column c - 1.
  void Cell(int32_t c, int32_t row, unsigned kind) {
    const CellPieces& pieces = kPieces[kind];
    for (unsigned k = 0; k < pieces.count; ++k) Add(c, row, pieces.piece[k]);
  }

  std::vector<Contour> Rings() const {
    std::vector<Contour> rings;
    std::vector<bool> seen(from_.size(), false);
    for (size_t first = 0; first < from_.size(); ++first) {
      if (seen[first]) continue;
      Contour ring;
      for (int32_t s = static_cast<int32_t>(first); s != kNone && !seen[static_cast<size_t>(s)];
           s = next_[static_cast<size_t>(s)]) {
        seen[static_cast<size_t>(s)] = true;
        ring.push_back(from_[static_cast<size_t>(s)]);
      }
      rings.push_back(DropCollinear(ring));
    }
    return rings;
  }

  size_t Points() const { return from_.size(); }

 private:
  // Where a side's crossing is, and its slots.
  HalfPoint Point(int32_t c, int32_t row, Side side) const {
    switch (side) {
      case T: return {2 * c - 1, 2 * row};
      case B: return {2 * c - 1, 2 * row + 2};
      case L: return {2 * c - 2, 2 * row + 1};
      default: return {2 * c, 2 * row + 1};
    }
  }
  int32_t& In(int32_t c, Side side) {
    const size_t at = static_cast<size_t>(c);
    return side == T ? top_in_[at] : side == B ? bottom_in_[at] : side_in_[side == L ? at : at + 1];
  }
  int32_t& Out(int32_t c, Side side) {
    const size_t at = static_cast<size_t>(c);
    return side == T ? top_out_[at] : side == B ? bottom_out_[at] : side_out_[side == L ? at : at + 1];
  }

  void Add(int32_t c, int32_t row, Piece p) {
    if (from_.size() >= max_points_) {
      full_ = true;
      return;
    }
    const int32_t s = static_cast<int32_t>(from_.size());
    from_.push_back(Point(c, row, p.from));
    next_.push_back(kNone);
    // Its end: the start of the next piece, or a wait for it.
    int32_t& out = Out(c, p.to);
    if (out != kNone) {
      next_[static_cast<size_t>(s)] = out;
      out = kNone;
    } else {
      In(c, p.to) = s;
    }
    // Its start: the end of the piece before, or a wait for it.
    int32_t& in = In(c, p.from);
    if (in != kNone) {
      next_[static_cast<size_t>(in)] = s;
      in = kNone;
    } else {
      Out(c, p.from) = s;
    }
  }

  static Contour DropCollinear(const Contour& ring) {
    const size_t n = ring.size();
    Contour out;
    for (size_t i = 0; i < n; ++i) {
      const HalfPoint a = ring[(i + n - 1) % n], b = ring[i], c = ring[(i + 1) % n];
      const int64_t cross = int64_t{b.x - a.x} * (c.y - b.y) - int64_t{b.y - a.y} * (c.x - b.x);
      if (cross != 0) out.push_back(b);
    }
    return out;
  }

  size_t max_points_;
  bool full_ = false;
  std::vector<HalfPoint> from_;
  std::vector<int32_t> next_;
  // Slots by cell, the top and bottom sides of the cells of this row, and
  // their left and right sides (side c + 1 is the right side of cell c).
  std::vector<int32_t> top_in_, top_out_, bottom_in_, bottom_out_, side_in_, side_out_;
};

}  // namespace

Contours TraceContours(const DarkMask& mask, size_t max_points) {
  Contours result;
  const int32_t width = mask.Width(), height = mask.Height();
  if (width == 0 || height == 0) return result;
  // Cells 0 to width: one word more where the width is a whole number of words.
  const size_t words = mask.WordsPerRow(), cell_words = (static_cast<size_t>(width) + 1 + 63) / 64;
  Tracer tracer(width, max_points);
  std::vector<uint64_t> none(cell_words, 0);
  for (int32_t row = -1; row < height && !tracer.Full(); ++row) {
    tracer.BeginRow();
    const uint64_t* a = row >= 0 ? mask.Row(row) : none.data();
    const uint64_t* b = row + 1 < height ? mask.Row(row + 1) : none.data();
    uint64_t a_carry = 0, b_carry = 0;  // the last bit of the word before
    for (size_t w = 0; w < cell_words; ++w) {
      const uint64_t aw = w < words ? a[w] : 0, bw = w < words ? b[w] : 0;
      // Bit k of word w is cell 64w + k, its right corners in column 64w + k
      // and its left ones in the column before.
      const uint64_t al = (aw << 1) | a_carry, bl = (bw << 1) | b_carry;
      a_carry = aw >> 63;
      b_carry = bw >> 63;
      uint64_t mixed = (al ^ aw) | (aw ^ bw) | (bw ^ bl);
      while (mixed) {
        const int k = std::countr_zero(mixed);
        mixed &= mixed - 1;
        const unsigned kind = static_cast<unsigned>((al >> k) & 1) | static_cast<unsigned>(((aw >> k) & 1) << 1) |
                              static_cast<unsigned>(((bw >> k) & 1) << 2) | static_cast<unsigned>(((bl >> k) & 1) << 3);
        tracer.Cell(static_cast<int32_t>(64 * w) + k, row, kind);
      }
    }
  }
  result.crossings = tracer.Points();
  if (tracer.Full()) {
    result.complete = false;
    return result;
  }
  result.rings = tracer.Rings();
  return result;
}

}  // namespace conversion
