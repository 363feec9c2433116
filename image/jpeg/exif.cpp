#include "image/jpeg/exif.h"

#include <cstring>

#include "platform/byteorder.h"

namespace image::jpeg {

namespace {

constexpr uint8_t kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr size_t kTiffHeaderBytes = 8;
constexpr size_t kEntryBytes = 12;

// Numbers of the TIFF structure in the byte order its header names.
struct Tiff {
  const uint8_t* data;
  size_t size;
  bool big_endian;

  uint32_t U16(size_t at) const { return big_endian ? platform::Be16(data + at) : platform::Le16(data + at); }
  uint32_t U32(size_t at) const { return big_endian ? platform::Be32(data + at) : platform::Le32(data + at); }
};

}  // namespace

int ExifOrientation(const uint8_t* app1, size_t size) {
  if (size < sizeof kExifId + kTiffHeaderBytes || std::memcmp(app1, kExifId, sizeof kExifId) != 0) return 1;
  Tiff t{app1 + sizeof kExifId, size - sizeof kExifId, false};
  if (t.data[0] == 'I' && t.data[1] == 'I')
    t.big_endian = false;
  else if (t.data[0] == 'M' && t.data[1] == 'M')
    t.big_endian = true;
  else
    return 1;
  if (t.U16(2) != 42) return 1;
  // The first directory: a count, then 12 bytes an entry. Offsets count from
  // the TIFF header and are checked against what is left, never added up.
  const uint32_t ifd = t.U32(4);
  if (ifd > t.size || t.size - ifd < 2) return 1;
  const uint32_t count = t.U16(ifd);
  const size_t left = t.size - ifd - 2;
  if (count > left / kEntryBytes) return 1;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + size_t{i} * kEntryBytes;
    if (t.U16(entry) != kOrientationTag) continue;
    // A SHORT whose one value sits in the entry itself.
    if (t.U16(entry + 2) != kTypeShort || t.U32(entry + 4) < 1) return 1;
    const uint32_t value = t.U16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

int JpegOrientation(const uint8_t* file, size_t size) {
  if (size < 2 || file[0] != 0xFF || file[1] != 0xD8) return 1;
  size_t at = 2;
  while (size - at >= 4) {
    const uint8_t marker = file[at + 1];
    if (file[at] != 0xFF || marker == 0xFF) {  // a byte before the marker, skipped as libjpeg skips it
      ++at;
      continue;
    }
    // Markers without a length: restarts, TEM, and a second start of image.
    if ((marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;  // the first scan, or the end
    const size_t length = platform::Be16(file + at + 2);
    if (length < 2 || length > size - at - 2) return 1;
    if (marker == 0xE1) {
      const uint8_t* payload = file + at + 4;
      const size_t n = length - 2;
      if (n >= sizeof kExifId && std::memcmp(payload, kExifId, sizeof kExifId) == 0) return ExifOrientation(payload, n);
    }
    at += 2 + length;
  }
  return 1;
}

}  // namespace image::jpeg
