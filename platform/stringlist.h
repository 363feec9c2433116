// An ordered list of text lines, saved as an 8-bit text file.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytesink.h"
#include "platform/ustring.h"

namespace platform {

// Lines are held as UTF-8, each followed by CR LF, in chunks of memory that
// are never moved once written: a list of millions of lines grows without
// copying and without holding twice its size while it grows. Chunks grow
// from 1 MiB to 32 MiB (4 MiB in a 32-bit process), so that a large list takes few allocations and few
// writes; memory the list has not written to yet takes no room on systems
// that commit pages when first touched.
class StringList {
 public:
  StringList() = default;
  StringList(const StringList&) = delete;
  StringList& operator=(const StringList&) = delete;

  // Appends one line (an empty text adds an empty line).
  void Add(UStringView line);
  // Appends a line known to be ASCII.
  void AddAscii(std::string_view line);

  // For writers that format straight into the list: BeginLine returns room
  // for up to max_chars ASCII characters; EndLine(end) closes the line there.
  char* BeginLine(size_t max_chars) {
    if (!chunks_.empty()) {
      Chunk& c = chunks_.back();
      if (c.capacity - c.size >= max_chars + 2) return c.data.get() + c.size;
    }
    return Reserve(max_chars + 2);
  }
  void EndLine(char* end) {
    Chunk& c = chunks_.back();
    end[0] = '\r';
    end[1] = '\n';
    c.size = static_cast<size_t>(end + 2 - c.data.get());
    ++count_;
  }

  size_t Count() const { return count_; }
  std::vector<UString> Lines() const;

  // The bytes that SaveToFile writes for a code page: every line converted to
  // it and followed by CR LF, with the UTF-8 byte-order mark for 65001.
  std::string Bytes(int code_page) const;
  size_t ByteCount() const;  // of the UTF-8 text, CR LF included

  // Streams from here on: whenever a line does not fit, the chunk goes to
  // `sink` as its bytes in `code_page` (see Bytes) and its room is used
  // again, so the list holds one chunk of 4 MiB whatever its length. Flush
  // hands over the rest. Lines, Bytes and ByteCount then see only the lines
  // not handed over yet. Raises what the sink raises.
  void StreamTo(ByteSink& sink, int code_page);
  void Flush();

  // Saves in the ANSI code page, in one step (see SaveFileReplacing).
  void SaveToFile(const UString& path) const;
  void SaveToFile(const UString& path, int code_page) const;

 private:
  struct Free {
    void operator()(char* p) const;
  };
  struct Chunk {
    std::unique_ptr<char, Free> data;
    size_t size = 0;
    size_t capacity = 0;
    bool ascii = true;  // no line of this chunk needs converting
  };
  char* Reserve(size_t n);
  // The text to write for a code page, as pieces; `storage` keeps converted ones alive.
  std::vector<std::string_view> Pieces(int code_page, std::vector<std::string>& storage) const;

  void HandOver(Chunk& c);

  std::vector<Chunk> chunks_;
  ByteSink* sink_ = nullptr;
  int sink_code_page_ = 0;
  size_t count_ = 0;
  bool ascii_ = true;
};

}  // namespace platform
