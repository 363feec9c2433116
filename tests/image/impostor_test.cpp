// Files that are not what their names say get a clear message, never a picture.
#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"
#include "image/load.h"

namespace {
std::string LoadMessage(const std::string& name) {
  try {
    image::LoadPictureFromFile(platform::U(std::string(VESMARK_TEST_DATA) + "/impostors/" + name));
  } catch (const platform::Exception& e) {
    return platform::Utf16ToUtf8(e.Message());
  }
  return "loaded";
}
}  // namespace

TEST(Impostors, GiveTheMessageOfTheKindTheirNameClaims) {
  for (const char* name : {"png-named.bmp", "jpeg-named.bmp", "gif-named.bmp", "text-named.bmp", "empty.bmp",
                           "zeros.bmp", "bm-only.bmp"})
    EXPECT_EQ(LoadMessage(name), "Bitmap image is not valid") << name;
  EXPECT_EQ(LoadMessage("bmp-named.ico"), "Icon image is not valid");
}
