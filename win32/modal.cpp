#include "win32/modal.h"

namespace win32 {

namespace {
// Marks each window a scope disabled with the scope's depth, so that the scope
// enables exactly those again and an inner scope leaves the outer one's alone.
const wchar_t kDisabledBy[] = L"VesmarkModalScope";
int g_depth = 0;

BOOL CALLBACK DisableWindow(HWND hwnd, LPARAM depth) {
  if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd) &&
      SetPropW(hwnd, kDisabledBy, reinterpret_cast<HANDLE>(depth)))
    EnableWindow(hwnd, FALSE);
  return TRUE;
}

BOOL CALLBACK EnableWindowAgain(HWND hwnd, LPARAM depth) {
  if (GetPropW(hwnd, kDisabledBy) == reinterpret_cast<HANDLE>(depth)) {
    RemovePropW(hwnd, kDisabledBy);
    EnableWindow(hwnd, TRUE);
  }
  return TRUE;
}

bool CanActivate(HWND hwnd) { return hwnd && IsWindow(hwnd) && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd); }
}  // namespace

ModalScope::ModalScope(HWND fallback) noexcept
    : active_(GetActiveWindow()), focus_(GetFocus()), owner_(active_ ? active_ : fallback), depth_(++g_depth) {
  // The focus is taken first: disabling the window that holds it clears it.
  EnumThreadWindows(GetCurrentThreadId(), DisableWindow, depth_);
}

ModalScope::~ModalScope() {
  EnumThreadWindows(GetCurrentThreadId(), EnableWindowAgain, depth_);
  --g_depth;
  // The dialog went while every window was disabled, so the system had none
  // of ours to give the activation to.
  HWND target = CanActivate(active_) ? active_ : CanActivate(owner_) ? owner_ : nullptr;
  if (!target) return;
  if (GetForegroundWindow() != target) SetForegroundWindow(target);
  if (GetActiveWindow() != target) SetActiveWindow(target);
  // The caption is drawn from the window's own record of being active, which
  // the closing dialog may have left at inactive: a grey title over the window
  // that has the keys.
  if (GetActiveWindow() == target) SendMessageW(target, WM_NCACTIVATE, TRUE, 0);
  if (CanActivate(focus_) && (focus_ == target || IsChild(target, focus_)) && GetFocus() != focus_) SetFocus(focus_);
}

}  // namespace win32
