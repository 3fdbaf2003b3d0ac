// What Drelk writes on a screen between a tool's output and its own next line.
#include <gtest/gtest.h>

#include "tool_operations.h"

namespace {

struct LineAfterCase {
  const char *name;
  bool endedInReturn;  // the tool's output ended in a carriage return
  CursorPlace place;
  const char *freshLine;  // freshLineText(), read only where the place is unknown
  const char *expected;
};

class LineAfterTool : public ::testing::TestWithParam<LineAfterCase> {};

TEST_P(LineAfterTool, StartsDrelksLineInColumnOne) {
  const LineAfterCase &c = GetParam();
  Relayed relayed;
  relayed.endedInReturn = c.endedInReturn;
  EXPECT_EQ(lineAfterTool(relayed, c.place, c.freshLine), c.expected);
}

const char row[] = "        \r";  // a terminal eight columns wide

INSTANTIATE_TEST_SUITE_P(
    Table, LineAfterTool,
    ::testing::Values(
        // A terminal: where the cursor is is unknown, and a row of blanks wraps
        // from anywhere but column 1, a ^C left on the tool's line included.
        LineAfterCase{"terminal_width_known", false, CursorPlace::Unknown, row, row},
        LineAfterCase{"terminal_progress_line_stays_shown", true, CursorPlace::Unknown, row,
                      "\n        \r"},
        LineAfterCase{"terminal_width_unknown_one_line_end", false, CursorPlace::Unknown, "\n", "\n"},
        LineAfterCase{"terminal_width_unknown_after_a_return_still_one", true, CursorPlace::Unknown, "\n", "\n"},
        // A console tells its cursor's column.
        LineAfterCase{"console_in_column_one_writes_nothing", false, CursorPlace::LineStart, "ignored", ""},
        LineAfterCase{"console_progress_line_stays_shown", true, CursorPlace::LineStart, "ignored", "\n"},
        LineAfterCase{"console_mid_line", false, CursorPlace::Elsewhere, "ignored", "\n"},
        LineAfterCase{"console_mid_line_after_a_return", true, CursorPlace::Elsewhere, "ignored", "\n"},
        LineAfterCase{"console_that_cannot_tell", false, CursorPlace::Unknown, "", ""},
        LineAfterCase{"console_that_cannot_tell_after_a_return", true, CursorPlace::Unknown, "", "\n"}),
    [](const ::testing::TestParamInfo<LineAfterCase> &info) { return info.param.name; });

}  // namespace
