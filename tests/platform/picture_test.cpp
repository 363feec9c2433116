/*
 * Writes small picture files into a folder of the test's own and loads them by path, to check
 * which are accepted and with what words the others are refused. The extension picks the kind of
 * picture and the content is then checked against that kind, so the file name is as much a part of
 * a case as its bytes. Bitmaps are compared pixel by pixel with raw RGB fixtures and held to a
 * pixel limit. Metafiles, icons and TIFFs go through one table of headers, whose rows either load
 * with a kind and size or give an error message.
 */
#include "platform/picture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string kFixtures = std::string(VESMARK_TEST_DATA) + "/bmp/";

// A file that cannot be opened fails the test and gives empty bytes; ASSERT is not possible in a
// function that returns a value.
Bytes ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  EXPECT_TRUE(f) << path;
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A folder of its own for each test, removed afterwards.
class PictureFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Per process and test: other checkouts may run these tests at the same time.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name();
    // Names of parameterized tests contain a slash, which would make a nested folder. The cast is
    // needed because isalnum is undefined for negative char values.
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    dir_ = fs::temp_directory_path() / ("vesmark-picture-" + name);
    // Process numbers are reused, so a folder left by an earlier run may still be there.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    fs::remove_all(dir_, ec);
  }
  // The stream closes as the function returns, so the file is complete before the caller hands the
  // path to the loader.
  UString Write(const std::string& name, const Bytes& bytes) {
    std::ofstream f(dir_ / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }
  UString Path(const std::string& name) const { return (dir_ / name).u16string(); }

  fs::path dir_;
};

// Returns "no error" if f does not throw, which then shows up in the failed comparison. Exceptions
// of other types pass through to GoogleTest.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return Utf16ToUtf8(e.Message());
  }
  return "no error";
}

TEST_F(PictureFileTest, LoadsABitmapWhateverTheCaseOfItsExtension) {
  const Bytes file = ReadFileBytes(kFixtures + "v3-8bpp.bmp");
  const Bytes rgb = ReadFileBytes(kFixtures + "v3-8bpp.rgb");
  for (const char* name : {"a.bmp", "b.BMP", "c.Bmp"}) {
    Picture p = LoadPictureFromFile(Write(name, file));
    ASSERT_TRUE(p.IsBitmap()) << name;
    ASSERT_EQ(p.Width(), 13);
    ASSERT_EQ(p.Height(), 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        // The fixture holds three bytes a pixel, rows from the top without padding: pixel (12, 6),
        // the last, starts at 3 * (6 * 13 + 12) = 270.
        const uint8_t* q = &rgb[3 * static_cast<size_t>(y * 13 + x)];
        ASSERT_EQ(p.Pixel(x, y), RGB(q[0], q[1], q[2])) << name << " " << x << "," << y;
      }
  }
}

TEST_F(PictureFileTest, BitmapErrorsReachTheCaller) {
  Bytes broken = ReadFileBytes(kFixtures + "v3-24bpp.bmp");
  broken.resize(100);
  EXPECT_EQ(MessageOf([&] { LoadPictureFromFile(Write("cut.bmp", broken)); }), "Bitmap image is not valid");
  const UString whole = Write("whole.bmp", ReadFileBytes(kFixtures + "v3-24bpp.bmp"));
  // The picture has 13 * 7 = 91 pixels: a limit of 90 refuses it, a limit of exactly 91 lets it
  // through.
  EXPECT_THROW(LoadPictureFromFile(whole, 13 * 7 - 1), EPictureTooLarge);
  EXPECT_EQ(LoadPictureFromFile(whole, 13 * 7).Width(), 13);
}

TEST(KindForExtension, NamesTheKinds) {
  EXPECT_EQ(KindForExtension(u"bmp"), PictureKind::Bitmap);
  EXPECT_EQ(KindForExtension(u"BMP"), PictureKind::Bitmap);
  EXPECT_EQ(KindForExtension(u"Wmf"), PictureKind::Metafile);
  EXPECT_EQ(KindForExtension(u"emf"), PictureKind::Metafile);
  EXPECT_EQ(KindForExtension(u"ICO"), PictureKind::Icon);
  EXPECT_EQ(KindForExtension(u"tif"), PictureKind::Tiff);
  EXPECT_EQ(KindForExtension(u"TIFF"), PictureKind::Tiff);
}

TEST(LoadPictureFromFile, UnknownExtensionsAreRefusedBeforeTheFileIsOpened) {
  // None of these files exists: the extension alone decides.
  EXPECT_EQ(MessageOf([] { LoadPictureFromFile(u"no/such/picture.png"); }), "Unknown picture file extension (.png)");
  EXPECT_EQ(MessageOf([] { LoadPictureFromFile(u"no/such/picture.JPG"); }), "Unknown picture file extension (.JPG)");
  EXPECT_EQ(MessageOf([] { LoadPictureFromFile(u"no/such/picture"); }), "Unknown picture file extension (.)");
  EXPECT_EQ(MessageOf([] { LoadPictureFromFile(u"no/such/picture."); }), "Unknown picture file extension (.)");
  // "bmp.x": the extension is what follows the last point.
  EXPECT_EQ(MessageOf([] { LoadPictureFromFile(u"no/such/bmp.x"); }), "Unknown picture file extension (.x)");
}

TEST_F(PictureFileTest, AMissingFileCannotBeOpened) {
  // ERROR_FILE_NOT_FOUND and ENOENT are both 2.
  for (const char* name : {"missing.bmp", "missing.ico", "missing.tif"}) {
    const UString path = Path(name);
    EXPECT_EQ(MessageOf([&] { LoadPictureFromFile(path); }),
              "Cannot open file \"" + Utf16ToUtf8(path) + "\". " + Utf16ToUtf8(SystemErrorText(2)));
  }
}

TEST_F(PictureFileTest, AFolderCannotBeOpened) {
  fs::create_directories(dir_ / "x.bmp");
  const UString path = Path("x.bmp");
  std::string message = MessageOf([&] { LoadPictureFromFile(path); });
  // rfind with position 0 tests for a prefix. The system's reason after it is left open, since
  // systems report opening a folder differently.
  EXPECT_EQ(message.rfind("Cannot open file \"" + Utf16ToUtf8(path) + "\". ", 0), 0u) << message;
}

// One file by name and leading bytes, with its outcome. The kind and size count only where error
// is empty; 0 x 0 is what metafiles and TIFFs are expected to report.
struct OtherKind {
  const char* name;
  Bytes head;
  std::string error;  // empty: loads
  PictureKind kind = PictureKind::None;
  int32_t width = 0, height = 0;
};

// Fills with zeros up to n bytes and never shortens b.
Bytes Padded(Bytes b, size_t n) {
  b.resize(std::max(b.size(), n), 0);
  return b;
}

// An enhanced metafile header: record type 1, size 108, and the signature " EMF" at offset 40. It
// must stand before kOtherKinds, which copies it while the globals are initialised in order.
const Bytes kEmf = [] {
  Bytes b = Padded({1, 0, 0, 0, 108, 0, 0, 0}, 108);
  b[40] = ' ', b[41] = 'E', b[42] = 'M', b[43] = 'F';
  return b;
}();

// The lengths are those of the headers: 18 bytes for 9 words, 40 with the 22 of the placeable part
// before them, and 22 for an icon directory of 6 bytes with one entry of 16. "short.emf" stops
// right before its signature.
const OtherKind kOtherKinds[] = {
    // Placeable metafile: its key, then the bounding box and the plain header.
    {"placeable.wmf", Padded({0xD7, 0xCD, 0xC6, 0x9A}, 40), "", PictureKind::Metafile},
    // Plain metafile: type 1 (memory), header size 9 words, version 3.
    {"plain.wmf", Padded({1, 0, 9, 0, 0, 3}, 18), "", PictureKind::Metafile},
    {"upper.WMF", Padded({2, 0, 9, 0, 0, 3}, 18), "", PictureKind::Metafile},
    {"text.wmf", Padded({'h', 'e', 'l', 'l', 'o'}, 30), "Metafile is not valid"},
    {"empty.wmf", {}, "Metafile is not valid"},
    {"short.wmf", {1, 0, 9, 0}, "Metafile is not valid"},
    {"good.emf", kEmf, "", PictureKind::Metafile},
    {"short.emf", Bytes(kEmf.begin(), kEmf.begin() + 40), "Metafile is not valid"},
    {"wrong-signature.emf", Padded({1, 0, 0, 0, 108}, 108), "Metafile is not valid"},
    // Icon directory: reserved 0, type 1, one image of 32 x 48.
    {"icon.ico", Padded({0, 0, 1, 0, 1, 0, 32, 48}, 22), "", PictureKind::Icon, 32, 48},
    // A size byte of 0 means 256.
    {"big.ico", Padded({0, 0, 1, 0, 1, 0, 0, 0}, 22), "", PictureKind::Icon, 256, 256},
    // Type 2 is a cursor.
    {"cursor.ico", Padded({0, 0, 2, 0, 1, 0, 32, 32}, 22), "Icon image is not valid"},
    {"no-images.ico", Padded({0, 0, 1, 0, 0, 0}, 22), "Icon image is not valid"},
    {"short.ico", {0, 0, 1, 0, 1, 0, 32, 32}, "Icon image is not valid"},
    {"intel.tif", {'I', 'I', 42, 0, 8, 0, 0, 0}, "", PictureKind::Tiff},
    {"motorola.TIFF", {'M', 'M', 0, 42, 0, 0, 0, 8}, "", PictureKind::Tiff},
    {"swapped.tif", {'I', 'I', 0, 42, 8, 0, 0, 0}, "TIFF image is not valid"},
    {"short.tiff", {'I', 'I', 42, 0}, "TIFF image is not valid"},
    // A bitmap named .tif is checked as a TIFF.
    {"bitmap.tif", Padded({'B', 'M'}, 60), "TIFF image is not valid"},
};

// PictureFileTest already derives from Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class OtherKindTest : public PictureFileTest, public ::testing::WithParamInterface<OtherKind> {};

TEST_P(OtherKindTest, IsCheckedByItsHeader) {
  const OtherKind& c = GetParam();
  const UString path = Write(c.name, c.head);
  if (c.error.empty()) {
    Picture p = LoadPictureFromFile(path);
    EXPECT_EQ(p.Kind(), c.kind);
    EXPECT_FALSE(p.IsBitmap());
    // A picture of another kind holds no bitmap, and its bitmap reads as empty rather than as an
    // error.
    EXPECT_TRUE(p.IsEmptyBitmap());
    EXPECT_EQ(p.Width(), c.width);
    EXPECT_EQ(p.Height(), c.height);
  } else {
    EXPECT_EQ(MessageOf([&] { LoadPictureFromFile(path); }), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, OtherKindTest, ::testing::ValuesIn(kOtherKinds),
                         [](const ::testing::TestParamInfo<OtherKind>& info) {
                           std::string n;
                           // The point and the hyphen become underscores, as GoogleTest requires:
                           // "no-images.ico" runs as no_images_ico.
                           for (char c : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

}  // namespace
}  // namespace platform
