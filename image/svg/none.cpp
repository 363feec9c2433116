// The Windows build: no SVG renderer comes with the system, and none that is
// well kept can be linked into one program file, so SVG files are refused
// with a word on where they are read.
#include "image/svg/document.h"

#include "platform/errors.h"

namespace image::svg {

struct Document::Renderer {};

void Fail(const char* reason) { throw platform::EInvalidGraphic(u"SVG image is not valid", reason); }

Document::Document(platform::ByteSource&) {
  throw platform::Exception(
      u"This build has no SVG renderer: SVG files are converted by the program for Linux, in Debian's package "
      u"vesmark-convert");
}

Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

void Document::Render(int64_t, int64_t, RowSink&, uint64_t, int32_t, const std::optional<Area>&) const {}

}  // namespace image::svg
