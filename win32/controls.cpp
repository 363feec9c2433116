/*
 * Turns the entries of a stored layout into Win32 controls, a menu and file dialogs that belong to
 * a Form. A control's constructor creates its window and passes it to Adopt; the setup that
 * follows uses Handle(), so Adopt has to come first. The slider position and the radio and menu
 * checks are not cached but read back from Windows. User actions arrive in Scroll or Command and
 * leave through Fire as OnChange or OnClick. Menu items work on the menu of their form's MainMenu,
 * which must therefore exist before them.
 */
#include "win32/controls.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "win32/application.h"
#include "win32/gdi.h"
#include "win32/modal.h"
#include "win32/wintext.h"

namespace win32 {

namespace {

DWORD CommonStyle(const ComponentDef& def) {
  // WS_GROUP starts a new dialog group at the control, so the arrow keys of a radio group created
  // before it stop there. A negative tabOrder keeps the control out of the Tab sequence.
  DWORD style = WS_GROUP;
  if (def.visible) style |= WS_VISIBLE;
  if (def.tabOrder >= 0) style |= WS_TABSTOP;
  return style;
}

// A window class of our own whose procedure finds its control through
// GWLP_USERDATA, set from the creation parameter.
void RegisterControlClass(const wchar_t* name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  // Constructors call this for every instance; from the second one on the class is found and
  // nothing is registered again.
  if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &wc)) return;
  wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

template <typename T>
T* ControlFromWindow(HWND hwnd, UINT msg, LPARAM lp) {
  // WM_NCCREATE carries the creation parameter, which is stored for later messages. A message that
  // comes before it yields null, so the window procedures test the result and fall back to default
  // handling.
  if (msg == WM_NCCREATE)
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The pieces of `text` between the separators ("a\n" gives "a" and "").
std::vector<platform::UString> Split(platform::UStringView text, platform::UStringView separator) {
  // The result has at least one piece, since an empty text gives one empty string. The separator
  // must not be empty, or start would never advance. With "\r\n" as separator, "a\r\nb" has its
  // end at 1 and resumes at 3, giving "a" and "b".
  std::vector<platform::UString> out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    out.emplace_back(text.substr(start, end == platform::UStringView::npos ? platform::UStringView::npos : end - start));
    if (end == platform::UStringView::npos) return out;
    start = end + separator.size();
  }
}

}  // namespace

// --- TrackBar --------------------------------------------------------------

TrackBar::TrackBar(Form& owner, const ComponentDef& def) : Control(owner, def) {
  // Ticks below the bar at every `tickFrequency`, no position tool tip.
  Adopt(CreateChild(TRACKBAR_CLASSW, u"", CommonStyle(def) | TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS, 0, def.left,
                    def.top, def.width, def.height, owner.NextControlId()));
  // The range goes in before the position, because the control moves a position outside its
  // current range to the nearest end. FALSE holds back the redraw until the final message asks for
  // it.
  SendMessageW(Handle(), TBM_SETRANGEMIN, FALSE, def.min);
  SendMessageW(Handle(), TBM_SETRANGEMAX, FALSE, def.max);
  SendMessageW(Handle(), TBM_SETLINESIZE, 0, def.lineSize);
  SendMessageW(Handle(), TBM_SETPAGESIZE, 0, def.pageSize);
  SendMessageW(Handle(), TBM_SETTICFREQ, def.tickFrequency, 0);
  SendMessageW(Handle(), TBM_SETPOS, TRUE, def.position);
}

int TrackBar::Position() const { return static_cast<int>(SendMessageW(Handle(), TBM_GETPOS, 0, 0)); }
int TrackBar::Min() const { return static_cast<int>(SendMessageW(Handle(), TBM_GETRANGEMIN, 0, 0)); }
int TrackBar::Max() const { return static_cast<int>(SendMessageW(Handle(), TBM_GETRANGEMAX, 0, 0)); }

// The scroll code is ignored, so steps of a drag count as changes just as its end does. Handlers
// read the new value through Position().
void TrackBar::Scroll(WORD) { Fire(OnChange); }

// --- Label -----------------------------------------------------------------

Label::Label(Form& owner, const ComponentDef& def) : Control(owner, def), auto_size_(def.autoSize) {
  Adopt(CreateChild(L"STATIC", def.caption ? def.caption : u"", CommonStyle(def) | SS_LEFTNOWORDWRAP, 0, def.left,
                    def.top, def.width, def.height, owner.NextControlId()));
  // Measuring needs the window's device context, so this can run only after Adopt.
  AdjustSize(def.caption ? def.caption : u"");
}

void Label::SetCaption(const platform::UString& text) {
  SetText(text);
  AdjustSize(text);
}

void Label::AdjustSize(platform::UStringView text) {
  // Without auto-size the label keeps the bounds of the layout, whatever its text.
  if (!auto_size_) return;
  RECT r{0, 0, 0, 0};
  {
    // A fresh device context has the system font, so the form's font is selected before measuring.
    // The inner block gives both back before the label is resized.
    WindowDC dc(Handle());
    SelectedObject font(dc.Get(), Owner().Font());
    // An empty text would measure as zero height; the label keeps the height of one line and gets
    // width 0.
    if (text.empty()) {
      TEXTMETRICW tm;
      GetTextMetricsW(dc.Get(), &tm);
      r.bottom = tm.tmHeight;
    } else {
      // DT_CALCRECT draws nothing: it widens r to the longest line and sets the bottom to the
      // height of all lines together.
      DrawTextW(dc.Get(), reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()), &r,
                DT_CALCRECT | DT_LEFT | DT_EXPANDTABS);
    }
  }
  SetBounds(Left(), Top(), r.right, r.bottom);
}

// --- RadioGroup ------------------------------------------------------------

RadioGroup::RadioGroup(Form& owner, const ComponentDef& def) : Control(owner, def) {
  DWORD visible = def.visible ? WS_VISIBLE : 0;
  Adopt(CreateChild(L"BUTTON", def.caption ? def.caption : u"", visible | WS_GROUP | BS_GROUPBOX, 0, def.left,
                    def.top, def.width, def.height, owner.NextControlId()));
  std::vector<platform::UString> items = def.items ? Split(def.items, u"\n") : std::vector<platform::UString>{};
  const int columns = std::max(def.columns, 1);
  const int count = static_cast<int>(items.size());
  // Rounds up, so 5 items in 2 columns take (5 + 1) / 2 = 3 rows. The minimum of 1 keeps the
  // division by rows below valid when there are no items.
  const int rows = std::max((count + columns - 1) / columns, 1);
  // The buttons fill the frame below its caption, column by column.
  TEXTMETRICW tm{};
  {
    WindowDC dc(Handle());
    SelectedObject font(dc.Get(), owner.Font());
    GetTextMetricsW(dc.Get(), &tm);
  }
  const int top = tm.tmHeight + 1;
  // Leaves 4 pixels free at the bottom. With a frame height of 105, a text height of 16 and 3
  // rows, top is 17 and each row gets (105 - 17 - 4) / 3 = 28 pixels.
  const int row_height = std::max((def.height - top - 4) / rows, 1);
  const int column_width = (def.width - 16) / columns;
  for (int i = 0; i < count; ++i) {
    // With 3 rows, item 4 lands in column 1, row 1.
    int column = i / rows, row = i % rows;
    // Only the first button starts a group. The others join it, which lets the system clear the
    // old choice on a click and move among them with the arrow keys.
    DWORD style = visible | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0);
    // The buttons are children of the form and not of the frame, so their positions add the
    // frame's own left and top.
    buttons_.push_back(CreateChild(L"BUTTON", items[static_cast<size_t>(i)], style, 0, def.left + 8 + column * column_width,
                                   def.top + top + row * row_height, column_width, row_height, owner.NextControlId()));
  }
  SetWindowSubclass(Handle(), &RadioGroup::FrameProc, 1, 0);
  // Like the buttons of a dialog's group box, they paint over the frame, which
  // lies above them so that Tab and mnemonics reach them after it.
  for (HWND b : buttons_) SetWindowLongW(b, GWL_STYLE, GetWindowLongW(b, GWL_STYLE) & ~WS_CLIPSIBLINGS);
  // Comes last because it works on the finished list of buttons.
  SetItemIndex(def.itemIndex);
}

RadioGroup::~RadioGroup() {
  if (Handle()) RemoveWindowSubclass(Handle(), &RadioGroup::FrameProc, 1);
}

// The group box leaves its inside unpainted; the form clips its children.
LRESULT CALLBACK RadioGroup::FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  if (msg == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_BTNFACE));
    // A nonzero result tells the system that the background has been erased.
    return 1;
  }
  return DefSubclassProc(hwnd, msg, wp, lp);
}

int RadioGroup::ItemIndex() const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (SendMessageW(buttons_[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return static_cast<int>(i);
  // No button is checked, or the group has none.
  return -1;
}

// Tab reaches the group at its selected button.
void RadioGroup::SetItemIndex(int index) {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    bool on = static_cast<int>(i) == index;
    // BM_SETCHECK sends no click notification, so a choice set from code does not fire OnClick.
    SendMessageW(buttons_[i], BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    // With a negative index no button is checked; the first one then takes the tab stop so that
    // Tab can still enter the group.
    bool stop = on || (index < 0 && i == 0);
    LONG style = GetWindowLongW(buttons_[i], GWL_STYLE);
    SetWindowLongW(buttons_[i], GWL_STYLE, stop ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
  }
}

std::vector<HWND> RadioGroup::Windows() const {
  std::vector<HWND> all{Handle()};
  all.insert(all.end(), buttons_.begin(), buttons_.end());
  return all;
}

HWND RadioGroup::FocusWindow() const {
  int i = ItemIndex();
  // Without a selection ItemIndex gives -1, which max turns into the first button. An empty group
  // falls back to its frame.
  return buttons_.empty() ? Handle() : buttons_[static_cast<size_t>(std::max(i, 0))];
}

bool RadioGroup::Owns(HWND hwnd) const {
  return hwnd == Handle() || std::find(buttons_.begin(), buttons_.end(), hwnd) != buttons_.end();
}

void RadioGroup::Command(HWND from, WORD code) {
  // The frame is a BUTTON window too, so its own notifications are filtered out here.
  if (code != BN_CLICKED || from == Handle()) return;
  int index = ItemIndex();
  // The system has already moved the check mark by now. Setting the same index again brings the
  // tab stop along, before the handler runs.
  if (index >= 0) SetItemIndex(index);
  Fire(OnClick);
}

// --- PictureView -----------------------------------------------------------

namespace {
const wchar_t kPictureViewClass[] = L"VesmarkPictureView";
const wchar_t kPanelClass[] = L"VesmarkPanel";
}  // namespace

PictureView::PictureView(Form& owner, const ComponentDef& def) : Control(owner, def) {
  RegisterControlClass(kPictureViewClass, &PictureView::WindowProc);
  // The picture takes no tab stop, even if the layout gives it a tab order.
  Adopt(CreateChild(kPictureViewClass, u"", CommonStyle(def) & ~WS_TABSTOP, 0, def.left, def.top, def.width,
                    def.height, owner.NextControlId()));
}


void PictureView::SetPicture(image::Picture picture) {
  // Takes over the picture by move. The window's size stays as it is; the caller sets it
  // separately.
  picture_ = std::move(picture);
  InvalidateRect(Handle(), nullptr, TRUE);
}

void PictureView::MakeBitmap() {
  // A bitmap is left untouched and needs no repaint. Any other kind of picture is converted in
  // place, which changes what Paint shows.
  if (picture_.IsBitmap()) return;
  picture_.MakeBitmap();
  InvalidateRect(Handle(), nullptr, TRUE);
}

LRESULT CALLBACK PictureView::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = ControlFromWindow<PictureView>(hwnd, msg, lp);
  if (self) {
    if (msg == WM_ERASEBKGND) return 1;  // the paint covers every pixel of the damage
    if (msg == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      // Dispatch lets no exception out, so EndPaint is reached even when painting fails. Without
      // EndPaint the area would stay invalid and WM_PAINT would come again and again.
      App().Dispatch([&] { self->Paint(dc, ps.rcPaint); });
      EndPaint(hwnd, &ps);
      return 0;
    }
    // A request to draw into a foreign device context, passed in wp. There is no damaged area
    // here, so the whole client area is painted.
    if (msg == WM_PRINTCLIENT) {
      RECT r;
      GetClientRect(hwnd, &r);
      App().Dispatch([&] { self->Paint(reinterpret_cast<HDC>(wp), r); });
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The picture from the top-left corner, the rest in the button-face colour;
// only the rows and columns of `area` are sent to the device, a band of rows
// at a time through a buffer of their colours.
void PictureView::Paint(HDC dc, const RECT& area) const {
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  if (!picture_.IsBitmap() || picture_.Width() == 0 || picture_.Height() == 0) return;
  RECT pic{0, 0, picture_.Width(), picture_.Height()}, part;
  // With a 100 by 80 picture and an area from x 90 to 200 and y 0 to 50, part is x 90 to 100 and y
  // 0 to 50: 10 columns and 50 rows. An area wholly beside the picture needs only the background.
  if (!IntersectRect(&part, &area, &pic)) return;
  const int columns = part.right - part.left;
  // The bands go through 64 KiB on the stack: a paint needs no memory of
  // its own, not even when memory runs out. Only a row wider than that takes
  // a buffer from the heap.
  constexpr int kStackColours = 1 << 14;
  image::TColor on_stack[kStackColours];
  // An empty vector takes no heap memory; it is filled just for rows too wide for the stack
  // buffer.
  std::vector<image::TColor> wide;
  image::TColor* colours = on_stack;
  if (columns > kStackColours) {
    wide.resize(static_cast<size_t>(columns));
    colours = wide.data();
  }
  // As many whole rows as fit the buffer: 1000 columns give 16384 / 1000 = 16 rows. For 20000
  // columns the quotient is 0, and the minimum of 1 sends single rows through the heap buffer.
  const int band = std::max(1, std::min<int>(part.bottom - part.top, kStackColours / columns));
  // Our colours hold red in the low byte, so the DIB says where each one is.
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{};
  // biSize counts the header alone; with BI_BITFIELDS the three masks are expected directly behind
  // it, which is how the struct lays them out.
  info.header.biSize = sizeof info.header;
  info.header.biWidth = columns;
  info.header.biPlanes = 1;
  info.header.biBitCount = 32;
  info.header.biCompression = BI_BITFIELDS;
  info.masks[0] = 0x0000FF;
  info.masks[1] = 0x00FF00;
  info.masks[2] = 0xFF0000;
  for (int top = part.top; top < part.bottom; top += band) {
    // The last band may be shorter: 50 rows in bands of 16 go out as 16, 16, 16 and 2.
    const int rows = std::min(band, static_cast<int>(part.bottom) - top);
    for (int i = 0; i < rows; ++i)
      picture_.CopyColours(top + i, part.left, columns, colours + static_cast<size_t>(i) * columns);
    // A negative height says that the first row in the buffer is the top one, matching the order
    // in which CopyColours filled it. It is set for each band because rows can change.
    info.header.biHeight = -rows;  // top-down
    SetDIBitsToDevice(dc, part.left, top, static_cast<DWORD>(columns), static_cast<DWORD>(rows), 0, 0, 0,
                      static_cast<UINT>(rows), colours, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  }
}

// --- Panel -----------------------------------------------------------------

Panel::Panel(Form& owner, const ComponentDef& def) : Control(owner, def), outer_(def.bevelOuter), inner_(def.bevelInner) {
  RegisterControlClass(kPanelClass, &Panel::WindowProc);
  Adopt(CreateChild(kPanelClass, def.caption ? def.caption : u"", CommonStyle(def) & ~WS_TABSTOP, 0, def.left,
                    def.top, def.width, def.height, owner.NextControlId()));
}

LRESULT CALLBACK Panel::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = ControlFromWindow<Panel>(hwnd, msg, lp);
  if (self) {
    switch (msg) {
      // Paint fills the whole client area itself, so erasing beforehand would only add flicker.
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        App().Dispatch([&] { self->Paint(dc); });
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_PRINTCLIENT: App().Dispatch([&] { self->Paint(reinterpret_cast<HDC>(wp)); }); return 0;
      case WM_SETTEXT: {
        // The default procedure stores the new text first; the repaint requested afterwards then
        // reads it through Text().
        LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
        InvalidateRect(hwnd, nullptr, FALSE);
        return r;
      }
      default: break;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void Panel::Paint(HDC dc) const {
  RECT r;
  GetClientRect(Handle(), &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  // BF_ADJUST shrinks r by the edge just drawn. The outer edge must therefore come first: the
  // inner one fits inside it, and the caption is centred in what is left. Bevel::None draws
  // nothing and leaves r alone.
  auto edge = [&](Bevel bevel, UINT lowered, UINT raised) {
    if (bevel != Bevel::None) DrawEdge(dc, &r, bevel == Bevel::Lowered ? lowered : raised, BF_RECT | BF_ADJUST);
  };
  edge(outer_, BDR_SUNKENOUTER, BDR_RAISEDOUTER);
  edge(inner_, BDR_SUNKENINNER, BDR_RAISEDINNER);
  platform::UString caption = Text();
  SelectedObject font(dc, Owner().Font());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawTextW(dc, W(caption), static_cast<int>(caption.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// --- Memo ------------------------------------------------------------------

Memo::Memo(Form& owner, const ComponentDef& def) : Control(owner, def) {
  // Leaving out ES_AUTOHSCROLL is what makes long lines wrap. ES_NOHIDESEL keeps the selection
  // visible when the focus is elsewhere.
  DWORD style = CommonStyle(def) | ES_MULTILINE | ES_WANTRETURN | ES_NOHIDESEL;
  if (def.readOnly) style |= ES_READONLY;
  if (def.scrollBars == ScrollBars::Vertical) style |= WS_VSCROLL;
  Adopt(CreateChild(L"EDIT", u"", style, WS_EX_CLIENTEDGE, def.left, def.top, def.width, def.height,
                    owner.NextControlId()));
  SetWindowSubclass(Handle(), &Memo::SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
  if (def.linesResource) {
    std::string_view bytes = ResourceBytes(def.linesResource, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    // An empty resource is treated like a missing one. The exception leaves the constructor, so
    // the form's creation fails with it.
    if (bytes.empty()) throw std::logic_error("missing text resource for " + platform::Utf16ToUtf8(Name()));
    // One line per LF; the LF of the last line ends it and starts no other.
    std::vector<platform::UString> lines = Split(platform::Utf8ToUtf16(bytes), u"\n");
    // "a\nb\n" splits into "a", "b" and an empty piece, which is dropped. Just one is dropped, so
    // a blank line at the end of the text survives. Split returns at least one piece, so back() is
    // valid.
    if (lines.back().empty()) lines.pop_back();
    SetLines(lines);
  }
}

Memo::~Memo() {
  if (Handle()) RemoveWindowSubclass(Handle(), &Memo::SubclassProc, 1);
}

// An edit control separates lines with CR LF, which SetLines writes as well. An empty memo reads
// back as one empty line, not as none.
std::vector<platform::UString> Memo::Lines() const { return Split(Text(), u"\r\n"); }

// Each line is a line of its own; a line wider than the memo wraps.
void Memo::SetLines(const std::vector<platform::UString>& lines) {
  platform::UString text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The separator goes between lines and not after the last, so Lines() returns what was set
    // without an extra empty line.
    if (i) text += u"\r\n";
    text += lines[i];
  }
  SetText(text);
}

// A read-only memo keeps the window colour.
HBRUSH Memo::CtlColor(HDC dc) {
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  // A system brush belongs to the system, so whoever receives it must not delete it.
  return GetSysColorBrush(COLOR_WINDOW);
}

// The memo asks for Enter only: Tab moves on, Esc goes to the window.
LRESULT CALLBACK Memo::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  if (msg == WM_GETDLGCODE) {
    LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    // lp is null when the question is about the control in general and not about a certain key,
    // hence the test before it is read.
    auto* m = reinterpret_cast<const MSG*>(lp);
    if (m && (m->message == WM_KEYDOWN || m->message == WM_CHAR) && m->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
    return code;
  }
  return DefSubclassProc(hwnd, msg, wp, lp);
}

// --- BitBtn ----------------------------------------------------------------

BitBtn::BitBtn(Form& owner, const ComponentDef& def) : Control(owner, def) {
  is_default_ = def.buttonKind == ButtonKind::OK;
  // The OK kind brings its own caption and ignores the one in the layout.
  platform::UString caption = def.buttonKind == ButtonKind::OK ? platform::UString(u"OK") : platform::UString(def.caption ? def.caption : u"");
  Adopt(CreateChild(L"BUTTON", caption, CommonStyle(def) | (is_default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0,
                    def.left, def.top, def.width, def.height, owner.NextControlId()));
  if (is_default_) owner.SetDefaultButton(this);
  // A button without a glyph ends here and gets no image list, which is why the destructor tests
  // images_.
  if (!def.glyphResource) return;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const GdiObject<HBITMAP> strip(static_cast<HBITMAP>(
      LoadImageW(instance, MAKEINTRESOURCEW(def.glyphResource), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  if (!strip) throw std::logic_error("missing glyph for " + platform::Utf16ToUtf8(Name()));
  BITMAP bm;
  GetObjectW(strip.Get(), sizeof bm, &bm);
  // The strip holds its glyphs side by side in equal widths: 36 pixels with 2 glyphs give a size
  // of 18. A count below 1 is taken as 1.
  const int n = std::max(def.numGlyphs, 1);
  const int size = bm.bmWidth / n;
  // The image list of a button has one image per state: normal, hot,
  // pressed, disabled, default, stylus hot. Only the disabled one differs.
  const int kStates[6] = {0, 0, 0, n > 1 ? 1 : 0, 0, 0};
  const WindowDC screen(nullptr);
  // Six images in a row, one for each state; with a size of 18 this is 108 pixels wide.
  const GdiObject<HBITMAP> states(CreateCompatibleBitmap(screen.Get(), size * 6, bm.bmHeight));
  {
    // The block ends before the image list is filled, because a bitmap still selected into a
    // device context cannot be used there. Declared after the contexts, the selections are undone
    // before the contexts go.
    const MemoryDC from(screen.Get()), to(screen.Get());
    const SelectedObject source(from.Get(), strip.Get()), target(to.Get(), states.Get());
    for (int i = 0; i < 6; ++i)
      BitBlt(to.Get(), i * size, 0, size, bm.bmHeight, from.Get(), kStates[i] * size, 0, SRCCOPY);
  }
  // ILC_MASK gives the list the mask in which ImageList_AddMasked records the transparent pixels.
  images_ = ImageList_Create(size, bm.bmHeight, ILC_COLOR24 | ILC_MASK, 6, 0);
  ImageList_AddMasked(images_, states.Get(), RGB(255, 0, 255));  // magenta is transparent
  BUTTON_IMAGELIST list{images_, {2, 0, 2, 0}, BUTTON_IMAGELIST_ALIGN_LEFT};
  // The button uses the list without owning it. It has to live as long as the button does, and the
  // destructor destroys it.
  SendMessageW(Handle(), BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&list));
}

BitBtn::~BitBtn() {
  if (images_) ImageList_Destroy(images_);
}

void BitBtn::Command(HWND, WORD code) {
  if (code == BN_CLICKED) Click();
}

void BitBtn::Click() { Fire(OnClick); }

// --- MainMenu and MenuItem -------------------------------------------------

MainMenu::MainMenu(Form& owner, const ComponentDef& def) : Component(owner, def) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  menu_ = LoadMenuW(instance, MAKEINTRESOURCEW(def.menuResource));
  // Menu items look themselves up in this menu, so construction stops here when it is missing.
  if (!menu_) throw std::logic_error("missing menu resource");
  if (def.acceleratorResource) accelerators_ = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(def.acceleratorResource));
  // Makes the menu known to the form; the MenuItem constructors that follow reach it through
  // owner.Menu().
  owner.SetMainMenu(this);
}

MainMenu::~MainMenu() {
  // A window that still carried the menu would be left with a destroyed handle, so the menu is
  // detached first. The window may already be gone, or show another menu.
  if (IsWindow(Owner().Handle()) && GetMenu(Owner().Handle()) == menu_) SetMenu(Owner().Handle(), nullptr);
  DestroyMenu(menu_);
  if (accelerators_) DestroyAcceleratorTable(accelerators_);
}

MenuItem::MenuItem(Form& owner, const ComponentDef& def)
    : Component(owner, def), command_(def.command), radio_group_(def.radioGroup) {
  if (!owner.Menu()) throw std::logic_error("menu item before its menu");
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID;
  // Asks for the id merely to learn whether the command exists; FALSE means a search by command
  // and not by position. A mismatch between layout and resource thus shows at start-up and not as
  // a later call without effect.
  if (!GetMenuItemInfoW(owner.Menu()->Handle(), static_cast<UINT>(command_), FALSE, &info))
    throw std::logic_error("menu resource lacks " + platform::Utf16ToUtf8(Name()));
  owner.AddMenuItem(this);
}

UINT MenuItem::State() const {
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  GetMenuItemInfoW(Owner().Menu()->Handle(), static_cast<UINT>(command_), FALSE, &info);
  return info.fState;
}

void MenuItem::SetState(UINT set, UINT clear) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  // Reads the current state and changes just the named bits, so unchecking a disabled item leaves
  // it disabled. A bit in both arguments ends up set.
  info.fState = (State() & ~clear) | set;
  SetMenuItemInfoW(Owner().Menu()->Handle(), static_cast<UINT>(command_), FALSE, &info);
}

bool MenuItem::Checked() const { return (State() & MFS_CHECKED) != 0; }

void MenuItem::SetChecked(bool checked) {
  if (checked && radio_group_ > 0) {
    // The items of a group have consecutive ids (the layouts assert it), so
    // the system checks this one and clears the others in one step.
    int first = command_, last = command_;
    // Finds the range of the group: for commands 10, 11 and 12, checking 11 gives first 10 and
    // last 12, and the system clears 10 and 12. Range and check go by command, so the order of
    // items in the form's list does not matter.
    for (MenuItem* other : Owner().MenuItems()) {
      if (other->radio_group_ != radio_group_) continue;
      first = std::min(first, other->command_);
      last = std::max(last, other->command_);
    }
    CheckMenuRadioItem(Owner().Menu()->Handle(), static_cast<UINT>(first), static_cast<UINT>(last),
                       static_cast<UINT>(command_), MF_BYCOMMAND);
    return;
  }
  // Also the way for unchecking a radio item: it is cleared alone, and no other item of its group
  // is checked in its place.
  checked ? SetState(MFS_CHECKED, 0) : SetState(0, MFS_CHECKED);
}

bool MenuItem::Enabled() const { return (State() & MFS_DISABLED) == 0; }

void MenuItem::SetEnabled(bool enabled) { enabled ? SetState(0, MFS_DISABLED) : SetState(MFS_DISABLED, 0); }

platform::UString MenuItem::Caption() const {
  wchar_t buffer[256] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STRING;
  info.dwTypeData = buffer;
  // A caption too long for the buffer is cut. The text is the menu's own, including an ampersand
  // for the mnemonic and a shortcut after a tab.
  info.cch = 255;
  GetMenuItemInfoW(Owner().Menu()->Handle(), static_cast<UINT>(command_), FALSE, &info);
  return FromW(buffer);
}

// --- File dialogs ----------------------------------------------------------

namespace {
FileDialogRunner& FileDialogSeam() {
  static FileDialogRunner runner;
  return runner;
}

std::optional<platform::UString> RunCommonDialog(const FileDialogRequest& request) {
  std::wstring filter(reinterpret_cast<const wchar_t*>(request.filter.c_str()), request.filter.size());
  // The dialog expects a list of null-terminated strings closed by an empty one: "Bitmaps|*.bmp"
  // becomes "Bitmaps", null, "*.bmp", and the two nulls appended next end the last string and the
  // list.
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  filter.append(2, L'\0');
  // The common dialog wants the extension bare: "*.bmp" is asked for as "bmp".
  platform::UString ext = request.defaultExt;
  // For "*.bmp" the first other character is at 2, which leaves "bmp". For "*.*" there is none;
  // min turns npos into the full length, the result is empty, and no default extension is passed
  // below.
  ext.erase(0, std::min(ext.find_first_not_of(u"*."), ext.size()));
  std::vector<wchar_t> file(32768, L'\0');
  // The buffer goes in with the suggested name and comes back with the chosen one. A longer name
  // is cut so that the final null remains.
  std::copy_n(reinterpret_cast<const wchar_t*>(request.fileName.c_str()),
              std::min(request.fileName.size(), file.size() - 1), file.begin());
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = request.owner;
  ofn.hInstance = GetModuleHandleW(nullptr);
  // The structure only points to filter, file and ext, so these must outlive the dialog call.
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrDefExt = ext.empty() ? nullptr : W(ext);
  ofn.Flags = FileDialogFlags(request.options);
  BOOL ok = request.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  // Cancelling and a failure of the dialog itself look the same to the caller.
  if (!ok) return std::nullopt;
  return FromW(file.data());
}
}  // namespace

namespace testing {
void SetFileDialogRunner(FileDialogRunner runner) { FileDialogSeam() = std::move(runner); }
}  // namespace testing

DWORD FileDialogFlags(unsigned options) {
  // Each option is translated by its own test; bits without a test here are dropped.
  DWORD flags = OFN_EXPLORER;
  if (options & ofHideReadOnly) flags |= OFN_HIDEREADONLY;
  if (options & ofFileMustExist) flags |= OFN_FILEMUSTEXIST;
  if (options & ofOverwritePrompt) flags |= OFN_OVERWRITEPROMPT;
  if (options & ofEnableSizing) flags |= OFN_ENABLESIZING;
  return flags;
}

FileDialog::FileDialog(Form& owner, const ComponentDef& def, bool save)
    : Component(owner, def),
      save_(save),
      filter_(def.filter ? def.filter : u""),
      default_ext_(def.defaultExt ? def.defaultExt : u""),
      options_(def.options) {}

bool FileDialog::Execute() {
  ModalScope modal(Owner().Handle());
  // The last file name is offered as the suggestion, whether an earlier run chose it or
  // SetFileName set it.
  FileDialogRequest request{save_, modal.Owner(), filter_, default_ext_, options_, file_name_};
  std::optional<platform::UString> chosen = FileDialogSeam() ? FileDialogSeam()(request) : RunCommonDialog(request);
  // On cancel file_name_ keeps its old value, so FileName() still names the earlier choice.
  if (!chosen) return false;
  file_name_ = *chosen;
  return true;
}

}  // namespace win32
