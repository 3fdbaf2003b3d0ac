// Composing command texts: quoting, and the tilde-prefix of a file name.
#include "command_text.h"

#include <gtest/gtest.h>

#include "sh_words.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct ComposeCase {
  const char *name;
  const char *tool;
  std::vector<const char *> answers;
  const char *expected;
};

class Compose : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(Compose, QuotesEveryAnswerAsOneShellWord) {
  const ComposeCase &c = GetParam();
  char *text = composeCommand(c.tool, c.answers.data(), static_cast<int>(c.answers.size()));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, c.expected);
  free(text);
}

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

TEST(ComposeLength, IsExactlyTheTextPlusItsTerminator) {
  const char *answers[] = {"a'b", ""};
  char *text = composeCommand("Quobrenatil", answers, 2);
  ASSERT_NE(text, nullptr);
  // The buffer is sized from quotedLength; both must agree with the text written.
  EXPECT_EQ(strlen(text), strlen("exec Quobrenatil") + 1 + quotedLength("a'b") + 1 + quotedLength(""));
  free(text);
}

struct TildeCase {
  const char *name;
  const char *answer;
  const char *expected;  // $HOME is /home/ada, root's home /root
};

class Tilde : public ::testing::TestWithParam<TildeCase> {
 protected:
  void SetUp() override { setenv("HOME", "/home/ada", 1); }
};

TEST_P(Tilde, ExpandsALeadingTildePrefixAsShDoes) {
  EXPECT_EQ(expandTilde(GetParam().answer), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Tilde,
    ::testing::Values(TildeCase{"alone", "~", "/home/ada"},
                      TildeCase{"before_a_slash", "~/saves/slot1.sav", "/home/ada/saves/slot1.sav"},
                      TildeCase{"a_user", "~root", "/root"},
                      TildeCase{"a_user_before_a_slash", "~root/x.sav", "/root/x.sav"},
                      TildeCase{"no_such_user_stays", "~nobody-here-at-all/x", "~nobody-here-at-all/x"},
                      TildeCase{"only_at_the_start", "a/~/b", "a/~/b"},
                      TildeCase{"not_after_a_blank", " ~/x", " ~/x"},
                      TildeCase{"nothing_else_is_expanded", "~/$HOME/*", "/home/ada/$HOME/*"},
                      TildeCase{"empty", "", ""}),
    [](const ::testing::TestParamInfo<TildeCase> &info) { return info.param.name; });

TEST(TildeWithoutHome, StaysAsTyped) {
  unsetenv("HOME");
  EXPECT_EQ(expandTilde("~/x.sav"), "~/x.sav");
}

}  // namespace

namespace {

// The documented rules by which a Windows C runtime splits a command line
// into argv (after the program name): blanks and tabs separate arguments
// outside quotes; 2n backslashes and a quote give n backslashes, and the
// quote opens or closes a quoted part; 2n+1 backslashes and a quote give n
// backslashes and a literal quote; other backslashes are literal.
std::vector<std::string> splitAsTheRuntimeDoes(const std::string &line) {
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
      size_t backslashes = 0;
      while (at < line.size() && line[at] == '\\') {
        backslashes++;
        at++;
      }
      if (at < line.size() && line[at] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1)
          arg += '"';
        else
          quoted = !quoted;
        at++;
      } else {
        arg.append(backslashes, '\\');
        if (at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t')))
          arg += line[at++];
      }
    }
    args.push_back(arg);
  }
}

struct WindowsCase {
  const char *name;
  std::string argument;
  std::string quoted;
};

void PrintTo(const WindowsCase &c, std::ostream *os) { *os << c.name; }

class WindowsQuoting : public ::testing::TestWithParam<WindowsCase> {};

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

TEST(WindowsCommandLine, QuotesAProgramPathWithBlanksWithoutEscapes) {
  const char *answers[] = {"a b"};
  EXPECT_EQ(windowsCommandLine("C:\\Program Files\\Drelk\\Marquenisto.exe", answers, 1),
            "\"C:\\Program Files\\Drelk\\Marquenisto.exe\" \"a b\"");
}

}  // namespace

namespace {

// A pasted or dropped file name that is one sh word with quoting is read
// as sh reads it, and only then. Each accepted case is read by a real sh as
// well: it must give exactly one word, the same.
struct WordCase {
  const char *name;
  std::string text;
  bool accepted;
  std::string word;  // with HOME=/home/ada, a tilde-prefix replaced
};

void PrintTo(const WordCase &c, std::ostream *os) { *os << c.name; }

class ShellWord : public ::testing::TestWithParam<WordCase> {
 protected:
  void SetUp() override { setenv("HOME", "/home/ada", 1); }
};

TEST_P(ShellWord, IsReadAsARealShReadsIt) {
  const WordCase &c = GetParam();
  std::string word;
  bool tildePrefix = false;
  ASSERT_EQ(readShellWord(c.text, &word, &tildePrefix), c.accepted);
  if (!c.accepted)
    return;
  std::string read = tildePrefix ? expandTilde(word) : word;
  EXPECT_EQ(read, c.word);
  EXPECT_EQ(nulSeparatedOutput("HOME=/home/ada; printf '%s\\0' " + c.text), std::vector<std::string>{c.word});
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShellWord,
    ::testing::Values(
        WordCase{"single_quotes_and_a_trailing_blank", "'/home/me/My Saves/slot 1.sav' ", true,
                 "/home/me/My Saves/slot 1.sav"},
        WordCase{"backslash_escaped_blanks", "/home/me/My\\ Saves/slot\\ 1.sav", true, "/home/me/My Saves/slot 1.sav"},
        WordCase{"apostrophe", "'it'\\''s.sav'", true, "it's.sav"},
        WordCase{"double_quotes", "\"my save.sav\"", true, "my save.sav"},
        WordCase{"backslash_in_double_quotes_escapes_only_four", "\"a\\$b \\`c\\` \\\"d\\\" \\\\ \\n\"", true,
                 "a$b `c` \"d\" \\ \\n"},
        WordCase{"specials_in_single_quotes", "'$HOME/*?[x] `id` ;|&'", true, "$HOME/*?[x] `id` ;|&"},
        WordCase{"escaped_glob", "a\\*b", true, "a*b"},
        WordCase{"escaped_trailing_blank", "a\\ ", true, "a "},
        WordCase{"trailing_tab", "'x.sav'\t", true, "x.sav"},
        WordCase{"mixed_quoting", "'a'\"b\"c\\d", true, "abcd"},
        WordCase{"empty_word", "''", true, ""},
        WordCase{"utf8", "'\xc3\xa9t\xc3\xa9 \xd0\xb7'", true, "\xc3\xa9t\xc3\xa9 \xd0\xb7"},
        WordCase{"escaped_hash", "\\#x", true, "#x"},
        WordCase{"tilde_prefix_then_quotes", "~/'My Saves'/x", true, "/home/ada/My Saves/x"},
        WordCase{"quoted_tilde_stays", "'~'/x", true, "~/x"},
        WordCase{"quote_inside_the_tilde_prefix", "~'root'/x", true, "~root/x"},
        WordCase{"escaped_tilde", "\\~/x", true, "~/x"},
        WordCase{"plain_word", "slot1.sav", false, ""},
        WordCase{"plain_words", "my save.sav", false, ""},
        WordCase{"two_quoted_words", "'a' 'b'", false, ""},
        WordCase{"dollar_in_double_quotes", "\"$HOME/x.sav\"", false, ""},
        WordCase{"dollar_unquoted", "$'x'", false, ""},
        WordCase{"backquote", "'x'`touch marker`", false, ""},
        WordCase{"backquote_in_double_quotes", "\"`touch marker`\"", false, ""},
        WordCase{"star", "'a'*", false, ""},
        WordCase{"question_mark", "'a'?", false, ""},
        WordCase{"bracket", "'a'[b]", false, ""},
        WordCase{"unclosed_single_quote", "'a", false, ""},
        WordCase{"unclosed_double_quote", "\"a", false, ""},
        WordCase{"line_continued", "'a'\\", false, ""},
        WordCase{"operator", "'a';b", false, ""},
        WordCase{"pipe", "'a'|b", false, ""},
        WordCase{"redirection", "'a'>b", false, ""},
        WordCase{"subshell", "('a')", false, ""},
        WordCase{"comment", "#'x'", false, ""},
        WordCase{"leading_blank", " 'x'", false, ""}),
    [](const ::testing::TestParamInfo<WordCase> &info) { return info.param.name; });

struct UriCase {
  const char *name;
  std::string text;
  bool accepted;
  std::string path;
};

void PrintTo(const UriCase &c, std::ostream *os) { *os << c.name; }

class FileUri : public ::testing::TestWithParam<UriCase> {};

TEST_P(FileUri, GivesTheDecodedPath) {
  std::string path;
  ASSERT_EQ(readFileUri(GetParam().text, &path), GetParam().accepted);
  if (GetParam().accepted) {
    EXPECT_EQ(path, GetParam().path);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileUri,
    ::testing::Values(UriCase{"percent_encoded", "file:///home/me/My%20Saves/slot%201.sav", true,
                              "/home/me/My Saves/slot 1.sav"},
                      UriCase{"localhost", "file://localhost/tmp/a%2Fb", true, "/tmp/a/b"},
                      UriCase{"scheme_in_capitals", "FILE:///x.sav", true, "/x.sav"},
                      UriCase{"trailing_blank", "file:///x.sav ", true, "/x.sav"},
                      UriCase{"utf8", "file:///caf%C3%A9.sav", true, "/caf\xc3\xa9.sav"},
                      UriCase{"another_host", "file://server/share/x.sav", false, ""},
                      UriCase{"one_slash", "file:/x.sav", false, ""},
                      UriCase{"cut_escape", "file:///a%2", false, ""},
                      UriCase{"no_hex", "file:///a%zz", false, ""},
                      UriCase{"nul", "file:///a%00b", false, ""},
                      UriCase{"blank_inside", "file:///a b", false, ""},
                      UriCase{"query", "file:///a?b", false, ""},
                      UriCase{"fragment", "file:///a#b", false, ""},
                      UriCase{"another_scheme", "http://localhost/x", false, ""}),
    [](const ::testing::TestParamInfo<UriCase> &info) { return info.param.name; });

struct QuotedCase {
  const char *name;
  std::string text;
  bool accepted;
  std::string inner;
};

void PrintTo(const QuotedCase &c, std::ostream *os) { *os << c.name; }

class WindowsDoubleQuotes : public ::testing::TestWithParam<QuotedCase> {};

TEST_P(WindowsDoubleQuotes, AreTakenOffAWholeName) {
  std::string inner;
  ASSERT_EQ(readDoubleQuoted(GetParam().text, &inner), GetParam().accepted);
  if (GetParam().accepted) {
    EXPECT_EQ(inner, GetParam().inner);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsDoubleQuotes,
    ::testing::Values(QuotedCase{"dropped_path", "\"C:\\Users\\me\\Saved Games\\slot 1.sav\"", true,
                                 "C:\\Users\\me\\Saved Games\\slot 1.sav"},
                      QuotedCase{"trailing_blank", "\"x y.sav\" ", true, "x y.sav"},
                      QuotedCase{"empty", "\"\"", false, ""},
                      QuotedCase{"lone_quote", "\"", false, ""},
                      QuotedCase{"quote_inside", "\"a\"b\"", false, ""},
                      QuotedCase{"two_names", "\"a\" \"b\"", false, ""},
                      QuotedCase{"not_at_the_start", "a\"b c\"", false, ""},
                      QuotedCase{"leading_blank", " \"a\"", false, ""}),
    [](const ::testing::TestParamInfo<QuotedCase> &info) { return info.param.name; });

TEST(WindowsVariables, SetOnesAreReplacedAsCmdDoesUnsetOnesStay) {
  setenv("DRELK_T", "C:\\Users\\ada", 1);
  unsetenv("DRELK_NOPE");
  const std::vector<std::pair<std::string, std::string>> table = {
      {"%DRELK_T%\\Saved Games\\x.sav", "C:\\Users\\ada\\Saved Games\\x.sav"},
      {"%DRELK_NOPE%\\x.sav", "%DRELK_NOPE%\\x.sav"},
      {"%DRELK_NOPE%DRELK_T%", "%DRELK_NOPEC:\\Users\\ada"},  // the unset name's closing % opens the next
      {"a%DRELK_T%b%DRELK_T%", "aC:\\Users\\adabC:\\Users\\ada"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"", ""}};
  for (const auto &row : table)
    EXPECT_EQ(expandVariables(row.first), row.second) << row.first;
}

// Which names exist, for fileArgument.
std::vector<std::string> existing;
bool fakeExists(const std::string &path) {
  return std::find(existing.begin(), existing.end(), path) != existing.end();
}

TEST(FileArgument, ANameThatExistsAsTypedWinsAndPlainNamesStayExact) {
  setenv("HOME", "/home/ada", 1);
  existing = {"'lit'.sav", "/home/ada/x"};
  struct Row {
    const char *answer, *received;
    bool read;
  } rows[] = {
      {"'lit'.sav", "'lit'.sav", false},
      {"'other'.sav", "other.sav", true},
      {"slot 1.sav ", "slot 1.sav ", false},
      {"~/x", "/home/ada/x", false},
      {"~/'y z'", "/home/ada/y z", true},
      {"''", "''", false},
      {"\"$HOME/x.sav\"", "\"$HOME/x.sav\"", false},
      {"file:///a%20b", "/a b", true},
  };
  for (const Row &row : rows) {
    bool read = !row.read;
    EXPECT_EQ(fileArgument(row.answer, fakeExists, &read), row.received) << row.answer;
    EXPECT_EQ(read, row.read) << row.answer;
  }
}

}  // namespace
