// Turning a stored picture upright, for each of the eight orientations.
#include "image/orientation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"

namespace image {
namespace {

// Keeps the rows as letters, one a colour, and how they came.
class Letters : public RowSink {
 public:
  explicit Letters(bool takes_alpha = false) : takes_alpha_(takes_alpha) {}
  void Resolution(uint32_t x, uint32_t y) override { resolution = {x, y}; }
  void Begin(int32_t w, int32_t h) override {
    width = w;
    rows.assign(static_cast<size_t>(h), "");
  }
  void Row(int32_t y, const TColor* p) override { Keep(y, p, "row"); }
  void AlphaRow(int32_t y, const TColor* p) override { Keep(y, p, "alpha"); }
  bool TakesAlpha() const override { return takes_alpha_; }

  int32_t width = 0;
  std::vector<std::string> rows;
  std::vector<int32_t> order;
  std::vector<std::string> ways;
  std::pair<uint32_t, uint32_t> resolution{0, 0};

 private:
  void Keep(int32_t y, const TColor* p, const char* way) {
    ASSERT_GE(y, 0);
    ASSERT_LT(static_cast<size_t>(y), rows.size());
    EXPECT_EQ(rows[static_cast<size_t>(y)], "") << "row " << y << " twice";
    for (int32_t x = 0; x < width; ++x) rows[static_cast<size_t>(y)] += static_cast<char>(p[x] & 0xFF);
    order.push_back(y);
    ways.push_back(way);
  }
  bool takes_alpha_;
};

// Feeds the stored rows top first, as a JPEG decoder does.
void Feed(RowSink& sink, const std::vector<std::string>& stored, bool alpha = false) {
  sink.Resolution(1000, 2000);
  sink.Begin(static_cast<int32_t>(stored[0].size()), static_cast<int32_t>(stored.size()));
  for (size_t y = 0; y < stored.size(); ++y) {
    std::vector<TColor> row;
    for (char c : stored[y]) row.push_back(static_cast<TColor>(c) | (alpha ? 0xFF000000u : 0));
    if (alpha)
      sink.AlphaRow(static_cast<int32_t>(y), row.data());
    else
      sink.Row(static_cast<int32_t>(y), row.data());
  }
}

TEST(Orientation, EachOfTheEightTurnsTheStoredPictureUpright) {
  // Stored:  abc    The rows a viewer shows for each orientation.
  //          def
  const struct {
    int orientation;
    std::vector<std::string> upright;
  } cases[] = {
      {1, {"abc", "def"}},
      {2, {"cba", "fed"}},
      {3, {"fed", "cba"}},
      {4, {"def", "abc"}},
      {5, {"ad", "be", "cf"}},  // row 0 on the left, column 0 at the top
      {6, {"da", "eb", "fc"}},  // row 0 on the right, column 0 at the top: a quarter clockwise
      {7, {"fc", "eb", "da"}},  // row 0 on the right, column 0 at the bottom
      {8, {"cf", "be", "ad"}},  // row 0 on the left, column 0 at the bottom: a quarter anticlockwise
      {0, {"abc", "def"}},      // not an orientation: as stored
      {9, {"abc", "def"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    for (bool alpha : {false, true}) {
      Letters letters(alpha);
      OrientingSink sink(letters, c.orientation, "JPEG image");
      Feed(sink, {"abc", "def"}, alpha);
      EXPECT_EQ(letters.rows, c.upright);
      EXPECT_EQ(letters.ways, std::vector<std::string>(c.upright.size(), alpha ? "alpha" : "row"));
      // The resolution turns with the picture.
      const bool swapped = c.orientation >= 5 && c.orientation <= 8;
      using Pair = std::pair<uint32_t, uint32_t>;
      EXPECT_EQ(letters.resolution, swapped ? Pair(2000, 1000) : Pair(1000, 2000));
    }
  }
}

TEST(Orientation, RowsComeInAnOrderTheResamplerTakes) {
  // Top first, or bottom first: never scattered.
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    Letters letters;
    OrientingSink sink(letters, orientation, "JPEG image");
    Feed(sink, {"abcd", "efgh", "ijkl"});
    const size_t n = letters.order.size();
    ASSERT_EQ(n, letters.rows.size());
    const bool bottom_first = orientation == 3 || orientation == 4;
    for (size_t i = 0; i < n; ++i)
      EXPECT_EQ(letters.order[i], static_cast<int32_t>(bottom_first ? n - 1 - i : i));
  }
}

// A sink that fills its own rows and takes dark bits: orientation 1 leaves
// those ways open to the decoder, the others close them.
class Fast : public RowSink {
 public:
  void Begin(int32_t, int32_t) override {}
  void Row(int32_t, const TColor*) override {}
  TColor* ColourRow(int32_t) override { return &colour; }
  std::optional<DarkRule> DarkRowRule() const override { return DarkRule{}; }
  uint64_t* DarkRow(int32_t) override { return &bits; }
  TColor colour = 0;
  uint64_t bits = 0;
};

TEST(Orientation, OnlyAsStoredKeepsTheSinksOwnRows) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    Fast fast;
    OrientingSink sink(fast, orientation, "JPEG image");
    sink.Begin(2, 2);
    EXPECT_EQ(sink.ColourRow(0) != nullptr, orientation == 1) << orientation;
    EXPECT_EQ(sink.DarkRowRule().has_value(), orientation == 1) << orientation;
  }
}

TEST(Orientation, APictureTooLargeToHoldIsRefusedBeforeItIsHeld) {
  Letters letters;
  OrientingSink sink(letters, 6, "JPEG image");
  sink.Begin(20000, 20000);  // 1.5 GiB of colours
  const std::vector<TColor> row(20000);
  try {
    sink.Row(0, row.data());
    FAIL() << "accepted";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(platform::Utf16ToUtf8(e.Message()),
              "JPEG image is too large to turn upright: 20000 x 20000 pixels take 1525 MiB held whole, more than "
              "1024 MiB");
  }
  // Mirrored, the same picture needs one row only.
  OrientingSink mirrored(letters, 2, "JPEG image");
  EXPECT_NO_THROW(mirrored.Begin(20000, 20000));
}

// Takes dark bits through one buffer that is good only until the next row is
// asked for, as a sink may have, keeping each row when the next is asked.
class Bits : public RowSink {
 public:
  void Begin(int32_t w, int32_t h) override {
    words = (static_cast<size_t>(w) + 63) / 64;
    rows.assign(static_cast<size_t>(h), {});
  }
  void Row(int32_t, const TColor*) override { ADD_FAILURE() << "colours, not bits"; }
  std::optional<DarkRule> DarkRowRule() const override { return DarkRule{}; }
  uint64_t* DarkRow(int32_t y) override {
    Keep();
    EXPECT_TRUE(rows[static_cast<size_t>(y)].empty()) << "row " << y << " twice";
    pending = y;
    buffer.assign(words, 0xA5A5A5A5u);
    return buffer.data();
  }
  void Keep() {
    if (pending >= 0) rows[static_cast<size_t>(pending)] = buffer;
    pending = -1;
  }
  size_t words = 0;
  std::vector<std::vector<uint64_t>> rows;
  std::vector<uint64_t> buffer;
  int32_t pending = -1;
};

TEST(Orientation, ATurnedPictureGoesToADarkSinkAsTheBitsOfItsColours) {
  // 70 x 3: a stored row takes two words, an upright one one.
  std::vector<std::string> stored(3, std::string(70, '.'));
  for (size_t x = 0; x < 70; ++x) stored[x % 3][x] = '#', stored[(x / 7) % 3][x] = '#';
  for (int orientation = 5; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    Letters letters;
    OrientingSink as_colours(letters, orientation, "JPEG image");
    Feed(as_colours, stored);
    Bits bits;
    OrientingSink as_bits(bits, orientation, "JPEG image");
    // ('#' is dark, '.' light: 35 + 35 + 35 and 46 + 46 + 46 are under 480, so
    // they are turned into black and white first.)
    std::vector<std::string> black_and_white = stored;
    for (std::string& row : black_and_white)
      for (char& c : row) c = c == '#' ? '\0' : '\xff';
    Feed(as_bits, black_and_white);
    EXPECT_FALSE(as_bits.DarkRowRule().has_value()) << "the decoder gives colours";
    bits.Keep();
    ASSERT_EQ(bits.rows.size(), 70u);
    for (size_t up = 0; up < 70; ++up) {
      ASSERT_EQ(bits.rows[up].size(), 1u) << up;
      for (size_t x = 0; x < 3; ++x)
        EXPECT_EQ((bits.rows[up][0] >> x) & 1, letters.rows[up][x] == '#' ? 1u : 0u) << up << "," << x;
      EXPECT_EQ(bits.rows[up][0] >> 3, 0u) << "no bit past the width";
    }
  }
}

}  // namespace
}  // namespace image
