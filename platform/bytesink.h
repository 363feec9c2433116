// Where a writer puts the bytes of a file as it makes them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/ustring.h"

namespace platform {

// Takes the bytes of one file in order, in the large blocks its writer hands
// over. A sink that writes to disk raises the platform's exceptions (the
// same as SaveFileReplacing) and must not let a failed file replace a target.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // `bytes` is only valid during the call.
  virtual void Write(std::string_view bytes) = 0;
};

// Keeps the blocks in memory and saves them in one step.
class HeldBlocks : public ByteSink {
 public:
  void Write(std::string_view bytes) override { blocks_.emplace_back(bytes); }
  const std::vector<std::string>& Blocks() const { return blocks_; }
  // Through SaveFileReplacing: an existing file stays as it was on failure.
  void Save(const UString& path) const;

 private:
  std::vector<std::string> blocks_;
};

}  // namespace platform
