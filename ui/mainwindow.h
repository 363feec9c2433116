// Unit ConvBmp: the main window, TForm1.
#pragma once
#include <memory>

#include "platform/stringlist.h"
#include "win32/controls.h"

namespace ui {

using win32::Component;

class TForm1 : public win32::Form {
 public:
  TForm1();

  // The components, in the order of the stored layout.
  win32::PictureView* Image1;
  win32::MainMenu* MainMenu1;
  win32::OpenDialog* OpenDialog1;
  win32::SaveDialog* SaveDialog1;
  win32::MenuItem* File1;
  win32::MenuItem* OpenPicture1;
  win32::MenuItem* SavePCBFile1;
  win32::MenuItem* N1;
  win32::MenuItem* Exit1;
  win32::TrackBar* TrackBar1;
  win32::Label* Label1;
  win32::RadioGroup* RadioGroup1;
  win32::MenuItem* Options1;
  win32::MenuItem* ConvertToComponent1;
  win32::MenuItem* ConverttoLayout1;
  win32::MenuItem* N2;
  win32::MenuItem* VerticalSegments1;
  win32::MenuItem* ElongateWhereNecessary1;
  win32::MenuItem* ElongateAll1;
  win32::MenuItem* Help1;
  win32::Panel* Panel1;

  // The handlers the layout binds by name.
  void FormCreate(Component* Sender);
  void OpenPicture1Click(Component* Sender);
  void SavePCBFile1Click(Component* Sender);
  void Exit1Click(Component* Sender);
  void TrackBar1Change(Component* Sender);
  void ConvertToComponent1Click(Component* Sender);
  void ConvertToLayout1Click(Component* Sender);
  void VerticalSegments1Click(Component* Sender);
  void ElongateWhereNecessary1Click(Component* Sender);
  void ElongateAll1Click(Component* Sender);
  void Help1Click(Component* Sender);

  // The output lines of the save run under way; null outside a run.
  platform::StringList* L = nullptr;
  // The layer of the segment records, set by every confirmed save run.
  int MaxLayer = 0;
  // The line pitch in board units, the track bar's position.
  int Scale = 0;

 protected:
  Component::Handler FindMethod(platform::UStringView name) override;
  // Opens a file dropped on the window as if it had been chosen in the open
  // dialog.
  void DropFile(const platform::UString& path) override;

 private:
  // Opening a bitmap from the step after the open dialog on, with the
  // dialog's file name.
  void OpenChosenPicture();
  // The label's two lines for a pitch and a picture size.
  static platform::UString LabelText(int pitch, int width, int height);
  // True from the start to the end of a save run: the run's single pass over
  // pending messages may bring a second save command, an Open command or a
  // drop, which are ignored; settings changed there are what the run uses.
  bool saving_ = false;
  // Owns what L points to while a save run lasts.
  std::unique_ptr<platform::StringList> list_;
};

extern TForm1* Form1;

}  // namespace ui
