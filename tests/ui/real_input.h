// Real keyboard and mouse input, sent through SendInput as a user's would come.
#pragma once
#include <windows.h>

#include <initializer_list>
#include <iterator>
#include <vector>

namespace uitest {

// Presses the keys in order and lets them go in reverse order, as a user
// does for Ctrl+S.
inline void Keys(std::initializer_list<WORD> keys) {
  std::vector<INPUT> in;
  for (WORD k : keys) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = k;
    in.push_back(i);
  }
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = *it;
    i.ki.dwFlags = KEYEVENTF_KEYUP;
    in.push_back(i);
  }
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

inline void ClickAt(POINT p) {
  SetCursorPos(p.x, p.y);
  Sleep(50);  // the pointer there before the button goes down
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof(INPUT));
}

inline POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// A click in the middle of a control (of this process or another).
inline void ClickControl(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  ClickAt(Centre(r));
}

}  // namespace uitest
