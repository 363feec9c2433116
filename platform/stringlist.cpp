#include "platform/stringlist.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/codepage.h"
#include "platform/files.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {

namespace {
constexpr size_t kFirstChunkBytes = size_t{1} << 20;
// A 32-bit process's address space is small and splits up: smaller chunks
// still fit where a large one would not.
constexpr size_t kLargestChunkBytes = sizeof(void*) >= 8 ? size_t{32} << 20 : size_t{4} << 20;
// The one chunk of a streaming list: large writes, little memory.
constexpr size_t kStreamChunkBytes = size_t{4} << 20;
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// Room for a chunk of at least `capacity` bytes; may round capacity up.
char* NewChunk(size_t& capacity) {
#if defined(__linux__)
  // Large chunks in whole huge pages: one page fault per 2 MiB instead of
  // 512, which is most of the cost of filling a list of many megabytes.
  constexpr size_t kHugePage = size_t{2} << 20;
  if (capacity >= kHugePage) {
    capacity = (capacity + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, capacity);
    if (!p) throw std::bad_alloc();
    madvise(p, capacity, MADV_HUGEPAGE);  // a hint; without it, ordinary pages
    return static_cast<char*>(p);
  }
  void* p = std::malloc(capacity);
  if (!p) throw std::bad_alloc();
  return static_cast<char*>(p);
#else
  // Through operator new, as every other allocation, so that running out of
  // memory here behaves like running out anywhere else.
  return static_cast<char*>(::operator new(capacity));
#endif
}
}  // namespace

#if defined(__linux__)
void StringList::Free::operator()(char* p) const { std::free(p); }
#else
void StringList::Free::operator()(char* p) const { ::operator delete(p); }
#endif

char* StringList::Reserve(size_t n) {
  // A line never straddles two chunks, so each chunk converts on its own.
  if (sink_ && !chunks_.empty() && chunks_.back().capacity - chunks_.back().size < n) {
    HandOver(chunks_.back());
    if (chunks_.back().capacity >= n) return chunks_.back().data.get();
  }
  if (chunks_.empty() || chunks_.back().capacity - chunks_.back().size < n) {
    size_t capacity = chunks_.empty() ? (sink_ ? kStreamChunkBytes : kFirstChunkBytes) : chunks_.back().capacity * 2;
    if (capacity > kLargestChunkBytes) capacity = kLargestChunkBytes;
    if (capacity < n) capacity = n;
    Chunk c;
    c.data.reset(NewChunk(capacity));
    c.capacity = capacity;
    chunks_.push_back(std::move(c));
  }
  return chunks_.back().data.get() + chunks_.back().size;
}

void StringList::AddAscii(std::string_view line) {
  char* p = Reserve(line.size() + 2);
  std::memcpy(p, line.data(), line.size());
  p[line.size()] = '\r';
  p[line.size() + 1] = '\n';
  chunks_.back().size += line.size() + 2;
  ++count_;
}

void StringList::Add(UStringView line) {
  std::string utf8 = Utf16ToUtf8(line);
  bool ascii = true;
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  AddAscii(utf8);
  if (!ascii) ascii_ = chunks_.back().ascii = false;
}

std::vector<UString> StringList::Lines() const {
  std::vector<UString> lines;
  for (const Chunk& c : chunks_) {
    std::string_view text(c.data.get(), c.size);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find("\r\n", start);
      lines.push_back(Utf8ToUtf16(text.substr(start, end - start)));
      start = end + 2;
    }
  }
  return lines;
}

size_t StringList::ByteCount() const {
  size_t n = 0;
  for (const Chunk& c : chunks_) n += c.size;
  return n;
}

std::vector<std::string_view> StringList::Pieces(int code_page, std::vector<std::string>& storage) const {
  std::vector<std::string_view> pieces;
  if (code_page == kCodePageUtf8) pieces.emplace_back(kUtf8Bom, 3);
  bool convert = !ascii_ && code_page != kCodePageUtf8;
  storage.reserve(convert ? chunks_.size() : 0);
  for (const Chunk& c : chunks_) {
    std::string_view text(c.data.get(), c.size);
    // ASCII is the same in every ANSI code page: only chunks with other
    // characters are converted (and copied).
    if (convert && !c.ascii) {
      storage.push_back(EncodeToCodePage(text, code_page));
      pieces.emplace_back(storage.back());
    } else {
      pieces.push_back(text);
    }
  }
  return pieces;
}

std::string StringList::Bytes(int code_page) const {
  std::vector<std::string> storage;
  std::string out;
  for (std::string_view piece : Pieces(code_page, storage)) out += piece;
  return out;
}

void StringList::StreamTo(ByteSink& sink, int code_page) {
  sink_ = &sink;
  sink_code_page_ = code_page;
  if (code_page == kCodePageUtf8) sink.Write(std::string_view(kUtf8Bom, 3));
  Flush();
}

void StringList::HandOver(Chunk& c) {
  const std::string_view text(c.data.get(), c.size);
  if (!c.ascii && sink_code_page_ != kCodePageUtf8)
    sink_->Write(EncodeToCodePage(text, sink_code_page_));
  else if (!text.empty())
    sink_->Write(text);
  c.size = 0;
  c.ascii = true;
}

void StringList::Flush() {
  if (!sink_) return;
  for (Chunk& c : chunks_) HandOver(c);
  // One chunk is enough from here on.
  if (chunks_.size() > 1) chunks_.erase(chunks_.begin() + 1, chunks_.end());
  ascii_ = true;
}

void StringList::SaveToFile(const UString& path) const { SaveToFile(path, AnsiCodePage()); }

void StringList::SaveToFile(const UString& path, int code_page) const {
  std::vector<std::string> storage;
  SaveFileReplacing(path, Pieces(code_page, storage));
}

}  // namespace platform
