// Vesmark.exe as a user starts it: its two windows, the title of its error
// box, and its end when the main window is closed.
#include <windows.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "exe_path.h"
#include "real_input.h"

#include "resources/resource.h"
#include "support/tempdir.h"

namespace {

using uitest::ClickControl;
using uitest::Keys;

// The buffer starts zeroed, so a window that has no text, or is already gone, gives an empty
// string; a text over 511 characters comes back cut.
std::wstring Text(HWND hwnd) {
  wchar_t buffer[512] = {};
  GetWindowTextW(hwnd, buffer, 512);
  return buffer;
}

std::wstring Class(HWND hwnd) {
  wchar_t buffer[64] = {};
  GetClassNameW(hwnd, buffer, 64);
  return buffer;
}

// What one enumeration carries through its LPARAM: Match reads pid and match, and sets found,
// which stays null when no window fits.
struct Search {
  DWORD pid;
  std::function<bool(HWND)> match;
  HWND found = nullptr;
};

// Returning FALSE ends EnumWindows at the first window that fits. The process is compared first,
// so the predicate is asked only about the program's own windows; another program's dialog has the
// class #32770 too.
BOOL CALLBACK Match(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == s->pid && s->match(hwnd)) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// A top-level window of the process, waited for up to ten seconds.
HWND WaitForWindow(DWORD pid, const std::function<bool(HWND)>& match) {
  // A thousand rounds with 10 ms sleeps; each enumerates afresh, since the window may be created
  // between two rounds.
  for (int i = 0; i < 1000; ++i) {
    Search s{pid, match};
    EnumWindows(Match, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    Sleep(10);
  }
  return nullptr;
}

// Each test runs a process of its own, started in SetUp; pi holds its handles until TearDown.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // CreateProcessW may write into its command line, so it gets a modifiable string; the quotes
    // keep a path with spaces one argument.
    std::wstring cmd = L"\"" + VesmarkExePath() + L"\"";
    ASSERT_TRUE(CreateProcessW(VesmarkExePath().c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    WaitForInputIdle(pi.hProcess, 10000);
  }
  void TearDown() override {
    // A timeout of zero only asks whether the process still runs. It does after a test that
    // stopped early or never closed the main window, and is then ended, so that it does not
    // outlive its test.
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // The program's two windows, or nullptr when one does not come.
  HWND WaitForMainWindow() const {
    return WaitForWindow(pi.dwProcessId, [](HWND h) {
      return IsWindowVisible(h) && Text(h) == L"Bitmap to Quorvix PCB File Conversion Utility";
    });
  }
  // Visibility is not asked for here, because the window exists hidden before the help command.
  HWND WaitForHelpWindow() const {
    return WaitForWindow(pi.dwProcessId,
                         [](HWND h) { return Text(h) == L"Help: Bitmap to Quorvix PCB File Conversion Utility"; });
  }
  PROCESS_INFORMATION pi{};
};

TEST_F(Program, StartsWithItsMainWindowShowsItsErrorsUnderItsTitleAndEndsWhenClosed) {
  HWND main = WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  HWND help = WaitForHelpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_FALSE(IsWindowVisible(help));  // created at start, hidden

  // Open a file that is no bitmap through the real open dialog.
  testsupport::TempDir dir;
  std::filesystem::path broken = dir / "broken.bmp";
  testsupport::WriteFile(broken, "BM, but nothing more");
  // Posted, not sent: the command runs a modal dialog, and a send would return only after that
  // closed.
  PostMessageW(main, WM_COMMAND, MAKEWPARAM(ID_OPENPICTURE, 0), 0);
  // File dialogs and message boxes share the class #32770; the file name control cmb13 tells them
  // apart.
  HWND dialog = WaitForWindow(pi.dwProcessId, [](HWND h) {
    return IsWindowVisible(h) && Class(h) == L"#32770" && GetDlgItem(h, cmb13);
  });
  ASSERT_NE(dialog, nullptr);
  // Sent, so that the name is in place before the OK posted next is handled.
  SendMessageW(GetDlgItem(dialog, cmb13), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(broken.wstring().c_str()));
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  HWND box = WaitForWindow(pi.dwProcessId, [](HWND h) {
    return IsWindowVisible(h) && Class(h) == L"#32770" && !GetDlgItem(h, cmb13) && GetDlgItem(h, 0xFFFF);
  });
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Text(box), L"Vesmark");
  EXPECT_EQ(Text(GetDlgItem(box, 0xFFFF)), L"Bitmap image is not valid.");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  for (int i = 0; i < 500 && IsWindow(box); ++i) Sleep(10);

  // Help, then closing the main window with the help window open.
  PostMessageW(main, WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
  for (int i = 0; i < 500 && !IsWindowVisible(help); ++i) Sleep(10);
  EXPECT_TRUE(IsWindowVisible(help));
  PostMessageW(main, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  // Starts at 1, so that a failed query cannot pass for a clean exit.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
}

// The caption of a window of another process as the screen shows it.
bool CaptionDrawnActive(HWND hwnd) {
  RECT frame{0, 0, 0, 0};
  // Around an empty rectangle this gives the frame's extents as negative numbers. With left -8 and
  // top -31, the row is (8 + 31) / 2 = 19 pixels below the window's top, midway between border and
  // client area.
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
  RECT window;
  GetWindowRect(hwnd, &window);
  const int y = window.top + (-frame.left - frame.top) / 2;
  const COLORREF active = GetSysColor(COLOR_ACTIVECAPTION);
  // The screen's own pixels are read, so a window lying over the caption would be read instead of
  // it.
  HDC dc = GetDC(nullptr);
  bool found = false;
  for (int x = window.left - frame.left; x < window.right + frame.left && !found; ++x) found = GetPixel(dc, x, y) == active;
  ReleaseDC(nullptr, dc);
  return found;
}

// The main and help windows of the running program while its error box is up:
// both disabled; after a click on OK, the main window is the foreground and
// active window again, its caption drawn active, the focus where it was.
TEST_F(Program, TheErrorBoxDisablesBothWindowsAndGivesTheMainWindowBackActive) {
  HWND main = WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  HWND help = WaitForHelpWindow();
  ASSERT_NE(help, nullptr);
  PostMessageW(main, WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
  for (int i = 0; i < 500 && !IsWindowVisible(help); ++i) Sleep(10);
  SetWindowPos(help, nullptr, 420, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetForegroundWindow(main);
  const DWORD thread = GetWindowThreadProcessId(main, nullptr);
  // GetFocus and GetActiveWindow answer for the calling thread's input only, so the program's
  // thread is asked through GetGUIThreadInfo, which needs cbSize set. If the call fails, the
  // handles stay null.
  auto state = [thread] {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(thread, &info);
    return info;
  };
  for (int i = 0; i < 500 && state().hwndActive != main; ++i) Sleep(10);
  // The window can be active before its caption is painted.
  Sleep(100);
  const HWND focus = state().hwndFocus;
  ASSERT_NE(focus, nullptr);
  ASSERT_TRUE(CaptionDrawnActive(main));

  testsupport::TempDir dir;
  std::filesystem::path broken = dir / "broken.bmp";
  testsupport::WriteFile(broken, "BM, but nothing more");
  Keys({VK_CONTROL, 'O'});
  HWND dialog = WaitForWindow(pi.dwProcessId, [](HWND h) {
    return IsWindowVisible(h) && Class(h) == L"#32770" && GetDlgItem(h, cmb13);
  });
  ASSERT_NE(dialog, nullptr);
  // Real keys go to whatever has the focus, so Enter must wait until the dialog is active.
  for (int i = 0; i < 500 && state().hwndActive != dialog; ++i) Sleep(10);
  SendMessageW(GetDlgItem(dialog, cmb13), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(broken.wstring().c_str()));
  Keys({VK_RETURN});
  HWND box = WaitForWindow(pi.dwProcessId, [](HWND h) {
    return IsWindowVisible(h) && Class(h) == L"#32770" && !GetDlgItem(h, cmb13) && GetDlgItem(h, 0xFFFF);
  });
  ASSERT_NE(box, nullptr);
  for (int i = 0; i < 500 && state().hwndActive != box; ++i) Sleep(10);
  EXPECT_FALSE(IsWindowEnabled(main));
  EXPECT_FALSE(IsWindowEnabled(help));
  // The button of a box with only OK can have the id IDCANCEL, so either id is accepted.
  const HWND ok = GetDlgItem(box, IDOK) ? GetDlgItem(box, IDOK) : GetDlgItem(box, IDCANCEL);
  RECT r;
  GetWindowRect(ok, &r);
  const POINT centre = uitest::Centre(r);
  // A real click lands on the topmost window at that point, so wait until that is the button.
  for (int i = 0; i < 500 && WindowFromPoint(centre) != ok; ++i) Sleep(10);
  ClickControl(ok);
  for (int i = 0; i < 500 && IsWindow(box); ++i) Sleep(10);
  ASSERT_FALSE(IsWindow(box));
  // Activation and repainting may follow the box's disappearance, so the caption is polled for up
  // to about five seconds before the final checks.
  for (int i = 0; i < 500 && !CaptionDrawnActive(main); ++i) Sleep(10);

  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_TRUE(IsWindowEnabled(help));
  EXPECT_EQ(GetForegroundWindow(), main);
  EXPECT_EQ(state().hwndActive, main);
  EXPECT_EQ(state().hwndFocus, focus);
  EXPECT_TRUE(CaptionDrawnActive(main));
  EXPECT_FALSE(CaptionDrawnActive(help));
}

}  // namespace
