// The record observer that the preview and the statistics use: it sees every
// record the run writes, with its kind, and changes nothing that is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/convbmp.h"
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
  }
  return "?";
}

}  // namespace

TEST(RecordObserver, SeesEveryRecordAndLeavesTheBytesAlone) {
  for (const testsupport::HatchCase& c : testsupport::kHatchCases) {
    conversion::ConversionSettings s;
    s.Scale = c.scale;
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
      EXPECT_EQ(rec.X1, rec.Column1 * c.scale + 1000);
      EXPECT_EQ(rec.Y1, (mask.Height() - rec.Row1) * c.scale + 1000);
      EXPECT_EQ(rec.Y2, (mask.Height() - rec.Row2) * c.scale + 1000);
      EXPECT_EQ(rec.X2 - (rec.Column2 * c.scale + 1000), rec.Kind == conversion::SegmentKind::ElongatedSinglePixel ||
                                                                 (c.all && c.scale > 1 && rec.Row1 == rec.Row2)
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
