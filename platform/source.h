// The bytes a picture is read from: a file or a block of memory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "platform/ustring.h"

namespace platform {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;                  // the whole file, in bytes
  virtual size_t Read(void* buffer, size_t n) = 0;    // sequential; returns bytes read
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t Read(void* buffer, size_t n) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Reads until `n` bytes are in `buffer` or the source gives no more (or
// claims more than it was asked for); returns the bytes read.
size_t ReadUpTo(ByteSource& source, void* buffer, size_t n);

// A source whose first bytes were read already (to tell its kind, say):
// gives them again, then the rest of `rest`.
class ReplaySource : public ByteSource {
 public:
  ReplaySource(const void* head, size_t head_size, ByteSource& rest)
      : head_(static_cast<const uint8_t*>(head)), head_size_(head_size), rest_(rest) {}
  uint64_t Size() const override { return rest_.Size(); }
  size_t Read(void* buffer, size_t n) override;

 private:
  const uint8_t* head_;
  size_t head_size_;
  size_t pos_ = 0;
  ByteSource& rest_;
};

// Raises EFOpenError when the file cannot be opened.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const UString& path) : file_(path) {}
  uint64_t Size() const override { return file_.Size(); }
  size_t Read(void* buffer, size_t n) override { return file_.Read(buffer, n); }
  // Its size is not known before its end (see InputFile).
  bool IsPipe() const { return file_.IsPipe(); }
  bool ReadToEnd(uint64_t limit) { return file_.ReadToEnd(limit); }

 private:
  InputFile file_;
};

}  // namespace platform
