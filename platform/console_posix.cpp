// Standard output and standard error off Windows: terminals take the UTF-8
// bytes as they are.
#include "platform/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <streambuf>

#include "platform/files.h"

namespace platform {

namespace {

// Standard output through a buffer of our own, which keeps the reason of the
// first write that failed (the C library's stream keeps only that one did).
class OutputBuffer : public std::streambuf {
 public:
  OutputBuffer() { setp(buffer_, buffer_ + sizeof buffer_); }
  ~OutputBuffer() override { Drain(); }
  int Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  // Writes out the buffer; after a failure, what follows is dropped.
  bool Drain() {
    const char* p = pbase();
    size_t left = static_cast<size_t>(pptr() - pbase());
    setp(buffer_, buffer_ + sizeof buffer_);
    while (left > 0 && error_ == 0) {
      const ssize_t n = write(1, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) error_ = n < 0 ? errno : EIO;
      else p += n, left -= static_cast<size_t>(n);
    }
    return error_ == 0;
  }

  char buffer_[4096];
  int error_ = 0;
};

struct Output {
  OutputBuffer buffer;
  std::ostream text{&buffer};
};

Output& StandardOutput() {
  static Output output;  // ended with the program, which writes out the rest
  return output;
}

}  // namespace

bool IsTerminal(StdStream stream) { return isatty(stream == StdStream::Out ? 1 : 2) == 1; }

int TerminalColumns(StdStream stream) {
  winsize size{};
  if (ioctl(stream == StdStream::Out ? 1 : 2, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

std::ostream& TextStream(StdStream stream) { return stream == StdStream::Out ? StandardOutput().text : std::cerr; }

UString FinishStandardOutput() {
  Output& out = StandardOutput();
  out.text.flush();
  return out.buffer.Error() ? SystemErrorText(out.buffer.Error()) : UString();
}

}  // namespace platform
