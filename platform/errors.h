// The errors that platform operations raise, with the texts the user sees.
#pragma once
#include <exception>
#include <string>
#include <utility>

#include "platform/ustring.h"

namespace platform {

// Base of every error the program shows. Message() is the text for the user;
// Detail() may add a reason for the command line (empty when there is none).
class Exception : public std::exception {
 public:
  explicit Exception(UString message, std::string detail = {});
  const UString& Message() const { return message_; }
  const std::string& Detail() const { return detail_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  UString message_;
  std::string detail_;
  std::string what_;
};

// "Cannot create file "%s". %s": the target could not be created or replaced.
class EFCreateError : public Exception {
 public:
  EFCreateError(const UString& path, const UString& reason);
};

// "Stream write error": writing failed after the file was created.
class EWriteError : public Exception {
 public:
  EWriteError();
};

// "Cannot open file "%s". %s": a file could not be opened for reading.
class EFOpenError : public Exception {
 public:
  EFOpenError(const UString& path, const UString& reason);
};

// "Unknown picture file extension (.%s)".
class EInvalidGraphicFormat : public Exception {
 public:
  explicit EInvalidGraphicFormat(const UString& extension);
};

// "Bitmap image is not valid" (and the messages of the other picture kinds).
class EInvalidGraphic : public Exception {
 public:
  explicit EInvalidGraphic(UString message, std::string detail = {});
  static EInvalidGraphic Bitmap(std::string detail = {});
};

// A picture bigger than the program is willing to hold; `what` names it
// ("Bitmap image", "PNG image", ...). Raised by image::CheckPictureSize.
class EPictureTooLarge : public Exception {
 public:
  // More pixels than `limit_pixels`.
  EPictureTooLarge(long long width, long long height, unsigned long long limit_pixels,
                   const char* what = "Bitmap image");
  // A side longer than `limit_side`.
  static EPictureTooLarge Side(long long width, long long height, long long limit_side,
                               const char* what = "Bitmap image");

 private:
  explicit EPictureTooLarge(UString message) : Exception(std::move(message)) {}
};

// "Out of memory".
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory();
};

// The conversion refuses a picture/pitch whose board coordinates would not fit.
class EConversionError : public Exception {
 public:
  explicit EConversionError(UString message);
};

// The application's default handler adds a full stop when the message's last
// character has a code above that of the full stop.
UString WithFullStop(const UString& message);

}  // namespace platform
