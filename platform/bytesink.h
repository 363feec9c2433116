// Where a writer puts the bytes of a file as it makes them.
#pragma once
#include <string_view>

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

}  // namespace platform
