/*
 * Decodes the first frame of a picture held in memory with a system codec and hands out its rows.
 * The constructor runs the chain from factory to frame; ConvertTo may then put a converter behind
 * pixels_, the source CopyRow reads. A COM call that fails here goes through Check to Refused,
 * which throws.
 */
#include "image/wic.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/errors.h"

namespace image::wic {

void CheckFrameBytes(uint32_t width, uint32_t height, unsigned bits, const char* what, const char* advice) {
  // A row is rounded up to whole bytes before the height multiplies it: 10 pixels of 1 bit take 2
  // bytes. At 32 bits, 20000 x 20000 pixels come to 1600000000 bytes, above the limit of
  // 1073741824.
  const uint64_t bytes = (uint64_t{width} * bits + 7) / 8 * height;
  if (bytes <= kMaxFrameBytes) return;
  throw platform::Exception(platform::U(std::string(what) + " is too large for the system's decoder: " +
                                        std::to_string(width) + " x " + std::to_string(height) + " pixels of " +
                                        std::to_string(bits) + " bits take " + std::to_string(bytes >> 20) +
                                        " MiB held whole, more than " + std::to_string(kMaxFrameBytes >> 20) +
                                        " MiB; " + advice));
}

Frame::Frame(const uint8_t* data, size_t size, const GUID& container, FailFunction fail)
    : fail_(fail) {
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(&factory_)));
  Check(factory_->CreateStream(&stream_));
  Check(stream_->InitializeFromMemory(const_cast<uint8_t*>(data), static_cast<DWORD>(size)));
  Check(factory_->CreateDecoder(container, nullptr, &decoder_));
  Check(decoder_->Initialize(stream_.get(), WICDecodeMetadataCacheOnDemand));
  Check(decoder_->GetFrame(0, &frame_));
  UINT width = 0, height = 0;
  Check(frame_->GetSize(&width, &height));
  width_ = width;
  height_ = height;
  Check(frame_->GetPixelFormat(&format_));
  // Borrowed, with no reference of its own: frame_ keeps it alive.
  pixels_ = frame_.get();
}

void Frame::Refused(HRESULT hr) const {
  if (hr == E_OUTOFMEMORY) throw platform::EOutOfMemory();
  char reason[96];
  std::snprintf(reason, sizeof reason, "the system's decoder refuses its image data (error 0x%08lX)",
                static_cast<unsigned long>(hr));
  // The text lies on this stack frame, so what fail_ throws must carry a copy. The throw below
  // keeps [[noreturn]] true should fail_ come back.
  fail_(reason);
  throw std::logic_error("FailFunction returned");
}

void Frame::ExpectSize(uint32_t width, uint32_t height) const {
  if (width != width_ || height != height_) fail_("the system's decoder reads another size");
}

void Frame::ConvertTo(const GUID& format) {
  Check(factory_->CreateFormatConverter(&converter_));
  Check(converter_->Initialize(frame_.get(), format, WICBitmapDitherTypeNone, nullptr, 0.0,
                               WICBitmapPaletteTypeCustom));
  pixels_ = converter_.get();
}

void Frame::CopyRow(int32_t y, size_t bytes, uint8_t* out) {
  // The rectangle is one row high, so `bytes` serves as both stride and buffer size.
  const WICRect rect{0, y, static_cast<INT>(width_), 1};
  Check(pixels_->CopyPixels(&rect, static_cast<UINT>(bytes), static_cast<UINT>(bytes), out));
}

}  // namespace image::wic
