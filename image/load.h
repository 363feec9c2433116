// Loading a picture from a file: its kind by the file's extension, the
// decoder for that kind, and the picture or the rows it gives.
#pragma once
#include <cstdint>

#include "image/picture.h"
#include "image/rowsink.h"
#include "platform/source.h"
#include "platform/ustring.h"

namespace image {

// The picture kind an extension ("bmp", "ICO", ...; no point) names.
// Raises EInvalidGraphicFormat for an extension that names none.
PictureKind KindForExtension(const platform::UString& extension);
// The same for the extension of a path.
PictureKind KindForPath(const platform::UString& path);

// Loads a picture by its file's extension, letter case ignored: "bmp" is
// decoded; "wmf", "emf", "ico", "tif" and "tiff" are checked by their header
// and give a picture of that kind without pixels. Raises EFOpenError,
// EInvalidGraphicFormat, EInvalidGraphic, EPictureTooLarge, EOutOfMemory.
Picture LoadPictureFromFile(const platform::UString& path, uint64_t max_pixels = kMaxPicturePixels);

// Decodes a whole BMP file into a picture, held as the window program holds it.
Picture DecodeBitmap(platform::ByteSource& source, uint64_t max_pixels);

// Decodes a .bmp file's rows into `sink` without holding the whole picture.
void DecodeBitmapFile(const platform::UString& path, RowSink& sink, uint64_t max_pixels);

// Whether the command-line converter reads a path's file as PNG: its
// extension is "png" in any letter case. (The window program reads no PNG.)
bool IsPngPath(const platform::UString& path);

// Decodes a .png file's rows into `sink` without holding the whole picture
// (an interlaced one is held in its stored form). Raises EFOpenError,
// EInvalidGraphic ("PNG image is not valid"), EPictureTooLarge, EOutOfMemory.
void DecodePngFile(const platform::UString& path, RowSink& sink, uint64_t max_pixels);

}  // namespace image
