// The outline geometry on small pictures whose answer is known: contours of
// the mask, the strokes along them, the rows inside, the middles of narrow
// parts, and the pen's check.
#include "conversion/outline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "conversion/contour.h"
#include "conversion/thinparts.h"
#include "support/art.h"

using conversion::DarkMask;
using conversion::FineGrid;
using conversion::OutlineDrawing;
using conversion::OutlineRecord;
using conversion::SegmentKind;
using testsupport::MaskFromArt;

namespace {

// A mask of w x h samples, dark where `inside` holds for the sample's centre.
DarkMask Shape(int32_t w, int32_t h, const std::function<bool(double x, double y)>& inside) {
  DarkMask m(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (inside(x + 0.5, y + 0.5)) m.Set(x, y);
  return m;
}

// A grid of one sample a board unit at pitch 6: `w` x `h` samples over a
// board of w / 6 x h / 6 pixels (both multiples of 6).
FineGrid UnitGrid(int32_t w, int32_t h, int32_t pitch = 6) { return FineGrid{w, h, w / pitch, h / pitch, pitch}; }

// A point of the board in the sample coordinates of `g` (sample (i, j) spans i to i + 1).
struct Samples {
  double x, y;
};
Samples ToSamples(const FineGrid& g, double bx, double by) {
  return {(bx - g.X(-0.5)) / g.SampleWidth(), (g.Y(-0.5) - by) / g.SampleHeight()};
}

// Points along a record every quarter unit, both ends included.
std::vector<std::pair<double, double>> Along(const OutlineRecord& r) {
  const double len = std::hypot(double(r.X2 - r.X1), double(r.Y2 - r.Y1));
  const int n = std::max(1, static_cast<int>(std::ceil(len * 4)));
  std::vector<std::pair<double, double>> points;
  for (int k = 0; k <= n; ++k)
    points.push_back({r.X1 + (r.X2 - r.X1) * double(k) / n, r.Y1 + (r.Y2 - r.Y1) * double(k) / n});
  return points;
}

// The distance in board units from (bx, by) to the nearest dark sample's
// centre of `m` on `g`.
double DistanceToMotif(const DarkMask& m, const FineGrid& g, double bx, double by) {
  double best = 1e9;
  for (int32_t y = 0; y < m.Height(); ++y)
    for (int32_t x = 0; x < m.Width(); ++x)
      if (m.Get(x, y)) best = std::min(best, std::hypot(g.X(x) - bx, g.Y(y) - by));
  return best;
}

// What the records' strokes (round pens one pitch wide) cover of the
// samples, and how that compares with the motif: samples of the motif they
// miss and samples outside it they cover.
struct Cover {
  int64_t missed = 0, extra = 0, motif = 0;
};
Cover Compare(const DarkMask& m, const FineGrid& g, const std::vector<OutlineRecord>& records) {
  const DarkMask uncovered = conversion::UncoveredSamples(m, g, records);
  Cover c;
  const double r = g.Pitch / 2.0;
  for (int32_t y = 0; y < m.Height(); ++y)
    for (int32_t x = 0; x < m.Width(); ++x) {
      c.motif += m.Get(x, y);
      c.missed += uncovered.Get(x, y);
      if (m.Get(x, y)) continue;
      for (const OutlineRecord& rec : records) {
        const double px = g.X(x) - rec.X1, py = g.Y(y) - rec.Y1, dx = rec.X2 - rec.X1, dy = rec.Y2 - rec.Y1;
        const double len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
        if (std::hypot(px - t * dx, py - t * dy) <= r) {
          ++c.extra;
          break;
        }
      }
    }
  return c;
}

size_t Count(const OutlineDrawing& d, SegmentKind kind) {
  return static_cast<size_t>(std::count_if(d.Records.begin(), d.Records.end(), [&](const OutlineRecord& r) { return r.Kind == kind; }));
}

}  // namespace

// --- Contours.

TEST(Contours, CrossEveryEdgeBetweenDarkAndLightOnceAndRunCounterClockwise) {
  struct Case {
    std::vector<std::string> art;
    size_t rings;
    std::vector<double> areas;  // signed, in samples, Y up: outer rings positive
    const char* what;
  } cases[] = {
      {{"#"}, 1, {0.5}, "one sample: a diamond through the middles of its sides"},
      {{"##", "##"}, 1, {3.5}, "a square of four: its corners cut"},
      {{"#.", ".#"}, 1, {1.5}, "samples touching at a corner are one part"},
      {{"###", "#.#", "###"}, 2, {8.5, -0.5}, "a ring: the hole runs the other way"},
      {{"#.#"}, 2, {0.5, 0.5}, "a light sample between parts two apart"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const conversion::Contours contours = conversion::TraceContours(MaskFromArt(c.art), 1000);
    ASSERT_TRUE(contours.complete);
    ASSERT_EQ(contours.rings.size(), c.rings);
    std::vector<double> areas;
    for (const conversion::Contour& ring : contours.rings) {
      double a = 0;
      for (size_t i = 0; i < ring.size(); ++i) {
        const auto p = ring[i], q = ring[(i + 1) % ring.size()];
        // Half samples, Y down: flip Y for the area on the board.
        a += (p.x * -q.y - q.x * -p.y) / 8.0;
      }
      areas.push_back(a);
    }
    std::sort(areas.begin(), areas.end(), std::greater<>());
    std::vector<double> expected = c.areas;
    std::sort(expected.begin(), expected.end(), std::greater<>());
    EXPECT_EQ(areas, expected);
  }
}

TEST(Contours, StopAtTheLimitOfPoints) {
  std::vector<std::string> art(20, std::string(20, '.'));
  for (int y = 0; y < 20; y += 2)
    for (int x = 0; x < 20; x += 2) art[y][x] = '#';  // 100 specks of 4 crossings
  EXPECT_TRUE(conversion::TraceContours(MaskFromArt(art), 400).complete);
  const conversion::Contours full = conversion::TraceContours(MaskFromArt(art), 399);
  EXPECT_FALSE(full.complete);
  EXPECT_TRUE(full.rings.empty());
}

// --- Drawings whose answer is known.

TEST(Outline, ASquareIsOneStrokeRoundItHalfAPitchInsideAndRowsWithin) {
  // 42 x 42 units at pitch 6 on a 60 x 60 board; the square's edges lie on
  // whole units, so its inset ring does too.
  const FineGrid g = UnitGrid(60, 60);
  const DarkMask m = Shape(60, 60, [](double x, double y) { return x > 9 && x < 51 && y > 9 && y < 51; });
  const OutlineDrawing d = conversion::DrawOutline(m, g);
  ASSERT_FALSE(d.TooDetailed);
  std::vector<OutlineRecord> ring;
  for (const OutlineRecord& r : d.Records)
    if (r.Kind == SegmentKind::ContourStroke) ring.push_back(r);
  ASSERT_EQ(ring.size(), 4u) << "one stroke a side";
  // The square spans board x 997 + 9 .. 997 + 51, so its inset 1009 .. 1045.
  for (const OutlineRecord& r : ring)
    for (int32_t v : {r.X1, r.X2}) EXPECT_TRUE(v == 1009 || v == 1045) << v;
  const Cover c = Compare(m, g, d.Records);
  EXPECT_EQ(c.missed, 4) << "the pen rounds each corner: the sample in it stays uncovered";
  EXPECT_EQ(c.extra, 0);
  EXPECT_EQ(Count(d, SegmentKind::MiddleLine), 0u);
  EXPECT_GT(Count(d, SegmentKind::InsideRow), 0u);
  for (const OutlineRecord& r : d.Records)
    if (r.Kind == SegmentKind::InsideRow) {
      EXPECT_EQ(r.Y1, r.Y2);
      EXPECT_EQ((r.Y1 - 1000) % 6, 0) << "rows lie on the plain hatch's pixel rows";
      EXPECT_GE(r.X1, 1009);
      EXPECT_LE(r.X2, 1045);
    }
}

TEST(Outline, ADiscIsFollowedWithinASampleAndFewStrokes) {
  // Radius 40 units at pitch 6, one sample a unit.
  const FineGrid g = UnitGrid(96, 96);
  const double cx = 48, cy = 48, R = 40;
  const DarkMask m = Shape(96, 96, [&](double x, double y) { return std::hypot(x - cx, y - cy) <= R; });
  const OutlineDrawing d = conversion::DrawOutline(m, g);
  size_t ring = 0;
  for (const OutlineRecord& r : d.Records) {
    if (r.Kind != SegmentKind::ContourStroke) continue;
    ++ring;
    // Each end half a pitch inside the edge, within a board unit.
    const Samples s = ToSamples(g, r.X1, r.Y1);
    EXPECT_NEAR(std::hypot(s.x - cx, s.y - cy), R - 3, 1.0);
  }
  EXPECT_GE(ring, 12u);
  EXPECT_LE(ring, 60u) << "a circle of radius 37 needs far fewer strokes than its 232 units of edge";
  const Cover c = Compare(m, g, d.Records);
  EXPECT_LT(double(c.missed + c.extra), 0.01 * double(c.motif)) << c.missed << " missed, " << c.extra << " extra";
}

TEST(Outline, ARingKeepsItsHole) {
  const FineGrid g = UnitGrid(96, 96);
  const DarkMask m = Shape(96, 96, [](double x, double y) {
    const double d = std::hypot(x - 48, y - 48);
    return d <= 40 && d >= 22;
  });
  const OutlineDrawing d = conversion::DrawOutline(m, g);
  const Cover c = Compare(m, g, d.Records);
  EXPECT_LT(double(c.missed + c.extra), 0.015 * double(c.motif)) << c.missed << " missed, " << c.extra << " extra";
  // No stroke comes near the hole's middle.
  for (const OutlineRecord& r : d.Records)
    for (const auto& [x, y] : Along(r)) {
      const Samples s = ToSamples(g, x, y);
      EXPECT_GT(std::hypot(s.x - 48, s.y - 48), 22 + 3 - 1.0);
    }
}

// Each hole goes to the smallest contour around it: rings inside the holes
// of rings, two such side by side, the inner holes drawn as holes.
TEST(Outline, RingsInsideRingsKeepEachItsOwnHole) {
  const FineGrid g = UnitGrid(192, 96);
  const DarkMask m = Shape(192, 96, [](double x, double y) {
    const double d = std::hypot(x - (x < 96 ? 48 : 144), y - 48);
    return (d <= 44 && d >= 32) || (d <= 22 && d >= 10);
  });
  const OutlineDrawing d = conversion::DrawOutline(m, g);
  const Cover c = Compare(m, g, d.Records);
  EXPECT_LT(double(c.missed + c.extra), 0.02 * double(c.motif)) << c.missed << " missed, " << c.extra << " extra";
  for (const OutlineRecord& r : d.Records)
    for (const auto& [x, y] : Along(r)) {
      const Samples s = ToSamples(g, x, y);
      EXPECT_GT(std::hypot(s.x - (s.x < 96 ? 48 : 144), s.y - 48), 10 + 3 - 1.0) << "in an inner hole";
    }
}

TEST(Outline, ADiagonalBandIsStraightStrokesNotSteps) {
  // A band 16 samples wide at 45 degrees.
  const FineGrid g = UnitGrid(96, 96);
  const DarkMask m = Shape(96, 96, [](double x, double y) { return std::abs(x - y) <= 8; });
  const OutlineDrawing d = conversion::DrawOutline(m, g);
  size_t diagonal = 0, ring = 0;
  for (const OutlineRecord& r : d.Records) {
    if (r.Kind != SegmentKind::ContourStroke) continue;
    ++ring;
    if (std::abs(std::abs(r.X2 - r.X1) - std::abs(r.Y2 - r.Y1)) <= 1 && std::abs(r.X2 - r.X1) > 40) ++diagonal;
  }
  EXPECT_EQ(diagonal, 2u) << "each long side one stroke";
  EXPECT_LE(ring, 10u);
  const Cover c = Compare(m, g, d.Records);
  EXPECT_LT(double(c.missed + c.extra), 0.02 * double(c.motif)) << c.missed << " missed, " << c.extra << " extra";
}

TEST(Outline, APartNarrowerThanThePenIsDrawnAlongItsMiddle) {
  // Lines 2 samples (units) wide, the pen 6: a horizontal one alone, and one
  // leaving a block.
  const FineGrid g = UnitGrid(120, 60);
  struct Case {
    std::function<bool(double, double)> inside;
    double y_middle;  // in samples
    double x_from, x_to;
    const char* what;
  } cases[] = {
      {[](double x, double y) { return x > 20 && x < 100 && y > 29 && y < 31; }, 30, 20, 100, "a hairline"},
      {[](double x, double y) { return (x > 10 && x < 40 && y > 10 && y < 50) || (x > 30 && x < 110 && y > 29 && y < 31); },
       30, 40, 110, "a line leaving a block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DarkMask m = Shape(120, 60, c.inside);
    const OutlineDrawing d = conversion::DrawOutline(m, g);
    double covered_to = -1e9, covered_from = 1e9;
    for (const OutlineRecord& r : d.Records) {
      if (r.Kind != SegmentKind::MiddleLine) continue;
      for (const auto& [x, y] : Along(r)) {
        const Samples s = ToSamples(g, x, y);
        EXPECT_NEAR(s.y, c.y_middle, 1.0) << "along the middle";
        covered_from = std::min(covered_from, s.x), covered_to = std::max(covered_to, s.x);
      }
    }
    // The round cap reaches the line's free end: the middle line stops half
    // a pitch before it (a unit for rounding).
    EXPECT_NEAR(covered_to, c.x_to - 3, 1.5);
    EXPECT_LT(covered_from, c.x_from + 3 + 1.5);
    EXPECT_EQ(d.Check.NarrowParts, 1u);
  }
}

TEST(Outline, ASpeckIsADotAndACornerIsNotAPart) {
  const FineGrid g = UnitGrid(60, 60);
  // A speck of 2 x 2 samples beside a square: the speck is drawn as a dot
  // one unit long; the square's corners, which the pen rounds, are not parts.
  const DarkMask m = Shape(60, 60, [](double x, double y) {
    return (x > 4 && x < 6 && y > 4 && y < 6) || (x > 20 && x < 50 && y > 20 && y < 50);
  });
  const OutlineDrawing d = conversion::DrawOutline(m, g);
  std::vector<OutlineRecord> middles;
  for (const OutlineRecord& r : d.Records)
    if (r.Kind == SegmentKind::MiddleLine) middles.push_back(r);
  ASSERT_EQ(middles.size(), 1u);
  EXPECT_EQ(middles[0].Y1, middles[0].Y2);
  EXPECT_EQ(middles[0].X2 - middles[0].X1, 1) << "a dot: one board unit long, never of zero length";
  EXPECT_EQ(d.Check.NarrowParts, 1u) << "the speck, not the corners";
}

// Every end of every record on the board rectangle of the grid, and every
// point of it within half a pitch (and a sample, and a unit of rounding) of
// the motif: blobs, bars and specks on a grid finer than the pitch, and
// blurred noise over the whole picture, its edges too, at one sample a pixel.
TEST(Outline, EveryRecordLiesOnTheBoardWithinTheMotifGrownByHalfAPitch) {
  std::mt19937 random(25);
  auto check = [](const DarkMask& m, const FineGrid& g) {
    const OutlineDrawing d = conversion::DrawOutline(m, g);
    const double sample_reach = std::hypot(g.SampleWidth(), g.SampleHeight()) / 2;
    // The rectangle the grid spreads over, as outline.h gives it.
    const double left = 1000 - g.Pitch / 2.0, right = 1000 + (g.BoardWidth - 0.5) * g.Pitch;
    const double bottom = 1000 + g.Pitch / 2.0, top = 1000 + (g.BoardHeight + 0.5) * g.Pitch;
    for (const OutlineRecord& r : d.Records) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(r.Kind) << ", record " << r.X1 << " " << r.Y1 << " "
                                      << r.X2 << " " << r.Y2);
      for (const int32_t x : {r.X1, r.X2}) ASSERT_TRUE(left <= x && x <= right) << "across " << left << " to " << right;
      for (const int32_t y : {r.Y1, r.Y2}) ASSERT_TRUE(bottom <= y && y <= top) << "up " << bottom << " to " << top;
      for (const auto& [x, y] : Along(r)) ASSERT_LE(DistanceToMotif(m, g, x, y), g.Pitch / 2.0 + sample_reach + 1.0);
    }
  };
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    // Blobs, bars and specks at random on a grid of half a unit a sample.
    const int32_t w = 96, h = 72;
    const FineGrid g{w, h, w / 12, h / 12, 6};
    std::vector<std::function<bool(double, double)>> shapes;
    for (int k = 0; k < 6; ++k) {
      const double x0 = static_cast<double>(random() % w), y0 = static_cast<double>(random() % h);
      const double a = static_cast<double>(1 + random() % 20), b = static_cast<double>(1 + random() % 20);
      if (random() % 2)
        shapes.push_back([=](double x, double y) { return std::hypot((x - x0) / a, (y - y0) / b) <= 1; });
      else
        shapes.push_back([=](double x, double y) { return std::abs(x - x0) <= a && std::abs(y - y0) <= b / 4; });
    }
    check(Shape(w, h, [&](double x, double y) {
            return std::any_of(shapes.begin(), shapes.end(), [&](const auto& s) { return s(x, y); });
          }),
          g);
  }
  // Noise averaged over 5 x 5 pixels, dark above the middle, 50 x 40 pixels
  // at pitches odd and even: the strokes' corners, the middles of narrow
  // parts and the dots all meet the picture's edges.
  for (const int32_t pitch : {1, 2, 5}) {
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(testing::Message() << "pitch " << pitch << ", noise " << round);
      const int32_t w = 50, h = 40;
      std::vector<double> noise(static_cast<size_t>(w * h));
      for (double& v : noise) v = std::uniform_real_distribution<double>(0, 1)(random);
      const DarkMask m = Shape(w, h, [&](double cx, double cy) {
        const int32_t x = static_cast<int32_t>(cx), y = static_cast<int32_t>(cy);
        double sum = 0;
        int n = 0;
        for (int32_t v = std::max(0, y - 2); v <= std::min(h - 1, y + 2); ++v)
          for (int32_t u = std::max(0, x - 2); u <= std::min(w - 1, x + 2); ++u, ++n) sum += noise[static_cast<size_t>(v * w + u)];
        return sum / n > 0.5;
      });
      check(m, FineGrid{w, h, w, h, pitch});
    }
  }
}

TEST(Outline, TheRecordsAreTheSameOnAnyNumberOfThreads) {
  const FineGrid g = UnitGrid(240, 120);
  const DarkMask m = Shape(240, 120, [](double x, double y) {
    return std::fmod(x, 40) < 25 && std::fmod(y, 30) < 20 && std::hypot(std::fmod(x, 40) - 12, std::fmod(y, 30) - 10) > 4;
  });
  const OutlineDrawing one = conversion::DrawOutline(m, g, 1);
  const OutlineDrawing many = conversion::DrawOutline(m, g, 5);
  ASSERT_EQ(one.Records.size(), many.Records.size());
  for (size_t i = 0; i < one.Records.size(); ++i) {
    const OutlineRecord &a = one.Records[i], &b = many.Records[i];
    ASSERT_TRUE(a.Kind == b.Kind && a.X1 == b.X1 && a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2) << i;
  }
}

// --- The pen's check.

TEST(PenCheck, CountsPartsAndGapsNarrowerThanThePenButNotCorners) {
  const FineGrid g = UnitGrid(120, 60);
  struct Case {
    std::function<bool(double, double)> inside;
    uint64_t parts, gaps;
    const char* what;
  } cases[] = {
      {[](double x, double y) { return x > 10 && x < 50 && y > 10 && y < 50; }, 0, 0, "a square"},
      {[](double x, double y) { return (x > 10 && x < 50 && y > 10 && y < 50) || (x > 60 && x < 100 && y > 10 && y < 50); },
       0, 0, "two squares ten units apart"},
      {[](double x, double y) { return (x > 10 && x < 50 && y > 10 && y < 50) || (x > 53 && x < 100 && y > 10 && y < 50); },
       0, 1, "two squares three units apart: a gap narrower than the pen"},
      {[](double x, double y) { return (x > 10 && x < 50 && y > 10 && y < 50) && !(x > 28 && x < 31 && y > 20 && y < 40); },
       0, 1, "a slot three units wide in a square"},
      {[](double x, double y) { return (x > 10 && x < 50 && y > 10 && y < 50) || (x > 50 && x < 100 && y > 29 && y < 32); },
       1, 0, "a square with a stroke three units wide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DarkMask m = Shape(120, 60, c.inside);
    const OutlineDrawing d = conversion::DrawOutline(m, g);
    EXPECT_EQ(d.Check.NarrowParts, c.parts);
    EXPECT_EQ(d.Check.NarrowGaps, c.gaps);
    const std::optional<conversion::PenCheck> alone = conversion::CheckPen(m, g);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->NarrowParts, c.parts);
    EXPECT_EQ(alone->NarrowGaps, c.gaps);
    EXPECT_EQ(alone->NarrowSamples, d.Check.NarrowSamples);
  }
}

TEST(PenCheck, AtThePixelsOfThePitchNothingIsNarrowerThanThePen) {
  // One sample a pixel: a line one pixel wide is as wide as the pen, and a
  // gap of one pixel too. It is still drawn, along its middle.
  const DarkMask m = MaskFromArt({"..........", ".########.", "..........", ".########.", ".........."});
  const FineGrid g{m.Width(), m.Height(), m.Width(), m.Height(), 4};
  const OutlineDrawing d = conversion::DrawOutline(m, g);
  EXPECT_EQ(d.Check.NarrowParts, 0u);
  EXPECT_EQ(d.Check.NarrowGaps, 0u);
  const Cover c = Compare(m, g, d.Records);
  EXPECT_EQ(c.missed, 0);
}
