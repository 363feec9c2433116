// The main window's layout: every position, size, caption and setting.
#include <array>
#include <iterator>
#include <string_view>

#include "conversion/settings.h"
#include "resources/layouts.h"
#include "resources/resource.h"

namespace resources {

using namespace win32;

namespace {
// The radio items of group 1, checked as one range of ids.
static_assert(ID_CONVERTTOLAYOUT == ID_CONVERTTOCOMPONENT + 1, "the output items need consecutive ids");

// The file-format group's items, one a format: "4.30 (Layers 13 && 15)\n4.40
// (Layers 21 && 23)", the "&&" showing one ampersand.
constexpr auto kFileFormatItems = [] {
  // The zeroed array also supplies the terminator: units after the last one written stay 0, so the
  // whole text must stay at least one unit short of 32 per format. An item such as "4.30 (Layers
  // 13 && 15)" takes 22 units, 23 with its newline. Writing past the end stops the build, because
  // the lambda is evaluated as a constant expression.
  std::array<char16_t, 32 * conversion::kFileFormatCount> text{};
  size_t n = 0;
  // Widens each byte to one unit, so the text passed in must be ASCII. It shares n with
  // put_number, so the calls below append in the order they are made.
  auto put = [&](std::string_view s) {
    for (char c : s) text[n++] = static_cast<char16_t>(c);
  };
  // Digits are found lowest first and copied out backwards: 13 is stored as '3', '1' and written
  // as "13". The do loop runs once even for 0, which gives "0". v must not be negative, since its
  // remainders would then fall below '0'.
  auto put_number = [&](int v) {
    char digits[12] = {};
    int k = 0;
    do digits[k++] = static_cast<char>('0' + v % 10);
    while (v /= 10);
    while (k > 0) text[n++] = static_cast<char16_t>(digits[--k]);
  };
  for (int i = 0; i < conversion::kFileFormatCount; ++i) {
    const conversion::FileFormat& f = conversion::kFileFormats[i];
    // The newline goes before each item but the first, so none trails the last one.
    if (i > 0) put("\n");
    put(f.Name);
    put(" (Layers ");
    put_number(f.NameLayer());
    put(" && ");
    put_number(f.SegmentLayer);
    put(")");
  }
  return text;
}();

// Handlers are named as text, so the compiler cannot catch a misspelled one; ConverttoLayout1 and
// ConvertToLayout1Click differ in a capital, so do not derive one from the other. The radio
// group's itemIndex counts in the order of kFileFormats, in which its items were built. Panel1
// (rows 104 to 202) lies within the area of Image1 (98 to 206). Designators must keep the order in
// which ComponentDef declares its fields.
constexpr ComponentDef kComponents[] = {
    {.kind = ComponentKind::PictureView, .name = u"Image1", .left = 7, .top = 98, .width = 370, .height = 108},
    {.kind = ComponentKind::MainMenu, .name = u"MainMenu1", .menuResource = IDR_MAINMENU,
     .acceleratorResource = IDR_SHORTCUTS},
    {.kind = ComponentKind::OpenDialog, .name = u"OpenDialog1", .filter = u"Bitmap (*.bmp)|*.bmp",
     .defaultExt = u"*.bmp", .options = ofHideReadOnly | ofFileMustExist | ofEnableSizing},
    {.kind = ComponentKind::SaveDialog, .name = u"SaveDialog1", .filter = u"Quorvix PCB file (*.pcb)|*.pcb",
     .defaultExt = u"*.PCB", .options = ofOverwritePrompt | ofHideReadOnly | ofEnableSizing},
    {.kind = ComponentKind::MenuItem, .name = u"File1", .command = ID_FILE},
    {.kind = ComponentKind::MenuItem, .name = u"OpenPicture1", .command = ID_OPENPICTURE,
     .onClick = u"OpenPicture1Click"},
    {.kind = ComponentKind::MenuItem, .name = u"SavePCBFile1", .command = ID_SAVEPCBFILE,
     .onClick = u"SavePCBFile1Click"},
    {.kind = ComponentKind::MenuItem, .name = u"N1", .command = ID_N1},
    {.kind = ComponentKind::MenuItem, .name = u"Exit1", .command = ID_EXIT, .onClick = u"Exit1Click"},
    {.kind = ComponentKind::TrackBar, .name = u"TrackBar1", .left = 0, .top = 59, .width = 114, .height = 26,
     .tabOrder = 0, .min = conversion::kMinPitch, .max = conversion::kMaxPitch, .position = conversion::kDefaultPitch,
     .lineSize = 1, .pageSize = 2, .tickFrequency = 1, .onChange = u"TrackBar1Change"},
    {.kind = ComponentKind::Label, .name = u"Label1", .left = 133, .top = 59, .autoSize = true},
    {.kind = ComponentKind::RadioGroup, .name = u"RadioGroup1", .left = 7, .top = 7, .width = 370, .height = 39,
     .caption = u" F&ile Format ", .tabOrder = 1, .columns = 2,
     .items = kFileFormatItems.data(), .itemIndex = conversion::kDefaultFileFormat},
    {.kind = ComponentKind::MenuItem, .name = u"Options1", .command = ID_OPTIONS},
    {.kind = ComponentKind::MenuItem, .name = u"ConvertToComponent1", .command = ID_CONVERTTOCOMPONENT,
     .radioGroup = 1, .onClick = u"ConvertToComponent1Click"},
    {.kind = ComponentKind::MenuItem, .name = u"ConverttoLayout1", .command = ID_CONVERTTOLAYOUT, .radioGroup = 1,
     .onClick = u"ConvertToLayout1Click"},
    {.kind = ComponentKind::MenuItem, .name = u"N2", .command = ID_N2},
    {.kind = ComponentKind::MenuItem, .name = u"VerticalSegments1", .command = ID_VERTICALSEGMENTS,
     .onClick = u"VerticalSegments1Click"},
    {.kind = ComponentKind::MenuItem, .name = u"ElongateWhereNecessary1", .command = ID_ELONGATEWHERENECESSARY,
     .onClick = u"ElongateWhereNecessary1Click"},
    {.kind = ComponentKind::MenuItem, .name = u"ElongateAll1", .command = ID_ELONGATEALL,
     .onClick = u"ElongateAll1Click"},
    {.kind = ComponentKind::MenuItem, .name = u"Help1", .command = ID_HELP, .onClick = u"Help1Click"},
    {.kind = ComponentKind::Panel, .name = u"Panel1", .left = 7, .top = 104, .width = 370, .height = 98,
     .caption = u"Copyright \u00A9 2026 Vesmark developers", .bevelOuter = Bevel::Lowered,
     .bevelInner = Bevel::Raised},
};
}  // namespace

// Other sources can link to this constant because layouts.h declares it extern; a const at
// namespace scope is otherwise local to its file. The count is taken from the array, so it follows
// when an entry is added.
const FormDef kForm1 = {
    .name = u"Form1",
    .caption = u"Bitmap to Quorvix PCB File Conversion Utility",
    .clientWidth = 384,
    .clientHeight = 242,
    .minWidth = 400,
    .minHeight = 300,
    .fontName = u"Tahoma",
    .fontHeight = 11,
    .onCreate = u"FormCreate",
    .components = kComponents,
    .componentCount = std::size(kComponents),
};

}  // namespace resources
