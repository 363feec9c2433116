// Shows Vesmark's windows for a screenshot: vesmark_screenshots main|help
// BITMAP RECTFILE. It opens BITMAP in the main window (the open dialog
// answered with it), shows the window asked for at the top-left corner of the
// screen, writes that window's rectangle to RECTFILE as WxH+X+Y and stays
// until RECTFILE is removed (or 20 seconds have passed).
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

#include "win32/application.h"
#include "win32/controls.h"
#include "resources/resource.h"
#include "ui/mainwindow.h"
#include "ui/help.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: vesmark_screenshots main|help BITMAP RECTFILE\n");
    return 2;
  }
  const std::wstring mode = argv[1];
  const platform::UString bitmap(reinterpret_cast<const char16_t*>(argv[2]));
  const std::wstring rect_file = argv[3];

  win32::Application& app = win32::App();
  app.Initialize();
  win32::testing::SetFileDialogRunner(
      [&](const win32::FileDialogRequest&) -> std::optional<platform::UString> { return bitmap; });
  app.CreateForm(ui::Form1);
  app.CreateForm(ui::Form2);
  ui::TForm1* form = ui::Form1;
  // Pitch 4, as in the README's example.
  SendMessageW(form->TrackBar1->Handle(), TBM_SETPOS, TRUE, 4);
  SendMessageW(form->Handle(), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
               reinterpret_cast<LPARAM>(form->TrackBar1->Handle()));
  SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(ID_OPENPICTURE, 0), 0);

  win32::Form* shown = mode == L"help" ? static_cast<win32::Form*>(ui::Form2) : form;
  SetWindowPos(shown->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
  shown->Show();
  for (int i = 0; i < 50; ++i) {
    app.ProcessMessages();
    Sleep(10);
  }
  RECT r;
  GetWindowRect(shown->Handle(), &r);
  if (FILE* f = _wfopen(rect_file.c_str(), L"w")) {
    std::fprintf(f, "%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
    std::fclose(f);
  }
  for (int i = 0; i < 2000 && GetFileAttributesW(rect_file.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) {
    app.ProcessMessages();
    Sleep(10);
  }
  return 0;
}
