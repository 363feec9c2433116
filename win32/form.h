// Windows built from a layout (layout.h), and the base of their components.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/ustring.h"
#include "win32/layout.h"

namespace win32 {

class Form;
class MainMenu;
class MenuItem;

// Mouse cursors of a window, by their customary numbers.
enum Cursor : int {
  crDefault = 0,
  crHourGlass = -11,
};

// Anything a layout row creates.
class Component {
 public:
  using Handler = std::function<void(Component* sender)>;

  Component(Form& owner, const ComponentDef& def);
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  const platform::UString& Name() const { return name_; }
  Form& Owner() const { return owner_; }

  // Events, bound to the form's handlers by Form::Load.
  Handler OnClick;
  Handler OnChange;

 protected:
  void Fire(const Handler& handler);

 private:
  Form& owner_;
  platform::UString name_;
};

// A component with a child window of the form.
class Control : public Component {
 public:
  Control(Form& owner, const ComponentDef& def);
  ~Control() override;

  HWND Handle() const { return hwnd_; }
  // Position and size in the client area of the form.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetBounds(int left, int top, int width, int height);
  void SetWidth(int width);
  void SetHeight(int height);
  bool Visible() const;
  void Show();
  void Hide();
  platform::UString Text() const;
  void SetText(const platform::UString& text);

  // The windows of the control, topmost first, for ordering the siblings.
  virtual std::vector<HWND> Windows() const { return {hwnd_}; }
  // The window that takes the focus for this control.
  virtual HWND FocusWindow() const { return hwnd_; }

  // Notifications the form passes on from its window procedure.
  virtual bool Owns(HWND hwnd) const { return hwnd == hwnd_; }
  virtual void Command(HWND /*from*/, WORD /*code*/) {}
  virtual void Scroll(WORD /*code*/) {}
  // WM_CTLCOLOR*: a brush, or nullptr for the default colours.
  virtual HBRUSH CtlColor(HDC /*dc*/) { return nullptr; }

  int TabOrder() const { return tab_order_; }
  // Keeps the anchored edges at their distances from the client area's.
  void ApplyAnchors(int client_width, int client_height);

 protected:
  // Creates the window of a control; every control gets the form's font.
  HWND CreateChild(const wchar_t* window_class, const platform::UString& text, DWORD style, DWORD ex_style, int left, int top,
                   int width, int height, int id);
  void Adopt(HWND hwnd) { hwnd_ = hwnd; }

 private:
  HWND hwnd_ = nullptr;
  int tab_order_;
  unsigned anchors_;
  Align align_;
  int right_margin_ = 0, bottom_margin_ = 0;
  friend class Form;
};

class Form {
 public:
  Form();
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  HWND Handle() const { return hwnd_; }
  const platform::UString& Name() const { return name_; }

  platform::UString Caption() const;
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int width);
  void SetClientHeight(int height);

  bool Visible() const;
  // Makes the window visible and brings it to the front; without blocking.
  void Show();
  void Hide();
  void BringToFront();

  int Cursor() const { return cursor_; }
  void SetCursor(int cursor);

  MainMenu* Menu() const { return menu_; }
  HFONT Font() const { return font_; }

  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
  Component* FindComponent(platform::UStringView name) const;
  // The component of that name as a T; raises std::logic_error when there is
  // none of that kind.
  template <typename T>
  T* Find(platform::UStringView name) const {
    T* c = dynamic_cast<T*>(FindComponent(name));
    if (!c) throw std::logic_error("layout lacks component " + platform::Utf16ToUtf8(name));
    return c;
  }

  // Menu items by command id.
  MenuItem* FindMenuItem(int command) const;
  void AddMenuItem(MenuItem* item) { menu_items_.push_back(item); }
  const std::vector<MenuItem*>& MenuItems() const { return menu_items_; }
  void SetMainMenu(MainMenu* menu);

  // The id the next control window gets.
  int NextControlId() { return next_id_++; }
  // The button that Enter presses when the focused control does not take it.
  void SetDefaultButton(Control* button) { default_button_ = button; }

 protected:
  // The form's handler of that name, bound to the form; empty when there is none.
  virtual Component::Handler FindMethod(platform::UStringView name) = 0;

  // Builds the window and its components from the layout, hidden.
  void Load(const FormDef& def);
  // From now on files dropped on the window from Explorer come to DropFile.
  void AcceptDroppedFiles();
  // A file dropped on the window: the first of several. Not called while the
  // window takes no input (a modal dialog or message box is up).
  virtual void DropFile(const platform::UString& /*path*/) {}
  // Runs the creation event; the derived form calls it once its fields are bound.
  void DoCreate();

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT HandleWindowMessage(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnCommand(WORD id, WORD code, HWND from);
  void OnSize(int width, int height);
  void OnActivate(bool active);
  void OnClose();
  void OnGetMinMaxInfo(MINMAXINFO* info);
  bool OnSetCursor(HWND hwnd, WORD hit_test);
  void OnDropFiles(HDROP drop);
  // For a minimised or maximised window: the client size it is restored to
  // (-1 keeps that side).
  void SetRestoredClientSize(int width, int height);
  void ArrangeSiblings();
  Control* ControlOf(HWND hwnd) const;
  Component::Handler Bind(const char16_t* handler_name);

  HWND hwnd_ = nullptr;
  platform::UString name_;
  HFONT font_ = nullptr;
  int min_width_ = 0, min_height_ = 0;
  int cursor_ = crDefault;
  MainMenu* menu_ = nullptr;
  Control* default_button_ = nullptr;
  HWND focused_ = nullptr;
  bool shown_once_ = false;
  int next_id_ = 100;
  Component::Handler on_create_;
  std::vector<std::unique_ptr<Component>> components_;
  std::vector<MenuItem*> menu_items_;
  friend class Control;
};

}  // namespace win32
