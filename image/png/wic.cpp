// PNG through the Windows Imaging Component (image/wic.h). The file's chunks
// are read here first, as the other build's libpng reads them: every CRC
// checked, the image data inflated (by zlib) as far as the picture needs and
// a little further, nothing after that read at all. The system's codec then
// decodes a file made of what it needs: the header, the palette, tRNS, and
// the image data up to the end of its stream, or, where that stream goes on
// past the picture, the picture's own bytes in a stream of their own. A
// palette picture's indices are mapped here, and 16-bit samples reduced, by
// the same rules as in the other build.
#include "image/wic.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "image/png/decoder.h"
#include "image/rowkernels.h"
#include "platform/byteorder.h"
#include "platform/errors.h"

namespace image::png {

namespace {

constexpr char kEndsEarly[] = "the file ends before its image data";
// The pieces in which chunks are read and inflated.
constexpr size_t kPieceBytes = size_t{64} << 10;
// A chunk's length, as every number of the format, is below 2^31.
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFFu;

bool IsType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }
// Bit 5 of the first letter clear: a chunk a decoder must understand.
bool IsCritical(const uint8_t* type) { return (type[0] & 0x20) == 0; }
bool IsLetter(uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }

// As libpng names a chunk in its messages: a byte that is no letter as two
// hexadecimal digits in brackets.
std::string TypeName(const uint8_t* type) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (int k = 0; k < 4; ++k) {
    if (IsLetter(type[k])) {
      name += static_cast<char>(type[k]);
    } else {
      name += '[';
      name += kHex[type[k] >> 4];
      name += kHex[type[k] & 15];
      name += ']';
    }
  }
  return name;
}
[[noreturn]] void FailChunk(const uint8_t* type, const char* reason) { Fail((TypeName(type) + ": " + reason).c_str()); }

uint32_t Crc(uint32_t crc, const uint8_t* p, size_t n) { return static_cast<uint32_t>(crc32(crc, p, static_cast<uInt>(n))); }

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 3; k >= 0; --k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Appends a chunk of `n` bytes, its length and CRC made here.
void AppendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t n) {
  Put32(out, static_cast<uint32_t>(n));
  const size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + n);
  Put32(out, Crc(0, out.data() + at, 4 + n));
}

// A zlib stream that ends itself.
struct Inflating {
  z_stream z{};
  Inflating() {
    if (inflateInit(&z) != Z_OK) throw platform::EOutOfMemory();
  }
  ~Inflating() { inflateEnd(&z); }
  Inflating(const Inflating&) = delete;
  Inflating& operator=(const Inflating&) = delete;
};

// What the chunks give: the file for the system's codec, and what is read
// from the chunks before the image data.
struct Chunks {
  std::vector<uint8_t> file;
  bool transparency = false;      // a tRNS chunk counts
  bool key = false;               // a grey or RGB picture's tRNS names a colour
  unsigned key_samples[3] = {};   // grey, or red, green, blue: as stored
  uint32_t x_per_metre = 0, y_per_metre = 0;
  TColor palette[256] = {};       // with the opacity in bits 24-31
  unsigned palette_size = 0;
};

// The bits a pixel takes as the system's codec holds the decoded frame: grey
// with alpha and transparent colours become RGBA there.
unsigned HeldBits(const Header& h, bool transparency) {
  const unsigned d = h.bit_depth;
  switch (h.colour_type) {
    case 0: return transparency && d == 16 ? 64 : d;
    case 2: return (transparency ? 4 : 3) * d;
    case 3: return d;
    default: return 4 * d;  // grey with alpha, RGBA
  }
}

class ChunkReader {
 public:
  ChunkReader(platform::ByteSource& source, const Header& h) : source_(source), h_(h) {}

  Chunks Read(const uint8_t* head) {
    // The header's CRC: libpng checks it when it reads the header.
    if (Crc(0, head + 12, 17) != Be32(head + 29)) Fail("IHDR: CRC error");
    Chunks c;
    std::vector<uint8_t> plte, trns;
    bool have_phys = false, have_plte = false;
    for (;;) {
      uint8_t header[8];
      Take(header, sizeof header);
      const uint32_t length = Length(header);
      const uint8_t* type = header + 4;
      for (int k = 0; k < 4; ++k)
        if (!IsLetter(type[k])) FailChunk(type, "invalid chunk type");
      if (IsType(type, "IDAT")) {
        if (h_.colour_type == 3 && plte.empty()) FailChunk(type, "Missing PLTE before IDAT");
        const bool transparency = !trns.empty();
        wic::CheckFrameBytes(static_cast<uint32_t>(h_.width), static_cast<uint32_t>(h_.height),
                             HeldBits(h_, transparency), "PNG image", "save it with fewer bits a pixel");
        const std::vector<uint8_t> data = ImageData(length);
        c.file.assign(head, head + kHeadBytes);
        if (h_.colour_type == 3) AppendChunk(c.file, "PLTE", plte.data(), plte.size());
        // A palette's opacity is applied here; the codec needs only a grey
        // or RGB picture's tRNS, for the alpha channel it then gives.
        if (transparency && h_.colour_type != 3) AppendChunk(c.file, "tRNS", trns.data(), trns.size());
        for (size_t at = 0; at < data.size();) {
          const size_t n = std::min<size_t>(data.size() - at, kMaxChunkLength);
          AppendChunk(c.file, "IDAT", data.data() + at, n);
          at += n;
        }
        AppendChunk(c.file, "IEND", nullptr, 0);
        Understand(c, plte, trns);
        return c;
      }
      if (IsType(type, "IEND")) FailChunk(type, "out of place");
      // What the chunks before the image data hold for this reader: the
      // palette, tRNS and pHYs; the others are read past, their CRCs checked.
      const bool wanted = (IsType(type, "PLTE") && plte.empty()) || (IsType(type, "tRNS") && trns.empty()) ||
                          (IsType(type, "pHYs") && !have_phys);
      std::vector<uint8_t> body;
      const bool good = Body(header, length, wanted && length <= 3 * 256 ? &body : nullptr);
      if (IsCritical(type)) {
        if (!good) FailChunk(type, "CRC error");
        if (IsType(type, "IHDR")) FailChunk(type, "out of place");
        if (IsType(type, "PLTE") && have_plte) FailChunk(type, "duplicate");
        if (IsType(type, "PLTE")) have_plte = true;
        if (!IsType(type, "PLTE")) FailChunk(type, "unhandled critical chunk");
        if (h_.colour_type == 3 && (length == 0 || length % 3 != 0 || length > 3 * 256)) FailChunk(type, "invalid");
      }
      // A chunk whose CRC does not match is ignored, as libpng ignores it.
      if (!good || !wanted || body.size() != length) continue;
      if (IsType(type, "PLTE")) plte = body;
      if (IsType(type, "tRNS") && TransparencyFits(length, plte)) trns = body;
      if (IsType(type, "pHYs") && length == 9) {
        have_phys = true;
        // The first pHYs counts; one in units other than the metre gives only the aspect.
        if (body[8] == 1 && IsResolution(Be32(body.data()), Be32(body.data() + 4)))
          c.x_per_metre = Be32(body.data()), c.y_per_metre = Be32(body.data() + 4);
      }
    }
  }

 private:
  // `n` bytes of the file, or the file ends too early.
  void Take(uint8_t* out, size_t n) {
    if (platform::ReadUpTo(source_, out, n) != n) Fail(kEndsEarly);
  }
  // The same, counted against kTailBytes once the rows are all there: false,
  // with nothing read, when the reading stops here.
  bool TakeInTail(uint8_t* out, size_t n) {
    if (produced_ == needed_) {
      if (n > kTailBytes - tail_) return false;
      tail_ += n;
    }
    Take(out, n);
    return true;
  }

  // Whether a tRNS chunk of `length` bytes counts for this picture, as
  // libpng decides (it ignores the others): a key of one grey or RGB colour,
  // or opacities for at most the palette's entries, which come first.
  bool TransparencyFits(uint32_t length, const std::vector<uint8_t>& plte) const {
    switch (h_.colour_type) {
      case 0: return length == 2;
      case 2: return length == 6;
      case 3: return length > 0 && length <= std::min<size_t>(plte.size() / 3, size_t{1} << h_.bit_depth);
      default: return false;
    }
  }

  static uint32_t Length(const uint8_t* header) {
    const uint32_t n = Be32(header);
    if (n > kMaxChunkLength) Fail("PNG unsigned integer out of range");
    return n;
  }

  // Reads a chunk's data (into `body` where given) and its CRC; whether
  // the CRC matches.
  bool Body(const uint8_t* header, uint32_t length, std::vector<uint8_t>* body) {
    uint32_t crc = Crc(0, header + 4, 4);
    uint8_t piece[4096];
    for (uint32_t left = length; left > 0;) {
      const size_t n = std::min<size_t>(left, sizeof piece);
      Take(piece, n);
      crc = Crc(crc, piece, n);
      if (body) body->insert(body->end(), piece, piece + n);
      left -= static_cast<uint32_t>(n);
    }
    uint8_t stored[4];
    Take(stored, 4);
    return Be32(stored) == crc;
  }

  // The image data, from the IDAT chunk of `length` whose header was read
  // on: the compressed bytes the codec is to be given.
  std::vector<uint8_t> ImageData(uint32_t length) {
    needed_ = StoredRows(h_).bytes;
    Inflating inflating;
    z_stream& z = inflating.z;
    std::vector<uint8_t> data;
    scratch_.resize(kPieceBytes);
    for (;;) {
      uint32_t crc = Crc(0, reinterpret_cast<const uint8_t*>("IDAT"), 4);
      for (uint32_t left = length; left > 0;) {
        size_t n = std::min<size_t>(left, kPieceBytes);
        if (produced_ == needed_) n = static_cast<size_t>(std::min<uint64_t>(n, kTailBytes - tail_));
        if (n == 0) return Finish(data);
        const size_t at = data.size();
        data.resize(at + n);
        TakeInTail(data.data() + at, n);  // within the tail's room: n is no more than what is left of it
        crc = Crc(crc, data.data() + at, n);
        left -= static_cast<uint32_t>(n);
        if (!ended_ && !beyond_) Inflate(z, data.data() + at, n, data.size());
      }
      uint8_t stored[4];
      if (!TakeInTail(stored, 4)) return Finish(data);
      if (Be32(stored) != crc) Fail("IDAT: CRC error");
      if (produced_ == needed_ && (ended_ || beyond_)) return Finish(data);
      uint8_t header[8];
      if (!TakeInTail(header, sizeof header)) return Finish(data);
      if (!IsType(header + 4, "IDAT")) {
        // libpng reads on until the stream's end, and fails without it.
        if (!ended_) Fail("Not enough image data");
        return Finish(data);
      }
      length = Length(header);
    }
  }

  // Inflates the `n` bytes at `in`, which end the first `end` compressed
  // bytes, counting the stored bytes they give.
  void Inflate(z_stream& z, const uint8_t* in, size_t n, size_t end) {
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(n);
    while (z.avail_in > 0 && !ended_ && !beyond_) {
      // No further than the picture's last byte until it is there; after it,
      // any output is image data past the picture.
      const bool rows = produced_ < needed_;
      const size_t room = rows ? static_cast<size_t>(std::min<uint64_t>(scratch_.size(), needed_ - produced_)) : scratch_.size();
      z.next_out = scratch_.data();
      z.avail_out = static_cast<uInt>(room);
      const int r = inflate(&z, Z_NO_FLUSH);
      const size_t got = room - z.avail_out;
      if (rows)
        produced_ += got;
      else if (got)
        beyond_ = true;
      if (r == Z_STREAM_END) {
        if (produced_ < needed_) Fail("Not enough image data");
        ended_ = true;
        stream_end_ = end - z.avail_in;
      } else if (r == Z_MEM_ERROR) {
        throw platform::EOutOfMemory();
      } else if (r != Z_OK) {
        // Damage while the rows are read is an error; after them, libpng
        // only warns, and the picture's own bytes are given to the codec.
        if (rows) Fail(("IDAT: " + std::string(z.msg ? z.msg : "damaged LZ stream")).c_str());
        beyond_ = true;
      }
    }
  }

  std::vector<uint8_t> Finish(std::vector<uint8_t>& data) {
    if (ended_ && !beyond_) {
      data.resize(stream_end_);
      return std::move(data);
    }
    return Rebuilt(data);
  }

  // The picture's stored bytes out of `data`, in a zlib stream of their own
  // that ends where they end (stored blocks: no time spent compressing).
  std::vector<uint8_t> Rebuilt(const std::vector<uint8_t>& data) {
    Inflating in;
    in.z.next_in = const_cast<Bytef*>(data.data());
    in.z.avail_in = static_cast<uInt>(data.size());
    z_stream out{};
    if (deflateInit(&out, Z_NO_COMPRESSION) != Z_OK) throw platform::EOutOfMemory();
    struct End {
      z_stream& z;
      ~End() { deflateEnd(&z); }
    } end{out};
    std::vector<uint8_t> result(deflateBound(&out, static_cast<uLong>(needed_)));
    out.next_out = result.data();
    out.avail_out = static_cast<uInt>(result.size());
    for (uint64_t left = needed_; left > 0;) {
      in.z.next_out = scratch_.data();
      in.z.avail_out = static_cast<uInt>(std::min<uint64_t>(scratch_.size(), left));
      const uInt room = in.z.avail_out;
      inflate(&in.z, Z_NO_FLUSH);
      const uInt got = room - in.z.avail_out;
      if (got == 0) Fail("Not enough image data");  // read once already: not expected
      left -= got;
      out.next_in = scratch_.data();
      out.avail_in = got;
      if (deflate(&out, Z_NO_FLUSH) != Z_OK || out.avail_in != 0) throw platform::EOutOfMemory();
    }
    if (deflate(&out, Z_FINISH) != Z_STREAM_END) throw platform::EOutOfMemory();
    result.resize(result.size() - out.avail_out);
    return result;
  }

  // The palette and transparency as the rows are coloured here.
  void Understand(Chunks& c, const std::vector<uint8_t>& plte, const std::vector<uint8_t>& trns) const {
    for (TColor& p : c.palette) p = 0xFF000000u;
    if (h_.colour_type == 3) {
      c.palette_size = static_cast<unsigned>(plte.size() / 3);
      for (unsigned i = 0; i < c.palette_size; ++i)
        c.palette[i] = RGB(plte[3 * i], plte[3 * i + 1], plte[3 * i + 2]) | 0xFF000000u;
    }
    if (trns.empty()) return;
    if (h_.colour_type == 3) {
      c.transparency = true;
      for (size_t i = 0; i < trns.size() && i < 256; ++i) c.palette[i] = (c.palette[i] & 0xFFFFFF) | (TColor{trns[i]} << 24);
      return;
    }
    const unsigned samples = h_.colour_type == 0 ? 1 : 3;
    c.transparency = c.key = true;
    for (unsigned k = 0; k < samples; ++k) c.key_samples[k] = Be16(trns.data() + 2 * k);
  }

  platform::ByteSource& source_;
  const Header& h_;
  std::vector<uint8_t> scratch_;
  uint64_t needed_ = 0;    // the stored bytes of the picture's rows
  uint64_t produced_ = 0;  // of them, inflated so far
  uint64_t tail_ = 0;      // bytes read since the last of them
  bool ended_ = false;     // the stream ended, right after them
  bool beyond_ = false;    // it goes on past them, or is damaged there
  size_t stream_end_ = 0;  // where it ended in the compressed bytes
};

const GUID* IndexedFormat(unsigned depth) {
  switch (depth) {
    case 1: return &GUID_WICPixelFormat1bppIndexed;
    case 2: return &GUID_WICPixelFormat2bppIndexed;
    case 4: return &GUID_WICPixelFormat4bppIndexed;
    default: return &GUID_WICPixelFormat8bppIndexed;
  }
}

}  // namespace

void DecodeWithSystem(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels) {
  uint8_t head[kHeadBytes];
  const size_t have = platform::ReadUpTo(source, head, sizeof head);
  const Header h = ReadHead(head, have, max_pixels);
  const Chunks chunks = ChunkReader(source, h).Read(head);

  wic::Frame frame(chunks.file.data(), chunks.file.size(), GUID_ContainerFormatPng, Fail);
  frame.ExpectSize(static_cast<uint32_t>(h.width), static_cast<uint32_t>(h.height));
  // A palette picture's indices come as stored; samples of 16 bits straight
  // from the frame, in the machine's byte order, to be reduced here; all
  // others through the system's converter to 8-bit RGBA, which they fit
  // without loss.
  const bool indexed = h.colour_type == 3;
  if (indexed && !frame.Is(*IndexedFormat(h.bit_depth))) Fail("the system's decoder reads another pixel format");
  struct Wide {
    const GUID* format;
    unsigned channels;
    int red, green, blue, alpha;  // sample positions; -1: none
  };
  static const Wide kWide[] = {
      {&GUID_WICPixelFormat16bppGray, 1, 0, 0, 0, -1},
      {&GUID_WICPixelFormat48bppRGB, 3, 0, 1, 2, -1},
      {&GUID_WICPixelFormat48bppBGR, 3, 2, 1, 0, -1},
      {&GUID_WICPixelFormat64bppRGBA, 4, 0, 1, 2, 3},
      {&GUID_WICPixelFormat64bppBGRA, 4, 2, 1, 0, 3},
  };
  const Wide* wide = nullptr;
  for (const Wide& k : kWide)
    if (frame.Is(*k.format)) wide = &k;
  if (!indexed && !wide) frame.ConvertTo(GUID_WICPixelFormat32bppRGBA);

  if (chunks.x_per_metre) sink.Resolution(chunks.x_per_metre, chunks.y_per_metre);
  sink.Begin(h.width, h.height);
  const Delivery delivery =
      DeliveryFor(sink, chunks.transparency || h.colour_type == 4 || h.colour_type == 6);
  const bool alpha = delivery.alpha;
  const size_t w = static_cast<size_t>(h.width);
  const size_t stride = indexed ? (w * h.bit_depth + 7) / 8 : w * (wide ? 2 * wide->channels : 4);
  std::vector<uint8_t> samples(stride);
  std::vector<TColor> colours(w);
  // A grey or RGB picture's transparent colour is found here, by its stored
  // samples, as the other build finds it, whatever the system's codec makes
  // of it. Samples of fewer than 8 bits come widened by repeating their bits.
  const bool by_key = alpha && chunks.key && (wide || h.bit_depth <= 8);
  const unsigned grey_scale = h.colour_type == 0 && h.bit_depth < 8 ? 255 / ((1u << h.bit_depth) - 1) : 1;
  const auto& key = chunks.key_samples;
  for (int32_t y = 0; y < h.height; ++y) {
    frame.CopyRow(y, stride, samples.data());
    TColor* out = !delivery.dark && !alpha ? sink.ColourRow(y) : nullptr;
    TColor* row = out ? out : colours.data();
    const uint8_t* s = samples.data();
    if (indexed) {
      const unsigned d = h.bit_depth, mask = (1u << d) - 1;
      for (size_t x = 0; x < w; ++x) {
        const size_t bit = x * d;
        const unsigned index = (s[bit >> 3] >> (8 - d - (bit & 7))) & mask;
        if (index >= chunks.palette_size) Fail(kIndexPastPalette);
        row[x] = alpha ? chunks.palette[index] : chunks.palette[index] & 0xFFFFFF;
      }
    } else if (wide) {
      const unsigned n = wide->channels;
      auto raw = [&](size_t x, int k) { return platform::Le16(s + 2 * (x * n + k)); };
      auto at = [&](size_t x, int k) { return Reduce16(raw(x, k)); };
      for (size_t x = 0; x < w; ++x) {
        row[x] = RGB(at(x, wide->red), at(x, wide->green), at(x, wide->blue));
        if (by_key) {
          const bool is_key = h.colour_type == 0 ? raw(x, wide->red) == key[0]
                                                 : raw(x, wide->red) == key[0] && raw(x, wide->green) == key[1] &&
                                                       raw(x, wide->blue) == key[2];
          row[x] |= is_key ? 0 : 0xFF000000u;
        } else if (alpha) {
          row[x] |= TColor{wide->alpha < 0 ? uint8_t{255} : at(x, wide->alpha)} << 24;
        }
      }
    } else {
      for (size_t x = 0; x < w; ++x, s += 4) {
        row[x] = RGB(s[0], s[1], s[2]);
        if (by_key) {
          const bool is_key = h.colour_type == 0 ? s[0] == key[0] * grey_scale
                                                 : s[0] == key[0] && s[1] == key[1] && s[2] == key[2];
          row[x] |= is_key ? 0 : 0xFF000000u;
        } else if (alpha) {
          row[x] |= TColor{s[3]} << 24;
        }
      }
    }
    if (!out) DeliverRow(sink, delivery, y, row, w);
  }
}

}  // namespace image::png
