// The values one conversion reads: the pitch, the file format and the output
// options, as the main window holds them and the command line sets them.
#pragma once

namespace conversion {

struct ConversionSettings {
  int Scale = 1;                 // line pitch in board units, 1 to 10
  int FileFormatIndex = 1;       // 0: format 4.30, otherwise 4.40
  bool ConvertToComponent = true;  // otherwise layout output
  bool VerticalSegments = true;
  bool ElongateWhereNecessary = true;
  bool ElongateAll = false;

  // The layer of the segment records: 15 for format 4.30 (index 0), 23 for
  // any other index. The name records take the layer two below.
  int MaxLayer() const { return FileFormatIndex == 0 ? 15 : 23; }
};

}  // namespace conversion
