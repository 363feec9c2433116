// A second program for the window tests: holds a file open without sharing,
// as another program on the user's machine would.
//
//   holdfile PATH READY-EVENT QUIT-EVENT
//
// Opens PATH with share mode 0, then sets the named event READY-EVENT and
// waits until QUIT-EVENT is set (at most a minute, so that it never outlives
// a test that died). Exit 0 after a normal end, 2 for a usage error, 3 when
// the file cannot be opened, 4 when the events cannot be opened.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE quit = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
  if (!ready || !quit) return 4;
  SetEvent(ready);
  WaitForSingleObject(quit, 60000);
  CloseHandle(file);
  return 0;
}
