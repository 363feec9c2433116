/*
 * Composes the user-visible text of each platform error. The derived constructors and the
 * factories build one complete message and hand it to Exception, which stores it as UTF-16 and
 * prepares the UTF-8 form for what() at once.
 */
#include "platform/errors.h"

#include <utility>

namespace platform {

// what_ reads the member, not the moved-from parameter; this relies on message_ being declared
// before what_ in the class.
Exception::Exception(UString message, std::string detail)
    : message_(std::move(message)), detail_(std::move(detail)), what_(Utf16ToUtf8(message_)) {
  if (!detail_.empty()) what_ += " (" + detail_ + ")";
}

EFCreateError::EFCreateError(const UString& path, const UString& reason)
    : Exception(u"Cannot create file \"" + path + u"\". " + reason) {}

EWriteError::EWriteError() : Exception(u"Stream write error") {}

EFOpenError::EFOpenError(const UString& path, const UString& reason)
    : Exception(u"Cannot open file \"" + path + u"\". " + reason) {}

EInvalidGraphicFormat::EInvalidGraphicFormat(const UString& extension)
    : Exception(u"Unknown picture file extension (." + extension + u")") {}

EInvalidGraphic::EInvalidGraphic(UString message, std::string detail)
    : Exception(std::move(message), std::move(detail)) {}

EInvalidGraphic EInvalidGraphic::Bitmap(std::string detail) {
  return EInvalidGraphic(u"Bitmap image is not valid", std::move(detail));
}

EPictureTooLarge::EPictureTooLarge(long long width, long long height, unsigned long long limit, const char* what)
    : Exception(U(std::string(what) + " is too large: " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels, more than the " + std::to_string(limit) + " pixels this program can hold")) {}

EPictureTooLarge EPictureTooLarge::Side(long long width, long long height, long long limit, const char* what) {
  // Uses the private constructor that takes a finished text, since the public one words the error
  // as a pixel total.
  return EPictureTooLarge(U(std::string(what) + " is too large: " + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels, a side longer than the " + std::to_string(limit) +
                            " pixels this program can hold"));
}

EOutOfMemory::EOutOfMemory() : Exception(u"Out of memory") {}

EConversionError::EConversionError(UString message) : Exception(std::move(message)) {}

UString WithFullStop(const UString& message) {
  // Compared by code: "Out of memory" gains a stop, while a text ending in ")" (0x29, below 0x2E)
  // or in a stop stays as it is.
  if (!message.empty() && message.back() > u'.') return message + u".";
  return message;
}

}  // namespace platform
