// Pictures through the Windows Imaging Component, which every Windows has:
// the system's codecs for PNG, JPEG and GIF, reached through COM (so that a
// program imports only ole32). What the three readers share: the codec's
// first frame of a file held in memory, and its rows.
#pragma once
// Before windows.h: its RGB macro would hide image::RGB.
#include "image/picture.h"

#include <windows.h>
#include <wincodec.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/errors.h"

namespace image::wic {

// Raises the kind's "... image is not valid" with the reason as its detail.
using FailFunction = void (*)(const char* reason);

// The codecs hold the whole decoded frame before they give its first row;
// a frame may take at most this many bytes, so that a 32-bit process has
// room for it and their size arithmetic cannot wrap.
constexpr uint64_t kMaxFrameBytes = uint64_t{1} << 30;

// Raises platform::Exception ("<what> is too large for the system's
// decoder...") when width x height pixels of `bits` bits take more than
// kMaxFrameBytes; `advice` ends the message.
void CheckFrameBytes(uint32_t width, uint32_t height, unsigned bits, const char* what, const char* advice);

// Runs a reader, a failed allocation raised as EOutOfMemory.
template <typename Reading>
void WithOutOfMemory(Reading&& reading) {
  try {
    reading();
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
}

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

// The first frame of a file that the codec of `container` reads from
// `size` bytes at `data`, which stay in place while the frame lives.
// Everything the codec refuses raises `fail` with its error code; a codec
// out of memory raises EOutOfMemory.
class Frame {
 public:
  Frame(const uint8_t* data, size_t size, const GUID& container, FailFunction fail);
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  // The frame's own pixel format.
  const WICPixelFormatGUID& Format() const { return format_; }
  bool Is(const GUID& format) const { return IsEqualGUID(format_, format) != FALSE; }
  // Raises `fail` unless the codec reads the size the file's header gives.
  void ExpectSize(uint32_t width, uint32_t height) const;

  // From here on the rows come in `format`, through the system's converter.
  void ConvertTo(const GUID& format);
  // Row y, `bytes` of it (of the current format), into `out`.
  void CopyRow(int32_t y, size_t bytes, uint8_t* out);
 private:
  [[noreturn]] void Refused(HRESULT hr) const;
  void Check(HRESULT hr) const {
    if (FAILED(hr)) Refused(hr);
  }

  // COM for this thread while the frame lives: before the interfaces, which
  // go first.
  class Apartment {
   public:
    Apartment() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~Apartment() {
      if (SUCCEEDED(hr_)) CoUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;

   private:
    // A thread that is in an apartment already (the window's, once a file
    // dialog has run) keeps it: RPC_E_CHANGED_MODE, and COM works as it is.
    HRESULT hr_;
  };

  FailFunction fail_;
  Apartment apartment_;
  Com<IWICImagingFactory> factory_;
  Com<IWICStream> stream_;
  Com<IWICBitmapDecoder> decoder_;
  Com<IWICBitmapFrameDecode> frame_;
  Com<IWICFormatConverter> converter_;
  IWICBitmapSource* pixels_ = nullptr;
  uint32_t width_ = 0, height_ = 0;
  WICPixelFormatGUID format_{};
};

}  // namespace image::wic
