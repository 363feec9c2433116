// What the window tests share: bitmap files made on the fly, the two windows
// of the program created afresh for each test, the answers given to the file
// dialogs and message boxes, message pumping and real keyboard input.
#pragma once
// Before windows.h: its RGB macro would hide image::RGB.
#include "support/art.h"
#include "support/bmpwriter.h"
#include "support/tempdir.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win32/application.h"
#include "win32/controls.h"
#include "win32/format.h"
#include "win32/wintext.h"
#include "real_input.h"
#include "resources/resource.h"
#include "ui/mainwindow.h"
#include "ui/help.h"

namespace uitest {

using platform::UString;
using win32::App;
using win32::FileDialogRequest;
using win32::MessageBoxRequest;

inline UString PathText(const std::filesystem::path& p) { return UString(p.u16string()); }

// A 24-bit bottom-up Windows bitmap of width x height pixels.
using testsupport::Bmp24;

// '#' black, '.' white, 'g' grey 160/160/160 (sum 480: dark), 'h' 160/160/161
// (sum 481: light), 'r' pure red (dark).
inline std::string BmpFromArt(const std::vector<std::string>& rows) {
  return Bmp24(static_cast<int>(rows.at(0).size()), static_cast<int>(rows.size()), [&](int x, int y) {
    switch (rows[static_cast<size_t>(y)][static_cast<size_t>(x)]) {
      case '#': return image::TColor{0};
      case 'g': return image::TColor{0xA0A0A0};
      case 'h': return image::TColor{0xA1A0A0};
      case 'r': return image::TColor{0x0000FF};
      default: return image::TColor{0xFFFFFF};
    }
  });
}

inline std::string WhiteBmp(int width, int height) {
  return Bmp24(width, height, [](int x, int y) { return (x + y) % 7 == 0 ? 0u : 0xFFFFFFu; });
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App().Initialize();
    App().ClearTerminated();
    answers.clear();
    dialogs.clear();
    boxes.clear();
    on_dialog = nullptr;
    win32::testing::SetFileDialogRunner([this](const FileDialogRequest& r) -> std::optional<UString> {
      dialogs.push_back(r);
      if (on_dialog) on_dialog(r);
      if (answers.empty()) {
        ADD_FAILURE() << "a file dialog nobody expected";
        return std::nullopt;
      }
      std::optional<UString> a = answers.front();
      answers.pop_front();
      return a;
    });
    win32::testing::SetMessageBoxRunner([this](const MessageBoxRequest& r) {
      boxes.push_back(r);
      return IDOK;
    });
    ui::Form1 = new ui::TForm1();
    ui::Form2 = new ui::TForm2();
    form = ui::Form1;
    form->Show();
    PumpFor(50);
  }

  void TearDown() override {
    delete ui::Form2;
    ui::Form2 = nullptr;
    delete ui::Form1;
    ui::Form1 = nullptr;
    PumpFor(20);
    win32::testing::SetFileDialogRunner({});
    win32::testing::SetMessageBoxRunner({});
  }

  static void PumpFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      App().ProcessMessages();
      Sleep(2);
    } while (std::chrono::steady_clock::now() < end);
  }

  static bool PumpUntil(const std::function<bool()>& done, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      App().ProcessMessages();
      Sleep(2);
    }
    return true;
  }

  // Real keys, then the messages they bring.
  void Press(std::initializer_list<WORD> keys, int ms = 150) {
    Keys(keys);
    PumpFor(ms);
  }

  // A menu command, as the menu sends it.
  void Command(int id) { SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }

  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    std::filesystem::path p = dir / name;
    testsupport::WriteFile(p, bytes);
    return p;
  }

  // Opens a file through the File menu, the dialog answering with its path.
  void Open(const std::filesystem::path& p) {
    answers.push_back(PathText(p));
    Command(ID_OPENPICTURE);
  }

  // Files dropped on the window as Explorer drops them: a WM_DROPFILES with
  // a block of the system's DROPFILES form, which the window frees.
  void Drop(const std::vector<std::filesystem::path>& files) { SendMessageW(form->Handle(), WM_DROPFILES, DropBlock(files), 0); }
  static WPARAM DropBlock(const std::vector<std::filesystem::path>& files) {
    std::wstring names;
    for (const auto& f : files) names += f.wstring() + L'\0';
    names += L'\0';
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(names.begin(), names.end(), reinterpret_cast<wchar_t*>(drop + 1));
    GlobalUnlock(block);
    return reinterpret_cast<WPARAM>(block);
  }

  // Saves through the File menu, the dialog answering with `p` (or cancelling).
  void Save(const std::optional<std::filesystem::path>& p) {
    answers.push_back(p ? std::optional<UString>(PathText(*p)) : std::nullopt);
    Command(ID_SAVEPCBFILE);
  }

  // The track bar moved to `position`, with the notification the control sends.
  void SetTrackBar(int position) {
    HWND tb = form->TrackBar1->Handle();
    SendMessageW(tb, TBM_SETPOS, TRUE, position);
    SendMessageW(form->Handle(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(tb));
    SendMessageW(form->Handle(), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(tb));
  }

  UINT MenuState(int id) const {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE | MIIM_FTYPE;
    EXPECT_TRUE(GetMenuItemInfoW(GetMenu(form->Handle()), static_cast<UINT>(id), FALSE, &info)) << id;
    return info.fState;
  }
  bool MenuChecked(int id) const { return (MenuState(id) & MFS_CHECKED) != 0; }
  bool MenuEnabled(int id) const { return (MenuState(id) & MFS_DISABLED) == 0; }

  static UString Text(HWND hwnd) { return win32::WindowText(hwnd); }
  static SIZE WindowSize(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return {r.right - r.left, r.bottom - r.top};
  }
  static SIZE ClientSize(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return {r.right, r.bottom};
  }
  // The position and size of a control in its window's client area.
  static RECT Bounds(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};  // left, top, width, height
  }
  // The outer size of a window of that style for a client size, with the
  // minimum size applied.
  static SIZE OuterFor(HWND hwnd, int client_width, int client_height, int min_width, int min_height) {
    RECT r{0, 0, client_width, client_height};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), GetMenu(hwnd) != nullptr,
                       static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
    return {std::max<LONG>(r.right - r.left, min_width), std::max<LONG>(r.bottom - r.top, min_height)};
  }

  ui::TForm1* form = nullptr;
  testsupport::TempDir dir;
  std::deque<std::optional<UString>> answers;
  std::vector<FileDialogRequest> dialogs;
  std::function<void(const FileDialogRequest&)> on_dialog;
  std::vector<MessageBoxRequest> boxes;
};

}  // namespace uitest
