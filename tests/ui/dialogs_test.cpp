// The real common dialogs, driven once: a thread timer finds each dialog in
// its modal loop, types a path and confirms; at a deadline it cancels, so
// that nothing hangs.
#include "tests/ui/window_test.h"

#include <dlgs.h>

#include "cli/convert.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;

struct Driver {
  std::vector<std::wstring> answers;  // one path per file dialog
  std::vector<std::wstring> shown;    // the file name each dialog showed
  std::vector<std::wstring> boxes;    // the texts of message boxes, answered Yes
  HWND last = nullptr;
  DWORD deadline = 0;
};
Driver g_driver;

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM lp) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  if (IsWindowVisible(hwnd) && std::wstring(cls) == L"#32770") {
    *reinterpret_cast<HWND*>(lp) = hwnd;
    return FALSE;
  }
  return TRUE;
}

VOID CALLBACK DriveDialogs(HWND, UINT, UINT_PTR, DWORD) {
  HWND dlg = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dlg));
  if (!dlg) return;
  if (GetTickCount() > g_driver.deadline) {
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  if (dlg == g_driver.last) return;  // confirmed, not gone yet
  g_driver.last = dlg;
  HWND name = GetDlgItem(dlg, cmb13);
  if (!name) name = GetDlgItem(dlg, edt1);
  if (!name) {
    // A message box over the dialog: "Do you want to replace it?"
    wchar_t text[512] = {};
    GetDlgItemTextW(dlg, 0xFFFF, text, 512);
    g_driver.boxes.push_back(text);
    PostMessageW(dlg, WM_COMMAND, IDYES, 0);
    return;
  }
  wchar_t text[1024] = {};
  GetWindowTextW(name, text, 1024);
  g_driver.shown.push_back(text);
  if (g_driver.answers.empty()) {
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  SetWindowTextW(name, g_driver.answers.front().c_str());
  g_driver.answers.erase(g_driver.answers.begin());
  PostMessageW(dlg, WM_COMMAND, IDOK, 0);
}

class CommonDialogs : public WindowTest {};

TEST_F(CommonDialogs, OpenAndSaveThroughTheRealDialogs) {
  win32::testing::SetFileDialogRunner({});  // the real ones
  auto bmp = Write("pic.bmp", BmpFromArt({"#.#..##", "..##..#", "#......"}));
  fs::path out = dir / "out.pcb";
  g_driver = {};
  g_driver.answers = {bmp.wstring(), out.wstring(), out.wstring()};
  g_driver.deadline = GetTickCount() + 20000;
  UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveDialogs);

  Command(ID_OPENPICTURE);
  EXPECT_EQ(form->OpenDialog1->FileName(), PathText(bmp));
  EXPECT_EQ(form->Image1->Picture().Width(), 7);
  EXPECT_TRUE(MenuEnabled(ID_SAVEPCBFILE));

  Command(ID_SAVEPCBFILE);
  ASSERT_EQ(g_driver.shown.size(), 2u);
  EXPECT_EQ(g_driver.shown[1], L"pic.pcb");  // the bitmap's name with the new extension, in its folder
  EXPECT_EQ(form->SaveDialog1->FileName(), PathText(out));
  std::string first = testsupport::ReadFile(out);

  // Saving over the file asks first.
  g_driver.last = nullptr;
  Command(ID_SAVEPCBFILE);
  KillTimer(nullptr, timer);
  ASSERT_EQ(g_driver.boxes.size(), 1u);
  EXPECT_NE(g_driver.boxes[0].find(L"already exists"), std::wstring::npos);
  EXPECT_TRUE(boxes.empty());

  std::string second = testsupport::ReadFile(out);
  EXPECT_EQ(second, first);
  fs::remove(out);
  cli::ConvertFile(PathText(bmp), PathText(out), conversion::ConversionSettings{});
  EXPECT_EQ(first, testsupport::ReadFile(out));
}

// A PNG, a JPEG and a GIF typed into the real open dialog, whose only entry
// lists bitmaps: the name is kept as typed, the picture opens, and the save
// dialog offers its name with ".pcb".
TEST_F(CommonDialogs, PicturesOfOtherKindsOpenByTheNamesTyped) {
  win32::testing::SetFileDialogRunner({});
  for (const char* name : {"logo.png", "logo.jpg", "logo.gif"}) {
    SCOPED_TRACE(name);
    const fs::path picture = dir / name;
    fs::copy_file(std::string(VESMARK_TEST_DATA) + "/window/" + name, picture, fs::copy_options::overwrite_existing);
    const fs::path out = dir / "saved" / (std::string(name) + ".pcb");
    fs::create_directories(out.parent_path());
    g_driver = {};
    g_driver.answers = {picture.wstring(), out.wstring()};
    g_driver.deadline = GetTickCount() + 20000;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveDialogs);
    Command(ID_OPENPICTURE);
    ASSERT_TRUE(boxes.empty()) << platform::Utf16ToUtf8(boxes[0].text);
    EXPECT_EQ(form->OpenDialog1->FileName(), PathText(picture));
    EXPECT_EQ(form->Image1->Picture().Width(), 480);
    EXPECT_EQ(form->Image1->Picture().Height(), 320);
    Command(ID_SAVEPCBFILE);
    KillTimer(nullptr, timer);
    ASSERT_EQ(g_driver.shown.size(), 2u);
    EXPECT_EQ(g_driver.shown[1], fs::path(picture).replace_extension(".pcb").filename().wstring());
    const fs::path reference = dir / "reference" / out.filename();
    fs::create_directories(reference.parent_path());
    cli::ConvertFile(PathText(picture), PathText(reference), conversion::ConversionSettings{});
    EXPECT_TRUE(testsupport::ReadFile(out) == testsupport::ReadFile(reference));
  }
}

}  // namespace
}  // namespace uitest
