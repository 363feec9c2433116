// Vesmark: the main program.
#include <windows.h>

#include "platform/win32/application.h"
#include "ui/convbmp.h"
#include "ui/help.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  platform::win32::Application& app = platform::win32::App();
  app.Initialize();
  app.CreateForm(ui::Form1);
  app.CreateForm(ui::Form2);
  return app.Run();
}
