/*
 * Builds a window from a form definition and runs it. Load creates the font and the window first,
 * then the components, binds their handlers by name, stacks the controls and last sets the client
 * size. Window messages reach the Form through the pointer stored in the window's user data, run
 * inside App().Dispatch, and are handed to the control that owns the window concerned or to the
 * menu item with the command id. Resizing moves controls by the margins that Load recorded. The
 * form owns its components and destroys them before its own window and font.
 */
#include "win32/form.h"

#include <windowsx.h>

#include <algorithm>

#include "win32/application.h"
#include "win32/controls.h"
#include "win32/wintext.h"

namespace win32 {

namespace {
const wchar_t kFormClass[] = L"VesmarkForm";

// Registers the window class on the first call; later calls return at once, so the procedure
// passed first serves the forms loaded afterwards too.
void RegisterFormClass(WNDPROC proc) {
  static bool registered = false;
  if (registered) return;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hIcon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                           GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour index plus one stands for a brush here, because index 0 would otherwise look
  // like no brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kFormClass;
  RegisterClassExW(&wc);
  registered = true;
}

constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;

// Maps a definition's kind to its class. The constructor gets the form, whose window and font must
// exist by then, since CreateChild uses both.
std::unique_ptr<Component> MakeComponent(Form& form, const ComponentDef& def) {
  switch (def.kind) {
    case ComponentKind::PictureView: return std::make_unique<PictureView>(form, def);
    case ComponentKind::MainMenu: return std::make_unique<MainMenu>(form, def);
    case ComponentKind::MenuItem: return std::make_unique<MenuItem>(form, def);
    case ComponentKind::OpenDialog: return std::make_unique<OpenDialog>(form, def);
    case ComponentKind::SaveDialog: return std::make_unique<SaveDialog>(form, def);
    case ComponentKind::TrackBar: return std::make_unique<TrackBar>(form, def);
    case ComponentKind::Label: return std::make_unique<Label>(form, def);
    case ComponentKind::RadioGroup: return std::make_unique<RadioGroup>(form, def);
    case ComponentKind::Panel: return std::make_unique<Panel>(form, def);
    case ComponentKind::Memo: return std::make_unique<Memo>(form, def);
    case ComponentKind::BitBtn: return std::make_unique<BitBtn>(form, def);
  }
  // Reached when the kind matches no case above; a new kind needs a case there or loading a form
  // that uses it throws.
  throw std::logic_error("unknown component kind");
}
}  // namespace

// --- Component -------------------------------------------------------------

Component::Component(Form& owner, const ComponentDef& def) : owner_(owner), name_(def.name) {}

// Runs the handler inside Dispatch with this component as the sender. An unassigned handler is
// skipped, so callers need not test it.
void Component::Fire(const Handler& handler) {
  if (handler) App().Dispatch([&] { handler(this); });
}

// --- Control ---------------------------------------------------------------

Control::Control(Form& owner, const ComponentDef& def)
    : Component(owner, def), tab_order_(def.tabOrder), anchors_(def.anchors), align_(def.align) {}

// The window may already be gone, because destroying a parent window destroys its children;
// IsWindow keeps a dead handle from being destroyed again.
Control::~Control() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

// Creates a child of the form's window and gives it the form's font. For a child window the menu
// parameter carries the control id, and `this` goes along as the creation parameter, which a
// window procedure can read in WM_NCCREATE. Throws when the window cannot be created.
HWND Control::CreateChild(const wchar_t* window_class, const platform::UString& text, DWORD style, DWORD ex_style, int left,
                          int top, int width, int height, int id) {
  Form& form = Owner();
  HWND hwnd = CreateWindowExW(ex_style, window_class, W(text), style | WS_CHILD | WS_CLIPSIBLINGS, left, top, width,
                              height, form.Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              GetModuleHandleW(nullptr), this);
  if (!hwnd) throw std::runtime_error("cannot create a control window");
  // A new window starts with the system font, so the form's font has to be sent. FALSE asks for no
  // immediate redraw.
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(form.Font()), FALSE);
  return hwnd;
}

namespace {
// Gives a window's outer rectangle in its parent's client coordinates, the same coordinates
// SetWindowPos takes for a child. Mapping both corners in one call keeps the width and height.
RECT ClientBounds(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
  return r;
}
}  // namespace

int Control::Left() const { return ClientBounds(hwnd_).left; }
int Control::Top() const { return ClientBounds(hwnd_).top; }
int Control::Width() const {
  RECT r = ClientBounds(hwnd_);
  return r.right - r.left;
}
int Control::Height() const {
  RECT r = ClientBounds(hwnd_);
  return r.bottom - r.top;
}

// SWP_NOZORDER keeps the stacking from ArrangeSiblings, which is also the tab order.
void Control::SetBounds(int left, int top, int width, int height) {
  SetWindowPos(hwnd_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}
void Control::SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
void Control::SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

// Reads the control's own style bit, so a control that is not hidden itself counts as visible even
// while its form is hidden. IsWindowVisible would also test the parents.
bool Control::Visible() const { return (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }
// Goes through Windows() because a control can consist of several sibling windows, as a radio
// group does; showing only hwnd_ would leave its buttons out. SW_SHOWNA does not activate them.
void Control::Show() {
  for (HWND h : Windows()) ShowWindow(h, SW_SHOWNA);
}
void Control::Hide() {
  for (HWND h : Windows()) ShowWindow(h, SW_HIDE);
}

platform::UString Control::Text() const { return WindowText(hwnd_); }
void Control::SetText(const platform::UString& text) { SetWindowTextW(hwnd_, W(text)); }

// Places the control for a new client size, using the distances to the right and bottom edges
// recorded in Load. Say the margin is 20, left 300 and width 80, and the client width becomes 500:
// with akRight alone left becomes 500 - 20 - 80 = 400; with akLeft as well, left stays and the
// width becomes 500 - 20 - 300 = 180.
void Control::ApplyAnchors(int client_width, int client_height) {
  RECT r = ClientBounds(hwnd_);
  int left = r.left, top = r.top, width = r.right - r.left, height = r.bottom - r.top;
  if (align_ == Align::Top) {
    left = 0;
    top = 0;
    width = client_width;
  } else if (anchors_ & akRight) {
    if (anchors_ & akLeft)
      width = client_width - right_margin_ - left;
    else
      left = client_width - right_margin_ - width;
  }
  if (anchors_ & akBottom) {
    if (anchors_ & akTop)
      height = client_height - bottom_margin_ - top;
    else
      top = client_height - bottom_margin_ - height;
  }
  // An unchanged rectangle causes no window call. A client area too small for the margins would
  // give a negative size, which is cut to 0.
  if (left != r.left || top != r.top || width != r.right - r.left || height != r.bottom - r.top)
    SetBounds(left, top, std::max(width, 0), std::max(height, 0));
}

// --- Form ------------------------------------------------------------------

Form::Form() { App().AddForm(this); }

Form::~Form() {
  App().RemoveForm(this);
  // Controls go before the window that holds them.
  menu_items_.clear();
  // The menu item list holds plain pointers to components, so it is emptied before the components
  // are destroyed.
  components_.clear();
  if (hwnd_ && IsWindow(hwnd_)) {
    // Without the pointer, WindowProc passes the messages sent during destruction to DefWindowProc
    // instead of to a half-destroyed form.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  // The controls were given this font, so it is deleted after their windows are gone.
  if (font_) DeleteObject(font_);
}

// Builds the whole form from its definition. The order matters: components need the window and
// font, stacking needs all the controls, and the client size depends on the menu bar. Throws when
// the window cannot be created or a handler name is unknown.
void Form::Load(const FormDef& def) {
  App().Initialize();
  RegisterFormClass(&Form::WindowProc);
  name_ = def.name;
  min_width_ = def.minWidth;
  min_height_ = def.minHeight;
  // A negative height asks for the character height without internal leading; a positive one would
  // mean the cell height.
  font_ = CreateFontW(-def.fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, W(def.fontName));
  // The window system chooses the position; the size follows once the menu is in.
  hwnd_ = CreateWindowExW(kFormExStyle, kFormClass, W(def.caption), kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                          def.clientWidth, def.clientHeight, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!hwnd_) throw std::runtime_error("cannot create a window");

  for (size_t i = 0; i < def.componentCount; ++i) {
    const ComponentDef& c = def.components[i];
    std::unique_ptr<Component> component = MakeComponent(*this, c);
    // Handlers are bound after construction, so an event fired inside a component's constructor
    // finds none.
    component->OnClick = Bind(c.onClick);
    component->OnChange = Bind(c.onChange);
    if (auto* control = dynamic_cast<Control*>(component.get())) {
      // The margins come from the definition's client size, not the window's present one, which is
      // still provisional. They are set before the component joins components_, since from then on
      // a WM_SIZE can apply its anchors. With a client width of 400, left 300 and width 80, the
      // right margin is 20.
      control->right_margin_ = def.clientWidth - (c.left + c.width);
      control->bottom_margin_ = def.clientHeight - (c.top + c.height);
    }
    components_.push_back(std::move(component));
  }
  on_create_ = Bind(def.onCreate);
  ArrangeSiblings();
  // Width goes before height: a different width can wrap the menu bar onto another number of
  // lines, and the height step then measures what is left.
  SetClientWidth(def.clientWidth);
  SetClientHeight(def.clientHeight);
}

// No name gives an empty handler, which Fire and DoCreate skip. A name the form does not know
// throws, so a mistake in a definition shows up while loading and not at the first click.
Component::Handler Form::Bind(const char16_t* handler_name) {
  if (!handler_name) return {};
  Component::Handler h = FindMethod(handler_name);
  if (!h) throw std::logic_error("the form has no handler " + platform::Utf16ToUtf8(handler_name));
  return h;
}

// Runs the creation handler bound in Load, with a null sender because no component caused it.
void Form::DoCreate() {
  if (on_create_) App().Dispatch([&] { on_create_(nullptr); });
}

// Tab order follows the z order: the controls reached with Tab come first,
// by their tab order; then the others, a later one lying over an earlier one.
void Form::ArrangeSiblings() {
  std::vector<Control*> tab, rest;
  for (auto& c : components_)
    if (auto* control = dynamic_cast<Control*>(c.get())) (control->TabOrder() >= 0 ? tab : rest).push_back(control);
  // The stable sort keeps definition order between controls with equal tab order.
  std::stable_sort(tab.begin(), tab.end(), [](Control* a, Control* b) { return a->TabOrder() < b->TabOrder(); });
  // The list is laid down from the top, so it is reversed to put later definitions above earlier
  // ones.
  std::reverse(rest.begin(), rest.end());
  HWND after = HWND_TOP;
  for (auto* list : {&tab, &rest})
    for (Control* control : *list)
      for (HWND h : control->Windows()) {
        // Each window goes directly below the previous one, starting at the top. For a control
        // with several windows, the order of Windows() therefore becomes their tab order too.
        SetWindowPos(h, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = h;
      }
}

Component* Form::FindComponent(platform::UStringView name) const {
  for (auto& c : components_)
    if (c->Name() == name) return c.get();
  return nullptr;
}

// Returns null when no item has the command id; OnCommand then ignores the command.
MenuItem* Form::FindMenuItem(int command) const {
  for (MenuItem* item : menu_items_)
    if (item->Command() == command) return item;
  return nullptr;
}

void Form::SetMainMenu(MainMenu* menu) {
  menu_ = menu;
  ::SetMenu(hwnd_, menu->Handle());
}

platform::UString Form::Caption() const { return WindowText(hwnd_); }

int Form::ClientWidth() const {
  RECT r;
  GetClientRect(hwnd_, &r);
  // A client rectangle starts at 0,0, so its right edge is the width.
  return r.right;
}

int Form::ClientHeight() const {
  RECT r;
  GetClientRect(hwnd_, &r);
  return r.bottom;
}

// Keeps the frame and changes what is inside: with an outer width of 416 and a client width of
// 400, asking for 500 sets the outer width to 416 - 400 + 500 = 516. The -1 below leaves the
// restored height alone.
void Form::SetClientWidth(int width) {
  if (!IsIconic(hwnd_)) {
    RECT w;
    GetWindowRect(hwnd_, &w);
    SetWindowPos(hwnd_, nullptr, 0, 0, (w.right - w.left) - ClientWidth() + width, w.bottom - w.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetRestoredClientSize(width, -1);
}

void Form::SetClientHeight(int height) {
  if (!IsIconic(hwnd_)) {
    RECT w;
    GetWindowRect(hwnd_, &w);
    SetWindowPos(hwnd_, nullptr, 0, 0, w.right - w.left, (w.bottom - w.top) - ClientHeight() + height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetRestoredClientSize(-1, height);
}

// A minimised window's own size is its icon's, and a maximised one keeps
// the size it had before: the size it is restored to is kept in its
// placement, as the outer size, frame and menu bar included.
void Form::SetRestoredClientSize(int width, int height) {
  // A window in its normal state already got its size from the caller.
  if (!IsIconic(hwnd_) && !IsZoomed(hwnd_)) return;
  WINDOWPLACEMENT place{};
  place.length = sizeof place;
  if (!GetWindowPlacement(hwnd_, &place)) return;
  RECT frame{0, 0, 0, 0};
  // The state bits are removed so that the frame is computed for the restored window.
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)) & ~(WS_MINIMIZE | WS_MAXIMIZE);
  // Growing an empty rectangle leaves just the frame, with left and top negative or zero. For a
  // frame from -8 to 8, a client width of 400 gives 400 + 8 - (-8) = 416. A menu bar is counted as
  // one line.
  AdjustWindowRectEx(&frame, style, GetMenu(hwnd_) != nullptr, static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_EXSTYLE)));
  RECT& normal = place.rcNormalPosition;
  // The minimum is an outer size, as in OnGetMinMaxInfo, so it is compared after the frame has
  // been added.
  if (width >= 0) normal.right = normal.left + std::max<LONG>(width + frame.right - frame.left, min_width_);
  if (height >= 0) normal.bottom = normal.top + std::max<LONG>(height + frame.bottom - frame.top, min_height_);
  // The window stays as it is, and is not activated: another one may have the focus.
  place.showCmd = Visible() ? SW_SHOWNA : SW_HIDE;
  SetWindowPlacement(hwnd_, &place);
}

bool Form::Visible() const { return IsWindowVisible(hwnd_) != FALSE; }

// A minimised window counts as visible: it is restored as well.
void Form::Show() {
  if (!Visible()) ShowWindow(hwnd_, SW_SHOW);
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  BringToFront();
}

void Form::Hide() { ShowWindow(hwnd_, SW_HIDE); }

void Form::BringToFront() {
  SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(hwnd_);
}

// The cursor changes at once when the mouse is over the window: the window
// under it is asked to set its cursor, as on a mouse move.
void Form::SetCursor(int cursor) {
  cursor_ = cursor;
  POINT p;
  if (!GetCursorPos(&p)) return;
  HWND under = WindowFromPoint(p);
  // Nothing is sent when the mouse is over another top-level window; that one keeps its own
  // cursor.
  if (!under || GetAncestor(under, GA_ROOT) != hwnd_) return;
  // WM_SETCURSOR carries the hit-test code in its low word, and OnSetCursor acts on HTCLIENT
  // alone, so the real code is asked for first. WM_NCHITTEST takes screen coordinates, which
  // GetCursorPos gives.
  LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(hit, WM_MOUSEMOVE));
}

// Finds the control a window belongs to by asking Owns, so a radio button leads to its group.
// Returns null when no control claims the window.
Control* Form::ControlOf(HWND hwnd) const {
  for (auto& c : components_)
    if (auto* control = dynamic_cast<Control*>(c.get()); control && control->Owns(hwnd)) return control;
  return nullptr;
}

LRESULT CALLBACK Form::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // WM_NCCREATE brings the pointer given to CreateWindowExW. hwnd_ is set here because messages
  // arrive, and are handled through it, before that call returns.
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Covers messages that come before WM_NCCREATE and those after the destructor has cleared the
  // pointer.
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  LRESULT result = 0;
  App().Dispatch([&] { result = self->HandleWindowMessage(msg, wp, lp); });
  return result;
}

LRESULT Form::HandleWindowMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND: return OnCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (Control* c = ControlOf(reinterpret_cast<HWND>(lp))) c->Scroll(LOWORD(wp));
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
      // A control that returns no brush gets the default colours from DefWindowProcW.
      if (Control* c = ControlOf(reinterpret_cast<HWND>(lp)))
        if (HBRUSH brush = c->CtlColor(reinterpret_cast<HDC>(wp))) return reinterpret_cast<LRESULT>(brush);
      break;
    case WM_SIZE:
      // Minimising reports an empty client area; applying the anchors to it would collapse or
      // displace controls.
      if (wp != SIZE_MINIMIZED) OnSize(LOWORD(lp), HIWORD(lp));
      return 0;
    case WM_ACTIVATE: OnActivate(LOWORD(wp) != WA_INACTIVE); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_GETMINMAXINFO: OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lp)); return 0;
    case WM_SETCURSOR:
      // TRUE stops further processing, so the default handling cannot set another cursor over this
      // one.
      if (OnSetCursor(reinterpret_cast<HWND>(wp), LOWORD(lp))) return TRUE;
      break;
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wp)); return 0;
    case WM_NEXTDLGCTL: {
      // Sent by the keyboard handling of IsDialogMessage: Tab, arrows, mnemonics.
      HWND target = LOWORD(lp) ? reinterpret_cast<HWND>(wp) : GetNextDlgTabItem(hwnd_, GetFocus(), wp != 0);
      if (target) SetFocus(target);
      return 0;
    }
    case DM_GETDEFID:
      // IsDialogMessage asks this when Enter is pressed, to find the button to push.
      if (default_button_) return MAKELRESULT(GetDlgCtrlID(default_button_->Handle()), DC_HASDEFID);
      return 0;
    default: break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT Form::OnCommand(WORD id, WORD code, HWND from) {
  // Control notifications carry the control's window; menu commands and shortcuts carry none.
  if (from) {
    if (Control* c = ControlOf(from)) c->Command(from, code);
    return 0;
  }
  // A menu command (code 0) or a shortcut (code 1): a disabled item does nothing.
  if (MenuItem* item = FindMenuItem(id); item && item->Enabled()) item->Click();
  return 0;
}

void Form::OnSize(int width, int height) {
  for (auto& c : components_)
    if (auto* control = dynamic_cast<Control*>(c.get())) control->ApplyAnchors(width, height);
}

// Like a dialog, the window gives the focus back to the control that had it.
void Form::OnActivate(bool active) {
  if (!active) {
    HWND focus = GetFocus();
    // Remembers the focus only if it lies inside this form, so that activation can return it.
    if (focus && IsChild(hwnd_, focus)) focused_ = focus;
    return;
  }
  // The remembered window may have been destroyed or hidden meanwhile; then the visible control
  // with the lowest tab order gets the focus, and the strict comparison below keeps the earlier
  // one on a tie.
  HWND target = focused_ && IsWindow(focused_) && IsWindowVisible(focused_) ? focused_ : nullptr;
  if (!target) {
    Control* first = nullptr;
    for (auto& c : components_)
      if (auto* control = dynamic_cast<Control*>(c.get());
          control && control->TabOrder() >= 0 && control->Visible() && (!first || control->TabOrder() < first->TabOrder()))
        first = control;
    if (first) target = first->FocusWindow();
  }
  if (target) SetFocus(target);
}

// Closing the main window ends the program; any other window is hidden.
void Form::OnClose() {
  if (App().MainForm() == this)
    App().Terminate();
  else
    Hide();
}

// The limits apply to the outer size. A minimum of 0 keeps the system's own limit.
void Form::OnGetMinMaxInfo(MINMAXINFO* info) {
  if (min_width_ > 0) info->ptMinTrackSize.x = min_width_;
  if (min_height_ > 0) info->ptMinTrackSize.y = min_height_;
}

void Form::AcceptDroppedFiles() { DragAcceptFiles(hwnd_, TRUE); }

void Form::OnDropFiles(HDROP drop) {
  // The system's block goes back however this ends.
  struct Finish {
    HDROP drop;
    ~Finish() { DragFinish(drop); }
  } finish{drop};
  // A modal scope disables the window while a dialog or message box is up:
  // a drop then starts nothing, as a click would not.
  if (!IsWindowEnabled(hwnd_) || DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 0) return;
  const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
  // The reported length leaves out the terminating null, which the copy writes as well: a path of
  // 10 characters needs room for 11. The copy returns 10, and resizing to that drops the null
  // again.
  std::wstring name(static_cast<size_t>(length) + 1, L'\0');
  name.resize(DragQueryFileW(drop, 0, name.data(), length + 1));
  DropFile(FromW(name.c_str(), name.size()));
}

// Returning false leaves the cursor to the default handling, so borders keep their sizing arrows
// while a wait cursor is set for the client area.
bool Form::OnSetCursor(HWND, WORD hit_test) {
  if (cursor_ == crDefault || hit_test != HTCLIENT) return false;
  ::SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  return true;
}

}  // namespace win32
