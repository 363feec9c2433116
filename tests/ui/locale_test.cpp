// The label under regional settings with a decimal comma (this test runs with
// a Czech locale).
#include "tests/ui/window_test.h"

namespace uitest {
namespace {

class DecimalComma : public WindowTest {};

TEST_F(DecimalComma, LabelUsesTheUsersDecimalSeparator) {
  ASSERT_EQ(win32::DecimalSeparator(), u",");
  EXPECT_EQ(Text(form->Label1->Handle()), u"Line Spacing 0,0254 mm\r\nBitmap Size 0,0000 by 0,0000 mm");
  form->Image1->SetPicture(image::Picture(4000, 50, std::vector<image::TColor>(4000 * 50)));
  SetTrackBar(10);
  EXPECT_EQ(Text(form->Label1->Handle()), u"Line Spacing 0,2540 mm\r\nBitmap Size 1016,0000 by 12,7000 mm");
}

}  // namespace
}  // namespace uitest
