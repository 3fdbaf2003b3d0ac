// Names as a terminal is shown them: no byte of a name may act on it.
#include <gtest/gtest.h>

#include <clocale>

#include "terminal.h"

namespace {

struct NameCase {
  const char *name;
  const char *locale;
  std::string bytes;
  std::string shown;
};

class Visible : public ::testing::TestWithParam<NameCase> {};

TEST_P(Visible, EscapesWhatIsNoPrintableCharacter) {
  const NameCase &c = GetParam();
  // The locale decides what counts as printable. The same byte 0xE9 after caf gives \U+DCE9 in
  // both C and C.UTF-8. A valid two-byte letter is kept as is in C.UTF-8. A valid but unprintable
  // sequence, such as C2 9B, is escaped as octal, one byte at a time.
  if (setlocale(LC_CTYPE, c.locale) == nullptr)
    GTEST_SKIP() << "no " << c.locale << " locale here";
  EXPECT_EQ(visibleName(c.bytes.c_str()), c.shown);
  // Put back after each case so the next row starts from C. A failed EXPECT does not return, so
  // this line still runs.
  setlocale(LC_CTYPE, "C");
}

// Each instance is named after its row's name field, so every name must be unique and usable as a
// test name.
INSTANTIATE_TEST_SUITE_P(
    Table, Visible,
    ::testing::Values(
        NameCase{"plain_name_unchanged", "C", "slot1.sav", "slot1.sav"},
        NameCase{"clear_screen_escape", "C", "\x1b[2Jx.sav", "\\033[2Jx.sav"},
        NameCase{"colour_code", "C", "\x1b[31mred.sav", "\\033[31mred.sav"},
        NameCase{"carriage_return_and_tab", "C", "a\rb\tc.sav", "a\\rb\\tc.sav"},
        NameCase{"line_end_bell_and_delete", "C", "a\nb\a\x7f", "a\\nb\\a\\177"},
        NameCase{"backslash_doubled_so_escapes_stay_unambiguous", "C", "a\\033", "a\\\\033"},
        NameCase{"high_bytes_in_the_c_locale", "C", "caf\xe9.sav", "caf\\U+DCE9.sav"},
        NameCase{"utf8_letters_shown", "C.UTF-8", "caf\xc3\xa9.sav", "caf\xc3\xa9.sav"},
        NameCase{"latin1_byte_in_utf8_escaped", "C.UTF-8", "caf\xe9.sav", "caf\\U+DCE9.sav"},
        NameCase{"c1_control_escaped_in_utf8", "C.UTF-8", "a\xc2\x9b" "2Jb", "a\\302\\2332Jb"},
        NameCase{"lone_csi_byte_escaped_in_utf8", "C.UTF-8", "a\x9b" "2J", "a\\U+DC9B2J"},
        NameCase{"truncated_sequence_escaped", "C.UTF-8", "a\xe2\x82", "a\\U+DCE2\\U+DC82"},
        NameCase{"right_to_left_override_escaped_in_utf8", "C.UTF-8", "evil\xe2\x80\xaevas.exe",
                 "evil\\342\\200\\256vas.exe"},
        NameCase{"right_to_left_isolate_escaped_in_utf8", "C.UTF-8", "a\xe2\x81\xa7" "b", "a\\342\\201\\247b"}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return info.param.name; });

}  // namespace
