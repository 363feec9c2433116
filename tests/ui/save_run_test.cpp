// The save run from the window: default path, dialog, hourglass, the file
// written, cancelling, failing, and a second save command while one runs.
#include "tests/ui/window_test.h"

#include "cli/convert.h"
#include "platform/filenames.h"
#include "platform/files.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;
using conversion::ConversionSettings;

const std::vector<std::string> kArt = {
    "#..#....##..r",
    ".#..#..###...",
    "..##.#...#.gh",
    "#.......#....",
    "....#.#....##",
};

class SaveRun : public WindowTest {
 protected:
  // The window's settings made by a user: track bar, file format, options.
  void Apply(const ConversionSettings& s) {
    SetTrackBar(s.Scale);
    SendMessageW(form->RadioGroup1->ItemHandle(s.FileFormatIndex), BM_CLICK, 0, 0);
    Command(s.ConvertToComponent ? ID_CONVERTTOCOMPONENT : ID_CONVERTTOLAYOUT);
    if (!s.VerticalSegments) Command(ID_VERTICALSEGMENTS);
    if (!s.ElongateWhereNecessary) Command(ID_ELONGATEWHERENECESSARY);
    if (s.ElongateAll) Command(ID_ELONGATEALL);
    ASSERT_EQ(form->RadioGroup1->ItemIndex(), s.FileFormatIndex);
    ASSERT_EQ(MenuChecked(ID_ELONGATEALL), s.ElongateAll);
    ASSERT_EQ(MenuChecked(ID_ELONGATEWHERENECESSARY), s.ElongateWhereNecessary || s.ElongateAll);
  }

  // What the command-line converter writes for the same picture, settings and path.
  std::string CliBytes(const fs::path& bmp, const fs::path& out, const ConversionSettings& s) {
    fs::remove(out);
    cli::ConvertFile(PathText(bmp), PathText(out), s);
    return testsupport::ReadFile(out);
  }
};

TEST_F(SaveRun, WritesWhatTheConverterWritesForTheSameSettingsAndPath) {
  auto bmp = Write("badge.bmp", BmpFromArt(kArt));
  ConversionSettings settings[5];
  settings[1].Scale = 3, settings[1].FileFormatIndex = 0, settings[1].ConvertToComponent = false;
  settings[1].VerticalSegments = false, settings[1].ElongateAll = true;
  settings[2].Scale = 2, settings[2].ElongateWhereNecessary = false;
  settings[3].Scale = 10, settings[3].FileFormatIndex = 0;
  settings[4].Scale = 2, settings[4].ConvertToComponent = false, settings[4].VerticalSegments = false;
  for (const ConversionSettings& s : settings) {
    SCOPED_TRACE(s.Scale * 100 + s.FileFormatIndex * 10 + s.ConvertToComponent);
    TearDown();
    SetUp();
    Open(bmp);
    ASSERT_TRUE(boxes.empty());
    Apply(s);
    fs::path out = dir / "out" / "my.badge.pcb";
    fs::create_directories(out.parent_path());
    Save(out);
    ASSERT_TRUE(boxes.empty()) << platform::Utf16ToUtf8(boxes[0].text);
    ASSERT_EQ(dialogs.size(), 2u);
    const FileDialogRequest& d = dialogs[1];
    EXPECT_TRUE(d.save);
    EXPECT_EQ(d.fileName, platform::ChangeFileExt(PathText(bmp), u".pcb"));
    EXPECT_EQ(d.filter, u"Quorvix PCB file (*.pcb)|*.pcb");
    EXPECT_EQ(d.defaultExt, u"*.PCB");
    EXPECT_EQ(win32::FileDialogFlags(d.options) & ~OFN_EXPLORER,
              static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLESIZING));
    EXPECT_EQ(form->MaxLayer, s.FileFormatIndex == 0 ? 15 : 23);
    EXPECT_EQ(form->L, nullptr);
    EXPECT_EQ(form->Cursor(), win32::crDefault);
    std::string bytes = testsupport::ReadFile(out);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, CliBytes(bmp, out, s));
    if (s.ConvertToComponent) {
      EXPECT_NE(bytes.find("    (\"my.badge\" "), std::string::npos);
    }
  }
}

TEST_F(SaveRun, SavingOverALongerFileLeavesNothingOfIt) {
  auto bmp = Write("dot.bmp", BmpFromArt({"#"}));
  Open(bmp);
  fs::path out = dir / "dot.pcb";
  testsupport::WriteFile(out, std::string(5000, '~'));
  Save(out);
  std::string bytes = testsupport::ReadFile(out);
  EXPECT_EQ(bytes.find('~'), std::string::npos);
  EXPECT_EQ(bytes, CliBytes(bmp, out, ConversionSettings{}));
}

TEST_F(SaveRun, EachSaveOffersThePathOfTheBitmapAgain) {
  auto bmp = Write("pic.bmp", BmpFromArt(kArt));
  Open(bmp);
  Save(dir / "elsewhere.pcb");
  Save(std::nullopt);
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[1].fileName, PathText(dir / "pic.pcb"));
  EXPECT_EQ(dialogs[2].fileName, PathText(dir / "pic.pcb"));
}

TEST_F(SaveRun, CancelWritesNothingAndLeavesMaxLayerCursorAndList) {
  Open(Write("pic.bmp", BmpFromArt(kArt)));
  Save(std::nullopt);
  EXPECT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(form->MaxLayer, 0);
  EXPECT_EQ(form->L, nullptr);
  EXPECT_EQ(form->Cursor(), win32::crDefault);
  EXPECT_EQ(testsupport::Listing(dir.Path()), "pic.bmp\n");
  // A confirmed run sets it; a cancelled one after it keeps that value.
  SendMessageW(form->RadioGroup1->ItemHandle(0), BM_CLICK, 0, 0);
  Save(dir / "a.pcb");
  EXPECT_EQ(form->MaxLayer, 15);
  SendMessageW(form->RadioGroup1->ItemHandle(1), BM_CLICK, 0, 0);
  Save(std::nullopt);
  EXPECT_EQ(form->MaxLayer, 15);
}

TEST_F(SaveRun, UnwritablePathShowsTheMessageRestoresTheCursorAndTheNextSaveWorks) {
  auto bmp = Write("pic.bmp", BmpFromArt(kArt));
  Open(bmp);
  fs::path bad = dir / "no such folder" / "pic.pcb";
  Save(bad);
  ASSERT_EQ(boxes.size(), 1u);
  const UString start = u"Cannot create file \"" + PathText(bad) + u"\". ";
  EXPECT_EQ(boxes[0].text.compare(0, start.size(), start), 0) << platform::Utf16ToUtf8(boxes[0].text);
  EXPECT_GT(boxes[0].text.size(), start.size() + 1);
  EXPECT_EQ(boxes[0].text.back(), u'.');
  EXPECT_EQ(boxes[0].caption, App().Title());
  EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_EQ(form->Cursor(), win32::crDefault);
  EXPECT_EQ(form->L, nullptr);
  EXPECT_EQ(form->MaxLayer, 23);  // set before the failure
  EXPECT_FALSE(fs::exists(bad.parent_path()));

  fs::path good = dir / "pic.pcb";
  Save(good);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(testsupport::ReadFile(good), CliBytes(bmp, good, ConversionSettings{}));
}

// A file of any path length, through the program's own file functions.
std::string ReadAnyPath(const fs::path& p) {
  platform::InputFile in(p.u16string());
  std::string bytes(static_cast<size_t>(in.Size()), '\0');
  bytes.resize(in.Read(bytes.data(), bytes.size()));
  return bytes;
}

// The window's save goes through the rules of every save: a device is
// refused, a link is followed, a long path or name saves, and no temporary
// file stays.
TEST_F(SaveRun, DevicesLinksLongPathsAndLongNamesSaveAsEverySaveDoes) {
  auto bmp = Write("pic.bmp", BmpFromArt(kArt));
  Open(bmp);

  Save(fs::path("NUL"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(platform::Utf16ToUtf8(boxes[0].text), "Cannot create file \"NUL\". It is a device, not a regular file.");
  boxes.clear();

  struct Case {
    const char* what;
    fs::path folder;  // made first
    std::string name;
  } cases[] = {
      {"a path of over 300 characters", dir / std::string(120, 'a') / std::string(120, 'b'), std::string(100, 'c') + ".pcb"},
      {"a name of 250 characters", dir / "n", std::string(246, 'n') + ".pcb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(c.folder);
    const fs::path target = c.folder / c.name;
    Save(target);
    EXPECT_TRUE(boxes.empty()) << platform::Utf16ToUtf8(boxes.empty() ? UString() : boxes[0].text);
    boxes.clear();
    fs::create_directories(dir / "ref");
    // The component is named after the first 32 characters: a shorter
    // name of them gives the same file.
    EXPECT_EQ(ReadAnyPath(target), CliBytes(bmp, dir / "ref" / (c.name.substr(0, 40) + ".pcb"), ConversionSettings{}));
    EXPECT_FALSE(platform::IdentifyFile((c.folder / "vsm00000000.tmp").u16string()).Exists);
    // Removed here: the run-time's folder functions stop at MAX_PATH. The
    // folder goes only when nothing else is left in it.
    EXPECT_TRUE(DeleteFileW((L"\\\\?\\" + target.wstring()).c_str()));
    EXPECT_TRUE(RemoveDirectoryW((L"\\\\?\\" + c.folder.wstring()).c_str())) << "no temporary file left";
  }

  // A link made by the system, when it can make one: the file it names is
  // replaced, the link stays.
  testsupport::WriteFile(dir / "real.pcb", "the good old file\r\n");
  if (CreateSymbolicLinkW((dir / "link.pcb").wstring().c_str(), L"real.pcb", 0) && fs::is_symlink(dir / "link.pcb")) {
    Save(dir / "link.pcb");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(testsupport::ReadFile(dir / "real.pcb"), CliBytes(bmp, dir / "ref" / "link.pcb", ConversionSettings{}));
    EXPECT_TRUE(fs::is_symlink(dir / "link.pcb"));
  }
}

// What a window of the test sees while the run lets pending messages through.
struct Seen {
  bool probed = false;
  int cursor = 0;
  HCURSOR system_cursor = nullptr;
  platform::StringList* list = nullptr;
};
Seen g_seen;
ui::TForm1* g_form = nullptr;

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) {
    g_seen.probed = true;
    g_seen.cursor = g_form->Cursor();
    g_seen.system_cursor = GetCursor();
    g_seen.list = g_form->L;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The single pass over pending messages shows the hourglass and can bring a
// second save command (a queued Ctrl+S): it is ignored, and the list of the
// run under way stays its own.
TEST_F(SaveRun, HourglassShowsAndAQueuedSaveCommandIsIgnored) {
  auto bmp = Write("pic.bmp", BmpFromArt(kArt));
  Open(bmp);
  WNDCLASSW wc{};
  wc.lpfnWndProc = ProbeProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VesmarkTestProbe";
  RegisterClassW(&wc);
  HWND probe = CreateWindowW(L"VesmarkTestProbe", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(probe, nullptr);
  g_form = form;
  g_seen = {};
  // The mouse over the window, so that the cursor shows there.
  RECT r;
  GetWindowRect(form->Image1->Handle(), &r);
  SetCursorPos(r.left + 5, r.top + 5);
  PumpFor(50);

  on_dialog = [&](const FileDialogRequest& d) {
    if (!d.save) return;
    PostMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(ID_SAVEPCBFILE, 1), 0);  // as a shortcut sends it
    PostMessageW(probe, WM_APP, 0, 0);
  };
  fs::path out = dir / "pic.pcb";
  Save(out);
  EXPECT_TRUE(g_seen.probed);
  EXPECT_EQ(g_seen.cursor, win32::crHourGlass);
  EXPECT_EQ(g_seen.system_cursor, LoadCursorW(nullptr, IDC_WAIT));
  EXPECT_NE(g_seen.list, nullptr);
  EXPECT_EQ(dialogs.size(), 2u);  // the second command ran no dialog
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->L, nullptr);
  EXPECT_EQ(form->Cursor(), win32::crDefault);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
  EXPECT_EQ(testsupport::ReadFile(out), CliBytes(bmp, out, ConversionSettings{}));
  // After the run, saving works again.
  on_dialog = nullptr;
  Save(std::nullopt);
  EXPECT_EQ(dialogs.size(), 3u);
  DestroyWindow(probe);
}

// The pass can also bring a queued Ctrl+O: it is ignored, as a drop is, so
// that the file named after the first picture holds the first picture. A key
// on the track bar queued with it still sets the pitch that the run uses.
TEST_F(SaveRun, AQueuedOpenCommandIsIgnoredAndAQueuedPitchIsUsed) {
  auto first = Write("first.bmp", BmpFromArt(kArt));
  auto second = Write("second.bmp", BmpFromArt({"##", "##"}));
  Open(first);
  HWND tb = form->TrackBar1->Handle();
  on_dialog = [&](const FileDialogRequest& d) {
    if (!d.save) return;
    answers.push_back(PathText(second));  // the answer to an open dialog, were one to come
    PostMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(ID_OPENPICTURE, 1), 0);  // as the shortcut sends it
    PostMessageW(tb, WM_KEYDOWN, VK_RIGHT, 0);
    PostMessageW(tb, WM_KEYUP, VK_RIGHT, 0xC0000001);
  };
  const fs::path out = dir / "first.pcb";
  Save(out);
  on_dialog = nullptr;
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(dialogs.size(), 2u);  // the queued command ran no dialog
  EXPECT_EQ(form->Image1->Picture().Width(), 13);
  EXPECT_EQ(form->OpenDialog1->FileName(), PathText(first));
  EXPECT_EQ(form->Scale, 2);
  ConversionSettings pitch2;
  pitch2.Scale = 2;
  const std::string saved = testsupport::ReadFile(out);
  EXPECT_TRUE(saved == CliBytes(first, out, pitch2));
  // Once the run is over, Ctrl+O opens again.
  ASSERT_EQ(answers.size(), 1u);
  Command(ID_OPENPICTURE);
  EXPECT_EQ(form->Image1->Picture().Width(), 2);
}

}  // namespace
}  // namespace uitest
