// The record observer that the preview and the statistics use: it sees every
// record the run writes, with its kind, and changes nothing that is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cli/tally.h"
#include "cli_support.h"
#include "conversion/pcbfile.h"
#include "platform/stringlist.h"
#include "support/art.h"
#include "support/examples.h"

namespace {

class Collector : public conversion::SegmentObserver {
 public:
  void Record(const conversion::SegmentRecord& r) override { seen.push_back(r); }
  std::vector<conversion::SegmentRecord> seen;
};

const char* KindName(conversion::SegmentKind k) {
  switch (k) {
    case conversion::SegmentKind::HorizontalRun: return "run";
    case conversion::SegmentKind::ElongatedSinglePixel: return "elongated";
    case conversion::SegmentKind::VerticalJoin: return "vertical";
    case conversion::SegmentKind::DiagonalJoin: return "diagonal";
    default: return "?";  // the outline's kinds, which the hatching never gives
  }
}

}  // namespace

TEST(RecordObserver, SeesEveryRecordAndLeavesTheBytesAlone) {
  for (const testsupport::HatchCase& c : testsupport::kHatchCases) {
    conversion::ConversionSettings s;
    s.Scale = c.pitch;
    s.VerticalSegments = c.vertical;
    s.ElongateWhereNecessary = c.where_necessary;
    s.ElongateAll = c.all;
    s.FileFormatIndex = c.layer == 15 ? 0 : 1;
    const conversion::DarkMask mask = testsupport::MaskFromArt(c.art);
    platform::StringList plain, watched;
    Collector collector;
    conversion::BuildPcbLines(mask, s, u"x.pcb", plain);
    conversion::PcbLinesResult r =
        conversion::BuildPcbLines(mask, s, u"x.pcb", watched, platform::PathRules::Host, &collector);
    EXPECT_EQ(watched.Bytes(1252), plain.Bytes(1252)) << c.what;
    ASSERT_EQ(collector.seen.size(), r.Segments) << c.what;
    std::vector<std::string> records;
    for (const conversion::SegmentRecord& rec : collector.seen) {
      records.push_back(std::to_string(rec.X1) + " " + std::to_string(rec.Y1) + " " + std::to_string(rec.X2) + " " +
                        std::to_string(rec.Y2) + " 0 " + std::to_string(c.layer));
      // The pixel ends map to the board ends; only X2 may carry the elongation.
      EXPECT_EQ(rec.X1, rec.Column1 * c.pitch + 1000);
      EXPECT_EQ(rec.Y1, (mask.Height() - rec.Row1) * c.pitch + 1000);
      EXPECT_EQ(rec.Y2, (mask.Height() - rec.Row2) * c.pitch + 1000);
      EXPECT_EQ(rec.X2 - (rec.Column2 * c.pitch + 1000), rec.Kind == conversion::SegmentKind::ElongatedSinglePixel ||
                                                                 (c.all && c.pitch > 1 && rec.Row1 == rec.Row2)
                                                             ? 1
                                                             : 0);
    }
    EXPECT_EQ(records, c.records) << c.what;
  }
}

TEST(RecordObserver, NamesTheKindOfEachRecord) {
  // A run, joins down-right, straight up and down-right, an elongated dot.
  conversion::ConversionSettings s;
  s.Scale = 2;
  Collector collector;
  platform::StringList list;
  conversion::BuildPcbLines(testsupport::MaskFromArt({"###.....#.", ".#.....#.#", "..#..#...."}), s, u"k.pcb", list,
                            platform::PathRules::Host, &collector);
  std::vector<std::string> kinds;
  for (const conversion::SegmentRecord& r : collector.seen) kinds.push_back(KindName(r.Kind));
  EXPECT_EQ(kinds, (std::vector<std::string>{"run", "diagonal", "diagonal", "vertical", "elongated"}));
  // Elongate all: runs stay runs although X2 grows by one unit.
  s.ElongateAll = true;
  collector.seen.clear();
  platform::StringList all;
  conversion::BuildPcbLines(testsupport::MaskFromArt({"##"}), s, u"k.pcb", all, platform::PathRules::Host, &collector);
  ASSERT_EQ(collector.seen.size(), 1u);
  EXPECT_EQ(collector.seen[0].Kind, conversion::SegmentKind::HorizontalRun);
  EXPECT_EQ(collector.seen[0].X2, 1003);
}

namespace {

// Keeps every record, to work out coverage the plain way.
struct RecordLog : conversion::SegmentObserver {
  void Record(const conversion::SegmentRecord& r) override { records.push_back(r); }
  std::vector<conversion::SegmentRecord> records;
};

}  // namespace

// The tally settles rows behind the hatching; what it leaves is exactly the
// motif minus every pixel some record covers, worked out after the run on a
// mask of its own.
TEST(RecordTally, LeavesExactlyTheUncoveredPixelsOfTheMotif) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const int width = 1 + static_cast<int>(random() % 150), height = 1 + static_cast<int>(random() % 9);
    const unsigned density = 1 + static_cast<unsigned>(random() % 3);  // of 4
    conversion::DarkMask mask(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (random() % 4 < density) mask.Set(x, y);
    conversion::ConversionSettings settings;
    settings.Scale = 1 + round % 3;
    settings.VerticalSegments = round % 4 != 3;
    settings.ElongateWhereNecessary = round % 5 != 4;

    conversion::DarkMask motif = mask;
    RecordLog log;
    cli::RecordTally tally(motif, &log);
    platform::StringList list;
    conversion::BuildPcbLines(mask, settings, u"t.pcb", list, platform::PathRules::Host, &tally);
    tally.Finish();

    conversion::DarkMask covered(width, height);
    for (const conversion::SegmentRecord& r : log.records) {
      if (r.Row1 == r.Row2)
        for (int x = std::min(r.Column1, r.Column2); x <= std::max(r.Column1, r.Column2); ++x) covered.Set(x, r.Row1);
      covered.Set(r.Column1, r.Row1);
      covered.Set(r.Column2, r.Row2);
    }
    uint64_t motif_pixels = 0, uncovered = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        motif_pixels += mask.Get(x, y);
        const bool left = mask.Get(x, y) && !covered.Get(x, y);
        uncovered += left;
        ASSERT_EQ(motif.Get(x, y), left) << x << ", " << y;
      }
    EXPECT_EQ(tally.MotifPixels(), motif_pixels);
    EXPECT_EQ(tally.UncoveredPixels(), uncovered);
  }
}

// The statistics and the preview turn the motif into its uncovered pixels as
// the hatching goes; what is noted about the motif is taken before that.
TEST(RecordTally, NotesOnTheMotifAreTheSameWithStatisticsAndPreview) {
  testsupport::TempDir dir;
  const auto bmp = clitest::WriteArt(dir, "black.bmp", {"####", "####", "####"});
  const clitest::Result plain = clitest::RunCli({clitest::S(bmp), "-o", clitest::S(dir / "a.pcb")});
  const clitest::Result watched = clitest::RunCli(
      {clitest::S(bmp), "-o", clitest::S(dir / "b.pcb"), "--stats", "--preview", clitest::S(dir / "b.svg")});
  EXPECT_NE(plain.err.find("all four corners"), std::string::npos) << plain.err;
  EXPECT_EQ(watched.err, plain.err);
}
