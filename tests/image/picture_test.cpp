/*
 * Checks pictures from loading to storage: which files are accepted, what error the others give,
 * and how rows are held as plain colours or as runs. The file tests write bytes into a folder of
 * their own, load them by path and compare the Picture, or the text that MessageOf catches. The
 * storage tests build a Picture from colours, directly or through a PictureWriter, and read it
 * back against the same colours. The last test joins the two, decoding a bitmap it has generated
 * and looking at its stored rows.
 */
#include "image/load.h"
#include "image/picture.h"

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
#include "support/fixtures.h"

#ifdef _WIN32
#include <process.h>
// The Windows runtime declares this function with a leading underscore; the define lets SetUp use
// one name on both platforms.
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace image {
namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::ReadFileBytes;

// An expected picture lies beside its bitmap as an .rgb file: three bytes a pixel, top row first,
// with no header or padding.
const std::string kFixtures = std::string(VESMARK_TEST_DATA) + "/bmp/";

// A folder of its own for each test, removed afterwards.
class PictureFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Per process and test: other checkouts may run these tests at the same time.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name();
    // The names of parameterised tests hold slashes, as in Files/OtherKindTest, which would split
    // the folder name into several levels.
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    dir_ = fs::temp_directory_path() / ("vesmark-picture-" + name);
    // A run that was killed never reached TearDown, and process numbers are used again, so
    // whatever is left under this name goes first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code the removal does not throw, so a file that cannot be deleted does not
    // fail a test that has passed.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The stream's destructor flushes and closes the file before the caller can use the returned
  // path, so the bytes can be loaded at once. Empty bytes still create a file, of length 0.
  platform::UString Write(const std::string& name, const Bytes& bytes) {
    std::ofstream f(dir_ / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }
  // Only forms the name and creates nothing; the test of missing files depends on that.
  platform::UString Path(const std::string& name) const { return (dir_ / name).u16string(); }

  fs::path dir_;
};

// Turns the outcome of a call into text that one EXPECT_EQ can check. A call that does not throw
// gives "no error", which no expected message equals. Only platform::Exception is caught, so an
// exception of an unrelated type leaves the function and fails the test.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::Exception& e) {
    return platform::Utf16ToUtf8(e.Message());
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
        // Three bytes a pixel in rows of 13: pixel (2, 1) starts at byte 3 * (1 * 13 + 2) = 45.
        const uint8_t* q = &rgb[3 * static_cast<size_t>(y * 13 + x)];
        ASSERT_EQ(p.Pixel(x, y), RGB(q[0], q[1], q[2])) << name << " " << x << "," << y;
      }
  }
}

TEST_F(PictureFileTest, BitmapErrorsReachTheCaller) {
  Bytes broken = ReadFileBytes(kFixtures + "v3-24bpp.bmp");
  // 91 pixels of 24 bits need 273 bytes, so 100 bytes cannot hold them, even without the headers.
  broken.resize(100);
  EXPECT_EQ(MessageOf([&] { LoadPictureFromFile(Write("cut.bmp", broken)); }), "Bitmap image is not valid");
  const platform::UString whole = Write("whole.bmp", ReadFileBytes(kFixtures + "v3-24bpp.bmp"));
  // The limit counts pixels and is inclusive: this picture has 13 * 7 = 91, so 90 refuses it and
  // 91 loads it.
  EXPECT_THROW(LoadPictureFromFile(whole, 13 * 7 - 1), platform::EPictureTooLarge);
  EXPECT_EQ(LoadPictureFromFile(whole, 13 * 7).Width(), 13);
}

TEST(CheckPictureSize, RefusesALongSideOrTooManyPixelsWithOneError) {
  struct Case {
    // The sides are 64 bits wide so that values beyond any real picture reach the check unchanged.
    // In the last case 2^40 * 2^40 is 2^80, which wraps to 0 in 64 bits and would pass a test of
    // the product alone.
    int64_t width, height;
    uint64_t max_pixels;
    const char* message;  // nullptr: within the limits
  } cases[] = {
      {1, 1, 1, nullptr},
      {13, 7, 91, nullptr},
      {13, 7, 90, "PNG image is too large: 13 x 7 pixels, more than the 90 pixels this program can hold"},
      {kMaxPictureSide, 1, kMaxMaskPixels, nullptr},
      {kMaxPictureSide + int64_t{1}, 1, kMaxMaskPixels,
       "PNG image is too large: 16777217 x 1 pixels, a side longer than the 16777216 pixels this program can hold"},
      {1, kMaxPictureSide + int64_t{1}, kMaxMaskPixels,
       "PNG image is too large: 1 x 16777217 pixels, a side longer than the 16777216 pixels this program can hold"},
      // Both: the side is named, and the product is not formed.
      {int64_t{1} << 40, int64_t{1} << 40, 100,
       "PNG image is too large: 1099511627776 x 1099511627776 pixels, a side longer than the 16777216 pixels this "
       "program can hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    if (!c.message) {
      EXPECT_NO_THROW(CheckPictureSize(c.width, c.height, c.max_pixels, "PNG image"));
      continue;
    }
    // MessageOf would accept any platform::Exception; here the type must be EPictureTooLarge, and
    // another one escapes and fails the test. ADD_FAILURE does not return, so the remaining cases
    // still run.
    try {
      CheckPictureSize(c.width, c.height, c.max_pixels, "PNG image");
      ADD_FAILURE() << "accepted";
    } catch (const platform::EPictureTooLarge& e) {
      EXPECT_EQ(platform::Utf16ToUtf8(e.Message()), c.message);
    }
  }
}

// The extension is given without its point, and its case does not matter.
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
  EXPECT_EQ(MessageOf([] { LoadPictureFromFile(u"no/such/picture.webp"); }), "Unknown picture file extension (.webp)");
  // SVG is known by its content in KindFromContent, yet a file name ending in .svg is refused
  // here: the two do not accept the same set.
  EXPECT_EQ(MessageOf([] { LoadPictureFromFile(u"no/such/picture.svg"); }), "Unknown picture file extension (.svg)");
  // No point at all and a point at the very end both give an empty extension, shown as a bare
  // point in the message.
  EXPECT_EQ(MessageOf([] { LoadPictureFromFile(u"no/such/picture"); }), "Unknown picture file extension (.)");
  EXPECT_EQ(MessageOf([] { LoadPictureFromFile(u"no/such/picture."); }), "Unknown picture file extension (.)");
  // "bmp.x": the extension is what follows the last point.
  EXPECT_EQ(MessageOf([] { LoadPictureFromFile(u"no/such/bmp.x"); }), "Unknown picture file extension (.x)");
}

TEST_F(PictureFileTest, AMissingFileCannotBeOpened) {
  // ERROR_FILE_NOT_FOUND and ENOENT are both 2.
  for (const char* name : {"missing.bmp", "missing.ico", "missing.tif", "missing.png", "missing.JPG", "missing.gif"}) {
    // The extensions are known ones, so the load gets past the check of the name and fails on
    // opening. The message must carry the full path and the system's own text for code 2.
    const platform::UString path = Path(name);
    EXPECT_EQ(MessageOf([&] { LoadPictureFromFile(path); }),
              "Cannot open file \"" + platform::Utf16ToUtf8(path) + "\". " + platform::Utf16ToUtf8(platform::SystemErrorText(2)));
  }
}

TEST_F(PictureFileTest, AFolderCannotBeOpened) {
  fs::create_directories(dir_ / "x.bmp");
  const platform::UString path = Path("x.bmp");
  std::string message = MessageOf([&] { LoadPictureFromFile(path); });
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
  // rest is the system's reason, which differs between platforms for a folder.
  EXPECT_EQ(message.rfind("Cannot open file \"" + platform::Utf16ToUtf8(path) + "\". ", 0), 0u) << message;
}

// .png, .jpg, .jpeg and .gif are read by what they hold, into a bitmap of
// their pixels, where a pixel less than half opaque is white; a bitmap's own
// opacity is not looked at, as for a .bmp.
TEST_F(PictureFileTest, PicturesNamedByTheirKindAreReadByTheirContent) {
  const std::string data = std::string(VESMARK_TEST_DATA) + "/";
  const Bytes transparent = ReadFileBytes(data + "png/rgba-black-transparent.png");
  const Bytes rgba = ReadFileBytes(data + "png/rgba-black-transparent.rgba");
  const Bytes bitmap = ReadFileBytes(data + "bmp/v5-32bpp-alpha.bmp");
  // Each pixel as the window holds it: white where less than half opaque.
  auto held = [](const Bytes& rgba_bytes, size_t i) {
    const uint8_t* q = &rgba_bytes[4 * i];
    // The edge lies between 127 and 128: an alpha of 127 turns the pixel white, and 128 keeps its
    // colour as if fully opaque.
    return q[3] < 128 ? RGB(255, 255, 255) : RGB(q[0], q[1], q[2]);
  };
  const Bytes bitmap_rgb = ReadFileBytes(kFixtures + "v5-32bpp-alpha.rgb");
  struct Case {
    const char* name;
    // A reference, so the cases share the bytes read above; those locals must outlive the loop.
    const Bytes& file;
    std::function<TColor(size_t)> pixel;
  } cases[] = {
      {"logo.png", transparent, [&](size_t i) { return held(rgba, i); }},
      {"LOGO.PNG", transparent, [&](size_t i) { return held(rgba, i); }},
      {"named-wrongly.gif", transparent, [&](size_t i) { return held(rgba, i); }},
      {"a-bitmap.jpeg", bitmap,
       [&](size_t i) { return RGB(bitmap_rgb[3 * i], bitmap_rgb[3 * i + 1], bitmap_rgb[3 * i + 2]); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture p = LoadPictureFromFile(Write(c.name, c.file));
    ASSERT_TRUE(p.IsBitmap());
    ASSERT_EQ(p.Width(), 13);
    ASSERT_EQ(p.Height(), 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(p.Pixel(x, y), c.pixel(static_cast<size_t>(y * 13 + x))) << x << "," << y;
  }
  // Not what the name says, nor any kind read: the name's reader tells why.
  const Bytes text = {'h', 'e', 'l', 'l', 'o', '\n'};
  EXPECT_EQ(MessageOf([&] { LoadPictureFromFile(Write("text.png", text)); }), "PNG image is not valid");
  EXPECT_EQ(MessageOf([&] { LoadPictureFromFile(Write("text.gif", text)); }), "GIF image is not valid");
  // A PNG named .bmp is no bitmap.
  EXPECT_EQ(MessageOf([&] { LoadPictureFromFile(Write("png.bmp", transparent)); }), "Bitmap image is not valid");
}

// One file to write and what loading it must give. Rows that fail stop after the error, and the
// defaults fill the rest; metafiles and TIFFs keep the default size of 0 x 0, which is checked
// too.
struct OtherKind {
  const char* name;
  Bytes head;
  std::string error;  // empty: loads
  PictureKind kind = PictureKind::None;
  int32_t width = 0, height = 0;
};

// Fills with zeros up to n bytes and never shortens, so the rows below spell out only the bytes
// that matter.
Bytes Padded(Bytes b, size_t n) {
  b.resize(std::max(b.size(), n), 0);
  return b;
}

const Bytes kEmf = [] {
  Bytes b = Padded({1, 0, 0, 0, 108, 0, 0, 0}, 108);
  b[40] = ' ', b[41] = 'E', b[42] = 'M', b[43] = 'F';
  return b;
}();

// Many refused rows differ from an accepted one in a single point, so that point alone causes the
// error. In the TIFF rows 42 must follow the byte order that the letters announce: 42, 0 after II
// and 0, 42 after MM; swapped.tif pairs II with 0, 42.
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

// The first base gives the folder and Write, the second the row. Each row is a test with a name of
// its own, and so gets its own folder.
class OtherKindTest : public PictureFileTest, public ::testing::WithParamInterface<OtherKind> {};

TEST_P(OtherKindTest, IsCheckedByItsHeader) {
  const OtherKind& c = GetParam();
  const platform::UString path = Write(c.name, c.head);
  if (c.error.empty()) {
    Picture p = LoadPictureFromFile(path);
    EXPECT_EQ(p.Kind(), c.kind);
    // These kinds are recognised without any pixels being decoded: the picture is no bitmap and
    // counts as an empty one, although an icon still reports the size from its directory.
    EXPECT_FALSE(p.IsBitmap());
    EXPECT_TRUE(p.IsEmptyBitmap());
    EXPECT_EQ(p.Width(), c.width);
    EXPECT_EQ(p.Height(), c.height);
  } else {
    EXPECT_EQ(MessageOf([&] { LoadPictureFromFile(path); }), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, OtherKindTest, ::testing::ValuesIn(kOtherKinds),
                         [](const ::testing::TestParamInfo<OtherKind>& row) {
                           std::string n;
                           // googletest takes only letters, digits and underscores in these names,
                           // and they must be unique: no-images.ico becomes no_images_ico. Two
                           // files whose names differ only in punctuation would clash.
                           for (char c : std::string(row.param.name)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });


// --- rows held as colours or as runs ----------------------------------------

// Row y of a picture of width w: `runs` runs of one colour each, of about
// equal length, the colours taking turns between two of them.
std::vector<TColor> RowOfRuns(int32_t w, int32_t runs, TColor a, TColor b) {
  std::vector<TColor> row(static_cast<size_t>(w));
  // With w = 100 and runs = 3, x * 3 / 100 is 0 up to x = 33, 1 up to 66 and 2 after that: 34
  // pixels of a, 33 of b, 33 of a. With runs equal to w the colour changes at each pixel. The
  // product is formed in 64 bits so that wide rows cannot overflow it.
  for (int32_t x = 0; x < w; ++x) row[static_cast<size_t>(x)] = (static_cast<int64_t>(x) * runs / w) % 2 ? b : a;
  return row;
}

// Reads each pixel both ways, through CopyRow and through Pixel, as a row held as runs must give
// the same colours by either. A failed ASSERT leaves only this function; the calling test goes on.
void ExpectSameColours(const Picture& p, const std::vector<TColor>& colours, const std::string& what) {
  ASSERT_EQ(colours.size(), static_cast<size_t>(p.Width()) * static_cast<size_t>(p.Height())) << what;
  std::vector<TColor> row(static_cast<size_t>(p.Width()));
  for (int32_t y = 0; y < p.Height(); ++y) {
    p.CopyRow(y, row.data());
    for (int32_t x = 0; x < p.Width(); ++x) {
      const TColor want = colours[static_cast<size_t>(y) * static_cast<size_t>(p.Width()) + static_cast<size_t>(x)];
      ASSERT_EQ(row[static_cast<size_t>(x)], want) << what << " CopyRow " << x << "," << y;
      ASSERT_EQ(p.Pixel(x, y), want) << what << " Pixel " << x << "," << y;
    }
  }
}

TEST(PictureRows, AChosenFormIsTheSmallerOne) {
  const int32_t w = 100;
  // Runs win while 2 words a run are fewer than the 100 colours: up to 49 runs.
  struct Case {
    int32_t runs;
    bool held_as_runs;
  } cases[] = {{1, true}, {2, true}, {10, true}, {49, true}, {50, false}, {51, false}, {100, false}};
  std::vector<TColor> all;
  for (const Case& c : cases) {
    std::vector<TColor> row = RowOfRuns(w, c.runs, RGB(1, 2, 3), RGB(200, 100, 0));
    all.insert(all.end(), row.begin(), row.end());
  }
  const Picture p(w, static_cast<int32_t>(std::size(cases)), all);
  // Counts what storage should take: two words a run, or one a colour. Here that is 2 * (1 + 2 +
  // 10 + 49) = 124 for the rows held as runs and 3 * 100 for the others, 424 in all. At 50 runs
  // both forms need 100 words, and the plain one is kept.
  size_t words = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Picture::StoredRow r = p.Stored(static_cast<int32_t>(i));
    EXPECT_EQ(r.colours == nullptr, cases[i].held_as_runs) << cases[i].runs << " runs";
    if (cases[i].held_as_runs) {
      EXPECT_EQ(r.run_count, static_cast<size_t>(cases[i].runs));
      // The first word of a run's pair is the position where it ends, not its length. With 10 runs
      // the last end is word 18 and must be 100.
      EXPECT_EQ(r.runs[2 * (r.run_count - 1)], static_cast<uint32_t>(w)) << "the last run ends at the width";
      words += 2 * r.run_count;
    } else {
      words += w;
    }
  }
  EXPECT_EQ(p.StoredWords(), words);
  ExpectSameColours(p, all, "mixed rows");
}

TEST(PictureRows, CopiesAndPixelsEqualTheColoursAtEveryWidth) {
  uint32_t seed = 7;
  // Unsigned arithmetic wraps at 32 bits by definition, so the fixed seed gives the same colours
  // on each run and platform.
  auto next = [&]() { return seed = seed * 1664525u + 1013904223u; };
  for (int32_t w : {1, 2, 3, 63, 64, 65, 127, 200, 1000, 20000}) {  // 20000: a plain row of a chunk of its own
    const int32_t h = 6;
    std::vector<TColor> colours;
    for (int32_t y = 0; y < h; ++y) {
      std::vector<TColor> row;
      switch (y) {
        // The high byte is no part of the RGB value, but storage must hand it back, so a row
        // cannot be masked to 24 bits when it is held as a run.
        case 0: row.assign(static_cast<size_t>(w), RGB(9, 9, 9) | 0xAB000000u); break;  // one run, top byte kept
        case 1: row = RowOfRuns(w, w, 0, 0xFFFFFF); break;                              // alternating
        case 2: row = RowOfRuns(w, 3, 0xFFFFFF, 0); break;
        case 3:  // long runs of random lengths and colours
          for (int32_t x = 0; x < w;) {
            const TColor c = next();
            // Each run is 1 to 40 pixels long, and the test of x cuts the last one at the width,
            // so the row always has exactly w colours.
            for (int32_t n = 1 + static_cast<int32_t>(next() % 40); n > 0 && x < w; --n, ++x) row.push_back(c);
          }
          break;
        case 4:  // one pixel different at each end
          row.assign(static_cast<size_t>(w), 0);
          row.front() = 1;
          // At width 1 the first and last pixel are the same one, and the 2 replaces the 1. From
          // width 3 on the row has three runs, two of them a single pixel.
          row.back() = 2;
          break;
        default:
          for (int32_t x = 0; x < w; ++x) row.push_back(next());
      }
      colours.insert(colours.end(), row.begin(), row.end());
    }
    const std::string what = "width " + std::to_string(w);
    const Picture p(w, h, colours);
    ExpectSameColours(p, colours, what);
    if (w < kMinRunsWidth) {
      // Below kMinRunsWidth rows stay plain whatever they hold, even row 0 with its single colour.
      for (int32_t y = 0; y < h; ++y) EXPECT_NE(p.Stored(y).colours, nullptr) << what << " row " << y;
    } else {
      EXPECT_EQ(p.Stored(0).run_count, 1u) << what << ": a run spanning the row";
      EXPECT_NE(p.Stored(1).colours, nullptr) << what << ": alternating colours";
      // RowOfRuns can give three runs only if there are three pixels to share out; narrower rows
      // have fewer, so the count is checked in this branch alone.
      EXPECT_EQ(p.Stored(2).run_count, 3u) << what;
      EXPECT_NE(p.Stored(5).colours, nullptr) << what << ": noise";
    }
    // Any part of a row.
    if (w <= 65) {
      // One element more than the width, so that there is still a marker to look at after a copy
      // of the full row.
      std::vector<TColor> part(static_cast<size_t>(w) + 1, 0x12345678u);
      // Every start is tried with every length that fits, 0 included. The number of copies grows
      // with the square of the width: at 65 it is 2210 for each row.
      for (int32_t y = 0; y < h; ++y)
        for (int32_t first = 0; first < w; ++first)
          for (int32_t count = 0; first + count <= w; ++count) {
            // Set afresh before each copy; otherwise colours left by the last one could hide a
            // pixel that was not written. With a count of 0 the first element must still hold the
            // marker.
            part.assign(part.size(), 0x12345678u);
            p.CopyColours(y, first, count, part.data());
            for (int32_t i = 0; i < count; ++i)
              ASSERT_EQ(part[static_cast<size_t>(i)], colours[static_cast<size_t>(y * w + first + i)])
                  << what << " row " << y << " from " << first << " count " << count;
            ASSERT_EQ(part[static_cast<size_t>(count)], 0x12345678u) << "nothing past the count";
          }
    }
  }
}

TEST(PictureRows, LargeAreasOfOneColourTakeLittleAndNoiseNoMoreThanItsColours) {
  const int32_t w = 3000, h = 2000;
  std::vector<TColor> logo(static_cast<size_t>(w) * h, 0xFFFFFF);
  for (int32_t y = 500; y < 1500; ++y)
    std::fill_n(logo.begin() + static_cast<ptrdiff_t>(y) * w + 1000, 1000, TColor{0});
  const Picture a(w, h, logo);
  // Rows through the black square are white, black, white: three runs, or 6 words. The bound is
  // thus 12000 words for a picture of 6 million pixels.
  EXPECT_LE(a.StoredWords(), size_t{2} * 3 * h);  // at most 3 runs a row
  ExpectSameColours(a, logo, "logo");

  uint32_t seed = 1;
  std::vector<TColor> noise(static_cast<size_t>(w) * 20);
  // Takes bit 16 of the seed because the lowest bit of this generator merely alternates:
  // multiplier and increment are both odd. That would give a regular pattern and not noise.
  for (TColor& c : noise) c = ((seed = seed * 1664525u + 1013904223u) >> 16) & 1 ? 0 : 0xFFFFFF;
  const Picture b(w, 20, noise);
  EXPECT_LE(b.StoredWords(), noise.size());
  // A random row of two colours changes at about every second pixel, so 3000 pixels make some 1500
  // runs, or about 3000 words: nearly a tie. Some rows may come out slightly smaller as runs,
  // hence a lower bound of nine tenths and not equality.
  EXPECT_GT(b.StoredWords(), noise.size() * 9 / 10);
  ExpectSameColours(b, noise, "noise");
}

TEST(PictureRows, TheWriterTakesRowsInAnyOrderAndLeavesMissingOnesBlack) {
  for (int32_t w : {5, 300}) {
    const int32_t h = 40;
    // Starts as zeros, the black expected of rows that are never put; only the rows given to the
    // writer are copied in below.
    std::vector<TColor> colours(static_cast<size_t>(w) * h, 0);
    PictureWriter writer(w, h);
    // Bottom-up, as a bitmap file stores them, every third row left out;
    // the rows go through the writer's own buffer.
    for (int32_t y = h - 1; y >= 0; --y) {
      if (y % 3 == 1) continue;
      std::vector<TColor> row = RowOfRuns(w, 1 + y % 7, RGB(y, 0, 0), 0xFFFFFF);
      if (y == 4) row = RowOfRuns(w, w, RGB(1, 1, 1), RGB(2, 2, 2));
      std::copy(row.begin(), row.end(), colours.begin() + static_cast<ptrdiff_t>(y) * w);
      // The buffer is asked for anew for each row, filled to the full width and handed to Put with
      // the same y.
      TColor* buffer = writer.RowBuffer(y);
      std::copy(row.begin(), row.end(), buffer);
      writer.Put(y, buffer);
    }
    const Picture p = writer.Take();
    EXPECT_TRUE(p.IsBitmap());
    EXPECT_EQ(p.Width(), w);
    EXPECT_EQ(p.Height(), h);
    ExpectSameColours(p, colours, "width " + std::to_string(w));
  }
}

TEST_F(PictureFileTest, ADecodedBitmapIsHeldAsRunsWithItsColours) {
  // 24 bits, bottom-up: a white picture with a black band and a grey square.
  const int32_t w = 500, h = 300;
  std::vector<TColor> colours(static_cast<size_t>(w) * h, 0xFFFFFF);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (y >= 100 && y < 120) colours[static_cast<size_t>(y * w + x)] = 0;
      if (x >= 200 && x < 260 && y >= 150 && y < 210) colours[static_cast<size_t>(y * w + x)] = RGB(128, 64, 32);
    }
  // Bitmap rows are padded to a multiple of four bytes. 500 pixels take 1500 bytes, which already
  // is one, so no padding is added here; 13 pixels would go from 39 to 40.
  const uint32_t stride = (w * 3 + 3) & ~3u;
  Bytes file;
  // Bitmap files store numbers with the low byte first: 0x0102 goes out as 02 01. u32 writes its
  // low half first for the same reason.
  auto u16 = [&](uint32_t v) { file.push_back(uint8_t(v)); file.push_back(uint8_t(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  file.push_back('B');
  file.push_back('M');
  // The pixels start after a file header of 14 bytes and an info header of 40, hence 54. The whole
  // file is 54 + 1500 * 300 = 450054 bytes.
  u32(54 + stride * h); u32(0); u32(54);
  u32(40); u32(w); u32(h); u16(1); u16(24);
  u32(0); u32(stride * h); u32(2835); u32(2835); u32(0); u32(0);
  // A positive height in the header means that the bottom row comes first, so the rows are written
  // from the last to the first.
  for (int32_t y = h - 1; y >= 0; --y) {
    for (int32_t x = 0; x < w; ++x) {
      const TColor c = colours[static_cast<size_t>(y * w + x)];
      // A TColor has red in its lowest byte, while the file wants blue, green, red: RGB(128, 64,
      // 32) is written as 32, 64, 128.
      file.push_back(uint8_t(c >> 16));
      file.push_back(uint8_t(c >> 8));
      file.push_back(uint8_t(c));
    }
    file.resize(file.size() + (stride - w * 3), 0);
  }
  const Picture p = LoadPictureFromFile(Write("runs.bmp", file));
  ASSERT_EQ(p.Width(), w);
  ASSERT_EQ(p.Height(), h);
  for (int32_t y = 0; y < h; ++y) EXPECT_EQ(p.Stored(y).colours, nullptr) << "row " << y;
  // Row 160 crosses the square, which covers rows 150 to 209 and columns 200 to 259: white,
  // square, white.
  EXPECT_EQ(p.Stored(160).run_count, 3u);
  // No row has more than three runs, so 6 words a row is the most: 1800 for the picture, against
  // 150000 colours held plainly.
  EXPECT_LE(p.StoredWords(), size_t{6} * h);
  ExpectSameColours(p, colours, "decoded");
}

}  // namespace
}  // namespace image
