#include "platform/stringlist.h"

#include <cstring>

#include "platform/codepage.h"
#include "platform/files.h"

namespace platform {

namespace {
constexpr size_t kChunkBytes = size_t{1} << 20;
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
}  // namespace

char* StringList::Reserve(size_t n) {
  // A line never straddles two chunks, so each chunk converts on its own.
  if (chunks_.empty() || chunks_.back().capacity - chunks_.back().size < n) {
    Chunk c;
    c.capacity = n > kChunkBytes ? n : kChunkBytes;
    c.data.reset(new char[c.capacity]);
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
  for (unsigned char c : utf8)
    if (c >= 0x80) ascii_ = false;
  AddAscii(utf8);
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
    if (convert) {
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

void StringList::SaveToFile(const UString& path) const { SaveToFile(path, AnsiCodePage()); }

void StringList::SaveToFile(const UString& path, int code_page) const {
  std::vector<std::string> storage;
  SaveFileReplacing(path, Pieces(code_page, storage));
}

}  // namespace platform
