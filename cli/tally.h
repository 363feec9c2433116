// What the records of one conversion cover, counted by kind.
#pragma once
#include <array>
#include <cstdint>

#include "conversion/convbmp.h"

namespace cli {

class RecordTally : public conversion::SegmentObserver {
 public:
  // `next`, when given, sees every record after the tally.
  RecordTally(int32_t width, int32_t height, conversion::SegmentObserver* next = nullptr);

  // A record covers its two ends and, when horizontal, every pixel between them.
  void Record(const conversion::SegmentRecord& record) override;

  uint64_t Count(conversion::SegmentKind kind) const { return counts_[static_cast<size_t>(kind)]; }
  // The pixels some record covers, in the motif's layout.
  const conversion::DarkMask& Covered() const { return covered_; }

 private:
  conversion::DarkMask covered_;
  conversion::SegmentObserver* next_;
  std::array<uint64_t, 4> counts_{};
};

// The set pixels of a mask, and those of them that `covered` lacks.
uint64_t CountPixels(const conversion::DarkMask& mask);
uint64_t CountUncovered(const conversion::DarkMask& motif, const conversion::DarkMask& covered);

}  // namespace cli
