// Standard output and standard error on Windows: consoles written in wide
// characters, files and pipes in UTF-8 bytes.
#include "platform/console.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <streambuf>

#include "platform/files.h"
#include "platform/ustring.h"

namespace platform {

namespace {

HANDLE Handle(StdStream stream) { return GetStdHandle(stream == StdStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); }

// Where the UTF-8 sequences in [data, data + n) end: the last one is held
// back while bytes of it are still to come.
size_t CompleteUtf8(const char* data, size_t n) {
  for (size_t back = 1; back <= 4 && back <= n; ++back) {
    const unsigned char c = static_cast<unsigned char>(data[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

// UTF-8 in, WriteConsoleW out.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~ConsoleBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override {
    Flush();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override {
    Flush();
    return 0;
  }

 private:
  void Flush() {
    const size_t n = static_cast<size_t>(pptr() - pbase());
    const size_t complete = CompleteUtf8(pbase(), n);
    const UString text = Utf8ToUtf16(std::string_view(pbase(), complete));
    // In steps, since old consoles refuse long writes; a step never ends
    // between the two halves of a surrogate pair.
    constexpr size_t kStep = 8192;
    for (size_t at = 0; at < text.size();) {
      size_t step = text.size() - at < kStep ? text.size() - at : kStep;
      if (step < text.size() - at && text[at + step - 1] >= 0xD800 && text[at + step - 1] <= 0xDBFF) --step;
      DWORD written = 0;
      if (!WriteConsoleW(console_, text.data() + at, static_cast<DWORD>(step), &written, nullptr) || written == 0)
        break;
      at += written;
    }
    const size_t rest = n - complete;
    for (size_t k = 0; k < rest; ++k) buffer_[k] = pbase()[complete + k];
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(static_cast<int>(rest));
  }

  HANDLE console_;
  char buffer_[4096];
};

}  // namespace

bool IsTerminal(StdStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(Handle(stream), &mode) != 0;
}

int TerminalColumns(StdStream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(Handle(stream), &info)) return 0;
  return info.dwSize.X;  // lines wrap at the buffer's width, not the window's
}

std::ostream& TextStream(StdStream stream) {
  std::ostream& plain = stream == StdStream::Out ? std::cout : std::cerr;
  if (!IsTerminal(stream)) return plain;
  struct Console {
    explicit Console(HANDLE h) : buffer(h), text(&buffer) {}
    ConsoleBuffer buffer;
    std::ostream text;
  };
  // Made on first use and ended with the program, whose end writes out what
  // is left in the buffer.
  static std::unique_ptr<Console> consoles[2];
  std::unique_ptr<Console>& console = consoles[stream == StdStream::Out ? 0 : 1];
  if (!console) {
    console = std::make_unique<Console>(Handle(stream));
    if (stream == StdStream::Err) console->text.setf(std::ios::unitbuf);  // as std::cerr
  }
  return console->text;
}

UString FinishStandardOutput() {
  if (IsTerminal(StdStream::Out)) {
    TextStream(StdStream::Out).flush();
    return {};
  }
  const bool flushed = std::cout.flush() && std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return {};
  // The run-time keeps the system's code of the last call that failed: the
  // write, unless something failed after it.
  const DWORD code = _doserrno ? static_cast<DWORD>(_doserrno) : GetLastError();
  return SystemErrorText(static_cast<int>(code ? code : ERROR_WRITE_FAULT));
}

}  // namespace platform
