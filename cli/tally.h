// What the records of one conversion cover, counted by kind.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "conversion/hatch.h"

namespace cli {

// Watches the records of a run over `motif` and turns that mask, row by row
// as the hatching leaves the rows behind, into the mask of the motif pixels
// that no record covers, so that it needs no second mask of the picture's
// size. The hatching of row y reads rows y - 1 to y + 1 and its records cover
// only them: a row is settled once a record of a row two below it arrives.
class RecordTally : public conversion::SegmentObserver {
 public:
  // `next`, when given, sees every record after the tally. The motif must
  // outlive the tally, and nothing but the hatching may read it meanwhile.
  explicit RecordTally(conversion::DarkMask& motif, conversion::SegmentObserver* next = nullptr);

  // A record covers its two ends and, when horizontal, every pixel between them.
  void Record(const conversion::SegmentRecord& record) override;
  // Settles the rows left; from here on the motif's mask holds exactly the
  // uncovered pixels.
  void Finish();

  uint64_t Count(conversion::SegmentKind kind) const { return counts_[static_cast<size_t>(kind)]; }
  // After Finish: the motif's pixels, and those of them no record covers.
  uint64_t MotifPixels() const { return motif_pixels_; }
  uint64_t UncoveredPixels() const { return uncovered_pixels_; }

 private:
  uint64_t* Covered(int32_t row) { return covered_.data() + static_cast<size_t>(row % 3) * words_; }
  // Settles every row before `end`.
  void Settle(int32_t end);

  conversion::DarkMask& motif_;
  conversion::SegmentObserver* next_;
  size_t words_;
  std::vector<uint64_t> covered_;  // three rows, row r at r % 3
  int32_t settled_ = 0;            // the rows before it are settled
  std::array<uint64_t, conversion::kSegmentKinds> counts_{};
  uint64_t motif_pixels_ = 0;
  uint64_t uncovered_pixels_ = 0;
};

// The set pixels of a mask.
uint64_t CountPixels(const conversion::DarkMask& mask);

}  // namespace cli
