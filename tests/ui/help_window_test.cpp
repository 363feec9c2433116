// The help window: created hidden, shown by Help (F1), hidden by OK or the
// close box and shown again as the user left it; its text, its anchors and
// its keys.
#include "tests/ui/window_test.h"

namespace uitest {
namespace {

// EnumThreadWindows calls this once per top-level window of the thread, with lp carrying the
// address of the caller's int counter. Comparing rfind from position 0 with 0 is a prefix test,
// and returning TRUE keeps the enumeration going to the last window.
BOOL CALLBACK CountHelpWindows(HWND hwnd, LPARAM lp) {
  if (IsWindowVisible(hwnd) && win32::WindowText(hwnd).rfind(u"Help:", 0) == 0) ++*reinterpret_cast<int*>(lp);
  return TRUE;
}

class HelpWindow : public WindowTest {
 protected:
  HWND Help() const { return ui::Form2->Handle(); }
  HWND Memo() const { return ui::Form2->Memo1->Handle(); }
  HWND Button() const { return ui::Form2->BitBtn1->Handle(); }
  // Pumps messages after the command so that showing, activation and focus changes have settled
  // before a test looks at them.
  void ShowHelp() {
    Command(ID_HELP);
    PumpFor(50);
  }
  // The stored lines of the help text, as the resource file holds them.
  static std::vector<UString> ResourceLines() {
    std::string text = testsupport::ReadFile(VESMARK_SOURCE_DIR "/resources/help.txt");
    std::vector<UString> lines;
    size_t start = 0;
    while (start < text.size()) {
      // Cuts after each newline and drops it, so blank lines are kept as empty strings and a final
      // newline adds no extra line: "a\n\nb\n" gives "a", "" and "b".
      size_t end = text.find('\n', start);
      lines.push_back(platform::Utf8ToUtf16(text.substr(start, end - start)));
      start = end + 1;
    }
    return lines;
  }
  // Bounds holds the width and height in right and bottom, as the button's 61 by 25 shows. The
  // memo fills the client area except for a 41 pixel strip at the bottom, and the button keeps its
  // distance from the right and bottom edges. For a client area of 524 by 362 that puts the button
  // at 440, 330 and makes the memo 321 high.
  void ExpectAnchored() {
    SIZE client = ClientSize(Help());
    RECT memo = Bounds(Memo()), button = Bounds(Button());
    EXPECT_EQ(memo.left, 0);
    EXPECT_EQ(memo.top, 0);
    EXPECT_EQ(memo.right, client.cx);
    EXPECT_EQ(memo.bottom, client.cy - 41);
    EXPECT_EQ(button.left, client.cx - 23 - 61);
    EXPECT_EQ(button.top, client.cy - 7 - 25);
    EXPECT_EQ(button.right, 61);
    EXPECT_EQ(button.bottom, 25);
  }
  // Every stored line begins a line of the memo's display.
  void ExpectEachStoredLineOnALineOfItsOwn() {
    std::vector<UString> lines = ui::Form2->Memo1->Lines();
    LRESULT start = 0, previous_line = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
      // start is a character index into the whole text. The line found by EM_LINEFROMCHAR has its
      // first character at start only if the stored line begins there, not partway along a display
      // line.
      LRESULT line = SendMessageW(Memo(), EM_LINEFROMCHAR, static_cast<WPARAM>(start), 0);
      EXPECT_EQ(SendMessageW(Memo(), EM_LINEINDEX, static_cast<WPARAM>(line), 0), start) << "line " << i + 1;
      EXPECT_GT(line, previous_line) << "line " << i + 1;
      previous_line = line;
      // The 2 is the CR LF between stored lines; word wrap adds no characters to count. An empty
      // first line thus puts the second at index 2.
      start += static_cast<LRESULT>(lines[i].size()) + 2;
    }
  }
};

TEST_F(HelpWindow, IsCreatedHiddenWithItsLayout) {
  HWND w = Help();
  ASSERT_TRUE(IsWindow(w));
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_EQ(Text(w), u"Help: Bitmap to Quorvix PCB File Conversion Utility");
  EXPECT_EQ(ClientSize(w).cx, 524);
  EXPECT_EQ(ClientSize(w).cy, 362);
  LONG style = GetWindowLongW(w, GWL_STYLE);
  // The style is several bits, so the masked value is compared with the whole mask; a nonzero test
  // would pass with only some of them set.
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  // Neither window owns the other.
  EXPECT_EQ(GetWindow(w, GW_OWNER), nullptr);
  // An owned window stays above its owner and is hidden when the owner is minimised, which would
  // break the tests that put the main window in front or minimise it.
  EXPECT_EQ(GetWindow(form->Handle(), GW_OWNER), nullptr);
  EXPECT_NE(GetClassLongPtrW(w, GCLP_HICON), 0);  // the application's icon

  RECT memo = Bounds(Memo());
  EXPECT_EQ(memo.left, 0);
  EXPECT_EQ(memo.top, 0);
  EXPECT_EQ(memo.right, 524);
  EXPECT_EQ(memo.bottom, 321);
  LONG ms = GetWindowLongW(Memo(), GWL_STYLE);
  EXPECT_TRUE(ms & ES_MULTILINE);
  EXPECT_TRUE(ms & ES_READONLY);
  EXPECT_TRUE(ms & WS_VSCROLL);
  EXPECT_FALSE(ms & (WS_HSCROLL | ES_AUTOHSCROLL));  // word wrap

  RECT button = Bounds(Button());
  EXPECT_EQ(button.left, 440);
  EXPECT_EQ(button.top, 330);
  EXPECT_EQ(button.right, 61);
  EXPECT_EQ(button.bottom, 25);
  EXPECT_EQ(Text(Button()), u"OK");
  // The button type is a number in the low bits, not a set of flags, so it is masked out and
  // compared.
  EXPECT_EQ(GetWindowLongW(Button(), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  BUTTON_IMAGELIST images{};
  ASSERT_TRUE(SendMessageW(Button(), BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&images)));
  EXPECT_EQ(ImageList_GetImageCount(images.himl), 6);  // normal, hot, pressed, disabled, default, stylus

  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Memo(), WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_EQ(std::wstring(font.lfFaceName), L"Tahoma");
  // A negative height asks for character height without internal leading: 8 points at 96 dpi is 8
  // * 96 / 72, rounded to 11.
  EXPECT_EQ(font.lfHeight, -11);
}

TEST_F(HelpWindow, ShowsTheFiftyLinesOfTheHelpText) {
  std::vector<UString> expected = ResourceLines();
  ASSERT_EQ(expected.size(), 50u);
  EXPECT_EQ(ui::Form2->Memo1->Lines(), expected);
  EXPECT_EQ(expected[0], u"");
  EXPECT_EQ(expected[46], u"");
  EXPECT_EQ(expected[47], u"");
  EXPECT_EQ(expected[1].back(), u' ');  // broken inside a sentence
  EXPECT_NE(expected[2].find(u"spoje.  Ovládání"), UString::npos);
  EXPECT_NE(expected[48].find(u"@example.org"), UString::npos);
  EXPECT_EQ(expected[48].back(), u' ');
  EXPECT_NE(expected[49].find(u"example.org"), UString::npos);
  EXPECT_EQ(expected[49].back(), u'.');
}

TEST_F(HelpWindow, HelpShowsOneWindowAndBringsItToTheFront) {
  ShowHelp();
  EXPECT_TRUE(IsWindowVisible(Help()));
  EXPECT_EQ(GetForegroundWindow(), Help());
  EXPECT_EQ(GetFocus(), Memo());  // first in the tab order
  form->BringToFront();
  PumpFor(30);
  EXPECT_EQ(GetForegroundWindow(), form->Handle());
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));  // not modal
  // The help is already visible but behind the main window, so this request must raise the
  // existing window, and the count below must stay at one.
  Press({VK_F1});
  EXPECT_EQ(GetForegroundWindow(), Help());
  int windows = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountHelpWindows, reinterpret_cast<LPARAM>(&windows));
  EXPECT_EQ(windows, 1);

  // Minimised, it comes back as it was, in front.
  RECT before;
  // Taken before minimising, because the rectangle of a minimised window is not its normal
  // placement.
  GetWindowRect(Help(), &before);
  ShowWindow(Help(), SW_MINIMIZE);
  form->BringToFront();
  PumpFor(30);
  ASSERT_TRUE(IsIconic(Help()));
  Press({VK_F1});
  EXPECT_FALSE(IsIconic(Help()));
  EXPECT_EQ(GetForegroundWindow(), Help());
  RECT after;
  GetWindowRect(Help(), &after);
  EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(HelpWindow, OkAndTheCloseBoxHideItAndTheNextShowingIsAsTheUserLeftIt) {
  ShowHelp();
  // Position, size, scroll and selection are all moved off their starting values, so a window that
  // was rebuilt or reset on showing would fail the comparisons below.
  SetWindowPos(Help(), nullptr, 120, 90, 600, 420, SWP_NOZORDER);
  SendMessageW(Memo(), EM_LINESCROLL, 0, 12);
  // EM_SETSEL does not scroll the caret into view, so the scroll position set above stays.
  SendMessageW(Memo(), EM_SETSEL, 100, 140);
  RECT before;
  GetWindowRect(Help(), &before);
  LRESULT first = SendMessageW(Memo(), EM_GETFIRSTVISIBLELINE, 0, 0);
  ASSERT_GT(first, 0);

  struct Way {
    const char* name;
    std::function<void()> close;
  } ways[] = {
      {"OK clicked", [&] { SendMessageW(Button(), BM_CLICK, 0, 0); }},
      {"close box", [&] { SendMessageW(Help(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"Alt+F4", [&] { Press({VK_MENU, VK_F4}); }},
      {"Enter on OK", [&] { SetFocus(Button()); Press({VK_RETURN}); }},
      {"Space on OK", [&] { SetFocus(Button()); Press({VK_SPACE}); }},
  };
  // Each way is compared with the state recorded before the first one, so a small shift at each
  // showing would also be caught.
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    way.close();
    PumpFor(30);
    EXPECT_FALSE(IsWindowVisible(Help()));
    EXPECT_TRUE(IsWindow(Help()));
    EXPECT_FALSE(App().Terminated());
    ShowHelp();
    ASSERT_TRUE(IsWindowVisible(Help()));
    RECT after;
    GetWindowRect(Help(), &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_EQ(SendMessageW(Memo(), EM_GETFIRSTVISIBLELINE, 0, 0), first);
    DWORD from = 0, to = 0;
    SendMessageW(Memo(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 100u);
    EXPECT_EQ(to, 140u);
  }
}

TEST_F(HelpWindow, ResizingKeepsTheAnchorsAndTheMinimumSize) {
  ShowHelp();
  struct Size {
    int width, height;  // asked for
    int expected_width, expected_height;
  } sizes[] = {{800, 600, 800, 600}, {488, 130, 488, 130}, {300, 100, 488, 130}, {640, 90, 640, 130}, {533, 389, 533, 389}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.width * 1000 + s.height);
    SetWindowPos(Help(), nullptr, 0, 0, s.width, s.height, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(WindowSize(Help()).cx, s.expected_width);
    EXPECT_EQ(WindowSize(Help()).cy, s.expected_height);
    ExpectAnchored();
  }
  ShowWindow(Help(), SW_MAXIMIZE);
  PumpFor(30);
  ExpectAnchored();
  // The new width wraps the text again, so the line starts are checked both maximised and after
  // restoring to 533 by 389, the last size in the table.
  ExpectEachStoredLineOnALineOfItsOwn();
  ShowWindow(Help(), SW_RESTORE);
  PumpFor(30);
  ExpectAnchored();
  ExpectEachStoredLineOnALineOfItsOwn();
}

TEST_F(HelpWindow, KeysInTheMemoChangeNothingAndEscPressesNothing) {
  ShowHelp();
  ASSERT_EQ(GetFocus(), Memo());
  const std::vector<UString> text = ui::Form2->Memo1->Lines();
  // The casts give the list one element type, which deduction needs. Enter must not reach the
  // default OK button from the memo, or the window would hide.
  for (WORD key : {WORD(VK_RETURN), WORD(VK_ESCAPE), WORD('A'), WORD(VK_DELETE), WORD(VK_BACK)}) {
    Press({key});
    SCOPED_TRACE(key);
    EXPECT_TRUE(IsWindowVisible(Help()));
    EXPECT_EQ(GetFocus(), Memo());
  }
  EXPECT_EQ(ui::Form2->Memo1->Lines(), text);
  Press({VK_TAB});
  EXPECT_EQ(GetFocus(), Button());
  Press({VK_ESCAPE});
  EXPECT_TRUE(IsWindowVisible(Help()));
  Press({VK_SHIFT, VK_TAB});
  EXPECT_EQ(GetFocus(), Memo());
  EXPECT_TRUE(boxes.empty());
}

// Also while the main window is minimised.
TEST_F(HelpWindow, MainMenuShortcutsWorkWhileItHasTheFocus) {
  for (bool minimised : {false, true}) {
    SCOPED_TRACE(minimised ? "main window minimised" : "main window open");
    // Emptied for each pass so that the count of one below refers to this pass alone.
    dialogs.clear();
    if (minimised) ShowWindow(form->Handle(), SW_MINIMIZE);
    ShowHelp();
    ASSERT_EQ(GetForegroundWindow(), Help());
    // Queued before the key press, because the dialog has already come and gone when Press
    // returns.
    answers.push_back(std::nullopt);
    Press({VK_CONTROL, 'O'});
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(dialogs[0].save);
    EXPECT_EQ(dialogs[0].owner, Help());  // the dialog belongs to the active window
    Press({VK_CONTROL, 'S'});             // disabled: nothing
    EXPECT_EQ(dialogs.size(), 1u);
    // Using the shortcut from the help must neither restore nor minimise the main window.
    // Comparing with FALSE turns the BOOL into a bool.
    EXPECT_EQ(IsIconic(form->Handle()) != FALSE, minimised);
  }
}

// Unlike the help's own close box, which only hides that window, closing the main window
// terminates the application even while the help is visible.
TEST_F(HelpWindow, ClosingTheMainWindowEndsTheProgramWithTheHelpOpen) {
  ShowHelp();
  SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  PumpFor(30);
  EXPECT_TRUE(App().Terminated());
}

}  // namespace
}  // namespace uitest
