#include "ui/mainwindow.h"

#include <memory>

#include "conversion/pcbfile.h"
#include "image/load.h"
#include "win32/application.h"
#include "win32/format.h"
#include "resources/layouts.h"
#include "ui/help.h"

namespace ui {

using namespace win32;

TForm1* Form1 = nullptr;

TForm1::TForm1() {
  Load(resources::kForm1);
  Image1 = Find<PictureView>(u"Image1");
  MainMenu1 = Find<MainMenu>(u"MainMenu1");
  OpenDialog1 = Find<OpenDialog>(u"OpenDialog1");
  SaveDialog1 = Find<SaveDialog>(u"SaveDialog1");
  File1 = Find<MenuItem>(u"File1");
  OpenPicture1 = Find<MenuItem>(u"OpenPicture1");
  SavePCBFile1 = Find<MenuItem>(u"SavePCBFile1");
  N1 = Find<MenuItem>(u"N1");
  Exit1 = Find<MenuItem>(u"Exit1");
  TrackBar1 = Find<TrackBar>(u"TrackBar1");
  Label1 = Find<Label>(u"Label1");
  RadioGroup1 = Find<RadioGroup>(u"RadioGroup1");
  Options1 = Find<MenuItem>(u"Options1");
  ConvertToComponent1 = Find<MenuItem>(u"ConvertToComponent1");
  ConverttoLayout1 = Find<MenuItem>(u"ConverttoLayout1");
  N2 = Find<MenuItem>(u"N2");
  VerticalSegments1 = Find<MenuItem>(u"VerticalSegments1");
  ElongateWhereNecessary1 = Find<MenuItem>(u"ElongateWhereNecessary1");
  ElongateAll1 = Find<MenuItem>(u"ElongateAll1");
  Help1 = Find<MenuItem>(u"Help1");
  Panel1 = Find<Panel>(u"Panel1");
  AcceptDroppedFiles();
  DoCreate();
}

Component::Handler TForm1::FindMethod(platform::UStringView name) {
  static const struct {
    const char16_t* name;
    void (TForm1::*method)(Component*);
  } kMethods[] = {
      {u"FormCreate", &TForm1::FormCreate},
      {u"OpenPicture1Click", &TForm1::OpenPicture1Click},
      {u"SavePCBFile1Click", &TForm1::SavePCBFile1Click},
      {u"Exit1Click", &TForm1::Exit1Click},
      {u"TrackBar1Change", &TForm1::TrackBar1Change},
      {u"ConvertToComponent1Click", &TForm1::ConvertToComponent1Click},
      {u"ConvertToLayout1Click", &TForm1::ConvertToLayout1Click},
      {u"VerticalSegments1Click", &TForm1::VerticalSegments1Click},
      {u"ElongateWhereNecessary1Click", &TForm1::ElongateWhereNecessary1Click},
      {u"ElongateAll1Click", &TForm1::ElongateAll1Click},
      {u"Help1Click", &TForm1::Help1Click},
  };
  for (const auto& m : kMethods)
    if (name == m.name) return [this, method = m.method](Component* sender) { (this->*method)(sender); };
  return {};
}

void TForm1::FormCreate(Component*) { TrackBar1Change(nullptr); }

void TForm1::OpenPicture1Click(Component*) {
  // The save run's one pass over pending messages may bring an Open command
  // (a queued Ctrl+O), which is ignored as a second save command is: the run
  // saves the picture it started with.
  if (saving_) return;
  if (!OpenDialog1->Execute()) return;
  OpenChosenPicture();
}

void TForm1::DropFile(const platform::UString& path) {
  // Likewise a drop.
  if (saving_) return;
  OpenDialog1->SetFileName(path);
  OpenChosenPicture();
}

void TForm1::OpenChosenPicture() {
  // What needs memory comes before the window changes, so that a failure
  // (running out of memory included) leaves the previous picture and
  // settings: the picture is loaded and the label's text made first. Hiding
  // Panel1 takes memory before it hides anything; the steps after it take
  // none.
  image::Picture picture = image::LoadPictureFromFile(OpenDialog1->FileName());
  const int width = picture.Width(), height = picture.Height();
  // A picture of another kind ends as an empty bitmap (below), of size 0.
  const bool bitmap = picture.IsBitmap();
  const int position = TrackBar1->Position();
  const platform::UString label = LabelText(position, bitmap ? width : 0, bitmap ? height : 0);
  Panel1->Hide();
  Image1->SetPicture(std::move(picture));
  Image1->SetWidth(width);
  Image1->SetHeight(height);
  SetClientWidth(width + Image1->Left());
  SetClientHeight(height + Image1->Top());
  Image1->MakeBitmap();
  SavePCBFile1->SetEnabled(!Image1->Picture().IsEmptyBitmap());
  // What TrackBar1Change does, with the text made above.
  Scale = position;
  Label1->SetCaption(label);
}

void TForm1::SavePCBFile1Click(Component*) {
  if (saving_) return;
  struct Running {
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() { flag = false; }
  } running(saving_);

  SaveDialog1->SetFileName(conversion::DefaultOutputPath(OpenDialog1->FileName()));
  if (!SaveDialog1->Execute()) return;
  list_ = std::make_unique<platform::StringList>();
  L = list_.get();
  // Whatever happens from here on, the list goes and the cursor comes back.
  struct Cleanup {
    TForm1& form;
    int cursor;
    ~Cleanup() {
      form.L = nullptr;
      form.list_.reset();
      form.SetCursor(cursor);
    }
  } cleanup{*this, Cursor()};
  SetCursor(crHourGlass);
  App().ProcessMessages();

  conversion::ConversionSettings settings;
  settings.Scale = Scale;
  settings.FileFormatIndex = RadioGroup1->ItemIndex();
  settings.ConvertToComponent = ConvertToComponent1->Checked();
  settings.VerticalSegments = VerticalSegments1->Checked();
  settings.ElongateWhereNecessary = ElongateWhereNecessary1->Checked();
  settings.ElongateAll = ElongateAll1->Checked();
  MaxLayer = settings.SegmentLayer();
  const conversion::DarkMask mask = conversion::DarkMask::FromPicture(Image1->Picture());
  conversion::BuildPcbLines(mask, settings, MaxLayer, SaveDialog1->FileName(), *L);
  L->SaveToFile(SaveDialog1->FileName());
}

void TForm1::Exit1Click(Component*) { App().Terminate(); }

platform::UString TForm1::LabelText(int pitch, int width, int height) {
  const conversion::BoardMap map(pitch, height);
  return FormatFloat(u"Line Spacing %0.4f mm\r\nBitmap Size %0.4f by %0.4f mm",
                     {map.PitchMm(), map.PixelsMm(width), map.PixelsMm(height)});
}

void TForm1::TrackBar1Change(Component*) {
  // The text first: when it cannot be made, Scale and the label still agree.
  const int position = TrackBar1->Position();
  const image::Picture& picture = Image1->Picture();
  const platform::UString label = LabelText(position, picture.Width(), picture.Height());
  Scale = position;
  Label1->SetCaption(label);
}

void TForm1::ConvertToComponent1Click(Component*) {
  ConverttoLayout1->SetChecked(false);
  ConvertToComponent1->SetChecked(true);
}

void TForm1::ConvertToLayout1Click(Component*) {
  ConverttoLayout1->SetChecked(true);
  ConvertToComponent1->SetChecked(false);
}

void TForm1::VerticalSegments1Click(Component*) { VerticalSegments1->SetChecked(!VerticalSegments1->Checked()); }

void TForm1::ElongateWhereNecessary1Click(Component*) {
  ElongateWhereNecessary1->SetChecked(!ElongateWhereNecessary1->Checked());
  if (!ElongateWhereNecessary1->Checked()) ElongateAll1->SetChecked(false);
}

void TForm1::ElongateAll1Click(Component*) {
  ElongateAll1->SetChecked(!ElongateAll1->Checked());
  if (ElongateAll1->Checked()) ElongateWhereNecessary1->SetChecked(true);
}

void TForm1::Help1Click(Component*) {
  if (Form2) Form2->Show();
}

}  // namespace ui
