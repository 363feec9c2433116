/*
 * Copies bytes from memory, or from a saved head and then the source behind it, each read moving
 * the position on.
 */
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

size_t ReplaySource::Read(void* buffer, size_t n) {
  if (pos_ < head_size_) {
    // Stops at the head's end: with 2 bytes left, a read of 10 returns 2, so ReadUpTo asks again.
    if (n > head_size_ - pos_) n = head_size_ - pos_;
    std::memcpy(buffer, head_ + pos_, n);
    pos_ += n;
    return n;
  }
  return rest_.Read(buffer, n);
}

size_t ReadUpTo(ByteSource& source, void* buffer, size_t n) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t have = 0;
  while (have < n) {
    const size_t got = source.Read(out + have, n - have);
    if (got == 0 || got > n - have) break;
    have += got;
  }
  return have;
}

}  // namespace platform
