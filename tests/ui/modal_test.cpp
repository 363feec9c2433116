// The windows while a modal dialog or message box is up: every window of the
// program disabled, whichever started it, so that no command of the other
// window starts inside the first; afterwards all enabled again, and the window
// that started it active, drawn active, with the focus where it was. With the
// real dialogs and message boxes, driven from a thread timer, and real mouse
// and keyboard input.
#include "tests/ui/window_test.h"

#include <dlgs.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "cli/convert.h"
#include "platform/errors.h"
#include "win32/modal.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;

bool IsDialog(HWND hwnd) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  return std::wstring(cls) == L"#32770";
}

BOOL CALLBACK FindTopDialog(HWND hwnd, LPARAM lp) {
  if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd) && IsDialog(hwnd)) {
    *reinterpret_cast<HWND*>(lp) = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The dialog or box that is up: the enabled one, over any dialog it disabled.
HWND TopDialog() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindTopDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

BOOL CALLBACK FindPopupMenu(HWND hwnd, LPARAM lp) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  if (IsWindowVisible(hwnd) && std::wstring(cls) == L"#32768") {
    *reinterpret_cast<HWND*>(lp) = hwnd;
    return FALSE;
  }
  return TRUE;
}

// A drop-down menu that is open, or nullptr.
HWND OpenMenu() {
  HWND found = nullptr;
  EnumWindows(FindPopupMenu, reinterpret_cast<LPARAM>(&found));
  return found;
}

bool IsFileDialog(HWND dialog) { return GetDlgItem(dialog, cmb13) || GetDlgItem(dialog, edt1); }

// The caption as drawn: the pixels of its middle row, read back from the
// window, show the active caption's colour (where neither the icon nor the
// text is).
bool CaptionActive(HWND hwnd) {
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
  RECT window;
  GetWindowRect(hwnd, &window);
  const int y = (-frame.left - frame.top) / 2;  // between the border and the client area
  const COLORREF active = GetSysColor(COLOR_ACTIVECAPTION);
  HDC dc = GetWindowDC(hwnd);
  bool found = false;
  for (int x = -frame.left; x < window.right - window.left + frame.left && !found; ++x)
    found = GetPixel(dc, x, y) == active;
  ReleaseDC(hwnd, dc);
  return found;
}

// A click on an item of a window's menu bar, or of a drop-down while it is open.
void ClickMenuItem(HWND window, HMENU menu, int index) {
  RECT r{};
  if (GetMenuItemRect(window, menu, static_cast<UINT>(index), &r)) ClickAt(Centre(r));
}

// One step of what is done with a dialog; the driver runs one a tick.
using Step = std::function<void(HWND dialog)>;

// Drives the real dialogs from a thread timer, which also runs inside their
// modal loops: each dialog that comes up gets the next plan, a list of steps
// run one a tick, and goes on with it whenever it is the top one again. A
// dialog nobody planned for, or one up for ten seconds, is cancelled, so that
// nothing hangs.
struct Driver {
  struct Driven {
    HWND dialog;
    std::vector<Step> steps;
    size_t next;
    DWORD deadline;
  };
  std::deque<std::vector<Step>> plans;
  std::vector<std::string> seen;  // "file dialog" or the text of a box, in order
  std::vector<Driven> driven;

  bool Done() const { return plans.empty() && !TopDialog(); }
};
Driver* g_driver = nullptr;

VOID CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  Driver& d = *g_driver;
  HWND top = TopDialog();
  if (!top) return;
  auto it = std::find_if(d.driven.begin(), d.driven.end(), [&](const Driver::Driven& e) { return e.dialog == top; });
  if (it == d.driven.end()) {
    wchar_t text[512] = {};
    GetDlgItemTextW(top, 0xFFFF, text, 512);
    d.seen.push_back(IsFileDialog(top) ? "file dialog" : platform::Utf16ToUtf8(win32::FromW(text)));
    std::vector<Step> steps;
    if (d.plans.empty()) {
      steps.push_back([](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
    } else {
      steps = std::move(d.plans.front());
      d.plans.pop_front();
    }
    d.driven.push_back({top, std::move(steps), 0, GetTickCount() + 10000});
    it = d.driven.end() - 1;
  }
  if (GetTickCount() > it->deadline) {
    PostMessageW(top, WM_COMMAND, IDCANCEL, 0);
  } else if (it->next < it->steps.size()) {
    Step step = it->steps[it->next++];
    step(top);
  }
}

class ModalWindows : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    driver = Driver{};
    g_driver = &driver;
    timer = SetTimer(nullptr, 0, 40, Tick);
  }
  void TearDown() override {
    KillTimer(nullptr, timer);
    g_driver = nullptr;
    WindowTest::TearDown();
  }

  HWND Main() const { return form->Handle(); }
  HWND Help() const { return ui::Form2->Handle(); }

  // Both windows side by side, with the dialogs put below them, so that a
  // click on a window reaches the window.
  void ShowBothWindows() {
    Command(ID_HELP);
    SetWindowPos(Main(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(Help(), nullptr, 420, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpFor(30);
  }
  // The real dialogs and boxes from here on.
  static void UseTheRealDialogs() {
    win32::testing::SetFileDialogRunner({});
    win32::testing::SetMessageBoxRunner({});
  }
  // Makes `window` the active one with the focus on `control`.
  void Activate(HWND window, HWND control) {
    SetForegroundWindow(window);
    PumpFor(30);
    SetFocus(control);
    PumpFor(30);
    ASSERT_EQ(GetActiveWindow(), window);
    ASSERT_EQ(GetFocus(), control);
    ASSERT_TRUE(CaptionActive(window));
  }
  // Runs the plans, then lets the windows settle.
  void RunUntilDone() {
    EXPECT_TRUE(PumpUntil([&] { return driver.Done(); }, 30000));
    PumpFor(100);
  }

  // Steps.
  static Step Aside() {
    return [](HWND dialog) {
      SetWindowPos(dialog, nullptr, 560, 440, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
  }
  static Step Wait() { return [](HWND) {}; }
  // Types the path into the file name and presses Enter.
  static Step Answer(const fs::path& p) {
    return [p](HWND dialog) {
      HWND name = GetDlgItem(dialog, cmb13);
      if (!name) name = GetDlgItem(dialog, edt1);
      SetWindowTextW(name, p.wstring().c_str());
      Keys({VK_RETURN});
    };
  }
  static Step Key(WORD key) {
    return [key](HWND) { Keys({key}); };
  }
  // The plan of a dialog started in the help window: put aside, it waits while
  // the main window's File menu is clicked and then, only should the main
  // window take clicks and its drop-down open (`menu_opened`), Open Bitmap...,
  // whose dialog would come before this one's next step and be answered with
  // `answer`; then `last`.
  std::vector<Step> OpenFromTheMainWindow(bool& menu_opened, const fs::path& answer, Step last) {
    return {
        Aside(),
        [this](HWND) { ClickMenuItem(Main(), GetMenu(Main()), 0); },
        Wait(),
        Wait(),
        [this, &menu_opened, answer](HWND) {
          menu_opened = OpenMenu() != nullptr;
          if (menu_opened) {
            ClickMenuItem(Main(), GetSubMenu(GetMenu(Main()), 0), 0);
            driver.plans.push_front({Aside(), Answer(answer)});
          }
        },
        Wait(),
        Wait(),
        Wait(),
        std::move(last),
    };
  }

  Driver driver;
  UINT_PTR timer = 0;
};

// While each dialog is up, both windows are disabled, and a click on the
// other window or a file dropped on the main window starts nothing; when it
// closes, the window that started it is active again, drawn active, with the
// focus where it was.
TEST_F(ModalWindows, EveryWindowIsDisabledWhileADialogIsUpAndTheStarterIsActiveAgainAfterIt) {
  enum class Up { OpenDialog, SaveDialog, OverwritePrompt, ErrorBox };
  struct Case {
    const char* what;
    bool from_help;  // Ctrl+O or Ctrl+S pressed in the help window, else in the main window
    Up up;
  } cases[] = {
      {"open dialog from the main window", false, Up::OpenDialog},
      {"open dialog from the help window", true, Up::OpenDialog},
      {"save dialog from the main window", false, Up::SaveDialog},
      {"save dialog from the help window", true, Up::SaveDialog},
      {"overwrite prompt from the main window", false, Up::OverwritePrompt},
      {"overwrite prompt from the help window", true, Up::OverwritePrompt},
      {"error box from the main window", false, Up::ErrorBox},
      {"error box from the help window", true, Up::ErrorBox},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const std::string name = std::to_string(++n);  // a file of its own for each case
    const fs::path logo = Write(name + ".bmp", BmpFromArt({"##..##", "#.##.#", "..##.."}));
    const fs::path broken = Write(name + "-broken.bmp", "BM, but nothing more");
    const fs::path out = dir / (name + ".pcb");
    const fs::path dropped = Write(name + "-dropped.gif", testsupport::ReadFile(std::string(VESMARK_TEST_DATA) + "/gif/transparent.gif"));
    const bool opened = c.up != Up::OpenDialog && c.up != Up::ErrorBox;
    if (opened) Open(logo);
    if (c.up == Up::OverwritePrompt) testsupport::WriteFile(out, "an older file");
    ShowBothWindows();
    UseTheRealDialogs();

    const HWND start = c.from_help ? Help() : Main();
    const HWND other = c.from_help ? Main() : Help();
    // Not the control the window would choose by itself.
    const HWND focus = c.from_help ? ui::Form2->BitBtn1->Handle() : form->RadioGroup1->ItemHandle(1);
    Activate(start, focus);

    bool checked = false;
    auto while_up = [&](HWND dialog) {
      checked = true;
      EXPECT_FALSE(IsWindowEnabled(Main()));
      EXPECT_FALSE(IsWindowEnabled(Help()));
      EXPECT_TRUE(IsWindowEnabled(dialog));
      EXPECT_EQ(GetActiveWindow(), dialog);
      // Our own dialogs and boxes belong to the window that started them; the
      // overwrite prompt belongs to the save dialog.
      if (c.up != Up::OverwritePrompt) {
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), start);
      }
      // A command of the other window, with the mouse: the main window's File
      // menu, or the help window's OK.
      if (other == Main())
        ClickMenuItem(Main(), GetMenu(Main()), 0);
      else
        ClickControl(ui::Form2->BitBtn1->Handle());
      PostMessageW(Main(), WM_DROPFILES, DropBlock({dropped}), 0);
    };
    auto nothing_started = [&](HWND dialog) {
      EXPECT_EQ(OpenMenu(), nullptr) << "the main window's menu opened";
      if (OpenMenu()) Keys({VK_ESCAPE});
      EXPECT_TRUE(IsWindowVisible(Help())) << "the help window's OK was pressed";
      EXPECT_EQ(TopDialog(), dialog);
    };
    switch (c.up) {
      case Up::OpenDialog:
        driver.plans.push_back({Aside(), while_up, Wait(), Wait(), nothing_started, Key(VK_ESCAPE)});
        break;
      case Up::SaveDialog:
        driver.plans.push_back({Aside(), while_up, Wait(), Wait(), nothing_started, Answer(out)});
        break;
      case Up::OverwritePrompt:
        driver.plans.push_back({Aside(), Answer(out)});
        driver.plans.push_back({Aside(), while_up, Wait(), Wait(), nothing_started, Key('Y')});
        break;
      case Up::ErrorBox:
        driver.plans.push_back({Aside(), Answer(broken)});
        driver.plans.push_back({Aside(), while_up, Wait(), Wait(), nothing_started, Key(VK_RETURN)});
        break;
    }
    Keys({VK_CONTROL, static_cast<WORD>(c.up == Up::OpenDialog || c.up == Up::ErrorBox ? 'O' : 'S')});
    RunUntilDone();

    EXPECT_TRUE(checked);
    const std::vector<std::string> expected_dialogs[] = {
        {"file dialog"},
        {"file dialog"},
        {"file dialog", "already exists"},
        {"file dialog", "Bitmap image is not valid."},
    };
    const std::vector<std::string>& expected = expected_dialogs[static_cast<int>(c.up)];
    ASSERT_EQ(driver.seen.size(), expected.size()) << ::testing::PrintToString(driver.seen);
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_NE(driver.seen[i].find(expected[i]), std::string::npos) << driver.seen[i];
    if (c.up == Up::SaveDialog || c.up == Up::OverwritePrompt) {
      EXPECT_NE(testsupport::ReadFile(out), "an older file");
    }
    // The dropped picture was not opened.
    EXPECT_EQ(form->Image1->Picture().Width(), opened ? 6 : 0);
    EXPECT_EQ(form->OpenDialog1->FileName(), opened ? PathText(logo) : c.up == Up::ErrorBox ? PathText(broken) : u"");

    EXPECT_TRUE(IsWindowEnabled(Main()));
    EXPECT_TRUE(IsWindowEnabled(Help()));
    EXPECT_TRUE(IsWindowVisible(Help()));
    EXPECT_EQ(GetActiveWindow(), start);
    EXPECT_EQ(GetForegroundWindow(), start);
    EXPECT_TRUE(CaptionActive(start));
    EXPECT_FALSE(CaptionActive(other));
    EXPECT_EQ(GetFocus(), focus);
  }
}

// F1, Ctrl+O in the help window; while its open dialog is up, File > Open
// Bitmap... in the main window: no second dialog, and the picture stays.
TEST_F(ModalWindows, TheMainWindowOpensNoSecondDialogWhileTheHelpWindowsIsUp) {
  const fs::path first = Write("first.bmp", BmpFromArt({"#.#", ".#."}));
  const fs::path second = Write("second.bmp", BmpFromArt({"####", "#..#", "####"}));
  Open(first);
  ShowBothWindows();
  UseTheRealDialogs();
  form->BringToFront();
  PumpFor(30);
  Keys({VK_F1});
  PumpFor(100);
  ASSERT_EQ(GetActiveWindow(), Help());

  bool menu_opened = false;
  driver.plans.push_back(OpenFromTheMainWindow(menu_opened, second, Key(VK_ESCAPE)));
  Keys({VK_CONTROL, 'O'});
  RunUntilDone();

  EXPECT_FALSE(menu_opened);
  EXPECT_EQ(driver.seen, std::vector<std::string>{"file dialog"});
  EXPECT_EQ(form->Image1->Picture().Width(), 3);
  EXPECT_EQ(form->OpenDialog1->FileName(), PathText(first));
  EXPECT_EQ(GetActiveWindow(), Help());
}

// A broken bitmap (its error box), then the logo; F1, Ctrl+S in the help
// window; while Save As is up, another bitmap from the main window's menu;
// then the save is confirmed: the file holds the logo, which the save started
// with.
TEST_F(ModalWindows, ASaveStartedInTheHelpWindowWritesThePictureItStartedWith) {
  const std::vector<std::string> logo_art = {"##..##..#", "#.##.#.##", "..##....#"};
  const fs::path logo = Write("logo.bmp", BmpFromArt(logo_art));
  const fs::path other = Write("other.bmp", BmpFromArt({"#.#.#.#", "#######"}));
  const fs::path broken = Write("broken.bmp", "BM, but nothing more");
  const fs::path out = dir / "saved.pcb";
  ShowBothWindows();
  UseTheRealDialogs();
  form->BringToFront();
  PumpFor(30);

  driver.plans.push_back({Aside(), Answer(broken)});
  driver.plans.push_back({Aside(), Key(VK_RETURN)});
  Keys({VK_CONTROL, 'O'});
  RunUntilDone();
  driver.plans.push_back({Aside(), Answer(logo)});
  Keys({VK_CONTROL, 'O'});
  RunUntilDone();
  ASSERT_EQ(form->OpenDialog1->FileName(), PathText(logo));
  ASSERT_EQ(driver.seen.size(), 3u);

  Keys({VK_F1});
  PumpFor(100);
  ASSERT_EQ(GetActiveWindow(), Help());
  bool menu_opened = false;
  driver.plans.push_back(OpenFromTheMainWindow(menu_opened, other, Answer(out)));
  Keys({VK_CONTROL, 'S'});
  RunUntilDone();

  EXPECT_FALSE(menu_opened);
  EXPECT_EQ(driver.seen.size(), 4u);
  EXPECT_EQ(form->OpenDialog1->FileName(), PathText(logo));
  const fs::path expected = dir / "expected" / "saved.pcb";
  fs::create_directories(expected.parent_path());
  cli::ConvertFile(PathText(logo), PathText(expected), conversion::ConversionSettings{});
  EXPECT_EQ(testsupport::ReadFile(out), testsupport::ReadFile(expected));
}

// A dialog that fails (it raises instead of returning) still gives every
// window back, and the error box that follows is modal like any other.
TEST_F(ModalWindows, ADialogThatFailsGivesTheWindowsBackAndItsErrorBoxIsModalToo) {
  for (bool from_help : {false, true}) {
    SCOPED_TRACE(from_help ? "from the help window" : "from the main window");
    TearDown();
    SetUp();
    ShowBothWindows();
    const HWND start = from_help ? Help() : Main();
    const HWND focus = from_help ? ui::Form2->BitBtn1->Handle() : form->RadioGroup1->ItemHandle(1);
    Activate(start, focus);
    bool dialog_up = false;
    win32::testing::SetFileDialogRunner([&](const FileDialogRequest& r) -> std::optional<UString> {
      dialog_up = true;
      EXPECT_EQ(r.owner, start);
      EXPECT_FALSE(IsWindowEnabled(Main()));
      EXPECT_FALSE(IsWindowEnabled(Help()));
      throw platform::Exception(u"The dialog failed");
    });
    win32::testing::SetMessageBoxRunner([&](const MessageBoxRequest& r) {
      boxes.push_back(r);
      EXPECT_EQ(r.owner, start);
      EXPECT_FALSE(IsWindowEnabled(Main()));
      EXPECT_FALSE(IsWindowEnabled(Help()));
      return IDOK;
    });
    Press({VK_CONTROL, 'O'});
    EXPECT_TRUE(dialog_up);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"The dialog failed.");
    EXPECT_TRUE(IsWindowEnabled(Main()));
    EXPECT_TRUE(IsWindowEnabled(Help()));
    EXPECT_EQ(GetActiveWindow(), start);
    EXPECT_TRUE(CaptionActive(start));
    EXPECT_EQ(GetFocus(), focus);
  }
}

// The scope itself, on windows of its own: it disables only what is visible
// and enabled, gives back exactly that, and an inner scope leaves the outer
// one's windows disabled.
TEST_F(ModalWindows, AScopeGivesBackExactlyWhatItTookAndNests) {
  auto make = [](const wchar_t* title, bool visible, bool enabled) {
    HWND w = CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0), 700, 500, 200, 100,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    EnableWindow(w, enabled);
    return w;
  };
  HWND plain = make(L"plain", true, true);
  HWND disabled = make(L"disabled before", true, false);
  HWND hidden = make(L"hidden", false, true);
  SetForegroundWindow(Main());
  PumpFor(30);
  SetFocus(form->TrackBar1->Handle());
  HWND inner_window = nullptr;
  {
    win32::ModalScope outer(nullptr);
    EXPECT_EQ(outer.Owner(), Main());
    EXPECT_FALSE(IsWindowEnabled(Main()));
    EXPECT_FALSE(IsWindowEnabled(plain));
    EXPECT_FALSE(IsWindowEnabled(disabled));
    EXPECT_TRUE(IsWindowEnabled(hidden));
    inner_window = make(L"inner", true, true);  // a dialog of the outer scope
    SetForegroundWindow(inner_window);
    PumpFor(30);
    {
      win32::ModalScope inner(Main());
      EXPECT_EQ(inner.Owner(), inner_window);
      EXPECT_FALSE(IsWindowEnabled(inner_window));
    }
    EXPECT_TRUE(IsWindowEnabled(inner_window));
    EXPECT_EQ(GetActiveWindow(), inner_window);
    EXPECT_FALSE(IsWindowEnabled(Main()));
    EXPECT_FALSE(IsWindowEnabled(plain));
    DestroyWindow(inner_window);
  }
  EXPECT_TRUE(IsWindowEnabled(Main()));
  EXPECT_TRUE(IsWindowEnabled(plain));
  EXPECT_FALSE(IsWindowEnabled(disabled));
  EXPECT_TRUE(IsWindowEnabled(hidden));
  EXPECT_EQ(GetActiveWindow(), Main());
  EXPECT_EQ(GetFocus(), form->TrackBar1->Handle());
  for (HWND w : {plain, disabled, hidden}) DestroyWindow(w);
}

}  // namespace
}  // namespace uitest
