// The application object without windows: the title, the default error
// handler with its full-stop rule, and numbers as the user reads them.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "platform/errors.h"
#include "win32/application.h"
#include "win32/format.h"

namespace {

using platform::UString;
using win32::App;
using win32::MessageBoxRequest;

// Title and number formatting are checked as plain calls that compare whole strings. The error
// tests throw inside App().Dispatch, whose handler turns the exception into a message box request;
// the fixture's runner records that request, so no real box waits for a click. The application
// object is shared between tests, which is why the runner is set and removed around each one.
TEST(ApplicationTitle, IsTheFileNameUpToItsFirstPointInLowerCaseAfterTheFirstLetter) {
  struct Case {
    const char16_t* path;
    const char16_t* title;
  } cases[] = {
      {u"C:\\Program Files\\Vesmark\\Vesmark.exe", u"Vesmark"},
      {u"Vesmark.exe", u"Vesmark"},
      {u"C:\\bin\\VESMARK.EXE", u"Vesmark"},
      {u"Z:/build/ui/vesMARK.exe", u"vesmark"},  // the first letter keeps its case
      {u"C:\\x\\my.tool.exe", u"my"},
      {u"D:ČEŠTINA.EXE", u"Čeština"},
      {u"C:\\x\\NoExtension", u"Noextension"},
      {u"C:\\x\\.exe", u""},
  };
  // A backslash, a slash or a bare drive colon ends the folder part, so "D:ČEŠTINA.EXE" loses its
  // "D:". A name that begins with the point leaves an empty title.
  for (const Case& c : cases) EXPECT_EQ(win32::ApplicationTitleFromPath(c.path), c.title);
}

class DefaultHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    App().Initialize();
    win32::testing::SetMessageBoxRunner([this](const MessageBoxRequest& r) {
      boxes.push_back(r);
      return IDOK;
    });
  }
  // The runner holds this fixture's address, so it must be removed before the fixture is
  // destroyed.
  void TearDown() override { win32::testing::SetMessageBoxRunner({}); }
  std::vector<MessageBoxRequest> boxes;
};

// The last character's code is compared with that of the point, 0x2E: "-" (0x2D) and ")" (0x29)
// get no full stop, "/" (0x2F) and "0" (0x30) do. An empty message stays empty.
TEST_F(DefaultHandler, ShowsTheMessageWithAFullStopWhenItsLastCharacterIsAboveAPoint) {
  struct Case {
    const char16_t* message;
    const char16_t* shown;
  } cases[] = {
      {u"Bitmap image is not valid", u"Bitmap image is not valid."},
      {u"Ends with a point.", u"Ends with a point."},
      {u"Unknown picture file extension (.txt)", u"Unknown picture file extension (.txt)"},  // ")" is below "."
      {u"Ends with a dash-", u"Ends with a dash-"},
      {u"Ends with a space ", u"Ends with a space "},
      {u"Ends with a slash/", u"Ends with a slash/."},
      {u"Ends with 0", u"Ends with 0."},
      {u"Končí písmenem č", u"Končí písmenem č."},
      {u"", u""},
  };
  for (const Case& c : cases) {
    App().Dispatch([&] { throw platform::Exception(c.message); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.shown);
    EXPECT_EQ(boxes[0].caption, App().Title());
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    // Emptied for each case, since the assertion above expects exactly one box.
    boxes.clear();
  }
}

TEST_F(DefaultHandler, OutOfMemoryAndOtherErrorsEndTheHandlerThere) {
  bool after = false;
  App().Dispatch([&] {
    throw std::bad_alloc();
    after = true;
  });
  App().Dispatch([] { throw std::runtime_error("something else"); });
  // A function that returns normally shows nothing, so the count below stays at two.
  App().Dispatch([] {});
  EXPECT_FALSE(after);
  ASSERT_EQ(boxes.size(), 2u);
  // This wording is expected whatever what() of bad_alloc says; the other error keeps its own text
  // and gains the full stop.
  EXPECT_EQ(boxes[0].text, u"Out of memory.");
  EXPECT_EQ(boxes[1].text, u"something else.");
}

TEST(FormatFloat, FourDecimalsWithTheGivenSeparatorAndNoGrouping) {
  using win32::FormatFloat;
  struct Case {
    const char16_t* format;
    std::vector<double> values;
    const char16_t* separator;
    const char16_t* text;
  } cases[] = {
      {u"Line Spacing %0.4f mm", {0.0254}, u".", u"Line Spacing 0.0254 mm"},
      {u"Line Spacing %0.4f mm", {0.0254}, u",", u"Line Spacing 0,0254 mm"},
      {u"%0.4f by %0.4f", {123 * (3 * 0.0254), 45 * (3 * 0.0254)}, u".", u"9.3726 by 3.4290"},
      {u"%0.4f", {12345.6}, u",", u"12345,6000"},
      {u"%.2f%%", {99.5}, u".", u"99.50%"},
      {u"%0.4f", {0}, u".", u"0.0000"},
  };
  for (const Case& c : cases) {
    platform::UString text;
    // A braced list has its length fixed in the source, so one and two values need separate calls.
    // The second reads values[1], so a case must never have an empty list.
    if (c.values.size() == 1)
      text = FormatFloat(c.format, {c.values[0]}, c.separator);
    else
      text = FormatFloat(c.format, {c.values[0], c.values[1]}, c.separator);
    EXPECT_EQ(text, c.text);
  }
}

TEST(FormatFloat, TheUserSeparatorComesFromTheRegionalSettings) {
  wchar_t sep[8] = {};
  // The returned count includes the terminating null: 0 means failure and 1 an empty separator, so
  // it must exceed 1.
  ASSERT_GT(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8), 1);
  // The cast works because wchar_t is 16 bits wide on Windows, like char16_t.
  EXPECT_EQ(win32::DecimalSeparator(), platform::UString(reinterpret_cast<const char16_t*>(sep)));
}

}  // namespace
