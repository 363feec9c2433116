// The help window's layout.
#include <iterator>

#include "resources/layouts.h"
#include "resources/resource.h"

namespace resources {

using namespace win32;

namespace {
// Positions fit a client area of 524 by 362: the memo fills the width and ends at 321, nine above
// the button, which ends at 355. A change to the client size in kForm2 needs these numbers checked
// too.
constexpr ComponentDef kComponents[] = {
    {.kind = ComponentKind::Memo, .name = u"Memo1", .left = 0, .top = 0, .width = 524, .height = 321, .tabOrder = 0,
     .anchors = akLeft | akTop | akRight | akBottom, .align = Align::Top, .readOnly = true,
     .scrollBars = ScrollBars::Vertical, .linesResource = IDR_HELPTEXT},
    {.kind = ComponentKind::BitBtn, .name = u"BitBtn1", .left = 440, .top = 330, .width = 61, .height = 25,
     .tabOrder = 1, .anchors = akRight | akBottom, .buttonKind = ButtonKind::OK, .glyphResource = IDB_OKGLYPH,
     .numGlyphs = 2, .onClick = u"BitBtn1Click"},
};
}  // namespace

// No onCreate is named here, unlike in kForm1, so that field keeps its default.
const FormDef kForm2 = {
    .name = u"Form2",
    .caption = u"Help: Bitmap to Quorvix PCB File Conversion Utility",
    .clientWidth = 524,
    .clientHeight = 362,
    .minWidth = 488,
    .minHeight = 130,
    .fontName = u"Tahoma",
    .fontHeight = 11,
    .components = kComponents,
    .componentCount = std::size(kComponents),
};

}  // namespace resources
