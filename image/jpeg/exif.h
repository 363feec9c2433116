// The orientation a JPEG file's EXIF block gives: the one tag of it that
// changes how the picture is shown. A small reader of our own, shared by
// both builds, so that they turn a picture the same way.
#pragma once
#include <cstddef>
#include <cstdint>

namespace image::jpeg {

// The orientation, 1 to 8 (image/orientation.h), that the payload of an APP1
// segment (the bytes after its length field) gives: the tag 0x0112 of the
// first image directory of an "Exif\0\0" block. 1 (as stored) when the block
// is no EXIF block, has no such tag, holds another value than 1 to 8, or is
// cut short or damaged: a photo is never turned on a guess.
int ExifOrientation(const uint8_t* app1, size_t size);

// The same for the first EXIF block among a JPEG file's first `size` bytes,
// its segments read from the start-of-image marker up to the first scan: for
// a reader that is handed the file rather than its segments.
int JpegOrientation(const uint8_t* file, size_t size);

}  // namespace image::jpeg
