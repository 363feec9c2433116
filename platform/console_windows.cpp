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

// How much of [data, data + n) to write now: a sequence that the rest may
// complete, a UTF-8 character's or an erasing's ("\x1b["), waits for it.
size_t WritableNow(const char* data, size_t n) {
  if (n >= 1 && data[n - 1] == '\x1b') return n - 1;
  if (n >= 2 && data[n - 2] == '\x1b' && data[n - 1] == '[') return n - 2;
  return CompleteUtf8(data, n);
}

// UTF-8 in, WriteConsoleW out. ED ("\x1b[J", which erases from the cursor to
// the end of the screen) is done through the console's own functions, which
// every console has: not all of them take the sequence (those before
// Windows 10 do not, and Wine's draws it as text).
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
    const size_t complete = WritableNow(pbase(), n);
    const std::string_view bytes(pbase(), complete);
    for (size_t at = 0; at <= bytes.size();) {
      const size_t erase = bytes.find("\x1b[J", at);
      Write(Utf8ToUtf16(bytes.substr(at, erase == std::string_view::npos ? std::string_view::npos : erase - at)));
      if (erase == std::string_view::npos) break;
      EraseBelow();
      at = erase + 3;
    }
    const size_t rest = n - complete;
    for (size_t k = 0; k < rest; ++k) buffer_[k] = pbase()[complete + k];
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(static_cast<int>(rest));
  }

  void Write(const UString& text) {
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
  }

  // Blanks every cell from the cursor to the bottom of the window (below it
  // the buffer holds nothing yet), in the colours text is written in; the
  // cursor stays.
  void EraseBelow() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_, &info)) return;
    const COORD at = info.dwCursorPosition;
    const SHORT bottom = info.srWindow.Bottom > at.Y ? info.srWindow.Bottom : at.Y;
    const DWORD cells = static_cast<DWORD>(bottom - at.Y + 1) * static_cast<DWORD>(info.dwSize.X) - static_cast<DWORD>(at.X);
    DWORD done = 0;
    FillConsoleOutputCharacterW(console_, L' ', cells, at, &done);
    FillConsoleOutputAttribute(console_, info.wAttributes, cells, at, &done);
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
