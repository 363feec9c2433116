/*
 * Builds the help window from its stored layout, resolves its button's handler by name, and hides
 * the window when that button is clicked.
 */
#include "ui/help.h"

#include "resources/layouts.h"

namespace ui {

using namespace win32;

TForm2* Form2 = nullptr;

TForm2::TForm2() {
  Load(resources::kForm2);
  Memo1 = Find<Memo>(u"Memo1");
  BitBtn1 = Find<BitBtn>(u"BitBtn1");
  DoCreate();
}

Component::Handler TForm2::FindMethod(platform::UStringView name) {
  if (name == u"BitBtn1Click") return [this](Component* sender) { BitBtn1Click(sender); };
  return {};
}

void TForm2::BitBtn1Click(Component*) { Hide(); }

}  // namespace ui
