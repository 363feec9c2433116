// PNG through the Windows Imaging Component, which every Windows has: the
// file is decoded by the system's PNG codec; 16-bit samples are reduced to
// 8 bits here by the same rule as elsewhere.
// WIC is loaded through COM, so the program imports only ole32.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "platform/errors.h"
#include "image/png/decoder.h"
#include "image/rowkernels.h"

namespace image::png {

namespace {

// Owns one COM interface pointer.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** operator&() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

class ComApartment {
 public:
  ComApartment() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }

 private:
  HRESULT hr_;
};

[[noreturn]] void Refused(HRESULT hr) {
  if (hr == E_OUTOFMEMORY) throw platform::EOutOfMemory();
  char reason[96];
  std::snprintf(reason, sizeof reason, "the system's decoder refuses its image data (error 0x%08lX)",
                static_cast<unsigned long>(hr));
  Fail(reason);
}

void Check(HRESULT hr) {
  if (FAILED(hr)) Refused(hr);
}

// What the chunks before the image data say beyond the header: whether a
// tRNS chunk is there, the one colour it makes transparent in a grey or RGB
// picture, and the resolution of a pHYs chunk in metres.
struct Extras {
  bool transparency = false;
  bool key = false;        // a grey or RGB picture's tRNS names a colour
  unsigned key_samples[3] = {};  // grey, or red, green, blue: as stored
  uint32_t x_per_metre = 0, y_per_metre = 0;
};

Extras ReadExtras(const std::vector<uint8_t>& file, const Header& h) {
  Extras e;
  size_t pos = kHeadBytes;
  bool have_phys = false;
  while (file.size() - pos >= 8) {
    const uint32_t n = Be32(file.data() + pos);
    const uint8_t* kind = file.data() + pos + 4;
    if (std::memcmp(kind, "IDAT", 4) == 0) break;
    if (n > file.size() - pos - 8) break;
    const uint8_t* body = kind + 4;
    if (std::memcmp(kind, "tRNS", 4) == 0 && !e.transparency) {
      e.transparency = true;
      const unsigned samples = h.colour_type == 0 ? 1 : h.colour_type == 2 ? 3 : 0;
      if (samples && n == 2 * samples) {
        e.key = true;
        for (unsigned k = 0; k < samples; ++k) e.key_samples[k] = Be16(body + 2 * k);
      }
    }
    // The first pHYs counts; one in units other than the metre gives only the aspect.
    if (std::memcmp(kind, "pHYs", 4) == 0 && n == 9 && !have_phys) {
      have_phys = true;
      if (body[8] == 1) e.x_per_metre = Be32(body), e.y_per_metre = Be32(body + 4);
    }
    if (file.size() - pos - 8 - n < 4) break;
    pos += 12 + size_t{n};
  }
  if (!IsResolution(e.x_per_metre, e.y_per_metre))
    e.x_per_metre = e.y_per_metre = 0;
  return e;
}

}  // namespace

void DecodeWithSystem(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels) {
  // The system's codec reads from memory: the compressed file, checked first.
  std::vector<uint8_t> file;
  uint8_t head[kHeadBytes];
  const size_t have = platform::ReadUpTo(source, head, sizeof head);
  const Header h = ReadHead(head, have, max_pixels);
  if (source.Size() > 0xFFFFFFFFu) Fail("the file is too large");
  file.assign(head, head + have);
  file.resize(static_cast<size_t>(std::max<uint64_t>(source.Size(), have)));
  file.resize(have + platform::ReadUpTo(source, file.data() + have, file.size() - have));
  const Extras extras = ReadExtras(file, h);

  ComApartment apartment;
  Com<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(&factory)));
  Com<IWICStream> stream;
  Check(factory->CreateStream(&stream));
  Check(stream->InitializeFromMemory(file.data(), static_cast<DWORD>(file.size())));
  Com<IWICBitmapDecoder> decoder;
  Check(factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, &decoder));
  Check(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand));
  Com<IWICBitmapFrameDecode> frame;
  Check(decoder->GetFrame(0, &frame));
  UINT width = 0, height = 0;
  Check(frame->GetSize(&width, &height));
  if (width != static_cast<UINT>(h.width) || height != static_cast<UINT>(h.height))
    Fail("the system's decoder reads another size");
  // Samples of 16 bits come straight from the frame, in the machine's byte
  // order, and are reduced here; all others through the system's converter
  // to 8-bit RGBA, which they fit without loss.
  WICPixelFormatGUID format{};
  Check(frame->GetPixelFormat(&format));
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
    if (IsEqualGUID(format, *k.format)) wide = &k;
  Com<IWICFormatConverter> converter;
  IWICBitmapSource* pixels = frame.get();
  if (!wide) {
    Check(factory->CreateFormatConverter(&converter));
    Check(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                WICBitmapPaletteTypeCustom));
    pixels = converter.get();
  }

  if (extras.x_per_metre) sink.Resolution(extras.x_per_metre, extras.y_per_metre);
  sink.Begin(h.width, h.height);
  const Delivery delivery = DeliveryFor(sink, extras.transparency || h.colour_type == 4 || h.colour_type == 6);
  const bool alpha = delivery.alpha;
  const size_t w = static_cast<size_t>(h.width);
  const size_t stride = w * (wide ? 2 * wide->channels : 4);
  std::vector<uint8_t> samples(stride);
  std::vector<TColor> colours(w);
  // A grey or RGB picture's transparent colour is found here, by its stored
  // samples, as the other build finds it, whatever the system's codec makes
  // of it. Samples of fewer than 8 bits come widened by repeating their bits.
  const bool by_key = alpha && extras.key && (wide || h.bit_depth <= 8);
  const unsigned grey_scale = h.colour_type == 0 && h.bit_depth < 8 ? 255 / ((1u << h.bit_depth) - 1) : 1;
  const auto& key = extras.key_samples;
  for (int32_t y = 0; y < h.height; ++y) {
    const WICRect rect{0, y, h.width, 1};
    Check(pixels->CopyPixels(&rect, static_cast<UINT>(stride), static_cast<UINT>(stride), samples.data()));
    TColor* out = !delivery.dark && !alpha ? sink.ColourRow(y) : nullptr;
    TColor* row = out ? out : colours.data();
    if (wide) {
      const uint8_t* s = samples.data();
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
      const uint8_t* s = samples.data();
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
