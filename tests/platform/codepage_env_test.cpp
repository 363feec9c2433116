// Run with LC_ALL=cs_CZ.UTF-8: the ANSI code page follows the user's locale.
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/stringlist.h"
#include "support/tempdir.h"

TEST(AnsiCodePage, FollowsTheLocaleOfTheProcess) {
  EXPECT_EQ(platform::AnsiCodePage(), 1250);
  testsupport::TempDir dir;
  platform::StringList list;
  list.Add(platform::U("    (\"\xC5\x99\" 1000 1001 0 0 0 21)"));  // "ř"
  list.SaveToFile((dir / "cz.pcb").u16string());
  EXPECT_EQ(testsupport::ReadFile(dir / "cz.pcb"), "    (\"\xF8\" 1000 1001 0 0 0 21)\r\n");
}
