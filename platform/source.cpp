#include "platform/source.h"

#include <cstring>

namespace platform {

size_t MemorySource::Read(void* buffer, size_t n) {
  size_t left = size_ - pos_;
  if (n > left) n = left;
  if (n) std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return n;
}

}  // namespace platform
