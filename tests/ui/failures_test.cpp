// The main window against hostile input and failing operations: saves that
// cannot be written, memory that runs out, and files that are not what their
// names say. Real windows; only the dialog answers and the message-box clicks
// are replaced. This program replaces the global operator new, so that a test
// can make an allocation fail.
#include "tests/ui/window_test.h"

#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sstream>

#include "cli/convert.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/filenames.h"
#include "image/picture.h"

// --- Allocation failure on demand --------------------------------------------

namespace {
// Allocations still to go before the one that fails; negative: none fails.
std::atomic<long long> g_fail_countdown{-1};
// Every allocation of more than this many bytes fails; 0: none.
std::atomic<size_t> g_fail_over{0};
// Set when an allocation was made to fail.
std::atomic<bool> g_failed{false};

void* Allocate(size_t n) {
  if (g_fail_countdown.load() >= 0 && g_fail_countdown.fetch_sub(1) == 0) {
    g_failed = true;
    throw std::bad_alloc();
  }
  const size_t over = g_fail_over.load();
  if (over != 0 && n > over) {
    g_failed = true;
    throw std::bad_alloc();
  }
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace uitest {
namespace {

namespace fs = std::filesystem;
using conversion::ConversionSettings;
using win32::crDefault;

// Makes the allocation that follows `n` successful ones fail, once.
void FailAllocationAfter(long long n) {
  g_failed = false;
  g_fail_countdown = n;
}
// Makes every allocation of more than `bytes` fail.
void FailAllocationsOver(size_t bytes) {
  g_failed = false;
  g_fail_over = bytes;
}
// Back to normal; true when an allocation was made to fail meanwhile.
bool StopFailingAllocations() {
  g_fail_countdown = -1;
  g_fail_over = 0;
  return g_failed.exchange(false);
}

const std::vector<std::string> kArt = {
    "#..#....##..r",
    ".#..#..###...",
    "..##.#...#.gh",
    "#.......#....",
    "....#.#....##",
};

std::string U8(const UString& s) { return platform::Utf16ToUtf8(s); }

// Everything a user can see of the window or a save run reads from it.
struct WindowState {
  bool bitmap = false;
  int width = 0, height = 0;
  std::vector<image::TColor> pixels;
  RECT image{};
  SIZE outer{}, client{};
  bool panel = false, save = false;
  UString label;
  int scale = 0, track = 0, format = 0;
  bool component = false, layout = false, vertical = false, where = false, all = false;
};

// What differs between two states, or nothing.
std::string Differences(const WindowState& a, const WindowState& b) {
  std::ostringstream d;
  auto field = [&](const char* name, auto x, auto y) {
    if (!(x == y)) d << name << " " << x << " became " << y << "; ";
  };
  field("bitmap", a.bitmap, b.bitmap);
  field("picture width", a.width, b.width);
  field("picture height", a.height, b.height);
  if (a.pixels != b.pixels) d << "pixels changed; ";
  field("image left", a.image.left, b.image.left);
  field("image top", a.image.top, b.image.top);
  field("image width", a.image.right, b.image.right);
  field("image height", a.image.bottom, b.image.bottom);
  field("window width", a.outer.cx, b.outer.cx);
  field("window height", a.outer.cy, b.outer.cy);
  field("client width", a.client.cx, b.client.cx);
  field("client height", a.client.cy, b.client.cy);
  field("panel visible", a.panel, b.panel);
  field("save enabled", a.save, b.save);
  field("label", U8(a.label), U8(b.label));
  field("Scale", a.scale, b.scale);
  field("track bar", a.track, b.track);
  field("file format", a.format, b.format);
  field("component", a.component, b.component);
  field("layout", a.layout, b.layout);
  field("vertical segments", a.vertical, b.vertical);
  field("elongate where necessary", a.where, b.where);
  field("elongate all", a.all, b.all);
  return d.str();
}

class Failures : public WindowTest {
 protected:
  void TearDown() override {
    StopFailingAllocations();
    platform::testing::FailWritesAfter(-1);
    WindowTest::TearDown();
  }

  // A fresh pair of windows, for each case of a table.
  void Restart() {
    TearDown();
    SetUp();
  }

  WindowState State() const {
    WindowState s;
    const image::Picture& p = form->Image1->Picture();
    s.bitmap = p.IsBitmap();
    s.width = p.Width();
    s.height = p.Height();
    if (p.IsBitmap())
      for (int y = 0; y < p.Height(); ++y) {
        s.pixels.resize(s.pixels.size() + static_cast<size_t>(p.Width()));
        p.CopyRow(y, s.pixels.data() + s.pixels.size() - static_cast<size_t>(p.Width()));
      }
    s.image = Bounds(form->Image1->Handle());
    s.outer = WindowSize(form->Handle());
    s.client = ClientSize(form->Handle());
    s.panel = IsWindowVisible(form->Panel1->Handle()) != 0;
    s.save = MenuEnabled(ID_SAVEPCBFILE);
    s.label = Text(form->Label1->Handle());
    s.scale = form->Scale;
    s.track = static_cast<int>(SendMessageW(form->TrackBar1->Handle(), TBM_GETPOS, 0, 0));
    s.format = form->RadioGroup1->ItemIndex();
    s.component = MenuChecked(ID_CONVERTTOCOMPONENT);
    s.layout = MenuChecked(ID_CONVERTTOLAYOUT);
    s.vertical = MenuChecked(ID_VERTICALSEGMENTS);
    s.where = MenuChecked(ID_ELONGATEWHERENECESSARY);
    s.all = MenuChecked(ID_ELONGATEALL);
    return s;
  }

  // Settings away from those at start, so that a reset would show.
  void ChangeSettings() {
    SetTrackBar(4);
    SendMessageW(form->RadioGroup1->ItemHandle(0), BM_CLICK, 0, 0);
    Command(ID_CONVERTTOLAYOUT);
    Command(ID_VERTICALSEGMENTS);
    Command(ID_ELONGATEALL);
    ASSERT_EQ(form->RadioGroup1->ItemIndex(), 0);
  }
  ConversionSettings ChangedSettings() const {
    ConversionSettings s;
    s.Scale = 4;
    s.FileFormatIndex = 0;
    s.ConvertToComponent = false;
    s.VerticalSegments = false;
    s.ElongateWhereNecessary = true;
    s.ElongateAll = true;
    return s;
  }

  // The one message box shown since the last call, checked as the default
  // error handler shows it.
  void ExpectErrorBox(const UString& text) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(U8(boxes[0].text), U8(text));
    EXPECT_EQ(boxes[0].caption, App().Title());
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    boxes.clear();
  }

  // A menu command whose dialog answers `path`, with the allocation after `n`
  // more made to fail; true when it was made to fail.
  bool CommandFailingAllocation(int id, const UString& path, long long n) {
    answers.clear();
    answers.push_back(path);
    FailAllocationAfter(n);
    Command(id);
    return StopFailingAllocations();
  }

  std::string CliBytes(const fs::path& bmp, const fs::path& out, const ConversionSettings& s) {
    fs::remove(out);
    cli::ConvertFile(PathText(bmp), PathText(out), s);
    return testsupport::ReadFile(out);
  }
};

UString CannotCreate(const fs::path& p, DWORD reason) {
  return u"Cannot create file \"" + PathText(p) + u"\". " + platform::SystemErrorText(static_cast<int>(reason)) + u".";
}
UString CannotOpen(const fs::path& p, DWORD reason) {
  return u"Cannot open file \"" + PathText(p) + u"\". " + platform::SystemErrorText(static_cast<int>(reason)) + u".";
}

// --- Another program holding a file -------------------------------------------

std::wstring HoldFileExe() {
  std::wstring p = L"Z:" HOLDFILE_EXE;
  for (wchar_t& c : p)
    if (c == L'/') c = L'\\';
  return p;
}

// holdfile.exe holding `file` open without sharing while the object lives;
// the process is told to end, and ended by force if it does not, in any case.
class HeldByAnotherProgram {
 public:
  explicit HeldByAnotherProgram(const fs::path& file) {
    static int serial = 0;
    const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
    const std::wstring ready_name = L"VesmarkHoldReady-" + tag, quit_name = L"VesmarkHoldQuit-" + tag;
    ready_ = CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
    quit_ = CreateEventW(nullptr, TRUE, FALSE, quit_name.c_str());
    std::wstring command = L"\"" + HoldFileExe() + L"\" \"" + file.wstring() + L"\" " + ready_name + L" " + quit_name;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (ready_ && quit_ &&
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process_)) {
      HANDLE waits[2] = {ready_, process_.hProcess};
      holding_ = WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
    } else {
      start_error_ = GetLastError();
    }
  }
  ~HeldByAnotherProgram() {
    if (quit_) SetEvent(quit_);
    if (process_.hProcess) {
      if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 10000);
      }
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    if (ready_) CloseHandle(ready_);
    if (quit_) CloseHandle(quit_);
  }
  HeldByAnotherProgram(const HeldByAnotherProgram&) = delete;
  HeldByAnotherProgram& operator=(const HeldByAnotherProgram&) = delete;

  // True once the other program has the file open.
  bool Holding() const { return holding_; }
  // For a failure message: how the other program ended, if it did.
  std::string Status() const {
    DWORD code = 0;
    if (!process_.hProcess) return "holdfile.exe did not start (error " + std::to_string(start_error_) + ")";
    GetExitCodeProcess(process_.hProcess, &code);
    return code == STILL_ACTIVE ? "holdfile.exe runs but did not say it holds the file"
                                : "holdfile.exe ended with " + std::to_string(code);
  }

 private:
  HANDLE ready_ = nullptr;
  HANDLE quit_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool holding_ = false;
  DWORD start_error_ = 0;
};

// --- Saves that fail ------------------------------------------------------------

TEST_F(Failures, SavesThatFailShowTheMessageAndLeaveEverythingAsItWas) {
  const std::string old_content = "the good old file\r\n";
  struct Case {
    const char* name;
    // Makes the target and returns it; the message it must give.
    std::function<fs::path(const fs::path& dir)> make;
    std::function<UString(const fs::path& target)> message;
    bool existing;     // an existing file that must stay as it was
    bool held;         // held by another program during the save
    long long writes;  // the bytes written before a write fails; negative: none fails
  } cases[] = {
      {"missing folder", [](const fs::path& d) { return d / "no such folder" / "pic.pcb"; },
       [](const fs::path& t) { return CannotCreate(t, ERROR_PATH_NOT_FOUND); }, false, false, -1},
      {"read-only target",
       [&](const fs::path& d) {
         fs::path t = d / "readonly.pcb";
         testsupport::WriteFile(t, old_content);
         SetFileAttributesW(t.wstring().c_str(), FILE_ATTRIBUTE_READONLY);
         return t;
       },
       [](const fs::path& t) { return CannotCreate(t, ERROR_ACCESS_DENIED); }, true, false, -1},
      {"directory",
       [](const fs::path& d) {
         fs::create_directory(d / "folder.pcb");
         return d / "folder.pcb";
       },
       [](const fs::path& t) { return CannotCreate(t, ERROR_ACCESS_DENIED); }, false, false, -1},
      {"held by another program",
       [&](const fs::path& d) {
         testsupport::WriteFile(d / "held.pcb", old_content);
         return d / "held.pcb";
       },
       [](const fs::path& t) { return CannotCreate(t, ERROR_SHARING_VIOLATION); }, true, true, -1},
      {"full disk at once", [&](const fs::path& d) {
         testsupport::WriteFile(d / "full.pcb", old_content);
         return d / "full.pcb";
       },
       [](const fs::path&) { return UString(u"Stream write error."); }, true, false, 0},
      {"full disk after some bytes", [&](const fs::path& d) {
         testsupport::WriteFile(d / "full.pcb", old_content);
         return d / "full.pcb";
       },
       [](const fs::path&) { return UString(u"Stream write error."); }, true, false, 300},
      {"full disk, new file", [](const fs::path& d) { return d / "new.pcb"; },
       [](const fs::path&) { return UString(u"Stream write error."); }, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    fs::path bmp = Write("pic.bmp", BmpFromArt(kArt));
    Open(bmp);
    ASSERT_TRUE(boxes.empty()) << U8(boxes[0].text);
    ChangeSettings();
    const fs::path folder = dir / "out";
    fs::create_directory(folder);
    const fs::path target = c.make(folder);
    const std::string listing = testsupport::Listing(folder);
    const WindowState before = State();
    const int cursor = form->Cursor();
    ASSERT_EQ(form->MaxLayer, 0);

    {
      std::optional<HeldByAnotherProgram> holder;
      if (c.held) {
        holder.emplace(target);
        ASSERT_TRUE(holder->Holding()) << holder->Status();
      }
      if (c.writes >= 0) platform::testing::FailWritesAfter(c.writes);
      Save(target);
      platform::testing::FailWritesAfter(-1);
    }

    ExpectErrorBox(c.message(target));
    EXPECT_EQ(form->Cursor(), cursor);
    EXPECT_EQ(form->L, nullptr);
    EXPECT_EQ(form->MaxLayer, 15) << "set by the run before it failed";
    EXPECT_EQ(Differences(before, State()), "");
    if (c.existing) {
      EXPECT_EQ(testsupport::ReadFile(target), old_content);
    }
    EXPECT_EQ(testsupport::Listing(folder), listing) << "no temporary file left";
    EXPECT_EQ(dialogs.back().fileName, PathText(dir / "pic.pcb"));

    // The next save to a good path works, with the same settings.
    const fs::path good = dir / "good.pcb";
    Save(good);
    EXPECT_TRUE(boxes.empty()) << U8(boxes[0].text);
    EXPECT_EQ(testsupport::ReadFile(good), CliBytes(bmp, good, ChangedSettings()));
    EXPECT_EQ(form->Cursor(), cursor);
    EXPECT_EQ(form->L, nullptr);
  }
}

// Once the other program lets go, the same target can be saved.
TEST_F(Failures, ATargetHeldByAnotherProgramCanBeSavedOnceItLetsGo) {
  fs::path bmp = Write("pic.bmp", BmpFromArt(kArt));
  Open(bmp);
  fs::path target = Write("held.pcb", "old\r\n");
  {
    HeldByAnotherProgram holder(target);
    ASSERT_TRUE(holder.Holding()) << holder.Status();
    Save(target);
    ExpectErrorBox(CannotCreate(target, ERROR_SHARING_VIOLATION));
  }
  Save(target);
  EXPECT_TRUE(boxes.empty()) << U8(boxes[0].text);
  EXPECT_EQ(testsupport::Listing(dir.Path()), "held.pcb\npic.bmp\n");
  fs::create_directory(dir / "ref");
  EXPECT_EQ(testsupport::ReadFile(target), CliBytes(bmp, dir / "ref" / "held.pcb", ConversionSettings{}));
}

// --- Memory that runs out ------------------------------------------------------

const UString kOutOfMemory = u"Out of memory.";

// The block for the pixels of a bigger picture is not to be had: the box says
// so, and the picture and settings shown before stay.
TEST_F(Failures, OutOfMemoryWhileOpeningKeepsThePreviousPictureAndSettings) {
  fs::path first = Write("first.bmp", BmpFromArt(kArt));
  fs::path big = Write("big.bmp", Bmp24(300, 200, [](int x, int y) { return (x * y) % 5 ? 0xFFFFFFu : 0u; }));
  Open(first);
  ChangeSettings();
  const WindowState before = State();

  FailAllocationsOver(64 * 1024);  // 300 x 200 pixels take 240,000 bytes
  Open(big);
  EXPECT_TRUE(StopFailingAllocations());
  ExpectErrorBox(kOutOfMemory);
  EXPECT_EQ(Differences(before, State()), "");
  // The open dialog keeps the path the user confirmed, and the save follows it.
  EXPECT_EQ(form->OpenDialog1->FileName(), PathText(big));

  Open(big);
  EXPECT_TRUE(boxes.empty()) << U8(boxes[0].text);
  EXPECT_EQ(form->Image1->Picture().Width(), 300);
  EXPECT_EQ(form->Image1->Picture().Height(), 200);
}

// Whichever single allocation of the command fails, the box says "Out of
// memory." and nothing the user sees has changed; once every allocation
// succeeds, the picture opens. A bitmap, and each kind read through the
// system's codecs.
TEST_F(Failures, EachAllocationOfOpeningMayFail) {
  const std::string data = std::string(VESMARK_TEST_DATA) + "/window/";
  const struct {
    std::string name, bytes;
    int width, height;
    const char16_t* label;
  } cases[] = {
      {"next.bmp", Bmp24(430, 250, [](int x, int y) { return (x + y) % 3 ? 0xFFFFFFu : 0u; }), 430, 250,
       u"Line Spacing 0.1016 mm\r\nBitmap Size 43.6880 by 25.4000 mm"},
      {"logo.png", testsupport::ReadFile(data + "logo.png"), 480, 320,
       u"Line Spacing 0.1016 mm\r\nBitmap Size 48.7680 by 32.5120 mm"},
      {"logo.jpg", testsupport::ReadFile(data + "logo.jpg"), 480, 320,
       u"Line Spacing 0.1016 mm\r\nBitmap Size 48.7680 by 32.5120 mm"},
      {"logo.gif", testsupport::ReadFile(data + "logo.gif"), 480, 320,
       u"Line Spacing 0.1016 mm\r\nBitmap Size 48.7680 by 32.5120 mm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    fs::path first = Write("first.bmp", BmpFromArt(kArt));
    fs::path next = Write(c.name, c.bytes);
    Open(first);
    ChangeSettings();
    const WindowState before = State();
    PumpFor(20);
    long long n = 0;
    for (;; ++n) {
      ASSERT_LT(n, 100000) << "the command never succeeded";
      if (!CommandFailingAllocation(ID_OPENPICTURE, PathText(next), n)) break;
      SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
      ExpectErrorBox(kOutOfMemory);
      const std::string differences = Differences(before, State());
      ASSERT_EQ(differences, "");
    }
    EXPECT_GT(n, 0);
    EXPECT_TRUE(boxes.empty()) << U8(boxes[0].text);
    EXPECT_EQ(form->Image1->Picture().Width(), c.width);
    EXPECT_EQ(ClientSize(form->Handle()).cx, c.width + 7);
    EXPECT_EQ(ClientSize(form->Handle()).cy, c.height + 98);
    EXPECT_EQ(Text(form->Label1->Handle()), c.label);
  }
}

// The same for the save run: no list is left, the cursor is back, the old
// file at the target is whole and no temporary file is left; once every
// allocation succeeds, the file is written.
TEST_F(Failures, EachAllocationOfSavingMayFail) {
  fs::path bmp = Write("pic.bmp", BmpFromArt(kArt));
  Open(bmp);
  ChangeSettings();
  const fs::path folder = dir / "out";
  fs::create_directory(folder);
  Save(folder / "first.pcb");  // MaxLayer 15
  ASSERT_TRUE(boxes.empty()) << U8(boxes[0].text);
  SendMessageW(form->RadioGroup1->ItemHandle(1), BM_CLICK, 0, 0);  // a run sets 23
  const fs::path target = folder / "pic.pcb";
  const std::string old_content = "the good old file\r\n";
  testsupport::WriteFile(target, old_content);
  const std::string listing = testsupport::Listing(folder);
  const WindowState before = State();
  PumpFor(20);
  long long n = 0;
  for (;; ++n) {
    ASSERT_LT(n, 100000) << "the command never succeeded";
    if (!CommandFailingAllocation(ID_SAVEPCBFILE, PathText(target), n)) break;
    SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
    ExpectErrorBox(kOutOfMemory);
    ASSERT_EQ(form->L, nullptr);
    ASSERT_EQ(form->Cursor(), crDefault);
    ASSERT_TRUE(form->MaxLayer == 15 || form->MaxLayer == 23) << form->MaxLayer;
    ASSERT_EQ(testsupport::ReadFile(target), old_content);
    ASSERT_EQ(testsupport::Listing(folder), listing);
    const std::string differences = Differences(before, State());
    ASSERT_EQ(differences, "");
  }
  EXPECT_GT(n, 0);
  EXPECT_TRUE(boxes.empty()) << U8(boxes[0].text);
  EXPECT_EQ(form->MaxLayer, 23);
  ConversionSettings s = ChangedSettings();
  s.FileFormatIndex = 1;
  fs::create_directory(dir / "ref");
  EXPECT_EQ(testsupport::ReadFile(target), CliBytes(bmp, dir / "ref" / "pic.pcb", s));
}

// The block for the whole text of the output is not to be had: nothing is
// written, the old file stays, and the next save works.
TEST_F(Failures, OutOfMemoryWhileSavingWritesNothing) {
  fs::path bmp = Write("big.bmp", Bmp24(300, 200, [](int x, int y) { return (x / 2 + y) % 3 ? 0xFFFFFFu : 0u; }));
  Open(bmp);
  ChangeSettings();
  const fs::path target = Write("big.pcb", "the good old file\r\n");
  const WindowState before = State();
  FailAllocationsOver(64 * 1024);
  Save(target);
  EXPECT_TRUE(StopFailingAllocations());
  ExpectErrorBox(kOutOfMemory);
  EXPECT_EQ(form->L, nullptr);
  EXPECT_EQ(form->Cursor(), crDefault);
  EXPECT_EQ(form->MaxLayer, 15);
  EXPECT_EQ(testsupport::ReadFile(target), "the good old file\r\n");
  EXPECT_EQ(testsupport::Listing(dir.Path()), "big.bmp\nbig.pcb\n");
  EXPECT_EQ(Differences(before, State()), "");

  Save(target);
  EXPECT_TRUE(boxes.empty()) << U8(boxes[0].text);
  fs::create_directory(dir / "ref");
  const std::string expected = CliBytes(bmp, dir / "ref" / "big.pcb", ChangedSettings());
  EXPECT_GT(expected.size(), 64u * 1024u) << "the text must need a block over the limit";
  EXPECT_EQ(testsupport::ReadFile(target), expected);
}

// A 1-bit bitmap of 9000 x 9000 pixels, with all its data.
std::string HugeOneBitBmp(int side) {
  const uint32_t stride = static_cast<uint32_t>((side + 31) / 32 * 4);
  const uint32_t image = stride * static_cast<uint32_t>(side);
  std::string b;
  auto u16 = [&](uint32_t v) { b += static_cast<char>(v & 0xFF); b += static_cast<char>((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  b += "BM";
  u32(62 + image); u32(0); u32(62);
  u32(40); u32(static_cast<uint32_t>(side)); u32(static_cast<uint32_t>(side)); u16(1); u16(1);
  u32(0); u32(image); u32(2835); u32(2835); u32(2); u32(0);
  u32(0x000000); u32(0xFFFFFF);
  b.append(image, '\x55');
  return b;
}

// An RLE8 header that claims 9000 x 9000 pixels in a file of a few bytes.
std::string HugeRle8Header(int side) {
  std::string b;
  auto u16 = [&](uint32_t v) { b += static_cast<char>(v & 0xFF); b += static_cast<char>((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  b += "BM";
  u32(54 + 8 + 4); u32(0); u32(54 + 8);
  u32(40); u32(static_cast<uint32_t>(side)); u32(static_cast<uint32_t>(side)); u16(1); u16(8);
  u32(1); u32(4); u32(2835); u32(2835); u32(2); u32(0);
  u32(0x000000); u32(0xFFFFFF);
  b += std::string("\x04\x01\x00\x01", 4);  // four pixels, then the end of the picture
  return b;
}

// The headers of a PNG, a GIF and a JPEG that claim side x side pixels, with
// a little image data.
std::string Big32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string PngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  return Big32(static_cast<uint32_t>(data.size())) + body +
         Big32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}
std::string HugePngHeader(uint32_t side) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", Big32(side) + Big32(side) + std::string("\x08\x02\0\0\0", 5)) +
         PngChunk("IDAT", std::string("\x78\x9c\x63\0\0\0\x01\0\x01", 9)) + PngChunk("IEND", "");
}
std::string HugeGifHeader(uint16_t side) {
  const std::string s{static_cast<char>(side & 0xFF), static_cast<char>(side >> 8)};
  return "GIF89a" + s + s + std::string("\x80\0\0", 3) + std::string("\0\0\0\xFF\xFF\xFF", 6) +  // two colours
         "\x2C" + std::string(4, '\0') + s + s + std::string("\0\x02\x02\x44\x01\0\x3B", 7);
}
std::string HugeJpegHeader(uint16_t side) {
  std::string b = testsupport::ReadFile(std::string(VESMARK_TEST_DATA) + "/jpeg/baseline-444.jpg");
  for (size_t i = 2; i + 9 < b.size();) {
    const size_t length = (static_cast<uint8_t>(b[i + 2]) << 8) | static_cast<uint8_t>(b[i + 3]);
    if (static_cast<uint8_t>(b[i + 1]) == 0xC0) {
      b[i + 5] = b[i + 7] = static_cast<char>(side >> 8);
      b[i + 6] = b[i + 8] = static_cast<char>(side & 0xFF);
      return b;
    }
    i += 2 + length;
  }
  ADD_FAILURE() << "no frame header";
  return b;
}

TEST_F(Failures, APictureOverTheLimitIsRefusedAndThePreviousOneStays) {
  auto message = [](const char* what) {
    return platform::U(what) + u" is too large: 9000 x 9000 pixels, more than the " +
           platform::U(std::to_string(image::kMaxPicturePixels)) + u" pixels this program can hold.";
  };
  ASSERT_GT(9000ull * 9000ull, image::kMaxPicturePixels);
  const struct {
    const char* name;
    std::string bytes;
    const char* what;
  } cases[] = {
      {"huge.bmp", HugeOneBitBmp(9000), "Bitmap image"},
      {"claims.bmp", HugeRle8Header(9000), "Bitmap image"},
      {"claims.png", HugePngHeader(9000), "PNG image"},
      {"claims.gif", HugeGifHeader(9000), "GIF image"},
      {"claims.jpg", HugeJpegHeader(9000), "JPEG image"},
  };
  for (const auto& [name, bytes, what] : cases) {
    SCOPED_TRACE(name);
    Restart();
    Open(Write("first.bmp", BmpFromArt(kArt)));
    ChangeSettings();
    const WindowState before = State();
    fs::path p = Write(name, bytes);
    FailAllocationsOver(1 << 20);  // refused before the pixels are allocated
    Open(p);
    EXPECT_FALSE(StopFailingAllocations());
    ExpectErrorBox(message(what));
    EXPECT_EQ(Differences(before, State()), "");
    EXPECT_EQ(form->OpenDialog1->FileName(), PathText(p));
  }
}

// A refresh of the label that fails leaves the pitch and the label as they
// were, in agreement; the next notification of the track bar brings both.
TEST_F(Failures, OutOfMemoryWhileTheTrackBarMovesKeepsPitchAndLabelTogether) {
  Open(Write("first.bmp", BmpFromArt(kArt)));
  const UString at_one = Text(form->Label1->Handle());
  HWND tb = form->TrackBar1->Handle();
  SendMessageW(tb, TBM_SETPOS, TRUE, 7);
  FailAllocationAfter(0);
  SendMessageW(form->Handle(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 7), reinterpret_cast<LPARAM>(tb));
  EXPECT_TRUE(StopFailingAllocations());
  ExpectErrorBox(kOutOfMemory);
  EXPECT_EQ(form->Scale, 1);
  EXPECT_EQ(Text(form->Label1->Handle()), at_one);
  SendMessageW(form->Handle(), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(tb));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->Scale, 7);
  EXPECT_EQ(Text(form->Label1->Handle()), u"Line Spacing 0.1778 mm\r\nBitmap Size 2.3114 by 0.8890 mm");
}

// --- Files that are not what their names say ------------------------------------

// The files of tests/data/impostors, a folder named x.bmp, a file that is gone
// between the dialog and the loading, a bitmap that another program holds
// open without sharing, and damaged PNG, JPEG and GIF files, chosen in the
// dialog or dropped on the window: each says why, and the window stays as it
// was, at start and with a picture. The open dialog keeps the failing path:
// the next save offers it with ".pcb".
TEST_F(Failures, FilesThatAreNotBitmapsLeaveTheWindowAsItWas) {
  struct Case {
    std::string name;
    std::string bytes;  // for a file
    enum Kind { File, Folder, Vanishing, Held } kind;
    std::function<UString(const fs::path&)> message;
    bool dropped = false;
  };
  std::vector<Case> cases;
  const fs::path impostors = fs::path(VESMARK_TEST_DATA) / "impostors";
  for (const auto& e : fs::directory_iterator(impostors))
    if (e.path().extension() == ".bmp")
      cases.push_back({e.path().filename().string(), testsupport::ReadFile(e.path()), Case::File,
                       [](const fs::path&) { return UString(u"Bitmap image is not valid."); }});
  ASSERT_GE(cases.size(), 7u) << "PNG, JPEG, GIF, text, empty, zeros, \"BM\"";
  // The other way round: a bitmap named .ico is read as an icon.
  cases.push_back({"bmp-named.ico", testsupport::ReadFile(impostors / "bmp-named.ico"), Case::File,
                   [](const fs::path&) { return UString(u"Icon image is not valid."); }});
  cases.push_back({"x.bmp", "", Case::Folder, [](const fs::path& p) { return CannotOpen(p, ERROR_ACCESS_DENIED); }});
  cases.push_back({"gone.bmp", BmpFromArt(kArt), Case::Vanishing,
                   [](const fs::path& p) { return CannotOpen(p, ERROR_FILE_NOT_FOUND); }});
  cases.push_back({"held.bmp", BmpFromArt(kArt), Case::Held,
                   [](const fs::path& p) { return CannotOpen(p, ERROR_SHARING_VIOLATION); }});
  const std::string window = std::string(VESMARK_TEST_DATA) + "/window/";
  const std::string png = testsupport::ReadFile(window + "logo.png"), jpeg = testsupport::ReadFile(window + "logo.jpg"),
                    gif = testsupport::ReadFile(window + "logo.gif");
  std::string crc = png;
  crc[crc.size() - 40] ^= 0x10;  // inside the image data: the chunk's CRC no longer matches
  auto says = [](const char* text) { return [text](const fs::path&) { return platform::U(text); }; };
  for (bool dropped : {false, true}) {
    cases.push_back({"cut.png", testsupport::ReadFile(window + "logo-damaged.png"), Case::File,
                     says("PNG image is not valid."), dropped});
    cases.push_back({"crc.png", crc, Case::File, says("PNG image is not valid."), dropped});
    cases.push_back({"cut.jpg", jpeg.substr(0, jpeg.size() / 2), Case::File, says("JPEG image is not valid."), dropped});
    cases.push_back({"cut.gif", gif.substr(0, gif.size() / 2), Case::File, says("GIF image is not valid."), dropped});
    cases.push_back({"text.png", "a shopping list\n", Case::File, says("PNG image is not valid."), dropped});
  }
  cases.push_back({"png-named.bmp", testsupport::ReadFile(impostors / "png-named.bmp"), Case::File,
                   says("Bitmap image is not valid."), true});

  for (bool with_picture : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (with_picture ? " after a picture" : " at start") + (c.dropped ? ", dropped" : ""));
      Restart();
      if (with_picture) {
        Open(Write("first.bmp", BmpFromArt(kArt)));
        ASSERT_TRUE(boxes.empty()) << U8(boxes[0].text);
      }
      ChangeSettings();
      const WindowState before = State();
      const fs::path p = dir / c.name;
      if (c.kind == Case::Folder) {
        fs::create_directory(p);
      } else {
        testsupport::WriteFile(p, c.bytes);
      }
      if (c.kind == Case::Vanishing)
        on_dialog = [&](const FileDialogRequest& d) {
          if (!d.save) fs::remove(p);
        };
      {
        std::optional<HeldByAnotherProgram> holder;
        if (c.kind == Case::Held) {
          holder.emplace(p);
          ASSERT_TRUE(holder->Holding()) << holder->Status();
        }
        if (c.dropped)
          Drop({p});
        else
          Open(p);
      }
      on_dialog = nullptr;
      if (c.kind == Case::Vanishing) {
        EXPECT_FALSE(fs::exists(p));
      }
      ExpectErrorBox(c.message(p));
      EXPECT_EQ(Differences(before, State()), "");
      EXPECT_EQ(form->OpenDialog1->FileName(), PathText(p));
      if (with_picture) {
        Save(std::nullopt);
        EXPECT_EQ(dialogs.back().fileName, platform::ChangeFileExt(PathText(p), u".pcb"));
      }
    }
  }
}

}  // namespace
}  // namespace uitest
