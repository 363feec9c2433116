// What every modal dialog and message box of the program goes through.
#pragma once
#include <windows.h>

namespace win32 {

// While a modal dialog or message box is up, no other window of the program
// takes input, whichever of them started it: a second command cannot start
// inside the first one. The scope disables every visible, enabled top-level
// window of the thread when it begins; when it ends, on every path, it
// enables exactly those again and gives the activation and the keyboard focus
// back to the window and the control that had them.
//
// It takes no memory of its own, so that the default error handler can still
// show "Out of memory." through it. Scopes nest: a box over a dialog disables
// the dialog too, and gives it back its activation when it closes.
class ModalScope {
 public:
  // `fallback` owns the dialog when no window of the thread is active.
  explicit ModalScope(HWND fallback) noexcept;
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

  // The window the dialog belongs to: the active one, else the fallback.
  HWND Owner() const { return owner_; }

 private:
  HWND active_;
  HWND focus_;
  HWND owner_;
  int depth_;
};

}  // namespace win32
