// The hatching examples: pictures, options and the records they give, in order.
#pragma once
#include <string>
#include <vector>

namespace testsupport {

// Lists hatching inputs with the records expected of them, as a table for tests to loop over. An
// entry pairs a drawn picture and its options with records that read start x, start y, end x, end
// y, 0, layer. Column c lies at c * pitch + 1000 and row r of h rows at (h - r) * pitch + 1000, so
// y grows from the bottom row up. FileHatchCases copies out the entries that have pixels.
struct HatchCase {
  const char* what;
  std::vector<std::string> art;
  int pitch;
  // Lets a lone pixel be joined to a dark one in the next row, or to a run in the row above, in
  // place of a record of its own.
  bool vertical;
  // Makes a lone pixel's record 1 longer, so that it is not a point: from 1002 to 1003. At pitch 1
  // it has no effect.
  bool where_necessary;
  // Lengthens horizontal runs too: columns 2 to 3 at pitch 2 end at 1007 instead of 1006. Joins
  // between rows keep their ends.
  bool all;
  // Ordered by a scan from the top row down, and without the leading spaces and parentheses that
  // ReferenceHatch puts around a record.
  std::vector<std::string> records;
  // Stands last so that an entry can leave it out and get 23.
  int layer = 23;
};

inline const HatchCase kHatchCases[] = {
    {"no dark pixel", {"...", "..."}, 2, true, true, true, {}},
    {"width 0", {"", ""}, 2, true, true, true, {}},
    {"height 0", {}, 2, true, true, true, {}},
    {"lone pixel at pitch 1: never elongated", {"...", ".#.", "..."}, 1, true, true, true, {}},
    {"lone pixel, pitch 2, where necessary", {"...", ".#.", "..."}, 2, true, true, false, {"1002 1004 1003 1004 0 23"}},
    {"lone pixel, pitch 2, all, no vertical", {"...", ".#.", "..."}, 2, false, true, true, {"1002 1004 1003 1004 0 23"}},
    {"lone pixel, pitch 2, no elongation", {"...", ".#.", "..."}, 2, true, false, false, {}},
    {"1x1 dark", {"#"}, 2, true, true, false, {"1000 1002 1001 1002 0 23"}},
    {"1x1 dark on layer 15", {"#"}, 2, true, true, false, {"1000 1002 1001 1002 0 15"}, 15},
    {"run reaching the right edge, pitch 1", {"..##"}, 1, true, true, false, {"1002 1001 1003 1001 0 23"}},
    {"run, pitch 2, where necessary only", {"..##"}, 2, true, true, false, {"1004 1002 1006 1002 0 23"}},
    {"run, pitch 2, elongate all", {"..##"}, 2, true, true, true, {"1004 1002 1007 1002 0 23"}},
    {"whole row, pitch 3", {"####"}, 3, true, true, false, {"1000 1003 1009 1003 0 23"}},
    {"middle column, vertical",
     {".#.", ".#.", ".#."}, 2, true, true, false, {"1002 1006 1002 1004 0 23", "1002 1004 1002 1002 0 23"}},
    {"middle column, vertical, joins never elongated",
     {".#.", ".#.", ".#."}, 2, true, true, true, {"1002 1006 1002 1004 0 23", "1002 1004 1002 1002 0 23"}},
    {"middle column, no vertical",
     {".#.", ".#.", ".#."}, 2, false, true, false,
     {"1002 1006 1003 1006 0 23", "1002 1004 1003 1004 0 23", "1002 1002 1003 1002 0 23"}},
    {"diagonal", {"#..", ".#.", "..#"}, 2, true, true, false, {"1000 1006 1002 1004 0 23", "1002 1004 1004 1002 0 23"}},
    {"mirrored diagonal",
     {"..#", ".#.", "#.."}, 2, true, true, false, {"1004 1006 1002 1004 0 23", "1002 1004 1000 1002 0 23"}},
    {"single pixel below a run joins upward",
     {"###", ".#."}, 2, true, true, false, {"1000 1004 1004 1004 0 23", "1002 1002 1002 1004 0 23"}},
    {"single pixel above a run joins downward",
     {".#.", "###"}, 2, true, true, false, {"1002 1004 1002 1002 0 23", "1000 1002 1004 1002 0 23"}},
    {"downward join, then upward join; nothing for the bottom pixel",
     {"###", ".#.", ".#."}, 2, true, true, false,
     {"1000 1006 1004 1006 0 23", "1002 1004 1002 1002 0 23", "1002 1004 1002 1006 0 23"}},
    {"down-right join to the first pixel of a run",
     {"#..", ".##"}, 2, true, true, false, {"1000 1004 1002 1002 0 23", "1002 1002 1004 1002 0 23"}},
    {"down-right before down-left; the left pixel is covered by nothing",
     {".#.", "#.#"}, 2, true, true, false, {"1002 1004 1004 1002 0 23"}},
    {"the same without vertical segments",
     {".#.", "#.#"}, 2, false, true, false,
     {"1002 1004 1003 1004 0 23", "1000 1002 1001 1002 0 23", "1004 1002 1005 1002 0 23"}},
    {"runs across a word boundary and at column 63/64",
     {std::string(63, '.') + "##" + std::string(6, '.') + "#"}, 1, true, true, false,
     {"1063 1001 1064 1001 0 23"}},
    {"a run ending exactly at a 64-column edge",
     {std::string(62, '.') + "##"}, 1, true, true, false, {"1062 1001 1063 1001 0 23"}},
};

// The examples a bitmap file can hold: none of its sides is 0.
inline std::vector<HatchCase> FileHatchCases() {
  std::vector<HatchCase> cases;
  // The test for no rows must come first, since art[0] does not exist then.
  for (const HatchCase& c : kHatchCases)
    if (!c.art.empty() && !c.art[0].empty()) cases.push_back(c);
  return cases;
}

}  // namespace testsupport
