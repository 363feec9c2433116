// vesmark-convert.exe started as a Windows prompt starts it: one command line
// with the wildcards left in it, standard output and error to files, or to a
// real console.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_support.h"
#include "cli/terminal.h"
#include "conversion/pcbfile.h"

#include <windows.h>  // after the tests' own headers: its RGB macro would hide image::RGB

using namespace clitest;

namespace {

std::wstring ConvertExe() {
  std::wstring p = L"Z:" VESMARK_CONVERT_EXE;
  for (wchar_t& c : p)
    if (c == L'/') c = L'\\';
  return p;
}

std::wstring W(const std::string& utf8) {
  const std::u16string u = platform::U(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string Utf8(const std::wstring& w) { return platform::Utf16ToUtf8(std::u16string(w.begin(), w.end())); }

struct Ran {
  DWORD code = 0xFFFFFFFF;
  std::string out;
  std::string err;
};

HANDLE Inheritable(const fs::path& file) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The program started in `folder` with the command line
// `"...\vesmark-convert.exe" <arguments>`, its standard output and error on
// `out` and `err`.
class Child {
 public:
  Child(const std::string& arguments, const fs::path& folder, HANDLE out, HANDLE err) {
    std::wstring command = L"\"" + ConvertExe() + L"\" " + W(arguments);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &si, &pi_))
      pi_ = {};
  }
  ~Child() {
    if (!pi_.hProcess) return;
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  // Ends it at once, as Task Manager or a crash does.
  void Kill() {
    if (pi_.hProcess) TerminateProcess(pi_.hProcess, 99);
  }
  // Its exit code, once it has ended (within a minute).
  DWORD Wait() {
    DWORD code = 0xFFFFFFFF;
    if (pi_.hProcess && WaitForSingleObject(pi_.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(pi_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION pi_{};
};

DWORD Start(const std::string& arguments, const fs::path& folder, HANDLE out, HANDLE err) {
  return Child(arguments, folder, out, err).Wait();
}

// A console of the test's own, in place of the one it may have; what it
// shows is read back cell by cell.
class TestConsole {
 public:
  TestConsole() {
    FreeConsole();
    if (!AllocConsole()) return;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    handle_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                          OPEN_EXISTING, 0, nullptr);
  }
  ~TestConsole() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    FreeConsole();
  }
  HANDLE Handle() const { return handle_; }
  // Makes the console `columns` wide (the window first, which may not be
  // wider than the buffer); false when the console refuses.
  bool SetColumns(SHORT columns) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(handle_, &info)) return false;
    SMALL_RECT window = info.srWindow;
    window.Right = static_cast<SHORT>(window.Left + std::min<SHORT>(columns, info.dwSize.X) - 1);
    if (!SetConsoleWindowInfo(handle_, TRUE, &window)) return false;
    if (!SetConsoleScreenBufferSize(handle_, COORD{columns, info.dwSize.Y})) return false;
    window.Right = static_cast<SHORT>(window.Left + columns - 1);
    return SetConsoleWindowInfo(handle_, TRUE, &window) != 0;
  }
  COORD Cursor() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(handle_, &info);
    return info.dwCursorPosition;
  }
  // Row y without the blanks at its end.
  std::string Row(SHORT y) const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(handle_, &info);
    std::wstring cells(info.dwSize.X, L' ');
    DWORD n = 0;
    if (!ReadConsoleOutputCharacterW(handle_, cells.data(), info.dwSize.X, COORD{0, y}, &n)) return "(unreadable)";
    cells.resize(n);
    while (!cells.empty() && cells.back() == L' ') cells.pop_back();
    return Utf8(cells);
  }
  // Rows `from` to the cursor's.
  std::vector<std::string> Rows(SHORT from) const {
    std::vector<std::string> rows;
    for (SHORT y = from; y <= Cursor().Y; ++y) rows.push_back(Row(y));
    return rows;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The same, with standard output and error written to files.
Ran Redirected(const std::string& arguments, const fs::path& folder) {
  TempDir capture;  // apart from `folder`, whose listing the patterns read
  HANDLE out = Inheritable(capture / "out.txt");
  HANDLE err = Inheritable(capture / "err.txt");
  Ran ran;
  ran.code = Start(arguments, folder, out, err);
  CloseHandle(out);
  CloseHandle(err);
  ran.out = ReadFile(capture / "out.txt");
  ran.err = ReadFile(capture / "err.txt");
  return ran;
}

// Everything that comes through a pipe until the writers close it.
std::string Drain(HANDLE pipe) {
  std::string bytes;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  return bytes;
}

// The same, with standard output and error written to pipes, each read by a
// thread of its own so that neither can fill up and hold the program.
Ran Piped(const std::string& arguments, const fs::path& folder) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (!CreatePipe(&out_read, &out_write, &sa, 0)) return {};
  if (!CreatePipe(&err_read, &err_write, &sa, 0)) return {};
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  Ran ran;
  std::thread out_reader([&] { ran.out = Drain(out_read); });
  std::thread err_reader([&] { ran.err = Drain(err_read); });
  {
    Child child(arguments, folder, out_write, err_write);
    CloseHandle(out_write);  // the program's copies are the last writers
    CloseHandle(err_write);
    ran.code = child.Wait();
  }
  out_reader.join();
  err_reader.join();
  CloseHandle(out_read);
  CloseHandle(err_read);
  return ran;
}

// A success line, as the program writes it to a file (in text mode).
std::string Wrote(const std::string& pcb) { return "Wrote 1 segment, board 0.0508 by 0.0254 mm, to " + pcb; }

// The names that match `ext` (and a stem of `stem` characters, when not 0)
// in the order the folder lists them.
std::vector<std::string> Listed(const fs::path& folder, const std::string& ext, size_t stem = 0) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ext && (stem == 0 || e.path().stem().wstring().size() == stem))
      names.push_back(Utf8(e.path().stem().wstring()));
  return names;
}

class CliPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "sub");
    fs::create_directories(dir_ / "my pics");
    for (const char* name : {"a.bmp", "b.bmp", "sub/x.bmp", "sub/y.bmp", "sub/zz.bmp", "my pics/m.bmp"})
      clitest::WriteArt(dir_, name, {"##"});
    testsupport::WriteFile(dir_.Path() / fs::path(L"\u00C4x.bmp"), ReadFile(dir_ / "a.bmp"));
    WriteFile(dir_ / "notes.txt", "not a picture\r\n");
    // "*.bmp" matches these by their short 8.3 names only.
    WriteFile(dir_ / "picture_longname.bmpx", "not a picture\r\n");
    WriteFile(dir_ / "verylongname.bmp_old", "not a picture\r\n");
    WriteFile(dir_ / "old.pcb", "precious\r\n");
  }
  TempDir dir_;
};

}  // namespace

TEST_F(CliPrompt, ExpandsUnquotedWildcardsInTheFoldersOrder) {
  // The lines a batch writes to a file ("\r\n" in text mode): one for each
  // input, in the order given, and the count.
  auto batch = [](const std::string& folder, const std::vector<std::string>& stems) {
    std::vector<std::string> lines;
    for (const std::string& stem : stems) lines.push_back(Wrote(folder + stem + ".pcb") + "\r");
    const std::string n = std::to_string(stems.size());
    lines.push_back(n + " files: " + n + " converted, 0 failed\r");
    return lines;
  };
  const std::vector<std::string> bmps = Listed(dir_.Path(), ".bmp"), sub = Listed(dir_ / "sub", ".bmp", 1);
  ASSERT_EQ(bmps.size(), 3u);
  ASSERT_EQ(sub.size(), 2u);

  struct Case {
    const char* what;
    std::string arguments;
    DWORD code;
    std::vector<std::string> out;
    std::string err;  // how standard error begins
  };
  const Case cases[] = {
      {"a pattern", "*.bmp", 0, batch("", bmps), ""},
      {"a pattern after \"--\"", "-- *.bmp", 0, batch("", bmps), ""},
      {"a pattern in a folder", "sub\\?.bmp", 0, batch("sub\\", sub), ""},
      // Names match without regard to case; each keeps its own spelling, the folder the typed one.
      {"a pattern in a folder of another case", "SUB\\?.BMP", 0, batch("SUB\\", sub), ""},
      {"a quoted folder, the pattern not", "\"my pics\"\\*.bmp", 0, {Wrote("my pics\\m.pcb\r")}, ""},
      {"a quoted pattern", "\"*.bmp\"", 1, {}, "vesmark-convert: Cannot open file \"*.bmp\". "},
      {"no match", "none*.bmp", 1, {}, "vesmark-convert: Cannot open file \"none*.bmp\". "},
      {"an option's value", "a.bmp -o *.pcb", 1, {}, "vesmark-convert: Cannot create file \"*.pcb\". "},
      {"help", "/?", 0, {}, ""},
  };
  for (const Case& c : cases) {
    const Ran ran = Redirected(c.arguments, dir_.Path());
    EXPECT_EQ(ran.code, c.code) << c.what << ": " << ran.err;
    EXPECT_EQ(ran.err.rfind(c.err, 0), 0u) << c.what << ": " << ran.err;
    if (c.arguments == "/?") {
      EXPECT_EQ(ran.out.rfind("Usage: vesmark-convert INPUT.bmp", 0), 0u) << ran.out;
      EXPECT_NE(ran.out.find("--no-progress"), std::string::npos);
    } else {
      EXPECT_EQ(Lines(ran.out), c.out) << c.what;
    }
  }
  EXPECT_EQ(ReadFile(dir_ / "old.pcb"), "precious\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "notes.pcb"));
  EXPECT_FALSE(fs::exists(dir_ / "sub" / "zz.pcb")) << "? is one character";
}

TEST_F(CliPrompt, TextToAFileOrAPipeIsUtf8AsBefore) {
  struct Way {
    const char* what;
    Ran (*run)(const std::string&, const fs::path&);
  };
  for (const Way& way : {Way{"a file", Redirected}, Way{"a pipe", Piped}}) {
    // Byte for byte: "\xC3\x84" is "\u00C4" in UTF-8, and text mode's line ends.
    const Ran ran = way.run("\xC3\x84x.bmp", dir_.Path());
    EXPECT_EQ(ran.code, 0u) << way.what << ": " << ran.err;
    EXPECT_EQ(ran.out, Wrote("\xC3\x84x.pcb") + "\r\n") << way.what;
    EXPECT_EQ(ran.err, "") << way.what;
    const Ran failed = way.run("\xC3\x84x.bmp \xC3\x84y.bmp", dir_.Path());
    EXPECT_EQ(failed.code, 1u) << way.what;
    EXPECT_EQ(failed.out, Wrote("\xC3\x84x.pcb") + "\r\n2 files: 1 converted, 1 failed\r\n") << way.what;
    EXPECT_EQ(failed.err.rfind("vesmark-convert: \xC3\x84y.bmp: Cannot open file \"\xC3\x84y.bmp\". ", 0), 0u)
        << way.what << ": " << failed.err;
    EXPECT_EQ(failed.err.find('\r'), failed.err.size() - 2) << way.what << ": one line, no status line";
  }
}

TEST_F(CliPrompt, AForcedStatusLineInAFileIsClearedBeforeEachMessage) {
  WriteFile(dir_ / "bad.bmp", "BM this is not a bitmap");
  const Ran plain = Redirected("a.bmp bad.bmp b.bmp", dir_.Path());
  const Ran shown = Redirected("a.bmp bad.bmp b.bmp --progress", dir_.Path());
  EXPECT_EQ(shown.code, 1u);
  EXPECT_EQ(shown.out, plain.out);
  const Screen screen = ReadScreen(shown.err);
  EXPECT_EQ(screen.kept, Lines(plain.err.substr(0, plain.err.size() - 2)));  // without the last "\r\n"
  EXPECT_EQ(screen.faults, std::vector<std::string>{});
  ASSERT_FALSE(screen.statuses.empty()) << shown.err;
  EXPECT_EQ(screen.statuses.front(), "0/3 done, 0 failed, 0:00, converting a.bmp");
}

// The program on a console of the test's own: what the console shows
// afterwards, cell by cell.
TEST_F(CliPrompt, AConsoleShowsEveryNameAsItIsAndNoStatusLineStays) {
  WriteFile(dir_ / "bad.bmp", "BM this is not a bitmap");
  for (const char* name : {"\xC4\x8D\x61j.bmp", "\xE4\xB8\xAD.bmp"})  // "čaj", a CJK ideograph
    WriteFile(dir_.Path() / fs::path(W(name)), ReadFile(dir_ / "a.bmp"));
  const std::string arguments = "\xC3\x84x.bmp bad.bmp \xC4\x8D\x61j.bmp \xE4\xB8\xAD.bmp";
  const Ran plain = Redirected(arguments, dir_.Path());
  ASSERT_EQ(plain.code, 1u);

  TestConsole console;
  ASSERT_NE(console.Handle(), INVALID_HANDLE_VALUE);
  const SHORT first = console.Cursor().Y;
  EXPECT_EQ(Start(arguments, dir_.Path(), console.Handle(), console.Handle()), 1u);

  ASSERT_EQ(Lines(plain.err).size(), 1u) << plain.err;
  std::string failure = Lines(plain.err)[0];
  failure.pop_back();  // the "\r" of text mode
  EXPECT_EQ(failure.rfind("vesmark-convert: bad.bmp: Bitmap image is not valid", 0), 0u) << failure;
  // Standard output and error are both the console, each line in its place,
  // and the row the cursor is left on is empty.
  EXPECT_EQ(console.Rows(first), (std::vector<std::string>{Wrote("\xC3\x84x.pcb"), failure, Wrote("\xC4\x8D\x61j.pcb"),
                                                          Wrote("\xE4\xB8\xAD.pcb"), "4 files: 3 converted, 1 failed", ""}));
  EXPECT_EQ(console.Cursor().X, 0);
}

// The Windows program's threads: a batch side by side writes what it writes
// one input after the other, on both streams and in the files.
TEST_F(CliPrompt, ABatchSideBySideWritesWhatOneAfterTheOtherWrites) {
  WriteFile(dir_ / "bad.bmp", "BM this is not a bitmap");
  std::vector<std::string> big(400, std::string(600, '.'));
  for (size_t y = 0; y < big.size(); ++y)
    for (size_t x = y % 3; x < big[y].size(); x += 2 + y % 5) big[y][x] = '#';
  clitest::WriteArt(dir_, "big.bmp", big);
  fs::create_directories(dir_ / "out");
  auto files = [&] {
    std::map<std::string, std::string> written;
    for (const auto& e : fs::directory_iterator(dir_ / "out")) written[Utf8(e.path().filename().wstring())] = ReadFile(e.path());
    return written;
  };
  // a.bmp twice: the second, from the pattern, fails as a clash.
  const std::string batch = "big.bmp a.bmp *.bmp sub\\*.bmp missing.bmp -o out --stats --preview out -j ";
  const Ran one = Redirected(batch + "1", dir_.Path());
  const std::map<std::string, std::string> one_files = files();
  EXPECT_EQ(one.code, 1u);
  EXPECT_NE(one.err.find("vesmark-convert: bad.bmp: Bitmap image is not valid"), std::string::npos) << one.err;
  EXPECT_NE(one.err.find("is also the target of an earlier input in this batch"), std::string::npos) << one.err;
  EXPECT_NE(one.out.find("Wrote "), std::string::npos);
  EXPECT_EQ(one_files.count("big.pcb") + one_files.count("big.svg") + one_files.count("zz.pcb"), 3u);
  for (const char* jobs : {"4", "16"}) {
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    const Ran many = Redirected(batch + jobs, dir_.Path());
    EXPECT_EQ(many.code, one.code) << jobs;
    EXPECT_EQ(many.out, one.out) << jobs;
    EXPECT_EQ(many.err, one.err) << jobs;
    EXPECT_TRUE(files() == one_files) << jobs;
  }
}

namespace {

// The temporary files in a folder: "vsm", eight hex digits, ".tmp".
std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = Utf8(e.path().filename().wstring());
    if (name.rfind("vsm", 0) == 0 && e.path().extension() == ".tmp") found.push_back(name);
  }
  return found;
}

// Waits up to a minute for `done`; whether it came.
template <typename Done>
bool WaitUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

BOOL WINAPI IgnoreCtrlC(DWORD) { return TRUE; }

}  // namespace

// A conversion killed while it writes (Task Manager, a crash) leaves no
// temporary file: it deletes itself with the last handle on it.
TEST_F(CliPrompt, AConversionKilledWhileItWritesLeavesNoTemporaryFile) {
  // A checkerboard: a record for nearly every pixel, so that writing takes a while.
  testsupport::WriteFile(dir_ / "big.bmp", testsupport::Bmp24(1200, 1200, [](int x, int y) {
                           return (x + y) % 2 ? 0xFFFFFFu : 0u;
                         }));
  const Ran before = Redirected("a.bmp", dir_.Path());  // the console's files are made once
  ASSERT_EQ(before.code, 0u) << before.err;
  TempDir capture;
  HANDLE out = Inheritable(capture / "out.txt");
  HANDLE err = Inheritable(capture / "err.txt");
  {
    Child child("big.bmp -o old.pcb", dir_.Path(), out, err);
    ASSERT_TRUE(WaitUntil([&] { return !Temporaries(dir_.Path()).empty(); })) << "no temporary file was made";
    child.Kill();
    EXPECT_EQ(child.Wait(), 99u);
  }
  CloseHandle(out);
  CloseHandle(err);
  EXPECT_TRUE(WaitUntil([&] { return Temporaries(dir_.Path()).empty(); }));
  EXPECT_EQ(Temporaries(dir_.Path()), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(dir_ / "old.pcb"), "precious\r\n");
}

// Ctrl+C at the console while a batch side by side replaces files: every
// temporary file goes, each conversion's PCB file and preview are both new or
// both old, and the exit status is that of an interrupted program.
TEST_F(CliPrompt, CtrlCEndsABatchWithStatus130AndLeavesEveryFileWhole) {
  constexpr int kInputs = 60;
  fs::create_directories(dir_ / "in");
  fs::create_directories(dir_ / "out");
  for (int k = 0; k < kInputs; ++k) {
    std::vector<std::string> art(40, std::string(60, '.'));
    for (size_t y = 0; y < art.size(); ++y)
      for (size_t x = (y + static_cast<size_t>(k)) % 3; x < art[y].size(); x += 3) art[y][x] = '#';
    clitest::WriteArt(dir_, "in/p" + std::to_string(k) + ".bmp", art);
  }
  auto out = [&](int k, const char* ext) { return dir_ / "out" / ("p" + std::to_string(k) + ext); };
  TestConsole console;
  ASSERT_NE(console.Handle(), INVALID_HANDLE_VALUE);
  SetConsoleCtrlHandler(IgnoreCtrlC, TRUE);  // the test's own process shares the console
  std::mt19937 random(2024);
  int interrupted = 0;
  for (int trial = 0; trial < 5; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    for (int k = 0; k < kInputs; ++k) {
      WriteFile(out(k, ".pcb"), "old");
      WriteFile(out(k, ".svg"), "old");
    }
    DWORD code;
    {
      Child child("in\\*.bmp -o out --preview out -j 8 -q", dir_.Path(), console.Handle(), console.Handle());
      // Watched without opening it: a reader would hold off its replacing.
      WaitUntil([&] {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        return GetFileAttributesExW(out(0, ".pcb").c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow != 3;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
      ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
      code = child.Wait();
    }
    if (code == 0) continue;  // it was done before Ctrl+C came
    ++interrupted;
    EXPECT_EQ(code, 130u);
    EXPECT_EQ(Temporaries(dir_ / "out"), std::vector<std::string>{});
    for (int k = 0; k < kInputs; ++k) {
      const std::string pcb = ReadFile(out(k, ".pcb")), svg = ReadFile(out(k, ".svg"));
      EXPECT_EQ(pcb == "old", svg == "old") << k;
      EXPECT_TRUE(pcb == "old" || pcb.rfind(conversion::kHeaderLines[0], 0) == 0) << k;
      EXPECT_TRUE(svg == "old" || svg.substr(svg.size() - 7) == "</svg>\n") << k;
    }
  }
  SetConsoleCtrlHandler(IgnoreCtrlC, FALSE);
  EXPECT_GT(interrupted, 0) << "no trial was interrupted";
}

// A console made narrower while the status line shows, and later wider: the
// rows it ends with hold no blank row among the run's lines and nothing of
// the line. (Wine's console cuts the rows it holds to the narrower width.)
TEST_F(CliPrompt, AConsoleWhoseWidthChangesEndsWithoutTheStatusLine) {
  // A checkerboard that takes a few seconds to convert.
  const std::string big = "a-checkerboard-whose-name-is-long-enough-to-wrap.bmp";
  testsupport::WriteFile(dir_ / big, testsupport::Bmp24(3000, 3000, [](int x, int y) {
                           return (x + y) % 2 ? 0xFFFFFFu : 0u;
                         }));
  const std::string arguments = "a.bmp " + big + " b.bmp -j 1";
  for (const SHORT narrower : {SHORT{40}, SHORT{20}}) {
    SCOPED_TRACE(std::to_string(narrower) + " columns");
    TestConsole console;
    ASSERT_NE(console.Handle(), INVALID_HANDLE_VALUE);
    ASSERT_TRUE(console.SetColumns(100));
    const SHORT first = console.Cursor().Y;
    DWORD code;
    {
      Child child(arguments, dir_.Path(), console.Handle(), console.Handle());
      // The line stands where the cursor is.
      ASSERT_TRUE(WaitUntil([&] {
        const std::string row = console.Row(console.Cursor().Y);
        return row.find(" done, ") != std::string::npos && row.find("to-wrap.bmp") != std::string::npos;
      })) << "no status line was seen in: " << ::testing::PrintToString(console.Rows(first));
      ASSERT_TRUE(console.SetColumns(narrower));
      std::this_thread::sleep_for(std::chrono::milliseconds(500));  // drawn again at the new width
      ASSERT_TRUE(console.SetColumns(100));
      code = child.Wait();
    }
    EXPECT_EQ(code, 0u);
    std::vector<std::string> rows = console.Rows(first);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "") << "the cursor's row";
    EXPECT_EQ(console.Cursor().X, 0);
    rows.pop_back();
    std::string joined;
    for (const std::string& row : rows) {
      EXPECT_FALSE(row.empty()) << "a blank row";
      EXPECT_EQ(row.find(" done, "), std::string::npos) << "left of the status line: " << row;
      joined += row;
    }
    const std::string last = "3 files: 3 converted, 0 failed";  // over several rows when printed narrow
    EXPECT_EQ(joined.substr(joined.size() - std::min(joined.size(), last.size())), last);
  }
}
