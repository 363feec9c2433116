// PNG, JPEG and GIF in the window, opened through the open dialog and
// dropped on the window: the picture, its size and label, and the file the
// save run writes, byte for byte what the converter writes for them.
#include "tests/ui/window_test.h"

#include <cstdio>
#include <sstream>

#include "cli/convert.h"
#include "platform/filenames.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(VESMARK_TEST_DATA) + "/";

class Pictures : public WindowTest {
 protected:
  void Restart() {
    TearDown();
    SetUp();
  }

  // What `vesmark-convert INPUT --pitch N -o <a file of the name of out>`
  // writes: the same component name, in a folder of its own.
  std::string ConverterBytes(const fs::path& input, const fs::path& out, int pitch) {
    const fs::path ref = dir / "converter" / out.filename();
    fs::create_directories(ref.parent_path());
    fs::remove(ref);
    std::ostringstream o, e;
    const int code = cli::Run({PathText(input), u"--pitch", platform::U(std::to_string(pitch)), u"-o", PathText(ref)}, o, e);
    EXPECT_EQ(code, 0) << e.str();
    return testsupport::ReadFile(ref);
  }

  static UString Label(int pitch, int width, int height) {
    char text[128];
    const double mm = pitch * 0.0254;
    std::snprintf(text, sizeof text, "Line Spacing %.4f mm\r\nBitmap Size %.4f by %.4f mm", mm, width * mm, height * mm);
    return platform::U(text);
  }
};

// Each picture through the dialog and dropped, into fresh windows: its own
// size (turned upright), the window sized to it, saving enabled, the open
// dialog's file name, and the file saved at pitch 3.
TEST_F(Pictures, OpenAndSaveAsTheConverterWritesThem) {
  const struct Case {
    const char* file;
    int width, height;
  } cases[] = {
      {"window/logo.png", 480, 320},            // transparent, hidden pixels black
      {"window/logo.jpg", 480, 320},            // stored 320 x 480, EXIF orientation 6
      {"window/logo.gif", 480, 320},            // one transparent colour
      {"png/palette-8-trns.png", 13, 7},        // a palette with opacities
      {"png/grey-16.png", 13, 7},               // 16-bit samples
      {"jpeg/cmyk-adobe.jpg", 41, 23},          // Adobe's inverted CMYK
      {"jpeg/progressive-422.jpg", 41, 23},
      {"gif/partial-frame.gif", 41, 23},        // a frame smaller than its screen
      {"gif/interlaced.gif", 41, 23},
  };
  for (const Case& c : cases) {
    for (bool dropped : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (dropped ? ", dropped" : ", through the dialog"));
      Restart();
      const fs::path picture = dir.Path() / fs::path(c.file).filename();
      fs::copy_file(kData + c.file, picture, fs::copy_options::overwrite_existing);
      SetTrackBar(3);
      if (dropped)
        Drop({picture});
      else
        Open(picture);
      ASSERT_TRUE(boxes.empty()) << platform::Utf16ToUtf8(boxes[0].text);
      EXPECT_EQ(dialogs.size(), dropped ? 0u : 1u);
      EXPECT_EQ(form->OpenDialog1->FileName(), PathText(picture));
      const image::Picture& p = form->Image1->Picture();
      ASSERT_TRUE(p.IsBitmap());
      EXPECT_EQ(p.Width(), c.width);
      EXPECT_EQ(p.Height(), c.height);
      const RECT image = Bounds(form->Image1->Handle());
      EXPECT_EQ(image.right, c.width);
      EXPECT_EQ(image.bottom, c.height);
      const SIZE outer = WindowSize(form->Handle()), expected = OuterFor(form->Handle(), c.width + 7, c.height + 98, 400, 300);
      EXPECT_EQ(outer.cx, expected.cx);
      EXPECT_EQ(outer.cy, expected.cy);
      EXPECT_FALSE(IsWindowVisible(form->Panel1->Handle()));
      EXPECT_TRUE(MenuEnabled(ID_SAVEPCBFILE));
      EXPECT_EQ(platform::Utf16ToUtf8(Text(form->Label1->Handle())), platform::Utf16ToUtf8(Label(3, c.width, c.height)));

      const fs::path out = dir / "saved" / "art.pcb";
      fs::create_directories(out.parent_path());
      Save(out);
      ASSERT_TRUE(boxes.empty()) << platform::Utf16ToUtf8(boxes[0].text);
      EXPECT_EQ(dialogs.back().fileName, platform::ChangeFileExt(PathText(picture), u".pcb"));
      const std::string bytes = testsupport::ReadFile(out);
      EXPECT_GT(bytes.size(), 400u);
      EXPECT_TRUE(bytes == ConverterBytes(picture, out, 3)) << "the window's file differs from the converter's";
    }
  }
}

// A pixel less than half opaque is white, whatever colour it hides; any
// other keeps its colour.
TEST_F(Pictures, TransparencyIsWhiteAndTheRestKeepsItsColour) {
  Open(kData + "window/logo.png");
  ASSERT_TRUE(boxes.empty()) << platform::Utf16ToUtf8(boxes[0].text);
  const image::Picture& p = form->Image1->Picture();
  EXPECT_EQ(p.Pixel(5, 5), (image::RGB)(255, 255, 255));      // the background: black, transparent
  EXPECT_EQ(p.Pixel(140, 60), (image::RGB)(0, 0, 0));        // the ring
  EXPECT_EQ(p.Pixel(140, 160), (image::RGB)(255, 255, 255));  // inside it: opaque white
  EXPECT_EQ(p.Pixel(360, 170), (image::RGB)(255, 0, 0));      // the red bar
  EXPECT_EQ(p.Pixel(360, 230), (image::RGB)(255, 255, 255));  // the band, 45 % opaque
}

// Several files dropped at once: the first opens, as if chosen alone.
TEST_F(Pictures, OfSeveralDroppedFilesTheFirstOpens) {
  const fs::path gif = Write("first.gif", testsupport::ReadFile(kData + "gif/transparent.gif"));
  const fs::path bmp = Write("second.bmp", BmpFromArt({"#.#", ".#."}));
  Drop({gif, bmp});
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->OpenDialog1->FileName(), PathText(gif));
  EXPECT_EQ(form->Image1->Picture().Width(), 41);
  // The next open dialog starts from the dropped file, as from a chosen one.
  answers.push_back(std::nullopt);
  Command(ID_OPENPICTURE);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].fileName, PathText(gif));
  EXPECT_EQ(dialogs[0].filter, u"Bitmap (*.bmp)|*.bmp");
  Drop({bmp, gif});
  EXPECT_EQ(form->Image1->Picture().Width(), 3);
}

// The save run's one pass over pending messages may bring a drop: it is
// ignored, as a second save command is, and the run saves the picture it
// started with.
TEST_F(Pictures, ADropDuringTheSaveRunsPassOverMessagesIsIgnored) {
  const fs::path first = Write("first.bmp", BmpFromArt({"##..#", "#..##"}));
  const fs::path second = Write("second.png", testsupport::ReadFile(kData + "png/rgba-black-transparent.png"));
  Open(first);
  on_dialog = [&](const FileDialogRequest& d) {
    if (d.save) PostMessageW(form->Handle(), WM_DROPFILES, DropBlock({second}), 0);
  };
  const fs::path out = dir / "saved" / "first.pcb";
  fs::create_directories(out.parent_path());
  Save(out);
  on_dialog = nullptr;
  PumpFor(50);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->Image1->Picture().Width(), 5);
  EXPECT_EQ(form->OpenDialog1->FileName(), PathText(first));
  EXPECT_TRUE(testsupport::ReadFile(out) == ConverterBytes(first, out, 1));
  // Once the run is over, a drop opens again.
  Drop({second});
  EXPECT_EQ(form->Image1->Picture().Width(), 13);
}

// A name the window reads no picture from fails as in the open dialog.
TEST_F(Pictures, ADroppedFileOfAnUnknownKindFailsAsWhenChosen) {
  Open(Write("pic.bmp", BmpFromArt({"#.#", ".#."})));
  const UString label = Text(form->Label1->Handle());
  const fs::path notes = Write("notes.txt", "a shopping list\n");
  Drop({notes});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Unknown picture file extension (.txt)");
  EXPECT_EQ(boxes[0].caption, App().Title());
  EXPECT_EQ(form->Image1->Picture().Width(), 3);
  EXPECT_EQ(Text(form->Label1->Handle()), label);
  EXPECT_EQ(form->OpenDialog1->FileName(), PathText(notes));
}

}  // namespace
}  // namespace uitest
