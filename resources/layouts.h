// The stored layouts of Vesmark's two windows.
#pragma once
#include "win32/layout.h"

namespace resources {

// The main window, TForm1: its 21 components in their declared order.
extern const win32::FormDef kForm1;

// The help window, TForm2.
extern const win32::FormDef kForm2;

}  // namespace resources
