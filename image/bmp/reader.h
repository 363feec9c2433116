// Reading a BMP file front to back, every request checked against what the
// file still holds.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/bmp/decoder.h"
#include "platform/byteorder.h"

namespace image::bmp {

// Raises EInvalidGraphic with the reason for `error`.
[[noreturn]] void Fail(Error error);

using platform::Le16;
using platform::Le32;

// Large enough that reading costs few calls, small enough to stay in the
// processor's second-level cache while its rows are decoded.
constexpr size_t kReadBufferBytes = 256 * 1024;

// Reads the file front to back through a bounded buffer. `left_` is what the
// file still holds after the buffered bytes; every request is checked
// against it before anything is copied.
class Reader {
 public:
  explicit Reader(platform::ByteSource& source)
      : source_(source),
        left_(source.Size()),
        buffer_(static_cast<size_t>(std::clamp<uint64_t>(source.Size(), 1, kReadBufferBytes))) {}

  size_t Capacity() const { return buffer_.size(); }

  uint64_t Position() const { return position_; }
  uint64_t Remaining() const { return left_ + (end_ - pos_); }

  void Read(void* out, size_t n) {
    uint8_t* dst = static_cast<uint8_t*>(out);
    size_t have = end_ - pos_;
    if (have >= n) {
      std::memcpy(dst, buffer_.data() + pos_, n);
      pos_ += n;
      position_ += n;
      return;
    }
    if (Remaining() < n) Fail(Error::Truncated);
    if (have) std::memcpy(dst, buffer_.data() + pos_, have);
    pos_ = end_ = 0;
    size_t rest = n - have;
    if (rest >= buffer_.size()) {
      // Large rows go straight to the caller's buffer.
      ReadFully(dst + have, rest);
    } else {
      Fill();
      if (end_ < rest) Fail(Error::Truncated);
      std::memcpy(dst + have, buffer_.data(), rest);
      pos_ = rest;
    }
    position_ += n;
  }

  // n bytes in place, valid until the next call; n <= Capacity(). A refill
  // reads as many whole pieces of n bytes as fit, so that a file read in
  // pieces of one size is not copied within the buffer.
  const uint8_t* Take(size_t n) {
    size_t have = end_ - pos_;
    if (have < n) {
      if (Remaining() < n) Fail(Error::Truncated);
      if (have) std::memmove(buffer_.data(), buffer_.data() + pos_, have);
      pos_ = 0;
      end_ = have;
      size_t want = static_cast<size_t>(std::min<uint64_t>(left_, buffer_.size() - have));
      if (have + want >= n) want = (have + want) / n * n - have;
      ReadFully(buffer_.data() + have, want);
      end_ += want;
      if (end_ < n) Fail(Error::Truncated);
    }
    const uint8_t* p = buffer_.data() + pos_;
    pos_ += n;
    position_ += n;
    return p;
  }

  // The next byte; false at the end of the file.
  bool Byte(uint8_t& b) {
    if (pos_ == end_) {
      Fill();
      if (end_ == 0) return false;
    }
    b = buffer_[pos_++];
    ++position_;
    return true;
  }

  void Skip(uint64_t n) {
    if (Remaining() < n) Fail(Error::Truncated);
    while (n) {
      if (pos_ == end_) {
        Fill();
        if (end_ == 0) Fail(Error::Truncated);
      }
      size_t step = static_cast<size_t>(std::min<uint64_t>(n, end_ - pos_));
      pos_ += step;
      position_ += step;
      n -= step;
    }
  }

 private:
  void Fill() {
    pos_ = end_ = 0;
    size_t want = static_cast<size_t>(std::min<uint64_t>(left_, buffer_.size()));
    if (!want) return;
    ReadFully(buffer_.data(), want);
    end_ = want;
  }

  // A source may return fewer bytes than asked; only 0 is its end.
  void ReadFully(uint8_t* dst, size_t n) {
    while (n) {
      size_t got = source_.Read(dst, n);
      if (got == 0 || got > n) Fail(Error::Truncated);  // the file shrank under us
      dst += got;
      n -= got;
      left_ -= got;
    }
  }

  platform::ByteSource& source_;
  uint64_t left_;
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t position_ = 0;
};

}  // namespace image::bmp
