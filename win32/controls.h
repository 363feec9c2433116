// The components the windows use.
#pragma once
// Before windows.h: its RGB macro would hide image::RGB.
#include "image/picture.h"

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <optional>
#include <vector>

#include "win32/form.h"

namespace win32 {

class TrackBar : public Control {
 public:
  TrackBar(Form& owner, const ComponentDef& def);
  int Position() const;
  int Min() const;
  int Max() const;
  void Scroll(WORD code) override;
};

// Left-aligned text without word wrap that takes the size of its text.
class Label : public Control {
 public:
  Label(Form& owner, const ComponentDef& def);
  void SetCaption(const platform::UString& text);
  platform::UString Caption() const { return Text(); }

 private:
  // Sizes the label to `text`, its text; needs no memory of its own, so that
  // setting a caption prepared beforehand cannot fail halfway.
  void AdjustSize(platform::UStringView text);
  bool auto_size_;
};

// A framed group box with its radio buttons laid out in columns; the buttons
// are siblings of the frame, right after it in the tab and z order.
class RadioGroup : public Control {
 public:
  RadioGroup(Form& owner, const ComponentDef& def);
  ~RadioGroup() override;
  int ItemIndex() const;
  void SetItemIndex(int index);
  int ItemCount() const { return static_cast<int>(buttons_.size()); }
  HWND ItemHandle(int index) const { return buttons_.at(static_cast<size_t>(index)); }

  std::vector<HWND> Windows() const override;
  HWND FocusWindow() const override;
  bool Owns(HWND hwnd) const override;
  void Command(HWND from, WORD code) override;

 private:
  static LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data);
  std::vector<HWND> buttons_;
};

// Shows its picture at the picture's own size from the top-left corner,
// painting only the damaged part.
class PictureView : public Control {
 public:
  PictureView(Form& owner, const ComponentDef& def);
  const image::Picture& Picture() const { return picture_; }
  void SetPicture(image::Picture picture);
  // Turns a picture of another kind into an empty bitmap; takes no memory.
  void MakeBitmap();

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void Paint(HDC dc, const RECT& area) const;
  image::Picture picture_;
};

// A panel with an outer and an inner bevel and its caption in the middle.
class Panel : public Control {
 public:
  Panel(Form& owner, const ComponentDef& def);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void Paint(HDC dc) const;
  Bevel outer_, inner_;
};

// Multi-line text: read-only, vertical scroll bar, word wrap. Enter stays in
// the memo, Tab and Esc go on to the window.
class Memo : public Control {
 public:
  Memo(Form& owner, const ComponentDef& def);
  ~Memo() override;
  std::vector<platform::UString> Lines() const;
  void SetLines(const std::vector<platform::UString>& lines);
  HBRUSH CtlColor(HDC dc) override;

 private:
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data);
};

// A push button with a glyph beside its caption.
class BitBtn : public Control {
 public:
  BitBtn(Form& owner, const ComponentDef& def);
  ~BitBtn() override;
  void Command(HWND from, WORD code) override;
  void Click();
  bool IsDefault() const { return is_default_; }

 private:
  HIMAGELIST images_ = nullptr;
  bool is_default_ = false;
};

class MainMenu : public Component {
 public:
  MainMenu(Form& owner, const ComponentDef& def);
  ~MainMenu() override;
  HMENU Handle() const { return menu_; }
  HACCEL Accelerators() const { return accelerators_; }

 private:
  HMENU menu_ = nullptr;
  HACCEL accelerators_ = nullptr;
};

// An item of the form's menu, reached by its command id.
class MenuItem : public Component {
 public:
  MenuItem(Form& owner, const ComponentDef& def);
  int Command() const { return command_; }
  int RadioGroup() const { return radio_group_; }
  bool Checked() const;
  // Checking a radio item clears the other radio items of its group, whose
  // command ids must be consecutive.
  void SetChecked(bool checked);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  platform::UString Caption() const;
  void Click() { Fire(OnClick); }

 private:
  UINT State() const;
  void SetState(UINT set, UINT clear);
  int command_;
  int radio_group_;
};

// What a file dialog is asked, and (for a test) how it is answered.
struct FileDialogRequest {
  bool save;
  HWND owner;
  platform::UString filter;      // with "|" between names and patterns
  platform::UString defaultExt;
  unsigned options;    // DialogOptions
  platform::UString fileName;    // the initial file name
};
// The chosen path, or nothing when the user cancels.
using FileDialogRunner = std::function<std::optional<platform::UString>(const FileDialogRequest&)>;

class FileDialog : public Component {
 public:
  FileDialog(Form& owner, const ComponentDef& def, bool save);
  const platform::UString& FileName() const { return file_name_; }
  void SetFileName(const platform::UString& name) { file_name_ = name; }
  const platform::UString& Filter() const { return filter_; }
  const platform::UString& DefaultExt() const { return default_ext_; }
  unsigned Options() const { return options_; }
  // Runs the dialog; true when the user confirms a path, which becomes the
  // file name.
  bool Execute();

 private:
  bool save_;
  platform::UString filter_;
  platform::UString default_ext_;
  unsigned options_;
  platform::UString file_name_;
};

class OpenDialog : public FileDialog {
 public:
  OpenDialog(Form& owner, const ComponentDef& def) : FileDialog(owner, def, false) {}
};

class SaveDialog : public FileDialog {
 public:
  SaveDialog(Form& owner, const ComponentDef& def) : FileDialog(owner, def, true) {}
};

// The OPENFILENAME flags the dialog options give.
DWORD FileDialogFlags(unsigned options);

namespace testing {
// Replaces the common dialogs; pass an empty function to restore them.
void SetFileDialogRunner(FileDialogRunner runner);
}  // namespace testing

}  // namespace win32
