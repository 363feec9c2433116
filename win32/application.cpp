/*
 * Runs the program's message loop and keeps the list of its windows. Run shows the first
 * registered form, then takes messages one at a time through ProcessMessage, which hands them to
 * Deliver until a WM_QUIT sets terminated_. Deliver offers a message to the main window's
 * shortcuts, then to dialog navigation, and last to the window itself. Exceptions caught by
 * Dispatch pass through ShowCurrentException and ShowException to ShowMessageBox. Initialize must
 * run before Run, since it sets the title those boxes use.
 */
#include "win32/application.h"

#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <new>

#include "platform/errors.h"
#include "win32/controls.h"
#include "win32/form.h"
#include "win32/modal.h"
#include "win32/wintext.h"

namespace win32 {

namespace {
MessageBoxRunner& MessageBoxSeam() {
  static MessageBoxRunner runner;
  return runner;
}
}  // namespace

namespace testing {
void SetMessageBoxRunner(MessageBoxRunner runner) { MessageBoxSeam() = std::move(runner); }
}  // namespace testing

platform::UString WindowText(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  // One unit more than the length leaves room for the terminating null; the second call's count is
  // used because it is what was really copied.
  std::wstring buffer(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(hwnd, buffer.data(), n + 1);
  return FromW(buffer.c_str(), static_cast<size_t>(n));
}

// The view points into the loaded module, so nothing has to be freed. A missing resource gives an
// empty view.
std::string_view ResourceBytes(int id, const wchar_t* type) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return {};
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found)};
}

platform::UString ApplicationTitleFromPath(platform::UStringView exe_path) {
  size_t start = exe_path.find_last_of(u"\\/:");
  platform::UString name(start == platform::UStringView::npos ? exe_path : exe_path.substr(start + 1));
  // Without a point, find gives npos and the whole name stays; "my.app.exe" gives "my".
  name = name.substr(0, name.find(u'.'));
  if (name.size() > 1) {
    std::wstring rest(reinterpret_cast<const wchar_t*>(name.c_str()) + 1, name.size() - 1);
    CharLowerBuffW(rest.data(), static_cast<DWORD>(rest.size()));
    name = name.substr(0, 1) + FromW(rest.c_str(), rest.size());
  }
  return name;
}

Application& App() {
  static Application app;
  return app;
}

Application::Application() = default;

// Each deletion must take the form off forms_ through RemoveForm, or this loop would not end. The
// main window goes last.
Application::~Application() {
  // Windows still open at the end are destroyed with the application.
  while (!forms_.empty()) delete forms_.back();
}

void Application::Initialize() {
  if (initialized_) return;
  instance_ = GetModuleHandleW(nullptr);
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result equal to the buffer size means the path was cut, so the buffer doubles and the call
    // is repeated.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  title_ = ApplicationTitleFromPath(FromW(path.c_str(), path.size()));
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  initialized_ = true;
}

void Application::AddForm(Form* form) { forms_.push_back(form); }

void Application::RemoveForm(Form* form) { forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end()); }

void Application::Terminate() { PostQuitMessage(0); }

int Application::Run() {
  Form* main = MainForm();
  if (!main) return 1;
  main->Show();
  while (!terminated_) HandleMessage();
  return 0;
}

void Application::HandleMessage() {
  // Waiting only when the queue is empty keeps the loop from spinning.
  if (!ProcessMessage()) WaitMessage();
}

void Application::ProcessMessages() {
  while (ProcessMessage()) {
  }
}

bool Application::ProcessMessage() {
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  // WM_QUIT belongs to no window. It counts as a handled message, so ProcessMessages goes on to
  // empty the queue.
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  Deliver(msg);
  return true;
}

namespace {
// The command of the shortcut that a key press gives, or 0. Win32's own
// translation sends nothing to a minimised window for the keys of its menu.
WORD ShortcutCommand(HACCEL table, const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return 0;
  std::vector<ACCEL> keys(static_cast<size_t>(CopyAcceleratorTableW(table, nullptr, 0)));
  CopyAcceleratorTableW(table, keys.data(), static_cast<int>(keys.size()));
  // The modifiers must match exactly: Ctrl+Shift+O does not trigger a shortcut defined as Ctrl+O.
  const BYTE held = (GetKeyState(VK_SHIFT) < 0 ? FSHIFT : 0) | (GetKeyState(VK_CONTROL) < 0 ? FCONTROL : 0) |
                    (GetKeyState(VK_MENU) < 0 ? FALT : 0);
  for (const ACCEL& key : keys)
    if ((key.fVirt & FVIRTKEY) && key.key == msg.wParam && (key.fVirt & (FSHIFT | FCONTROL | FALT)) == held)
      return key.cmd;
  return 0;
}
}  // namespace

void Application::Deliver(MSG& msg) {
  // The main window's shortcuts serve the whole application, whichever of
  // its windows has the focus, also while the main window is minimised.
  Form* main = MainForm();
  if (main && main->Menu() && main->Menu()->Accelerators() && IsWindowEnabled(main->Handle())) {
    HACCEL table = main->Menu()->Accelerators();
    if (!IsIconic(main->Handle())) {
      if (TranslateAcceleratorW(main->Handle(), table, &msg)) return;
    } else if (WORD command = ShortcutCommand(table, msg)) {
      // The 1 in the high word marks the command as coming from a shortcut, as Win32's own
      // translation does.
      SendMessageW(main->Handle(), WM_COMMAND, MAKEWPARAM(command, 1), 0);
      return;
    }
  }
  // Tab, arrows, Enter and mnemonics within the window that has the message.
  if (msg.hwnd) {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    for (Form* form : forms_)
      if (form->Handle() == root) {
        // When this returns true the message has already been dispatched, and dispatching it again
        // would handle it twice.
        if (IsDialogMessageW(root, &msg)) return;
        break;
      }
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void Application::ShowCurrentException() noexcept {
  try {
    // Rethrows the exception being handled to sort it by type, so this must be called from within
    // a catch block. bad_alloc comes before its base std::exception.
    throw;
  } catch (const platform::Exception& e) {
    ShowException(e.Message());
  } catch (const std::bad_alloc&) {
    ShowException(platform::EOutOfMemory().Message());
  } catch (const std::exception& e) {
    ShowException(platform::Utf8ToUtf16(e.what()));
  } catch (...) {
    ShowException(u"Unknown error");
  }
}

void Application::ShowException(const platform::UString& message) noexcept {
  try {
    ShowMessageBox(platform::WithFullStop(message), title_, MB_OK | MB_ICONERROR);
  } catch (...) {
    // Nothing is left to tell the user with.
  }
}

int Application::ShowMessageBox(const platform::UString& text, const platform::UString& caption, UINT flags) {
  // Before a form is registered there is no main window, and a null handle is passed.
  ModalScope modal(MainForm() ? MainForm()->Handle() : nullptr);
  MessageBoxRequest request{modal.Owner(), text, caption, flags};
  if (MessageBoxSeam()) return MessageBoxSeam()(request);
  return ::MessageBoxW(modal.Owner(), W(text), W(caption), flags);
}

}  // namespace win32
