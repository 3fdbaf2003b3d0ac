// Composing command texts: quoting for sh and for a Windows command line.
#include "command_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row of the compose table: the case name gtest shows, the tool, the answers in order, and the
// exact text composeCommand must return.
struct ComposeCase {
  const char *name;
  const char *tool;
  std::vector<const char *> answers;
  const char *expected;
};

class Compose : public ::testing::TestWithParam<ComposeCase> {};

// composeCommand hands back a heap buffer that the caller releases with free(); a null return
// stops the test before any comparison.
TEST_P(Compose, QuotesEveryAnswerAsOneShellWord) {
  const ComposeCase &c = GetParam();
  char *text = composeCommand(c.tool, c.answers.data(), static_cast<int>(c.answers.size()));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, c.expected);
  free(text);
}

// Every answer is wrapped in single quotes, and a quote inside closes them, adds an escaped quote
// and reopens, so it's becomes 'it'\''s'. With no answers the text ends after the tool's name,
// with no trailing blank. The lambda names each case by its name field.
INSTANTIATE_TEST_SUITE_P(
    Table, Compose,
    ::testing::Values(
        ComposeCase{"plain_name", "Marquenisto", {"slot1.sav"}, "exec Marquenisto 'slot1.sav'"},
        ComposeCase{"two_answers_keep_their_order", "Quobrenatil", {"a", "b"},
                    "exec Quobrenatil 'a' 'b'"},
        ComposeCase{"empty_answers_keep_their_places", "Quobrenatil", {"", "b"},
                    "exec Quobrenatil '' 'b'"},
        ComposeCase{"single_quote_closes_escapes_and_reopens", "Hollimbrix", {"it's"},
                    "exec Hollimbrix 'it'\\''s'"},
        ComposeCase{"only_quotes", "Hollimbrix", {"''"}, "exec Hollimbrix ''\\'''\\'''"},
        ComposeCase{"shell_syntax_stays_inside_quotes", "Marquenisto", {"$(id) `id` ;|&>*~\\\t"},
                    "exec Marquenisto '$(id) `id` ;|&>*~\\\t'"},
        ComposeCase{"four_answers", "Trevolandix", {"in.sav", "out.sav", "pc", "ps4"},
                    "exec Trevolandix 'in.sav' 'out.sav' 'pc' 'ps4'"},
        ComposeCase{"no_answers", "Marquenisto", {}, "exec Marquenisto"}),
    [](const ::testing::TestParamInfo<ComposeCase> &info) { return info.param.name; });

// The expected text is "exec Quobrenatil 'a'\''b' ''", 28 bytes: 16 for the prefix, one blank
// before each answer, so the two quotedLength values must add up to the 10 bytes of the two quoted
// answers.
TEST(ComposeLength, IsExactlyTheTextPlusItsTerminator) {
  const char *answers[] = {"a'b", ""};
  char *text = composeCommand("Quobrenatil", answers, 2);
  ASSERT_NE(text, nullptr);
  // The buffer is sized from quotedLength; both must agree with the text written.
  EXPECT_EQ(strlen(text), strlen("exec Quobrenatil") + 1 + quotedLength("a'b") + 1 + quotedLength(""));
  free(text);
}

}  // namespace

namespace {

// The documented rules by which a Windows C runtime splits a command line
// into argv (after the program name): blanks and tabs separate arguments
// outside quotes; 2n backslashes and a quote give n backslashes, and the
// quote opens or closes a quoted part; 2n+1 backslashes and a quote give n
// backslashes and a literal quote; other backslashes are literal.
std::vector<std::string> splitAsTheRuntimeDoes(const std::string &line) {
  // Each round skips blanks and tabs, returns at the end of the line, and otherwise collects one
  // argument until an unquoted blank or tab.
  std::vector<std::string> args;
  size_t at = 0;
  for (;;) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
      at++;
    if (at == line.size())
      return args;
    std::string arg;
    bool quoted = false;
    while (at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t'))) {
      // A run of backslashes is counted first, because what it yields depends on whether a quote
      // follows it.
      size_t backslashes = 0;
      while (at < line.size() && line[at] == '\\') {
        backslashes++;
        at++;
      }
      // Before a quote, half the backslashes are kept and an odd count escapes the quote: three
      // backslashes and a quote give one backslash and a literal quote; two give one backslash and
      // toggle quoting.
      if (at < line.size() && line[at] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1)
          arg += '"';
        else
          quoted = !quoted;
        at++;
      } else {
        // Backslashes without a following quote stay as they are; the next byte is taken only if
        // it doesn't end the argument, so the separating blank is left for the skip at the top.
        arg.append(backslashes, '\\');
        if (at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t')))
          arg += line[at++];
      }
    }
    // An argument written as "" still ends up here as an empty string, which is how an empty
    // answer keeps its place.
    args.push_back(arg);
  }
}

// One quoting case: the argument as given and the exact form quoteWindowsArgument must produce for
// it.
struct WindowsCase {
  const char *name;
  std::string argument;
  std::string quoted;
};

// Lets gtest show a failing case by its name instead of printing its bytes.
void PrintTo(const WindowsCase &c, std::ostream *os) { *os << c.name; }

class WindowsQuoting : public ::testing::TestWithParam<WindowsCase> {};

// Checks both the exact quoted text and a round trip: the command line, with as many leading bytes
// dropped as the program path has, is split by the runtime rules and must give the argument back
// followed by "next", so a quoted form that swallowed the next blank or quote fails.
TEST_P(WindowsQuoting, GivesTheArgumentBackExactlyByTheDocumentedRules) {
  const WindowsCase &c = GetParam();
  EXPECT_EQ(quoteWindowsArgument(c.argument), c.quoted);
  const char *answers[] = {c.argument.c_str(), "next"};
  std::vector<std::string> args = splitAsTheRuntimeDoes(windowsCommandLine("C:\\Tools\\Hollimbrix.exe", answers, 2)
                                                            .substr(std::string("C:\\Tools\\Hollimbrix.exe").size()));
  EXPECT_EQ(args, (std::vector<std::string>{c.argument, "next"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsQuoting,
    ::testing::Values(
        WindowsCase{"plain_name_as_it_is", "slot1.sav", "slot1.sav"},
        WindowsCase{"empty_argument_keeps_its_place", "", "\"\""},
        WindowsCase{"blank", "my save.sav", "\"my save.sav\""},
        WindowsCase{"tab", "a\tb", "\"a\tb\""},
        WindowsCase{"quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
        WindowsCase{"lone_quote", "\"", "\"\\\"\""},
        WindowsCase{"backslashes_without_a_quote_stay", "C:\\saves\\slot1.sav", "C:\\saves\\slot1.sav"},
        WindowsCase{"backslash_before_a_quote_doubled", "a\\\"b", "\"a\\\\\\\"b\""},
        WindowsCase{"backslashes_at_the_end_doubled_when_quoted", "C:\\my saves\\", "\"C:\\my saves\\\\\""},
        WindowsCase{"three_backslashes_and_a_quote", "x\\\\\\\"y", "\"x\\\\\\\\\\\\\\\"y\""},
        WindowsCase{"batch_syntax_is_plain_text_here", "&echo INJECTED|x^%PATH%", "\"&echo INJECTED|x^%PATH%\""},
        WindowsCase{"unicode_as_it_is", "\xc3\xa9t\xc3\xa9 \xd0\xb7\xd0\xb0\xd0\xbc\xd0\xbe\xd0\xba",
                    "\"\xc3\xa9t\xc3\xa9 \xd0\xb7\xd0\xb0\xd0\xbc\xd0\xbe\xd0\xba\""},
        WindowsCase{"line_end", "a\nb", "\"a\nb\""}),
    [](const ::testing::TestParamInfo<WindowsCase> &info) { return info.param.name; });

// A program path with blanks is put in quotes, while its backslashes stay single because none of
// them comes before a quote.
TEST(WindowsCommandLine, QuotesAProgramPathWithBlanksWithoutEscapes) {
  const char *answers[] = {"a b"};
  EXPECT_EQ(windowsCommandLine("C:\\Program Files\\Drelk\\Marquenisto.exe", answers, 1),
            "\"C:\\Program Files\\Drelk\\Marquenisto.exe\" \"a b\"");
}

}  // namespace
