// Unit Help: the help window, TForm2.
#pragma once
#include "win32/controls.h"

namespace ui {

using win32::Component;

class TForm2 : public win32::Form {
 public:
  TForm2();

  win32::Memo* Memo1;
  win32::BitBtn* BitBtn1;

  void BitBtn1Click(Component* Sender);

 protected:
  Component::Handler FindMethod(platform::UStringView name) override;
};

extern TForm2* Form2;

}  // namespace ui
