// How a window and its components are described as data: one row per
// component, read by Form::Load, which creates them in the order of the rows.
#pragma once
#include <cstddef>

namespace win32 {

enum class ComponentKind {
  PictureView,  // shows a picture at its own size from its top-left corner
  MainMenu,     // the menu bar, from a MENUEX resource, with its accelerator table
  MenuItem,     // an item of the menu resource, found by its command id
  OpenDialog,
  SaveDialog,
  TrackBar,
  Label,        // static text that sizes itself to its text
  RadioGroup,   // a framed group of radio buttons in columns
  Panel,        // bevelled panel with a centred caption
  Memo,         // multi-line text, its lines from a text resource
  BitBtn,       // push button with a glyph
};

// Which edges of the parent a control keeps its distance to when the parent
// is resized.
enum Anchors : unsigned {
  akLeft = 1,
  akTop = 2,
  akRight = 4,
  akBottom = 8,
};

enum class Align { None, Top };

enum class Bevel { None, Lowered, Raised };

enum class ScrollBars { None, Vertical };

// Options of the file dialogs.
enum DialogOptions : unsigned {
  ofHideReadOnly = 1,       // no read-only check box
  ofFileMustExist = 2,      // the chosen file must exist
  ofOverwritePrompt = 4,    // confirm before an existing file is replaced
  ofEnableSizing = 8,       // the dialog can be resized
};

enum class ButtonKind { Custom, OK };

// One component. Fields that do not apply to a kind keep their defaults.
// The order of the fields is the order designated initialisers must follow.
struct ComponentDef {
  ComponentKind kind;
  const char16_t* name;
  int left = 0, top = 0, width = 0, height = 0;
  const char16_t* caption = nullptr;
  int tabOrder = -1;  // -1: not reached with Tab
  unsigned anchors = akLeft | akTop;
  Align align = Align::None;
  bool visible = true;

  // TrackBar
  int min = 0, max = 0, position = 0, lineSize = 1, pageSize = 1, tickFrequency = 1;
  // RadioGroup: the items separated by "\n"
  int columns = 1;
  const char16_t* items = nullptr;
  int itemIndex = -1;
  // Label
  bool autoSize = false;
  // Panel
  Bevel bevelOuter = Bevel::None, bevelInner = Bevel::None;
  // Memo: the lines come from an RCDATA resource of UTF-8 text, one line per LF
  bool readOnly = false;
  ScrollBars scrollBars = ScrollBars::None;
  int linesResource = 0;
  // BitBtn: a bitmap resource holding `numGlyphs` square glyphs side by side
  // (normal, disabled)
  ButtonKind buttonKind = ButtonKind::Custom;
  int glyphResource = 0;
  int numGlyphs = 1;
  // MainMenu: the MENUEX and ACCELERATORS resources
  int menuResource = 0, acceleratorResource = 0;
  // MenuItem: the command id in the menu resource; radio items of one group
  // share a group number above 0
  int command = 0;
  int radioGroup = 0;
  // OpenDialog, SaveDialog
  const char16_t* filter = nullptr;      // "name|pattern|name|pattern..."
  const char16_t* defaultExt = nullptr;
  unsigned options = 0;                  // DialogOptions

  // Events: the names of the form's handlers.
  const char16_t* onClick = nullptr;
  const char16_t* onChange = nullptr;
};

struct FormDef {
  const char16_t* name;
  const char16_t* caption;
  int clientWidth, clientHeight;
  int minWidth = 0, minHeight = 0;  // of the whole window, frame included
  const char16_t* fontName = u"Tahoma";
  int fontHeight = 11;              // character height in pixels
  const char16_t* onCreate = nullptr;
  const ComponentDef* components = nullptr;
  size_t componentCount = 0;
};

}  // namespace win32
