// Reading a file answer as each platform writes a path, and completing one
// at Tab by the same reading: both platforms' rules, run here alike.
#include "file_answer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "folder.h"
#include "sh_words.h"

namespace {

// One row of the tilde table: the row's label, which also becomes the test's name; the answer as
// typed; and what expandTilde must give for it under the Posix rules.
struct TildeCase {
  const char *name;
  const char *answer;
  const char *expected;  // $HOME is /home/ada, root's home /root
};

// SetUp fixes HOME before each row, so the expected paths don't depend on who runs the tests. HOME
// stays set afterwards, and other tests that need a value set their own.
class Tilde : public ::testing::TestWithParam<TildeCase> {
 protected:
  void SetUp() override { setenv("HOME", "/home/ada", 1); }
};

// The user rows depend on the system's account database. "~root" must find root, while
// "~nobody-here-at-all" must find no one, and then the text is returned unchanged.
TEST_P(Tilde, ExpandsALeadingTildePrefixAsShDoes) {
  EXPECT_EQ(expandTilde(GetParam().answer, PathRules::Posix), GetParam().expected);
}

// The lambda names each instance by its case's name field, so every name must be unique and made
// only of letters, digits and underscores, as gtest requires of parameter names.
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

// HOME stays unset for the rest of the process, and later fixtures and Scratch set it again. With
// no HOME the tilde is kept, not replaced by an empty string.
TEST(TildeWithoutHome, StaysAsTyped) {
  unsetenv("HOME");
  EXPECT_EQ(expandTilde("~/x.sav", PathRules::Posix), "~/x.sav");
}

// Under the Windows rules, "~" expands only when it stands alone or is followed by a separator,
// and "~root" is not a user look-up. The "~/x.sav" row shows that a forward slash counts as a
// separator as well, and that the rest of the text is kept as typed rather than rewritten to
// backslashes.
TEST(TildeByTheWindowsRules, IsTheUsersProfileAloneAndOnlyBeforeASeparator) {
  setenv("USERPROFILE", "C:\\Users\\ada", 1);
  const std::vector<std::pair<std::string, std::string>> table = {
      {"~", "C:\\Users\\ada"},
      {"~\\Saved Games\\x.sav", "C:\\Users\\ada\\Saved Games\\x.sav"},
      {"~/x.sav", "C:\\Users\\ada/x.sav"},
      {"~root\\x", "~root\\x"},
      {"a~\\x", "a~\\x"}};
  // Each failure is reported with the row's input, so a bad row can be told apart from the others
  // in one loop.
  for (const auto &row : table)
    EXPECT_EQ(expandTilde(row.first, PathRules::Windows), row.second) << row.first;
}

}  // namespace

namespace {

// A pasted or dropped file name that is one sh word with quoting is read
// as sh reads it, and only then. Each accepted case is read by a real sh as
// well: it must give exactly one word, the same.
struct WordCase {
  // The case's label, printed by PrintTo and used as the test name.
  const char *name;
  // The text as pasted or dropped.
  std::string text;
  // Whether readShellWord must accept the text as a single quoted sh word.
  bool accepted;
  // Used only when accepted. Rejected rows carry an empty string that is never compared.
  std::string word;  // with HOME=/home/ada, a tilde-prefix replaced
};

// gtest calls a PrintTo found beside the type to show a parameter in failure messages. Printing
// only the label keeps those messages short.
void PrintTo(const WordCase &c, std::ostream *os) { *os << c.name; }

// Same HOME as the tilde table, because accepted words are expanded with it and compared with a
// real sh that is given the same HOME.
class ShellWord : public ::testing::TestWithParam<WordCase> {
 protected:
  void SetUp() override { setenv("HOME", "/home/ada", 1); }
};

TEST_P(ShellWord, IsReadAsARealShReadsIt) {
  const WordCase &c = GetParam();
  std::string word;
  bool tildePrefix = false;
  // ASSERT ends the row when acceptance differs, so a rejected text is never handed to the shell
  // below.
  ASSERT_EQ(readShellWord(c.text, &word, &tildePrefix), c.accepted);
  if (!c.accepted)
    return;
  // readShellWord reports whether the word began with an unquoted tilde-prefix. Only then is
  // expandTilde applied, which is why "'~'/x" stays "~/x" while "~/'My Saves'/x" becomes
  // "/home/ada/My Saves/x".
  std::string read = tildePrefix ? expandTilde(word, PathRules::Posix) : word;
  EXPECT_EQ(read, c.word);
  // printf ends each word with a NUL, so the result holds one entry per word. Comparing it with a
  // one-element vector checks both that sh sees exactly one word and that the word is the same
  // one. Only accepted rows reach this line, because of the return above.
  EXPECT_EQ(nulSeparatedOutput("HOME=/home/ada; printf '%s\\0' " + c.text), std::vector<std::string>{c.word});
}

// Rejected rows include anything sh would expand or split (a dollar sign, backquotes, glob
// characters, operators, a subshell, a comment), an unclosed quote, a trailing line continuation
// and a leading blank. Text with no quoting at all is also rejected. A trailing blank or tab is
// accepted, and inside double quotes a backslash escapes only $, backquote, the double quote and
// backslash.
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

// One file URI row: its label, the text, whether readFileUri accepts it, and the decoded path
// expected when it does.
struct UriCase {
  const char *name;
  std::string text;
  bool accepted;
  std::string path;
};

void PrintTo(const UriCase &c, std::ostream *os) { *os << c.name; }

class FileUri : public ::testing::TestWithParam<UriCase> {};

// The path is compared only for accepted rows. For rejected rows nothing is required of it.
TEST_P(FileUri, GivesTheDecodedPath) {
  std::string path;
  ASSERT_EQ(readFileUri(GetParam().text, &path), GetParam().accepted);
  if (GetParam().accepted) {
    EXPECT_EQ(path, GetParam().path);
  }
}

// Only an empty host or "localhost" is accepted, the scheme matches in any case, and a trailing
// blank is dropped. Escapes are decoded even when they give a slash, so "%2F" yields "/". A cut or
// non-hex escape, an escaped NUL, a raw blank, a query or a fragment rejects the whole URI.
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

// name_ is the expected result. name is already taken by the row's label.
struct QuotedCase {
  const char *name;
  std::string text;
  bool accepted;
  std::string name_;
};

void PrintTo(const QuotedCase &c, std::ostream *os) { *os << c.name; }

class CmdQuotes : public ::testing::TestWithParam<QuotedCase> {};

// Every double quote is syntax, as cmd reads a path: a Windows name can't hold one.
TEST_P(CmdQuotes, AreReadAsCmdReadsThemAndNeverKept) {
  // When a row is rejected, name is not checked.
  std::string name;
  ASSERT_EQ(readCmdQuotes(GetParam().text, &name), GetParam().accepted);
  if (GetParam().accepted) {
    EXPECT_EQ(name, GetParam().name_);
  }
}

// The rows show quotes removed wherever they stand. Blanks outside the quotes are dropped and
// blanks inside are kept. A quote left open closes at the end of the text, keeping a trailing
// blank. Text without any quote is rejected, so cmd's reading applies only when quoting is
// present.
INSTANTIATE_TEST_SUITE_P(
    Table, CmdQuotes,
    ::testing::Values(QuotedCase{"dropped_path", "\"C:\\Users\\me\\Saved Games\\slot 1.sav\"", true,
                                 "C:\\Users\\me\\Saved Games\\slot 1.sav"},
                      QuotedCase{"blanks_outside_the_quotes_go", " \"x y.sav\" ", true, "x y.sav"},
                      QuotedCase{"blanks_inside_them_stay", "\" x \"", true, " x "},
                      QuotedCase{"left_open_closes_at_the_end", "\"slot 1.sav", true, "slot 1.sav"},
                      QuotedCase{"blank_at_the_end_of_an_open_quote_stays", "\"a ", true, "a "},
                      QuotedCase{"doubled_closing_quote", "\"C:\\s\\slot 2.sav\"\"", true, "C:\\s\\slot 2.sav"},
                      QuotedCase{"quote_inside", "\"a\"b\"", true, "ab"},
                      QuotedCase{"quoted_folder_then_a_name", "\"C:\\My Saves\"\\x.sav", true, "C:\\My Saves\\x.sav"},
                      QuotedCase{"empty", "\"\"", true, ""},
                      QuotedCase{"lone_quote", "\"", true, ""},
                      QuotedCase{"no_quote", "a b.sav", false, ""}),
    [](const ::testing::TestParamInfo<QuotedCase> &info) { return info.param.name; });

TEST(WindowsVariables, SetOnesAreReplacedAsCmdDoesUnsetOnesStay) {
  // DRELK_T is set and DRELK_NOPE is removed, so the rows give the same result whatever the
  // environment the tests were started in.
  setenv("DRELK_T", "C:\\Users\\ada", 1);
  unsetenv("DRELK_NOPE");
  // A lone "%" and the empty name in "%%" both stay as typed. So does "%DRELK_NOPE%", where only a
  // set name is replaced.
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
// A linear search over existing. fileArgument is given this in place of a disk check, so each test
// chooses exactly which names exist.
bool fakeExists(const std::string &path) {
  return std::find(existing.begin(), existing.end(), path) != existing.end();
}

// answer is the line as typed and received is what fileArgument must return. read says whether the
// function must report that it read the answer rather than passing it on as typed.
struct ArgumentRow {
  const char *answer, *received;
  bool read;
};

void expectArguments(PathRules rules, const std::vector<ArgumentRow> &rows) {
  for (const ArgumentRow &row : rows) {
    // read starts as the opposite of the expected value, so the check below proves that
    // fileArgument sets the flag either way instead of leaving it untouched.
    bool read = !row.read;
    EXPECT_EQ(fileArgument(row.answer, fakeExists, &read, rules), row.received) << row.answer;
    EXPECT_EQ(read, row.read) << row.answer;
  }
}

TEST(FileArgument, ANameThatExistsAsTypedWinsAndPlainNamesStayExact) {
  setenv("HOME", "/home/ada", 1);
  // Both " both.sav" and "both.sav" exist, so the " both.sav" row shows that the name as typed
  // wins over the name with its blank trimmed.
  existing = {"'lit'.sav", "/home/ada/x", "slot1.sav", " both.sav", "both.sav", "my save.sav"};
  // "'lit'.sav" exists as typed and is kept literally, while "'other'.sav" does not and is read as
  // sh reads it. "''" and the "$HOME" text are kept as typed. A stray blank is trimmed only where
  // the trimmed name exists: " none.sav " names nothing either way and stays whole.
  expectArguments(PathRules::Posix, {
                                        {"'lit'.sav", "'lit'.sav", false},
                                        {"'other'.sav", "other.sav", true},
                                        {"slot 1.sav ", "slot 1.sav ", false},
                                        {"~/x", "/home/ada/x", false},
                                        {"~/'y z'", "/home/ada/y z", true},
                                        {"''", "''", false},
                                        {"\"$HOME/x.sav\"", "\"$HOME/x.sav\"", false},
                                        {"file:///a%20b", "/a b", true},
                                        // A stray blank: the name without it, where it names a file.
                                        {" slot1.sav", "slot1.sav", true},
                                        {"slot1.sav\t ", "slot1.sav", true},
                                        {" 'my save.sav' ", "my save.sav", true},
                                        {" both.sav", " both.sav", false},
                                        {" none.sav ", " none.sav ", false},
                                        {"  ", "  ", false},
                                    });
}

TEST(FileArgument, ByTheWindowsRulesQuotesAreSyntaxAndNeverReachTheTool) {
  setenv("USERPROFILE", "C:\\Users\\ada", 1);
  existing = {"slot1.sav", "x\"y", "%USERPROFILE%.sav"};
  // Quotes are removed and "%USERPROFILE%" and "~" are expanded, even inside quotes. "x\"y" and
  // "%USERPROFILE%.sav" exist as written, so the first keeps its quote and the second keeps its
  // percent signs. In the latter only the surrounding quotes go, which still counts as read.
  expectArguments(PathRules::Windows, {
                                          {"\"slot 1.sav", "slot 1.sav", true},
                                          {"\"C:\\s\\slot 2.sav\"\"", "C:\\s\\slot 2.sav", true},
                                          {"%USERPROFILE%\\x.sav", "C:\\Users\\ada\\x.sav", true},
                                          {"\"~\\y z\"", "C:\\Users\\ada\\y z", true},
                                          {"plain name.sav", "plain name.sav", false},
                                          {"x\"y", "x\"y", false},  // what exists as typed still wins
                                          // A name holding % that exists so, in the quotes Tab put it in.
                                          {"\"%USERPROFILE%.sav\"", "%USERPROFILE%.sav", true},
                                          {" slot1.sav ", "slot1.sav", true},
                                          {"\" slot1.sav\"", " slot1.sav", true},  // blanks in quotes are the name's
                                      });
}

}  // namespace

namespace {

// A Windows path written with this system's separators.
std::string slashes(std::string path) {
  // Only backslashes are changed. Forward slashes and every other byte are kept, so a Windows-form
  // answer can be looked up on this system's file system.
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The existence check passed to fileArgument for the Windows rules. The argument stays in Windows
// form, and only the look-up converts it.
bool existsByWindowsRules(const std::string &path) { return pathExists(slashes(path)); }

// The folder walk, a Windows path's separators taken as this system's.
class TestFolders : public FolderNames {
 public:
  // rules decides whether open converts the folder's separators. Names returned by next are passed
  // on unchanged.
  explicit TestFolders(PathRules rules) : rules(rules) {}
  bool open(const std::string &folder) override {
    // Only the folder path handed to open is converted. The walk itself is the real one in
    // SystemFolderNames.
    return names.open(rules == PathRules::Windows ? slashes(folder) : folder);
  }
  const char *next() override { return names.next(); }
  bool isFolder() override { return names.isFolder(); }

 private:
  PathRules rules;
  SystemFolderNames names;
};

// A scratch folder, the current one while the test runs, and HOME and
// USERPROFILE both.
class Scratch {
 public:
  Scratch() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable,
    // NUL-terminated buffer first.
    std::string pattern = testing::TempDir() + "drelk-answer.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    root = mkdtemp(name.data());
    // getcwd with a null buffer and size 0 allocates the string itself, which is why it is freed
    // once copied.
    char *here = getcwd(nullptr, 0);
    previous = here;
    free(here);
    // The scratch folder becomes the current one, so relative names typed in a Line resolve inside
    // it.
    EXPECT_EQ(chdir(root.c_str()), 0);
    // HOME and USERPROFILE both point at the scratch folder, so "~" and "%USERPROFILE%" name it
    // under either rules. The values are not restored when the scratch folder is removed.
    setenv("HOME", root.c_str(), 1);
    setenv("USERPROFILE", root.c_str(), 1);
  }
  ~Scratch() {
    // The old folder is restored before the scratch tree is removed, so the process is not left in
    // a deleted folder.
    EXPECT_EQ(chdir(previous.c_str()), 0);
    EXPECT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
  }
  // Makes an empty file. A failing ASSERT here returns only from this helper, not from the test.
  void file(const std::string &path) {
    FILE *f = fopen((root + "/" + path).c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    fclose(f);
  }
  // The parent folder must already exist, because mkdir makes one level only. Tests therefore
  // create folders before the files inside them.
  void folder(const std::string &path) { ASSERT_EQ(mkdir((root + "/" + path).c_str(), 0755), 0) << path; }
  std::string root, previous;
};

// The line being edited, as an editor keeps it between keys.
struct Line {
  // text, with the cursor starting at its end as if just typed. tabState carries the completer's
  // memory from one Tab to the next, which a second Tab needs in order to list.
  std::string text;
  size_t cursor;
  std::string tabState;
  explicit Line(std::string typed) : text(std::move(typed)), cursor(text.size()) {}
};

TabResult pressTab(Line &line, PathRules rules) {
  TestFolders folders(rules);
  // A fresh folder walk is made for each press. The completer may update tabState through the
  // pointer even when the line is left unchanged.
  TabResult tab = completeFileAnswer(line.text, line.cursor, rules, folders, &line.tabState);
  // Text and cursor are taken only when the result says they changed. Otherwise the line stays as
  // the user left it.
  if (tab.changed) {
    line.text = tab.line;
    line.cursor = tab.cursor;
  }
  return tab;
}

void type(Line &line, const std::string &keys) {
  // Inserts at the cursor and moves it past the keys. tabState is left alone, as a key other than
  // Tab leaves it in an editor.
  line.text.insert(line.cursor, keys);
  line.cursor += keys.size();
}

// What Enter gives the tool for the line, as a path of this system.
std::string received(const Line &line, PathRules rules) {
  // The read flag is not needed here. Only the argument is compared.
  bool read = false;
  std::string argument =
      fileArgument(line.text, rules == PathRules::Windows ? existsByWindowsRules : pathExists, &read, rules);
  // The result is converted to this system's separators, so a test can compare it with a path
  // built from Scratch::root.
  return rules == PathRules::Windows ? slashes(argument) : argument;
}

// The faults of the two editors' own completions, one row each.

TEST(TabByTheWindowsRules, ANameWithABlankTypedOnAfterTabGivesTheToolNoQuote) {
  // Two names share "slot ", which holds a blank. Tab inserts that shared start and, under the
  // Windows rules, opens a quote for it, giving "\"slot ". After "1.sav" is typed the quote is
  // still open, and fileArgument closes it at the end, so the tool gets the name with no quote.
  Scratch s;
  s.file("slot 1.sav");
  s.file("slot 2.sav");
  Line line("sl");
  ASSERT_TRUE(pressTab(line, PathRules::Windows).changed);
  EXPECT_EQ(line.text, "\"slot ");
  type(line, "1.sav");
  EXPECT_EQ(received(line, PathRules::Windows), "slot 1.sav");
}

TEST(TabByTheWindowsRules, InsideAPastedPathAddsNoSecondClosingQuote) {
  Scratch s;
  s.folder("My Saves");
  s.file("My Saves/slot 1.sav");
  s.file("My Saves/slot 2.sav");
  std::string folder = s.root + "\\My Saves\\";
  // Pasted, then the cursor taken left to the 1, the name after it
  // deleted, a 2 typed, and Tab.
  Line line("\"" + folder + "slot 1.sav\"");
  // The cursor lands on the "1", and erasing five bytes removes "1.sav". That leaves the closing
  // quote after the cursor, which Tab must reuse rather than add another.
  line.cursor = line.text.find("1.sav");
  line.text.erase(line.cursor, 5);
  type(line, "2");
  ASSERT_TRUE(pressTab(line, PathRules::Windows).changed);
  EXPECT_EQ(line.text, "\"" + folder + "slot 2.sav\"");
  EXPECT_EQ(received(line, PathRules::Windows), slashes(folder) + "slot 2.sav");
}

TEST(TabByTheWindowsRules, CompletesAfterUserprofileAsAfterTilde) {
  Scratch s;
  s.folder("Saved Games");
  s.file("Saved Games/slot1.sav");
  // The folder holds one folder, which holds one file, so the first Tab completes "Saved Games"
  // and the second completes slot1.sav. The third form starts inside a quote that is left open.
  for (const char *typed : {"%USERPROFILE%\\Sa", "~\\Sa", "\"%USERPROFILE%\\Sa"}) {
    Line line(typed);
    ASSERT_TRUE(pressTab(line, PathRules::Windows).changed) << typed;
    ASSERT_TRUE(pressTab(line, PathRules::Windows).changed) << typed;
    EXPECT_EQ(received(line, PathRules::Windows), s.root + "/Saved Games/slot1.sav") << typed;
  }
}

// Found by the fuzz target: an overlong form of "i" is no letter i, and a
// blank before a quote opened at the cursor stays in the name.
TEST(TabByTheWindowsRules, CompletesNothingTheLineWouldNotName) {
  Scratch s;
  s.file("it's.sav");
  // Neither line's text can be read as the start of "it's.sav", so the candidate list must stay
  // empty.
  for (const char *typed : {"\xc1\xa9\"", "I\t\""}) {
    Line line(typed);
    EXPECT_TRUE(pressTab(line, PathRules::Windows).candidates.empty()) << line.text;
  }
}

// A folder dropped in from a file manager, in each form a terminal pastes
// it (a blank after it), then Tab to pick the save.
TEST(TabByThePosixRules, CompletesInAFolderDroppedInEachForm) {
  // The folder name holds blanks and apostrophes, so every form must quote or escape both. Inside
  // double quotes the apostrophes need nothing. In the URI form they are written as "%27", and in
  // the single-quoted form as '\''.
  Scratch s;
  s.folder("Saved Games");
  s.folder("Saved Games/My 'Game'");
  s.file("Saved Games/My 'Game'/slot 1.sav");
  std::string folder = s.root + "/Saved Games/My 'Game'/";
  std::string escaped = s.root + "/Saved\\ Games/My\\ \\'Game\\'/";
  std::string uri = "file://" + s.root + "/Saved%20Games/My%20%27Game%27/";
  // Each form ends with a blank, as a terminal pastes it. The folder holds one file, so one Tab
  // completes it.
  for (const std::string &dropped : {"'" + s.root + "/Saved Games/My '\\''Game'\\''/' ", escaped + " ", uri + " ",
                                     "\"" + folder + "\" "}) {
    Line line(dropped);
    ASSERT_TRUE(pressTab(line, PathRules::Posix).changed) << dropped;
    EXPECT_EQ(received(line, PathRules::Posix), folder + "slot 1.sav") << line.text;
  }
}

// Found by the fuzz target: a NUL in the line ended the comparison early.
TEST(Tab, ANameStartHoldingANulMatchesNothing) {
  Scratch s;
  s.file("slot1.sav");
  // The length 12 keeps the NUL and the "x" after it. A std::string built from the bare char
  // pointer would stop at the NUL.
  Line line(std::string("\"slot1.sav\0x", 12));
  EXPECT_TRUE(pressTab(line, PathRules::Posix).candidates.empty());
}

TEST(Tab, OnAFolderNameAppendsItsSeparator) {
  Scratch s;
  s.folder("saves");
  s.file("saves/slot1.sav");
  // The same Tabs are run under both rules. The separator appended to the folder is "/" or "\\",
  // but after received converts it both rules give "saves/slot1.sav".
  for (PathRules rules : {PathRules::Posix, PathRules::Windows}) {
    Line line("sa");
    ASSERT_TRUE(pressTab(line, rules).changed);
    EXPECT_EQ(line.text, rules == PathRules::Posix ? "saves/" : "saves\\");
    ASSERT_TRUE(pressTab(line, rules).changed);
    EXPECT_EQ(received(line, rules), "saves/slot1.sav");
  }
}

TEST(Tab, InsertsWholeCharactersOnlyAndListsOnTheNextTab) {
  // A UTF-8 character type locale lets the completer tell where a multibyte character ends. It is
  // set back to "C" at the end so later tests don't inherit it.
  setlocale(LC_CTYPE, "C.UTF-8");
  Scratch s;
  s.file("\xc3\xa9t\xc3\xa9.sav");  // été and être share their first byte alone
  s.file("\xc3\xaatre.sav");
  for (PathRules rules : {PathRules::Posix, PathRules::Windows}) {
    Line line("");
    // The names share only a partial character, so the first Tab inserts nothing and does not
    // list. The second Tab lists both.
    TabResult first = pressTab(line, rules);
    EXPECT_FALSE(first.changed);
    EXPECT_FALSE(first.list);
    TabResult second = pressTab(line, rules);
    EXPECT_TRUE(second.list);
    EXPECT_EQ(second.candidates, (std::vector<std::string>{"\xc3\xa9t\xc3\xa9.sav", "\xc3\xaatre.sav"}));
  }
  // Every check above is an EXPECT, which does not end the test, so this restore always runs.
  setlocale(LC_CTYPE, "C");
}

TEST(Tab, ByTheWindowsRulesIgnoresCaseAndSpellsTheNameAsTheFolderDoes) {
  setlocale(LC_CTYPE, "C.UTF-8");
  Scratch s;
  s.file("Save \xd0\x97\xd0\xb0\xd0\xbc\xd0\xbe\xd0\xba.sav");  // Save Замок.sav
  // Every letter typed, including one outside ASCII, differs in case from the file's name. The
  // Windows rules still match it and write the folder's spelling, quoted because of the blank and
  // closed because it is the only match. The Posix rules compare exactly, so "sAVE" matches
  // nothing.
  Line line("sAVE \xd0\xb7");
  ASSERT_TRUE(pressTab(line, PathRules::Windows).changed);
  EXPECT_EQ(line.text, "\"Save \xd0\x97\xd0\xb0\xd0\xbc\xd0\xbe\xd0\xba.sav\"");
  EXPECT_EQ(received(line, PathRules::Windows), "Save \xd0\x97\xd0\xb0\xd0\xbc\xd0\xbe\xd0\xba.sav");
  Line posix("sAVE");
  EXPECT_TRUE(pressTab(posix, PathRules::Posix).candidates.empty());
  setlocale(LC_CTYPE, "C");
}

TEST(CandidateRows, GoDownEachColumnAndNeverFillTheLastColumn) {
  std::vector<std::string> names = {"aa", "bb", "cc", "dd", "ee"};
  // Four columns of "xx  " fill 16: on 15 and 16 three fit, the last
  // unpadded; on 17 four would reach column 15 only.
  EXPECT_EQ(candidateRows(names, 13), (std::vector<std::string>{"aa  cc  ee", "bb  dd"}));
  // Under these widths the five names are laid out down each column first, so "aa" and "bb" share
  // the first column.
  EXPECT_EQ(candidateRows(names, 15), (std::vector<std::string>{"aa  cc  ee", "bb  dd"}));
  EXPECT_EQ(candidateRows(names, 16), (std::vector<std::string>{"aa  cc  ee", "bb  dd"}));
  // Width 3 is narrower than a padded "aa  ", so there is one column and one name per row.
  EXPECT_EQ(candidateRows(names, 3), (std::vector<std::string>{"aa", "bb", "cc", "dd", "ee"}));
  // Even zero width lists every name, one per row, rather than nothing.
  EXPECT_EQ(candidateRows({"a"}, 0), (std::vector<std::string>{"a"}));
}

// The property: for generated names, each way a user starts the word, Tab
// (once, twice, again after typing more), and the answer's reading of the
// line: it names exactly the file meant.
class TabThenEnter : public ::testing::TestWithParam<PathRules> {};

// Pieces of names: blanks, both quotes, backslashes, %, $, ~, a leading -,
// UTF-8 of one to four bytes; what a Windows name can't hold left out.
std::vector<std::string> pieces(PathRules rules) {
  // Under both rules these pieces include characters that sh or cmd treat specially, plus UTF-8
  // sequences of two, three and four bytes.
  std::vector<std::string> all = {" ",  "'", "-", "%",  "$",  "~",  "!", "&", ";", "(",  ")",      "#",
                                  "a",  "b", "Z", "0",  ".",  "\xc3\xa9", "\xd0\x96", "\xe2\x82\xac",
                                  "\xf0\x9f\x98\x80"};
  // Only under the Posix rules are these added, including the double quote, backslash, glob
  // characters, backquote and tab.
  if (rules == PathRules::Posix)
    for (const char *more : {"\"", "\\", "*", "?", "[", "`", "\t"})
      all.push_back(more);
  return all;
}

// Writes the inside of a single-quoted word with no opening or closing quote; callers add the
// opening one. Each apostrophe becomes '\'', which closes the quote, escapes an apostrophe and
// reopens, so "it's" gives "it'\''s".
std::string singleQuoted(const std::string &text) {
  std::string out;
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out;
}

// Backslashes only the four characters that a backslash escapes inside double quotes. Every other
// byte stays as it is.
std::string doubleQuoted(const std::string &text) {
  std::string out;
  for (char c : text)
    out += (strchr("$`\"\\", c) != nullptr ? "\\" : "") + std::string(1, c);
  return out;
}

std::string escaped(const std::string &text) {
  std::string out;
  for (char c : text)
    out += (isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || (c & 0x80) ? "" : "\\") +
           std::string(1, c);
  return out;
}

// Every byte except letters, digits and "/" becomes "%XX" in capitals, so a blank gives "%20" and
// "." gives "%2E". hex has room for the three characters and the NUL.
std::string uriEscaped(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    char hex[4];
    snprintf(hex, sizeof hex, "%%%02X", c);
    out += isalnum(c) || c == '/' ? std::string(1, static_cast<char>(c)) : std::string(hex);
  }
  return out;
}

// One way of starting the word: what is typed for the start of a name in
// folder (the current one, "sub" under HOME, or "drop", a dropped folder
// that holds one group of names and is typed into no further).
struct Start {
  // folder is "" for the current folder, "sub" for the one under HOME, or "drop". typed builds the
  // whole line from the scratch root and the typed start of the name.
  const char *name;
  const char *folder;
  std::string (*typed)(const std::string &root, const std::string &start);
};

// The plain starts leave any quote open, so Tab can go on completing. The dropped starts ignore
// the typed start: they write the whole folder, closed and followed by a blank, and Tab must
// complete inside it.
const std::vector<Start> posixStarts = {
    {"plain", "", [](const std::string &, const std::string &p) { return p; }},
    {"single_quoted", "", [](const std::string &, const std::string &p) { return "'" + singleQuoted(p); }},
    {"double_quoted", "", [](const std::string &, const std::string &p) { return "\"" + doubleQuoted(p); }},
    {"escaped", "", [](const std::string &, const std::string &p) { return escaped(p); }},
    {"uri", "", [](const std::string &root, const std::string &p) { return "file://" + uriEscaped(root + "/" + p); }},
    {"tilde", "sub", [](const std::string &, const std::string &p) { return "~/sub/" + p; }},
    {"dropped_single_quoted", "drop",
     [](const std::string &root, const std::string &) { return "'" + singleQuoted(root + "/Saved Games/") + "' "; }},
    {"dropped_double_quoted", "drop",
     [](const std::string &root, const std::string &) { return "\"" + doubleQuoted(root + "/Saved Games/") + "\" "; }},
    {"dropped_escaped", "drop", [](const std::string &root, const std::string &) { return escaped(root + "/Saved Games/") + " "; }},
    {"dropped_uri", "drop",
     [](const std::string &root, const std::string &) { return "file://" + uriEscaped(root + "/Saved Games/") + " "; }},
};

// cmd quotes have no escapes, so "double_quoted" only opens a quote. "dropped" mixes the root's
// forward slashes with backslashes, as the Windows rules accept both.
const std::vector<Start> windowsStarts = {
    {"plain", "", [](const std::string &, const std::string &p) { return p; }},
    {"double_quoted", "", [](const std::string &, const std::string &p) { return "\"" + p; }},
    {"userprofile", "sub", [](const std::string &, const std::string &p) { return "%USERPROFILE%\\sub\\" + p; }},
    {"tilde", "sub", [](const std::string &, const std::string &p) { return "~\\sub\\" + p; }},
    {"quoted_userprofile", "sub", [](const std::string &, const std::string &p) { return "\"%USERPROFILE%\\sub\\" + p; }},
    {"dropped", "drop", [](const std::string &root, const std::string &) { return "\"" + root + "\\Saved Games\\\" "; }},
};

TEST_P(TabThenEnter, NamesExactlyTheFileMeantWhateverTheWordsForm) {
  setlocale(LC_CTYPE, "C.UTF-8");
  PathRules rules = GetParam();
  // A fixed seed gives the same names on every run, and the standard fixes mt19937's output, so a
  // failure can be reproduced.
  std::mt19937 random(20261213);
  std::vector<std::string> all = pieces(rules);
  auto piece = [&] { return all[random() % all.size()]; };
  Scratch s;
  s.folder("sub");
  s.folder("Saved Games");
  // Groups of three names that share a long start (the stem) and differ in
  // the letter after it; a tag of two letters tells the groups apart.
  const char letters[] = "kmp";
  struct Group {
    std::vector<std::string> stem;  // its pieces
    std::vector<std::string> names;
  };
  std::vector<Group> groups;
  for (int g = 0; g < 8; g++) {
    Group group;
    std::string first = piece();
    // A stem never begins with "."; a "-" takes its place.
    group.stem.push_back(first == "." ? "-" : first);
    // The tag "qa" through "qh" is the stem's second piece. Since at least two pieces are always
    // typed, the typed start matches one group only.
    group.stem.push_back(std::string("q") + static_cast<char>('a' + g));
    // Adds 6 to 25 more pieces, so a stem has 8 to 27 pieces in all.
    for (size_t n = 6 + random() % 20; n > 0; n--)
      group.stem.push_back(piece());
    std::string stem;
    for (const std::string &p : group.stem)
      stem += p;
    // Three names per group differ first in k, m or p, then take up to four more pieces. Each is
    // made in the current folder and in sub, and group 0 alone is also made in "Saved Games", the
    // dropped folder.
    for (int i = 0; i < 3; i++) {
      std::string name = stem + letters[i];
      for (size_t n = random() % 5; n > 0; n--)
        name += piece();
      group.names.push_back(name + ".sav");
      s.file(name + ".sav");
      s.file("sub/" + name + ".sav");
      if (g == 0)
        s.file("Saved Games/" + name + ".sav");
    }
    groups.push_back(group);
  }
  for (const Start &start : rules == PathRules::Posix ? posixStarts : windowsStarts) {
    // The folder the meant file is expected in, as an absolute path ending in "/". It is empty for
    // the current folder, which the comparison below replaces with root.
    std::string folder = start.folder == std::string("drop") ? s.root + "/Saved Games/"
                         : *start.folder != '\0'           ? s.root + "/" + start.folder + "/"
                                                           : "";
    // For a drop start only group 0 exists in the folder, so one group is tried. The test for
    // "drop" looks only at its first letter.
    for (size_t g = 0; g < (*start.folder == 'd' ? 1 : groups.size()); g++) {
      const Group &group = groups[g];
      // With a stem of 8 pieces, cut is 2 to 7. So at least the tag is typed and at least one stem
      // piece is left for Tab to insert.
      size_t cut = 2 + random() % (group.stem.size() - 2);  // within the stem, past the tag
      std::string typed;
      // A drop start types nothing, because its line names only the folder.
      for (size_t i = 0; i < cut && *start.folder != 'd'; i++)
        typed += group.stem[i];
      size_t which = random() % 3;
      std::string meant = group.names[which];
      // SCOPED_TRACE adds the start, the name meant and the typed text to every failure reported
      // while it is in scope.
      SCOPED_TRACE(std::string(start.name) + ", meant [" + meant + "], typed [" + typed + "]");
      Line line(start.typed(s.root, typed));
      // The first Tab brings the shared start, the second lists the three.
      TabResult first = pressTab(line, rules);
      ASSERT_TRUE(first.changed) << "[" << line.text << "]";
      TabResult second = pressTab(line, rules);
      ASSERT_TRUE(second.list) << "[" << line.text << "]";
      EXPECT_EQ(second.candidates.size(), 3u);
      // The letter typed (it needs no quoting in any form), and Tab again.
      type(line, std::string(1, letters[which]));
      ASSERT_TRUE(pressTab(line, rules).changed) << "[" << line.text << "]";
      std::string got = received(line, rules);
      // A plain start gives a relative path and is prefixed with root. An empty or absolute result
      // is compared as it is.
      EXPECT_EQ(got.empty() || got[0] == '/' ? got : s.root + "/" + got, (folder.empty() ? s.root + "/" : folder) + meant)
          << "the line: [" << line.text << "]";
      // Typed up to the letter and past it: one Tab completes.
      if (*start.folder == 'd')
        continue;
      std::string stem;
      for (const std::string &p : group.stem)
        stem += p;
      // With the whole stem and the letter typed, a single Tab must complete the name from a fresh
      // Line with no tabState.
      Line once(start.typed(s.root, stem + letters[which]));
      ASSERT_TRUE(pressTab(once, rules).changed) << "[" << once.text << "]";
      got = received(once, rules);
      EXPECT_EQ(got.empty() || got[0] == '/' ? got : s.root + "/" + got, (folder.empty() ? s.root + "/" : folder) + meant)
          << "the line: [" << once.text << "]";
    }
  }
  setlocale(LC_CTYPE, "C");
}

INSTANTIATE_TEST_SUITE_P(Rules, TabThenEnter, ::testing::Values(PathRules::Posix, PathRules::Windows),
                         [](const ::testing::TestParamInfo<PathRules> &info) {
                           // The suffixes "posix" and "windows" name the two instances.
                           return info.param == PathRules::Posix ? "posix" : "windows";
                         });

}  // namespace
