// The application object: start-up, the windows in the order of their
// creation (the first is the main window), the message loop, the one point
// through which every event handler runs, and the default error handler.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/ustring.h"

namespace win32 {

class Form;

// The application's title: the executable's file name up to its first point,
// every letter after the first in lower case ("C:\bin\VESMARK.EXE" gives
// "Vesmark").
platform::UString ApplicationTitleFromPath(platform::UStringView exe_path);

// A message box: what is shown and the button that closed it.
struct MessageBoxRequest {
  HWND owner;
  platform::UString text;
  platform::UString caption;
  UINT flags;
};
using MessageBoxRunner = std::function<int(const MessageBoxRequest&)>;

class Application {
 public:
  Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  // Registers the window classes and the common controls.
  void Initialize();

  // Creates a window of class T and stores it in `ref`; the first window
  // created becomes the main window.
  template <typename T>
  void CreateForm(T*& ref) {
    ref = nullptr;
    Dispatch([&] { ref = new T(); });
  }

  // Shows the main window and handles messages until Terminate.
  int Run();  // 1 when no window could be created
  // Ends the message loop after the message in hand.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // For a process that runs one set of windows after another (the tests).
  void ClearTerminated() { terminated_ = false; }

  // Handles the messages that are waiting, then returns.
  void ProcessMessages();
  // Handles one message, waiting for it when none is there.
  void HandleMessage();

  // Runs an event handler, or any other work started by a message. Whatever
  // it raises ends there and is shown by the default error handler.
  template <typename Work>
  void Dispatch(Work&& work) noexcept {
    try {
      work();
    } catch (...) {
      ShowCurrentException();
    }
  }
  // The default error handler: an error box with the title as its caption.
  void ShowException(const platform::UString& message) noexcept;
  // The same for the exception being handled.
  void ShowCurrentException() noexcept;

  const platform::UString& Title() const { return title_; }
  HINSTANCE Instance() const { return instance_; }
  Form* MainForm() const { return forms_.empty() ? nullptr : forms_.front(); }
  const std::vector<Form*>& Forms() const { return forms_; }

  // Forms register themselves while they exist.
  void AddForm(Form* form);
  void RemoveForm(Form* form);

  // Shows a message box (through the test seam when one is set).
  int ShowMessageBox(const platform::UString& text, const platform::UString& caption, UINT flags);

 private:
  bool ProcessMessage();
  void Deliver(MSG& msg);

  HINSTANCE instance_ = nullptr;
  platform::UString title_;
  bool initialized_ = false;
  bool terminated_ = false;
  std::vector<Form*> forms_;
};

// The one application object of the process.
Application& App();

namespace testing {
// Replaces the message box; pass an empty function to restore the real one.
void SetMessageBoxRunner(MessageBoxRunner runner);
}  // namespace testing

}  // namespace win32
