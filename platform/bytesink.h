// Where a writer puts the bytes of a file as it makes them.
#pragma once
#include <string_view>

namespace platform {

// Takes the bytes of one file in order, in the blocks its writer hands over;
// the writer never needs to hold the whole file. A sink that writes to disk
// (OutputFile) raises the platform's exceptions.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // `bytes` is only valid during the call.
  virtual void Write(std::string_view bytes) = 0;
};

}  // namespace platform
