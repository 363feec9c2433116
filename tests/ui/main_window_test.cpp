// The main window: its state at start, its menu, shortcuts and interlocks,
// the label, opening bitmaps and the failures of opening.
#include "tests/ui/window_test.h"

#include <commctrl.h>

#include <vector>

#include "platform/filenames.h"
#include "resources/layouts.h"
#include "win32/format.h"

namespace uitest {
namespace {

using platform::U;

// Fixture for the tests of the main window. A test drives the form through Open, Command, Press or
// SetTrackBar and then reads the result from real window handles as well as from the form's
// fields. Replies for file dialogs are queued in answers before the action that shows the dialog;
// dialogs and boxes record what was shown, so their sizes tell how many dialogs and messages a
// test has caused.
class MainWindow : public WindowTest {};

// The layout's rows, as the window's components and as TForm1's fields, in
// their declared order.
TEST_F(MainWindow, ComponentsAreTheTwentyOneOfTheLayoutInOrder) {
  const win32::FormDef& layout = resources::kForm1;
  // The order here must match the rows of kForm1, because the loop below compares by index. A
  // component added to the layout needs its field at the same place in this list and a new count
  // in the assertion.
  const std::vector<const win32::Component*> fields = {
      form->Image1, form->MainMenu1, form->OpenDialog1, form->SaveDialog1, form->File1, form->OpenPicture1,
      form->SavePCBFile1, form->N1, form->Exit1, form->TrackBar1, form->Label1, form->RadioGroup1, form->Options1,
      form->ConvertToComponent1, form->ConverttoLayout1, form->N2, form->VerticalSegments1,
      form->ElongateWhereNecessary1, form->ElongateAll1, form->Help1, form->Panel1};
  // These two are ASSERTs because the loop indexes the fields, the components and the layout rows
  // with one counter; unequal lengths would read past the end of one of them.
  ASSERT_EQ(layout.componentCount, 21u);
  ASSERT_EQ(form->Components().size(), layout.componentCount);
  for (size_t i = 0; i < layout.componentCount; ++i) {
    EXPECT_EQ(form->Components()[i]->Name(), layout.components[i].name) << i;
    // Comparing pointers, not names, catches a field that was bound to a different component of
    // the form.
    EXPECT_EQ(fields[i], form->Components()[i].get()) << platform::Utf16ToUtf8(layout.components[i].name);
  }
}

TEST_F(MainWindow, StartsWithTheStoredSettings) {
  HWND w = form->Handle();
  EXPECT_EQ(Text(w), u"Bitmap to Quorvix PCB File Conversion Utility");
  EXPECT_EQ(form->Scale, 1);
  EXPECT_EQ(form->MaxLayer, 0);
  EXPECT_EQ(form->L, nullptr);
  EXPECT_EQ(form->Cursor(), win32::crDefault);
  EXPECT_EQ(Text(form->Label1->Handle()), u"Line Spacing 0.0254 mm\r\nBitmap Size 0.0000 by 0.0000 mm");
  EXPECT_FALSE(MenuEnabled(ID_SAVEPCBFILE));
  EXPECT_TRUE(MenuEnabled(ID_OPENPICTURE));
  EXPECT_TRUE(MenuChecked(ID_CONVERTTOCOMPONENT));
  EXPECT_FALSE(MenuChecked(ID_CONVERTTOLAYOUT));
  EXPECT_TRUE(MenuChecked(ID_VERTICALSEGMENTS));
  EXPECT_TRUE(MenuChecked(ID_ELONGATEWHERENECESSARY));
  EXPECT_FALSE(MenuChecked(ID_ELONGATEALL));
  EXPECT_EQ(form->RadioGroup1->ItemIndex(), 1);
  EXPECT_EQ(SendMessageW(form->RadioGroup1->ItemHandle(0), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(form->RadioGroup1->ItemHandle(1), BM_GETCHECK, 0, 0), BST_CHECKED);
  HWND tb = form->TrackBar1->Handle();
  // Row 9 is the track bar when counting from Image1 as 0. The name is asserted next, so that a
  // reordered layout stops the test here and does not compare the bar with another component's
  // numbers.
  const win32::ComponentDef& bar = resources::kForm1.components[9];
  ASSERT_EQ(platform::UString(bar.name), u"TrackBar1");
  EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), bar.position);
  EXPECT_EQ(SendMessageW(tb, TBM_GETRANGEMIN, 0, 0), bar.min);
  EXPECT_EQ(SendMessageW(tb, TBM_GETRANGEMAX, 0, 0), bar.max);
  EXPECT_EQ(SendMessageW(tb, TBM_GETLINESIZE, 0, 0), bar.lineSize);
  EXPECT_EQ(SendMessageW(tb, TBM_GETPAGESIZE, 0, 0), bar.pageSize);
  // The count includes the ticks at both ends: a range of 1 to 10 gives 10 - 1 + 1 = 10.
  EXPECT_EQ(SendMessageW(tb, TBM_GETNUMTICS, 0, 0), bar.max - bar.min + 1);  // one at every value
  LONG tb_style = GetWindowLongW(tb, GWL_STYLE);
  // The horizontal and ticks-below styles have the value 0 and cannot be tested for, so the test
  // checks that their opposites are absent.
  EXPECT_FALSE(tb_style & (TBS_VERT | TBS_TOP | TBS_TOOLTIPS | TBS_NOTICKS));
  EXPECT_TRUE(IsWindowVisible(form->Panel1->Handle()));
  EXPECT_EQ(Text(form->Panel1->Handle()), u"Copyright \u00A9 2026 Vesmark developers");
  EXPECT_EQ(GetFocus(), tb);  // first in the tab order
  LONG style = GetWindowLongW(w, GWL_STYLE);
  // Only the masked bits are compared; other style bits may change without failing the test.
  EXPECT_EQ(style & (WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
            WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & (WS_HSCROLL | WS_VSCROLL));
}

// 384 x 242 client pixels would make the window smaller than 400 x 300.
TEST_F(MainWindow, OpensAtItsMinimumOuterSize) {
  HWND w = form->Handle();
  SIZE expected = OuterFor(w, 384, 242, 400, 300);
  SIZE outer = WindowSize(w);
  EXPECT_EQ(outer.cx, expected.cx);
  EXPECT_EQ(outer.cy, expected.cy);
  EXPECT_EQ(outer.cx, 400);
  EXPECT_EQ(outer.cy, 300);
  // Asking for 100 x 100 shows that the minimum also holds for a later resize and not just for the
  // size at opening. SWP_NOMOVE makes the two zeros before it irrelevant.
  SetWindowPos(w, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  outer = WindowSize(w);
  EXPECT_EQ(outer.cx, 400);
  EXPECT_EQ(outer.cy, 300);
}

TEST_F(MainWindow, ControlsStandWhereTheLayoutPutsThem) {
  // Collects the names of the rows that were really checked. Without the comparison after the
  // loop, a row whose component stopped being a Control would be skipped by the continue and
  // nobody would notice.
  std::vector<std::string> placed;
  for (size_t i = 0; i < resources::kForm1.componentCount; ++i) {
    const win32::ComponentDef& row = resources::kForm1.components[i];
    const auto* control = dynamic_cast<const win32::Control*>(form->Components()[i].get());
    if (!control) continue;  // menus and dialogs have no window of their own
    placed.push_back(platform::Utf16ToUtf8(row.name));
    SCOPED_TRACE(platform::Utf16ToUtf8(row.name));
    // Bounds gives the position in left and top, but the width and height in right and bottom,
    // which is why those are compared with row.width and row.height.
    RECT b = Bounds(control->Handle());
    EXPECT_EQ(b.left, row.left);
    EXPECT_EQ(b.top, row.top);
    // A row that sizes itself takes its extent from its text and the font, so the layout's numbers
    // do not apply; LabelSizesItselfToItsText measures that case.
    if (!row.autoSize) {
      EXPECT_EQ(b.right, row.width);
      EXPECT_EQ(b.bottom, row.height);
    }
    if (row.caption) {
      EXPECT_EQ(Text(control->Handle()), row.caption);
    }
  }
  EXPECT_EQ(placed, (std::vector<std::string>{"Image1", "TrackBar1", "Label1", "RadioGroup1", "Panel1"}));
  // The file-format group's items, as the texts of its buttons.
  EXPECT_EQ(form->RadioGroup1->ItemCount(), 2);
  // The layout holds the items as one string with a newline between them and none at the end.
  EXPECT_EQ(Text(form->RadioGroup1->ItemHandle(0)) + u"\n" + Text(form->RadioGroup1->ItemHandle(1)),
            resources::kForm1.components[11].items);
  // As the user reads them, and as the formats' layers are.
  EXPECT_EQ(Text(form->RadioGroup1->ItemHandle(0)), u"4.30 (Layers 13 && 15)");
  // The doubled ampersand is the escape for a literal one: the user sees "Layers 21 & 23", and no
  // access key is made from it.
  EXPECT_EQ(Text(form->RadioGroup1->ItemHandle(1)), u"4.40 (Layers 21 && 23)");
  // The panel lies over the image area.
  EXPECT_EQ(ChildWindowFromPointEx(form->Handle(), POINT{100, 150}, CWP_SKIPINVISIBLE), form->Panel1->Handle());
}

// The label takes the size of its two lines.
TEST_F(MainWindow, LabelSizesItselfToItsText) {
  HWND label = form->Label1->Handle();
  UString text = Text(label);
  HDC dc = GetDC(label);
  // A fresh DC has the system font selected. Without the form's font the text would be measured
  // with other glyph widths and the comparison would be meaningless.
  HGDIOBJ old = SelectObject(dc, form->Font());
  RECT need{0, 0, 0, 0};
  // DT_CALCRECT draws nothing; it grows the empty rectangle to the widest line and the height of
  // both lines. The length -1 relies on the terminating zero of the string.
  DrawTextW(dc, reinterpret_cast<const wchar_t*>(text.c_str()), -1, &need, DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  RECT b = Bounds(label);
  EXPECT_EQ(b.right, need.right);
  EXPECT_EQ(b.bottom, need.bottom);
  EXPECT_GT(b.bottom, 20);  // two lines
  LONG_PTR style = GetWindowLongW(label, GWL_STYLE);
  // The static control's type is a number in the low bits, not a set of flags, so it is masked and
  // compared whole. This type breaks lines only at the line ends in the text, which keeps the
  // label at two lines whatever its width.
  EXPECT_EQ(style & SS_TYPEMASK, SS_LEFTNOWORDWRAP);
}

TEST_F(MainWindow, MenuHasItsCaptionsShortcutsAndKinds) {
  HMENU bar = GetMenu(form->Handle());
  ASSERT_NE(bar, nullptr);
  // Reads one menu item by position, since TRUE makes GetMenuItemInfoW take pos as an index and
  // not as a command id. The caption is copied into its own string because info.dwTypeData points
  // into the local buffer, which ends with the call.
  auto item = [](HMENU m, UINT pos) {
    wchar_t text[128] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STATE;
    info.dwTypeData = text;
    info.cch = 127;
    EXPECT_TRUE(GetMenuItemInfoW(m, pos, TRUE, &info));
    struct {
      UString caption;
      MENUITEMINFOW info;
    } r{win32::FromW(text), info};
    return r;
  };
  ASSERT_EQ(GetMenuItemCount(bar), 3);
  EXPECT_EQ(item(bar, 0).caption, u"&File");
  EXPECT_EQ(item(bar, 1).caption, u"&Options");
  auto help = item(bar, 2);
  EXPECT_EQ(help.caption, u"&Help");
  EXPECT_EQ(help.info.hSubMenu, nullptr);  // a command in the bar itself
  EXPECT_EQ(help.info.wID, static_cast<UINT>(ID_HELP));

  // One expected item: the submenu's index in the bar, the position in it, and what stands there.
  // The text after the tab is only what the menu displays; that the keys work is checked on the
  // accelerator table further down.
  struct Row {
    int menu;
    UINT pos;
    const char16_t* caption;  // nullptr: a separator
    UINT id;
    bool radio;
  } rows[] = {
      {0, 0, u"&Open Bitmap...\tCtrl+O", ID_OPENPICTURE, false},
      {0, 1, u"&Save PCB File...\tCtrl+S", ID_SAVEPCBFILE, false},
      {0, 2, nullptr, ID_N1, false},
      {0, 3, u"E&xit\tAlt+X", ID_EXIT, false},
      {1, 0, u"Convert to &Component", ID_CONVERTTOCOMPONENT, true},
      {1, 1, u"Convert to &Layout", ID_CONVERTTOLAYOUT, true},
      {1, 2, nullptr, ID_N2, false},
      {1, 3, u"&Vertical Segments", ID_VERTICALSEGMENTS, false},
      {1, 4, u"&Elongate Where Necessary", ID_ELONGATEWHERENECESSARY, false},
      {1, 5, u"Elongate &All", ID_ELONGATEALL, false},
  };
  // The counts are checked as well as the rows, because an extra item at the end of a submenu
  // would not be met by the loop.
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 0)), 4);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 1)), 6);
  for (const Row& r : rows) {
    auto i = item(GetSubMenu(bar, r.menu), r.pos);
    SCOPED_TRACE(r.pos);
    EXPECT_EQ(i.info.wID, r.id);
    if (!r.caption) {
      EXPECT_TRUE(i.info.fType & MFT_SEPARATOR);
      continue;
    }
    EXPECT_EQ(i.caption, r.caption);
    EXPECT_EQ((i.info.fType & MFT_RADIOCHECK) != 0, r.radio);
  }

  // The shortcuts, as the accelerator table holds them.
  HACCEL table = form->Menu()->Accelerators();
  // There is room for more than the four expected entries, so that a fifth shortcut shows up as n
  // == 5 and is not cut off unseen.
  ACCEL accel[8];
  int n = CopyAcceleratorTableW(table, accel, 8);
  ASSERT_EQ(n, 4);
  struct Key {
    BYTE flags;
    WORD key;
    WORD cmd;
  } keys[] = {{FVIRTKEY | FCONTROL, 'O', ID_OPENPICTURE},
              {FVIRTKEY | FCONTROL, 'S', ID_SAVEPCBFILE},
              {FVIRTKEY | FALT, 'X', ID_EXIT},
              {FVIRTKEY, VK_F1, ID_HELP}};
  for (int i = 0; i < n; ++i) {
    // Bit 0x80 can be set on the last entry of an accelerator table to mark its end. It is masked
    // out because it says nothing about the key.
    EXPECT_EQ(accel[i].fVirt & ~0x80, keys[i].flags);
    EXPECT_EQ(accel[i].key, keys[i].key);
    EXPECT_EQ(accel[i].cmd, keys[i].cmd);
  }
}

// The option items after a sequence of clicks.
TEST_F(MainWindow, OptionItemsFollowTheirInterlocks) {
  // Clicks made one after another on a fresh window, and the five check marks expected afterwards.
  // Wherever all is true, necessary is true too: checking All also checks Where Necessary, and
  // unchecking Where Necessary clears All. For example, Where Necessary then All first gives
  // false/false and then true/true.
  struct Case {
    std::vector<int> clicks;
    bool component, layout, vertical, necessary, all;
  } cases[] = {
      {{}, true, false, true, true, false},
      {{ID_CONVERTTOCOMPONENT}, true, false, true, true, false},
      {{ID_CONVERTTOLAYOUT}, false, true, true, true, false},
      {{ID_CONVERTTOLAYOUT, ID_CONVERTTOLAYOUT}, false, true, true, true, false},
      {{ID_CONVERTTOLAYOUT, ID_CONVERTTOCOMPONENT}, true, false, true, true, false},
      {{ID_VERTICALSEGMENTS}, true, false, false, true, false},
      {{ID_VERTICALSEGMENTS, ID_VERTICALSEGMENTS}, true, false, true, true, false},
      {{ID_ELONGATEALL}, true, false, true, true, true},
      {{ID_ELONGATEALL, ID_ELONGATEWHERENECESSARY}, true, false, true, false, false},
      // Checking Where Necessary again does not bring All back.
      {{ID_ELONGATEALL, ID_ELONGATEWHERENECESSARY, ID_ELONGATEWHERENECESSARY}, true, false, true, true, false},
      {{ID_ELONGATEWHERENECESSARY}, true, false, true, false, false},
      {{ID_ELONGATEWHERENECESSARY, ID_ELONGATEALL}, true, false, true, true, true},
      // Unchecking All leaves Where Necessary as it is.
      {{ID_ELONGATEALL, ID_ELONGATEALL}, true, false, true, true, false},
  };
  for (const Case& c : cases) {
    // The framework calls SetUp once for a test, not for each row of a table. Calling both by hand
    // gives each case the starting settings, so no row depends on the one before it.
    TearDown();
    SetUp();
    for (int id : c.clicks) Command(id);
    SCOPED_TRACE(::testing::PrintToString(c.clicks));
    EXPECT_EQ(MenuChecked(ID_CONVERTTOCOMPONENT), c.component);
    EXPECT_EQ(MenuChecked(ID_CONVERTTOLAYOUT), c.layout);
    EXPECT_EQ(MenuChecked(ID_VERTICALSEGMENTS), c.vertical);
    EXPECT_EQ(MenuChecked(ID_ELONGATEWHERENECESSARY), c.necessary);
    EXPECT_EQ(MenuChecked(ID_ELONGATEALL), c.all);
  }
}

TEST_F(MainWindow, RadioItemsKeepTheirRadioMarkAndOthersTheirCheckMark) {
  // The clicks come first because changing a check mark also updates the menu item; the test is
  // that this update leaves the item's type as it was.
  Command(ID_CONVERTTOLAYOUT);
  Command(ID_ELONGATEALL);
  // Here the item is found by command id (FALSE), and the search from the menu bar goes down into
  // the submenus.
  auto type = [&](int id) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    GetMenuItemInfoW(GetMenu(form->Handle()), static_cast<UINT>(id), FALSE, &info);
    return info.fType;
  };
  EXPECT_TRUE(type(ID_CONVERTTOCOMPONENT) & MFT_RADIOCHECK);
  EXPECT_TRUE(type(ID_CONVERTTOLAYOUT) & MFT_RADIOCHECK);
  for (int id : {ID_VERTICALSEGMENTS, ID_ELONGATEWHERENECESSARY, ID_ELONGATEALL})
    EXPECT_FALSE(type(id) & MFT_RADIOCHECK) << id;
}

TEST_F(MainWindow, FileFormatGroupIsReachedWithTabAndChangedWithTheArrows) {
  ASSERT_EQ(GetFocus(), form->TrackBar1->Handle());
  Press({VK_TAB});
  EXPECT_EQ(GetFocus(), form->RadioGroup1->ItemHandle(1));  // the selected item
  // The arrow moves within the group and selects as it goes, from item 1 to item 0. The group is a
  // single tab stop, so the next Tab leaves it and returns to the track bar.
  Press({VK_LEFT});
  EXPECT_EQ(form->RadioGroup1->ItemIndex(), 0);
  Press({VK_TAB});
  EXPECT_EQ(GetFocus(), form->TrackBar1->Handle());
  Press({VK_MENU, 'I'});  // the group's access key
  // The access key leads to the item selected now, which the arrow changed to 0, and not to the
  // one selected at start.
  EXPECT_EQ(GetFocus(), form->RadioGroup1->ItemHandle(0));
}

TEST_F(MainWindow, TrackBarKeysMoveThePitchWithinOneToTen) {
  // The steps build on each other: from 1, Right gives 2, Page Down adds 2 for 4, End gives 10,
  // and Right stays at 10. Page Up then gives 8, Left 7, Home 1, and the last Left stays at 1.
  struct Step {
    WORD key;
    int position;
  } steps[] = {{VK_RIGHT, 2}, {VK_NEXT, 4}, {VK_END, 10}, {VK_RIGHT, 10}, {VK_PRIOR, 8}, {VK_LEFT, 7},
               {VK_HOME, 1},  {VK_LEFT, 1}};
  SetFocus(form->TrackBar1->Handle());
  for (const Step& s : steps) {
    Press({s.key}, 80);
    SCOPED_TRACE(s.position);
    EXPECT_EQ(SendMessageW(form->TrackBar1->Handle(), TBM_GETPOS, 0, 0), s.position);
    EXPECT_EQ(form->Scale, s.position);
  }
}

TEST_F(MainWindow, LabelShowsPitchAndSizeInMillimetres) {
  // The expected text is pixels times position times 0.0254 mm. For 123 x 45 at position 3 the
  // pitch is 0.0762 mm, so the size is 123 * 0.0762 = 9.3726 by 45 * 0.0762 = 3.4290 mm.
  struct Case {
    int position, width, height;
    const char16_t* text;
  } cases[] = {
      {1, 0, 0, u"Line Spacing 0.0254 mm\r\nBitmap Size 0.0000 by 0.0000 mm"},
      {3, 123, 45, u"Line Spacing 0.0762 mm\r\nBitmap Size 9.3726 by 3.4290 mm"},
      {10, 100, 50, u"Line Spacing 0.2540 mm\r\nBitmap Size 25.4000 by 12.7000 mm"},
      {7, 4000, 1, u"Line Spacing 0.1778 mm\r\nBitmap Size 711.2000 by 0.1778 mm"},  // no digit grouping
  };
  for (const Case& c : cases) {
    // A width of 0 stands for the empty picture. The track bar is set after the picture, so that
    // the label is read once both of its inputs are in place.
    form->Image1->SetPicture(c.width ? image::Picture(c.width, c.height,
                                                         std::vector<image::TColor>(size_t(c.width) * c.height))
                                     : image::Picture());
    SetTrackBar(c.position);
    EXPECT_EQ(form->Scale, c.position);
    EXPECT_EQ(Text(form->Label1->Handle()), c.text);
  }
}

TEST_F(MainWindow, OpeningABitmapSizesImageAndWindowAndEnablesSaving) {
  // 10 x 10 and 123 x 45 both need less than the minimum window, while 600 x 500 needs more.
  // Opening them in turn makes the window grow and shrink again.
  auto small = Write("small.bmp", WhiteBmp(10, 10));
  auto big = Write("big.bmp", WhiteBmp(600, 500));
  auto other = Write("other.bmp", WhiteBmp(123, 45));
  HWND w = form->Handle();

  Open(small);
  ASSERT_TRUE(boxes.empty()) << platform::Utf16ToUtf8(boxes[0].text);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_FALSE(dialogs[0].save);
  EXPECT_EQ(dialogs[0].filter, u"Bitmap (*.bmp)|*.bmp");
  EXPECT_EQ(dialogs[0].defaultExt, u"*.bmp");
  EXPECT_EQ(dialogs[0].fileName, u"");
  // OFN_EXPLORER is masked out, so the test neither demands nor forbids it; the remaining flags
  // must match exactly.
  EXPECT_EQ(win32::FileDialogFlags(dialogs[0].options) & ~OFN_EXPLORER,
            static_cast<DWORD>(OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ENABLESIZING));
  RECT image = Bounds(form->Image1->Handle());
  EXPECT_EQ(image.right, 10);
  EXPECT_EQ(image.bottom, 10);
  EXPECT_EQ(WindowSize(w).cx, 400);
  EXPECT_EQ(WindowSize(w).cy, 300);
  EXPECT_FALSE(IsWindowVisible(form->Panel1->Handle()));
  EXPECT_TRUE(MenuEnabled(ID_SAVEPCBFILE));
  EXPECT_EQ(Text(form->Label1->Handle()), u"Line Spacing 0.0254 mm\r\nBitmap Size 0.2540 by 0.2540 mm");

  Open(big);
  EXPECT_EQ(dialogs.back().fileName, PathText(small));  // the last confirmed path
  // The client area is the picture plus 7 across and 98 down: 600 + 7 = 607 and 500 + 98 = 598.
  // The same margins give the other client sizes expected in this file.
  EXPECT_EQ(ClientSize(w).cx, 607);
  EXPECT_EQ(ClientSize(w).cy, 598);
  image = Bounds(form->Image1->Handle());
  EXPECT_EQ(image.right, 600);
  EXPECT_EQ(image.bottom, 500);

  Open(small);  // the minimum again after a larger picture
  EXPECT_EQ(WindowSize(w).cx, 400);
  EXPECT_EQ(WindowSize(w).cy, 300);

  // The pitch is changed before opening, to show that a new picture is measured with the current
  // pitch and does not reset it to 1.
  SetTrackBar(3);
  Open(other);
  EXPECT_EQ(WindowSize(w).cx, 400);  // 130 x 143 client pixels are below the minimum
  EXPECT_EQ(WindowSize(w).cy, 300);
  EXPECT_EQ(Bounds(form->Image1->Handle()).right, 123);
  EXPECT_EQ(Text(form->Label1->Handle()), u"Line Spacing 0.0762 mm\r\nBitmap Size 9.3726 by 3.4290 mm");
  EXPECT_FALSE(IsWindowVisible(form->Panel1->Handle()));
  EXPECT_TRUE(boxes.empty());
}

// The help window stays open while the main window is minimised, and Ctrl+O
// in it opens a picture: the window comes back sized to that picture. A
// maximised window is sized to it at once and comes back to it as well.
TEST_F(MainWindow, APictureOpenedWhileMinimisedOrMaximisedSizesTheRestoredWindow) {
  auto first = Write("first.bmp", WhiteBmp(500, 300));
  auto second = Write("second.bmp", WhiteBmp(700, 500));
  auto small = Write("small.bmp", WhiteBmp(10, 10));
  HWND w = form->Handle();
  Open(first);
  ASSERT_EQ(ClientSize(w).cx, 507);
  ASSERT_EQ(ClientSize(w).cy, 398);
  RECT before;
  GetWindowRect(w, &before);

  ShowWindow(w, SW_MINIMIZE);
  Command(ID_HELP);
  PumpFor(50);
  ASSERT_EQ(GetForegroundWindow(), ui::Form2->Handle());
  // The answer has to be queued before the keys are pressed, because the dialog is shown and
  // answered while Press runs.
  answers.push_back(PathText(second));
  Press({VK_CONTROL, 'O'});
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_TRUE(IsIconic(w));  // opening restores nothing
  EXPECT_EQ(GetForegroundWindow(), ui::Form2->Handle());
  ShowWindow(w, SW_RESTORE);
  PumpFor(30);
  // 700 + 7 by 500 + 98. The window was 507 x 398 when it was minimised, so this size can only
  // come from the picture opened in the meantime.
  EXPECT_EQ(ClientSize(w).cx, 707);
  EXPECT_EQ(ClientSize(w).cy, 598);
  RECT after;
  GetWindowRect(w, &after);
  EXPECT_EQ(after.left, before.left);  // where it was
  EXPECT_EQ(after.top, before.top);
  RECT image = Bounds(form->Image1->Handle());
  EXPECT_EQ(image.right, 700);
  EXPECT_EQ(image.bottom, 500);

  // A small picture: the minimum outer size, minimised as well.
  ShowWindow(w, SW_MINIMIZE);
  Open(small);
  ShowWindow(w, SW_RESTORE);
  PumpFor(30);
  EXPECT_EQ(WindowSize(w).cx, 400);
  EXPECT_EQ(WindowSize(w).cy, 300);

  // Maximised, then restored.
  ShowWindow(w, SW_MAXIMIZE);
  PumpFor(30);
  Open(first);
  // Sizing the window does not end its maximised state, so the user still has to restore it.
  EXPECT_TRUE(IsZoomed(w));
  EXPECT_EQ(ClientSize(w).cx, 507);
  EXPECT_EQ(ClientSize(w).cy, 398);
  ShowWindow(w, SW_RESTORE);
  PumpFor(30);
  // The normal size before maximising was the 400 x 300 minimum left by the small picture. Getting
  // 507 x 398 here shows that opening also replaced the size that restoring goes back to.
  EXPECT_EQ(ClientSize(w).cx, 507);
  EXPECT_EQ(ClientSize(w).cy, 398);

  // Minimised from maximised: restored to maximised, then to the picture's size.
  ShowWindow(w, SW_MAXIMIZE);
  ShowWindow(w, SW_MINIMIZE);
  PumpFor(30);
  Open(second);
  ShowWindow(w, SW_RESTORE);
  PumpFor(30);
  // Windows brings a window that was minimised from maximised back to maximised first; the second
  // restore then reaches the normal size.
  EXPECT_TRUE(IsZoomed(w));
  ShowWindow(w, SW_RESTORE);
  PumpFor(30);
  EXPECT_EQ(ClientSize(w).cx, 707);
  EXPECT_EQ(ClientSize(w).cy, 598);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindow, PictureIsPaintedAtItsOwnSizeFromTheTopLeft) {
  // Red, green and blue stripes: the colours must come out the right way round.
  auto p = Write("stripes.bmp", Bmp24(30, 20, [](int x, int) {
                   // These colours have red in the low byte, so 0x0000FF is red and 0xFF0000 is
                   // blue. With the channels swapped, the first and last stripe would change
                   // places.
                   return x < 10 ? 0x0000FFu : x < 20 ? 0x00FF00u : 0xFF0000u;
                 }));
  Open(p);
  // Gives the window time to handle its paint messages; GetPixel reads what is on the window, not
  // the stored picture.
  PumpFor(100);
  HDC dc = GetDC(form->Image1->Handle());
  EXPECT_EQ(GetPixel(dc, 5, 10), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 15, 10), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 25, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 29, 19), RGB(0, 0, 255));
  ReleaseDC(form->Image1->Handle(), dc);
}

// What the picture view shows, as colours with red in the low byte.
std::vector<image::TColor> Shown(HWND view, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows run from the top down, so that pixel x, y is at index y *
  // width + x, as the callers expect.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = GetDC(view);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  // GDI may batch drawing calls. The flush makes sure the copy has been carried out before the
  // memory is read directly through bits.
  GdiFlush();
  std::vector<image::TColor> out;
  const auto* p = static_cast<const uint32_t*>(bits);
  for (int i = 0; i < width * height; ++i) {
    const uint32_t v = p[i];  // blue in the low byte
    // Turns 0xC04020 from the bitmap into 0x2040C0, with red in the low byte. The parentheses
    // around image::RGB keep the RGB macro of the Windows headers from being expanded here.
    out.push_back((image::RGB)((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
  }
  // The bitmap must be out of the DC before it can be deleted. Its memory goes with it, which is
  // why the pixels have been copied to out by now.
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(view, dc);
  return out;
}

TEST_F(MainWindow, PictureOfRunsAndOfManyColoursIsPaintedPixelForPixelAlsoInPart) {
  // Rows of a few long runs, of a colour a pixel, of stripes two pixels wide.
  const int w = 200, h = 120;
  // Gives the expected colour for both the file and the comparison. In the middle band
  // neighbouring pixels differ because x ^ y changes with x; in the last band the two-pixel
  // stripes swap colours from one row to the next.
  auto colour = [](int x, int y) -> image::TColor {
    if (y < 40) return x < 30 + y ? 0x000000u : x < 150 ? 0x2040C0u : 0xFFFFFFu;
    if (y < 80) return (image::RGB)(x * 37 + y, x * 11 + y * 5, x ^ y);
    return (x / 2 + y) % 2 ? 0x00FF00u : 0xFF00FFu;
  };
  Open(Write("mixed.bmp", Bmp24(w, h, colour)));
  ASSERT_EQ(form->Image1->Picture().Width(), w);
  // Row 10 is black for x 0 to 39, one colour for 40 to 149 and white from 150, so three runs. Row
  // 50 is stored pixel by pixel. Both checks make sure the painting test really covers the two
  // ways of storing a row.
  EXPECT_EQ(form->Image1->Picture().Stored(10).run_count, 3u);
  EXPECT_NE(form->Image1->Picture().Stored(50).colours, nullptr);
  PumpFor(100);
  const HWND view = form->Image1->Handle();
  auto expect_picture = [&](const char* when) {
    const std::vector<image::TColor> shown = Shown(view, w, h);
    // Each wrong pixel is counted, but only the first five are reported, so that a picture that is
    // wrong throughout does not flood the output with up to 24000 lines.
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (shown[static_cast<size_t>(y * w + x)] != colour(x, y) && wrong++ < 5)
          ADD_FAILURE() << when << ": pixel " << x << "," << y << " shows " << std::hex
                        << shown[static_cast<size_t>(y * w + x)] << " for " << colour(x, y);
    EXPECT_EQ(wrong, 0) << when;
  };
  expect_picture("first paint");
  // A part across all three kinds of rows, painted over and then repainted.
  const RECT part{37, 33, 151, 97};
  // The part spans rows 33 to 96 and so crosses the bands at 40 and 80. Its left edge cuts through
  // a run and its right edge lies just past the run that ends at 150, so painting has to start and
  // stop inside stored runs.
  HDC dc = GetDC(view);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  FillRect(dc, &part, brush);
  DeleteObject(brush);
  ReleaseDC(view, dc);
  // FALSE asks for no background erase, so any pixel the repaint misses keeps the brush colour and
  // is found by the comparison. UpdateWindow has the paint done at once, before the pixels are
  // read.
  InvalidateRect(view, &part, FALSE);
  UpdateWindow(view);
  expect_picture("after the part was repainted");
}

// A picture of another kind ends as an empty bitmap.
TEST_F(MainWindow, PictureOfAnotherKindEndsAsAnEmptyBitmap) {
  // The lengths are given because the bytes contain zeros, at which a string built from the bare
  // literal would end.
  std::string ico = std::string("\0\0\1\0\1\0", 6) + std::string("\x20\x20\x10\0\1\0\4\0", 8) + std::string(16, '\0');
  std::string wmf = std::string("\xD7\xCD\xC6\x9A", 4) + std::string(40, '\0');
  std::string emf = std::string("\1\0\0\0", 4) + std::string(36, '\0') + std::string(" EMF", 4) + std::string(20, '\0');
  std::string tif = std::string("II*\0", 4) + std::string(12, '\0');
  for (auto [name, bytes] : {std::pair{"pic.ico", ico}, {"pic.wmf", wmf}, {"pic.emf", emf}, {"pic.tif", tif}}) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    // A good bitmap comes first, so that there is an enabled menu item and a size in the label for
    // the second file to take away.
    Open(Write("ok.bmp", WhiteBmp(20, 20)));
    ASSERT_TRUE(MenuEnabled(ID_SAVEPCBFILE));
    Open(Write(name, bytes));
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(MenuEnabled(ID_SAVEPCBFILE));
    EXPECT_TRUE(form->Image1->Picture().IsBitmap());
    EXPECT_EQ(form->Image1->Picture().Width(), 0);
    EXPECT_EQ(Text(form->Label1->Handle()), u"Line Spacing 0.0254 mm\r\nBitmap Size 0.0000 by 0.0000 mm");
    EXPECT_FALSE(IsWindowVisible(form->Panel1->Handle()));
    Press({VK_CONTROL, 'S'});
    EXPECT_EQ(dialogs.size(), 2u);  // no save dialog
  }
}

// Whatever fails to load leaves the window as it was and says why.
TEST_F(MainWindow, FailingLoadLeavesEverythingAsItWas) {
  // One file that cannot be loaded. The message is checked by a function and not against a fixed
  // text, because the message for a missing file contains its path and a reason that is not fixed
  // here.
  struct Case {
    const char* name;
    std::string bytes;  // empty: no such file
    std::function<bool(const UString&, const UString&)> message;  // (text, path)
  } cases[] = {
      {"notes.txt", "text", [](const UString& t, const UString&) { return t == u"Unknown picture file extension (.txt)"; }},
      {"noextension", "text", [](const UString& t, const UString&) { return t == u"Unknown picture file extension (.)"; }},
      {"broken.bmp", "BM not really", [](const UString& t, const UString&) { return t == u"Bitmap image is not valid."; }},
      {"missing.bmp", "",
       [](const UString& t, const UString& path) {
         UString start = u"Cannot open file \"" + path + u"\". ";
         // The extra 1 demands at least one character of reason between the fixed start and the
         // final full stop.
         return t.size() > start.size() + 1 && t.compare(0, start.size(), start) == 0 && t.back() == u'.';
       }},
  };
  for (bool with_picture : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (with_picture ? " after a picture" : " at start"));
      TearDown();
      SetUp();
      if (with_picture) {
        // 450 x 260 needs a client area of 457 x 358, more than the minimum window, so a failure
        // that shrank the window would show.
        Open(Write("first.bmp", WhiteBmp(450, 260)));
        ASSERT_TRUE(boxes.empty());
      }
      // Position 4 differs from the starting 1, so a load that reset the pitch would be noticed.
      // It is set before the label is recorded below.
      SetTrackBar(4);
      HWND w = form->Handle();
      const SIZE outer = WindowSize(w);
      const UString label = Text(form->Label1->Handle());
      const bool panel = IsWindowVisible(form->Panel1->Handle());
      const bool save = MenuEnabled(ID_SAVEPCBFILE);
      const int width = form->Image1->Picture().Width();
      std::filesystem::path p = dir / c.name;
      if (!c.bytes.empty()) testsupport::WriteFile(p, c.bytes);
      Open(p);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_TRUE(c.message(boxes[0].text, PathText(p))) << platform::Utf16ToUtf8(boxes[0].text);
      EXPECT_EQ(boxes[0].caption, App().Title());
      EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
      EXPECT_EQ(WindowSize(w).cx, outer.cx);
      EXPECT_EQ(WindowSize(w).cy, outer.cy);
      EXPECT_EQ(Text(form->Label1->Handle()), label);
      EXPECT_EQ(IsWindowVisible(form->Panel1->Handle()) != 0, panel);
      EXPECT_EQ(MenuEnabled(ID_SAVEPCBFILE), save);
      EXPECT_EQ(form->Image1->Picture().Width(), width);
      EXPECT_EQ(form->Scale, 4);
      // The save dialog is offered the path of the file that failed.
      if (with_picture) {
        // An empty answer cancels the dialog, but its settings are recorded all the same. After
        // broken.bmp it must offer broken.pcb. This is done only with a picture open, since saving
        // is disabled without one.
        answers.push_back(std::nullopt);
        Command(ID_SAVEPCBFILE);
        EXPECT_EQ(dialogs.back().fileName, platform::ChangeFileExt(PathText(p), u".pcb"));
      }
    }
  }
}

TEST_F(MainWindow, CancellingTheOpenDialogChangesNothing) {
  const UString label = Text(form->Label1->Handle());
  answers.push_back(std::nullopt);
  Command(ID_OPENPICTURE);
  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(IsWindowVisible(form->Panel1->Handle()));
  EXPECT_FALSE(MenuEnabled(ID_SAVEPCBFILE));
  EXPECT_EQ(Text(form->Label1->Handle()), label);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindow, ShortcutsAreRealKeys) {
  // Ctrl+S does nothing while saving is disabled.
  Press({VK_CONTROL, 'S'});
  EXPECT_TRUE(dialogs.empty());
  // Ctrl+O runs the open dialog.
  answers.push_back(std::nullopt);
  Press({VK_CONTROL, 'O'});
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_FALSE(dialogs[0].save);
  // Once a bitmap is open, Ctrl+S runs the save dialog.
  Open(Write("pic.bmp", WhiteBmp(5, 5)));
  answers.push_back(std::nullopt);
  Press({VK_CONTROL, 'S'});
  // The three are the cancelled Ctrl+O, the dialog of Open and the one from Ctrl+S.
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_TRUE(dialogs[2].save);
  // Alt+X ends the program.
  EXPECT_FALSE(App().Terminated());
  Press({VK_MENU, 'X'});
  EXPECT_TRUE(App().Terminated());
}

// The menu through the keyboard: Alt+O opens Options, V is the access key of
// Vertical Segments.
TEST_F(MainWindow, MenuOpensWithItsAccessKeys) {
  // Both groups of keys are sent before the messages are pumped: an open menu runs its own message
  // loop, and V is the key that ends it.
  Keys({VK_MENU, 'O'});
  Keys({'V'});
  PumpFor(300);
  // Vertical Segments is checked at start, so a single use of its access key unchecks it.
  EXPECT_FALSE(MenuChecked(ID_VERTICALSEGMENTS));
  Keys({VK_MENU, 'O'});
  Keys({'A'});
  PumpFor(300);
  EXPECT_TRUE(MenuChecked(ID_ELONGATEALL));
  EXPECT_TRUE(MenuChecked(ID_ELONGATEWHERENECESSARY));
}

TEST_F(MainWindow, ExitAndTheCloseBoxEndTheProgram) {
  Command(ID_EXIT);
  PumpFor(30);
  EXPECT_TRUE(App().Terminated());
  // Cleared so that the second check depends on the close box alone and not on what Exit has left
  // behind.
  App().ClearTerminated();
  // This is the message Windows sends for the close box, so the test needs no mouse position.
  SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  PumpFor(30);
  EXPECT_TRUE(App().Terminated());
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace uitest
