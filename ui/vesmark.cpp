// Vesmark: the main program.
#include <windows.h>

#include "win32/application.h"
#include "ui/mainwindow.h"
#include "ui/help.h"

// Order matters: MainForm() is the first registered form, so Form1 must be created before Form2.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  win32::Application& app = win32::App();
  app.Initialize();
  app.CreateForm(ui::Form1);
  app.CreateForm(ui::Form2);
  return app.Run();
}
