// Whole transcripts of drelk sessions: scripted input, fake tools on PATH,
// the complete standard output compared byte for byte.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drelk_harness.h"
#include "prerequisites.h"

namespace {

// Title line that choice 2 prints first; the refusal cases build the opening of that operation by
// hand from it, since no tool runs there.
const std::string saveTitle = "Save to Protobuf";
// askFile and askValue come from drelk_harness.h; the cases pair askFilename with choices 2 and 4,
// and askProtobuf with choices 6 and 7.
const std::string askFilename = askFile("Please specify a filename.");
const std::string askProtobuf = askFile("Please specify protobuf file.");
// The two questions of choices 3 and 5, in the order asked; a refused first answer shows askTwo[0]
// alone, and end of input after one answer shows both.
const std::vector<std::string> askTwo = {askFile("Please specify a protobuf file."),
                                         askFile("Please specify the original file.")};
// Questions of choice A or a: two file questions, then two value questions. Only the file answers
// get sh-style reading and tilde expansion; the tilde case keeps "~" and "~/v" as typed in the
// last two places.
const std::vector<std::string> askFour = {
    askFile("Please specify the input save file."), askFile("Please specify the output save file."),
    askValue("Please specify the input platform code (see manual)."),
    askValue("Please specify the output platform code (see manual).")};

// Transcript of one choice-2 run with a single answer: title, question, "Will convert <answer>",
// then the tool's output. For example, exportSave("x", "Marquenisto [x]\n") is what input "2\nx\n"
// yields between two menus.
std::string exportSave(const std::string &answer, const std::string &output) {
  return operation(saveTitle, {askFilename}, "Will convert " + answer + "\n", output);
}

// Listings come in the directory's own order; sort each one so cases can name them.
std::string sortedListings(const std::string &out) {
  std::string result;
  size_t at = 0;
  const std::string heading = "File Listing\n";
  for (;;) {
    // Each pass handles one listing; text before the next heading is copied untouched, so the
    // menus and farewell around a listing stay byte-exact.
    size_t found = out.find(heading, at);
    if (found == std::string::npos)
      return result + out.substr(at);
    size_t start = found + heading.size();
    // A listing ends where the next menu begins, found by the menu's first 10 characters; if no
    // menu follows, the listing runs to the end of the output.
    size_t end = out.find(menu.substr(0, 10), start);
    if (end == std::string::npos)
      end = out.size();
    std::vector<std::string> names;
    // Splits the listing into lines that keep their own '\n', so the sorted lines join back to the
    // same bytes; every listed name is taken to end with a line end.
    for (size_t p = start; p < end;) {
      size_t nl = out.find('\n', p);
      names.push_back(out.substr(p, nl + 1 - p));
      p = nl + 1;
    }
    // Plain byte order puts upper case first: the listings case expects "SLOT2.SAV" before
    // "link.sav" and "B.Proto" before "a.proto".
    std::sort(names.begin(), names.end());
    // Copies everything from the previous listing's end through this heading. Setting at to end
    // leaves the following menu for the next pass or the final return. For example, menu + "File
    // Listing\nb\na\n" + menu becomes menu + "File Listing\na\nb\n" + menu.
    result += out.substr(at, start - at);
    for (const std::string &n : names)
      result += n;
    at = end;
  }
}

void listingFiles(Scratch &s) {
  for (const char *name : {"slot1.sav", "SLOT2.SAV", "notes.txt", "a.proto", "B.Proto", "sav"})
    s.file(name, "x");
  // A folder whose name ends in .sav; the expected listing leaves it out.
  mkdir((s.work + "/folder.sav").c_str(), 0755);
  // link.sav points at an existing file and is listed; dangling.sav points at nothing and is not.
  // FAIL() here ends only this helper, so the case goes on and then fails.
  if (symlink("slot1.sav", (s.work + "/link.sav").c_str()) != 0 ||
      symlink("missing", (s.work + "/dangling.sav").c_str()) != 0)
    FAIL() << "symlink";
}

// Exact standard output for --help and -h. Its first line matches the usage line that
// RefusedArguments expects on standard error.
const std::string helpText =
    "usage: drelk [-h | --help | --version | folder | file]\n"
    "Drelk is an interactive front end for the save and profile conversion tools:\n"
    "it shows a menu, asks for file names, runs the chosen tool and shows what it\n"
    "prints. Given a folder, it starts in that folder; given a file (a save dropped\n"
    "onto it), in the file's folder. It takes no other arguments.\n"
    "The manual: man drelk once installed; in the source folder, man -l docs/drelk.1.\n";

// An answer built from sh metacharacters, command substitutions, a tab, quotes, an option-like
// "-n" and two high bytes. Each touch in it would leave a file named pwned if a shell ran the
// answer.
const std::string hostile =
    "my save; touch pwned $(touch pwned) `touch pwned` | & > * ~ \\ \t -n 'q' \"dq\" \xff\xfe.sav";

// Passes only if no file named pwned exists in the work folder after the run, that is, only if no
// touch in hostile was executed.
void nothingPwned(Scratch &s) {
  EXPECT_NE(access((s.work + "/pwned").c_str(), F_OK), 0) << "the shell acted on an answer";
}

// Reads the user's home folder from the password database, so the tilde case expects whatever this
// system has for root; an unknown user gives "".
std::string homeOf(const char *user) {
  const struct passwd *entry = getpwnam(user);
  return entry != nullptr ? entry->pw_dir : "";
}

// Joins times copies of text; zero or a negative count gives "". For example, repeated("0\n", 3)
// is "0\n0\n0\n".
std::string repeated(const std::string &text, int times) {
  std::string all;
  while (times-- > 0)
    all += text;
  return all;
}

// One transcript case, each field named where the case is written:
//
//   Case("dash_h_is_help_too").input("z\n").expect(helpText).args({"-h"})
//
// input() and expect() are required; a case without them fails. Drelk's
// standard error must stay empty unless stderrHolds() names what it says.
class Case {
 public:
  // The name becomes the test's parameter name through caseName. Google Test accepts only unique
  // names of letters, digits and underscores there.
  explicit Case(std::string name) : name_(std::move(name)) {}

  // What drelk reads, and the whole standard output it must write for it.
  Case &input(std::string text) { return set(input_, std::move(text)); }
  // Compared with sameText against the whole standard output, after the listings are sorted when
  // sortListings() was set.
  Case &expect(std::string transcript) { return set(expected_, std::move(transcript)); }
  // Prepares the scratch folder before the run; checks it after.
  Case &setup(std::function<void(Scratch &)> prepare) { return set(setup_, std::move(prepare)); }
  // Runs last, and only when drelk exited normally: the ASSERT on the exit status returns from
  // check() before it.
  Case &after(std::function<void(Scratch &)> check) { return set(after_, std::move(check)); }
  // A substring test. Once set, standard error must contain this text rather than be empty; an
  // empty string acts as never set.
  Case &stderrHolds(std::string text) { return set(stderrHas_, std::move(text)); }
  // Listings come in the folder's own order: each is sorted before the comparison.
  Case &sortListings() { return set(sortListings_, true); }

  // How drelk runs: each sets the RunOptions field of its name.
  Case &args(std::vector<std::string> args) { return set(options_.args, std::move(args)); }
  // Entries have the form NAME=value; SessionUnderFaults appends its own entries to these for each
  // run.
  Case &env(std::vector<std::string> env) { return set(options_.env, std::move(env)); }
  Case &output(Output output) { return set(options_.output, output); }
  Case &stdinFromFile() { return set(options_.stdinFromFile, true); }
  Case &stdinClosed() { return set(options_.stdinClosed, true); }
  Case &feedSlowly() { return set(options_.feedSlowly, true); }
  Case &nonBlockingInput() { return set(options_.nonBlockingInput, true); }
  Case &nonBlockingOutput() { return set(options_.nonBlockingOutput, true); }
  Case &readSlowly() { return set(options_.readSlowly, true); }
  // Drelk is started with SIGCHLD ignored; the matching case expects the tool's exit status to be
  // reported all the same.
  Case &ignoreSigchld() { return set(options_.ignoreSigchld, true); }
  Case &unreadableFolder() { return set(options_.unreadableFolder, true); }
  // A limit of 4 leaves the three standard descriptors and one more, too few for a pipe's two
  // ends.
  Case &openFileLimit(int limit) { return set(options_.openFileLimit, limit); }

  // The accessors serve PrintTo, caseName and SessionFromAFile, which reads the options to decide
  // whether to skip.
  const std::string &name() const { return name_; }
  const RunOptions &options() const { return options_; }

  // Runs the case, with extra options on top of its own.
  void check(const std::function<void(Scratch &, RunOptions &)> &adjust = nullptr) const {
    // Being an ASSERT, it returns from check(), so a case missing its input or transcript fails
    // without running drelk.
    ASSERT_TRUE(input_ && expected_) << "case " << name_ << " lacks its input() or expect()";
    // A fresh scratch folder for each run, so no case sees files left by another. setup_ runs
    // before adjust, so adjust can place files in the prepared folder.
    Scratch scratch;
    if (setup_)
      setup_(scratch);
    // A copy, so adjust changes only this run; the shared table entry stays as written for the
    // other suites.
    RunOptions options = options_;
    if (adjust)
      adjust(scratch, options);
    RunResult r = runDrelk(scratch, *input_, options);
    // The comparison comes before the status checks, so a wrong transcript is still reported when
    // drelk died by a signal.
    EXPECT_TRUE(sameText(*expected_, sortListings_ ? sortedListings(r.out) : r.out));
    // A status from a signal has no exit code. Stopping here skips the checks on standard error
    // and the after_ check.
    ASSERT_TRUE(WIFEXITED(r.status)) << "status " << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    // With no expected text, any output on standard error fails the case.
    if (stderrHas_.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_NE(r.err.find(stderrHas_), std::string::npos) << r.err;
    if (after_)
      after_(scratch);
  }

 private:
  // One setter for every field. Values are forwarded, so strings, vectors and functions are moved
  // in. Returning *this lets a case chain its settings in one expression.
  template <typename Field, typename Value>
  Case &set(Field &field, Value &&value) {
    field = std::forward<Value>(value);
    return *this;
  }

  std::string name_;
  // Optional, so a case given input("") (end of input at once) differs from one that never called
  // input().
  std::optional<std::string> input_, expected_;
  std::function<void(Scratch &)> setup_, after_;
  // Text that standard error must contain; empty means standard error must stay empty.
  std::string stderrHas_;
  bool sortListings_ = false;
  // Default RunOptions unless a builder above set a field; check() copies it for each run.
  RunOptions options_;
};

// Keeps test logs readable: a case prints as its name.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name(); }

// Gives the test name, for example
// Drelk/Session.WritesExactlyTheExpectedTranscript/z_exits_with_the_farewell.
std::string caseName(const ::testing::TestParamInfo<Case> &info) { return info.param.name(); }

// Holds no state; each test takes one Case from transcripts as its parameter.
class Session : public ::testing::TestWithParam<Case> {};

// Runs the case with its own options and no adjustment.
TEST_P(Session, WritesExactlyTheExpectedTranscript) { GetParam().check(); }

// The same table with the answers in a regular file, which Drelk reads a
// block at a time, setting the offset back past each line end.
class SessionFromAFile : public Session {};

// Cases that already set stdinFromFile run the same here, since the adjustment only sets that flag
// again.
TEST_P(SessionFromAFile, WritesTheSameTranscript) {
  const RunOptions &own = GetParam().options();
  // Closed input, slow feeding and non-blocking input each need a pipe; forcing a file would test
  // something else.
  if (own.stdinClosed || own.feedSlowly || own.nonBlockingInput)
    GTEST_SKIP() << "this case's input is a pipe of its own";
  GetParam().check([](Scratch &, RunOptions &o) { o.stdinFromFile = true; });
}

#ifdef DRELK_HAVE_FAULTS_LIBRARY
// The same table while read, write, splice and poll fail with EINTR or move
// fewer bytes than asked, now and then, inside drelk. (Built where the
// library can be preloaded: Linux, and no sanitizers, which must load first.)
class SessionUnderFaults : public Session {};

// The fault count is read after check() returns, so a case that never reached a faulted call fails
// here even when its transcript matched.
TEST_P(SessionUnderFaults, StaysByteExact) {
  std::string library = FAULTS_LIBRARY;
  // The test process's id keeps parallel test processes apart. Removing an old log first means the
  // count read below is this run's alone.
  std::string log = testing::TempDir() + "drelk-faults-" + std::to_string(getpid());
  unlink(log.c_str());
  GetParam().check([&](Scratch &scratch, RunOptions &o) {
    // A copy in the scratch folder, which any user can reach: drelk may run as
    // nobody, and the build may lie in a folder only its owner can enter.
    std::string copy = scratch.root + "/libdrelk_faults.so";
    // copy_file fails if the target exists; each run has a fresh scratch folder, so it does not.
    std::filesystem::copy_file(library, copy);
    o.env.push_back("LD_PRELOAD=" + copy);
    // A seed from 0 to 99999 taken from the case's name, so cases differ in where faults land.
    o.env.push_back("DRELK_FAULTS_SEED=" + std::to_string(std::hash<std::string>()(GetParam().name()) % 100000));
    o.env.push_back("DRELK_FAULTS_LOG=" + log);
  });
  // The first number in the log is taken as the count of injected faults. If the log is missing or
  // holds no number, faults stays 0 and the expectation below fails.
  std::ifstream in(log);
  long faults = 0;
  in >> faults;
  unlink(log.c_str());
  EXPECT_GT(faults, 0) << "no fault was injected";
}
#endif

#ifdef DRELK_HAVE_FAULTS_LIBRARY
// One way to fill drelk's output pipe: a name for the test and the input that produces the output.
struct FullOutput {
  const char *name;
  std::string input;
};
void PrintTo(const FullOutput &c, std::ostream *os) { *os << c.name; }

// A wait that fails outright ends in a failed write, never in a spin: with
// every poll failing, a non-blocking output read slowly ends Drelk with
// status 1, whether Drelk's own text or a tool's output meets the full pipe.
class FailingWait : public ::testing::TestWithParam<FullOutput> {};

// The test expects status 1. If drelk looped on the failing poll, the run would not end; if it
// ignored the failed write, the status would not be 1.
TEST_P(FailingWait, OnANonBlockingOutputEndsDrelkWithStatus1) {
  Scratch scratch;
  // The name is 204 characters long and ends in .sav, so each "0" lists one long line and a run of
  // them fills the pipe quickly.
  scratch.file(std::string(200, 's') + ".sav", "");
  // 3145728 bytes is 3 MiB of 'x', far more than a pipe holds, for the tool-output case.
  scratch.tool("Hollimbrix", "head -c 3145728 /dev/zero | tr '\\000' x\n");
  RunOptions options;
  options.output = Output::Pipe;
  options.nonBlockingOutput = true;
  options.readSlowly = true;
  std::string copy = scratch.root + "/libdrelk_faults.so";
  std::filesystem::copy_file(FAULTS_LIBRARY, copy);
  // Replaces the environment list outright, so only these two variables are set for this run.
  options.env = {"LD_PRELOAD=" + copy, "DRELK_FAULTS_POLL_FAILS=1"};
  RunResult r = runDrelk(scratch, GetParam().input, options);
  // The combined check also passes no run that ended by a signal, since WEXITSTATUS is read only
  // after WIFEXITED.
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << "status " << r.status;
}

// drelks_own_text lists files 2000 times before z; a_tools_output runs choice 6 with answer x,
// which starts the 3 MiB tool.
INSTANTIATE_TEST_SUITE_P(Output, FailingWait,
                         ::testing::Values(FullOutput{"drelks_own_text", repeated("0\n", 2000) + "z\n"},
                                           FullOutput{"a_tools_output", "6\nx\nz\n"}),
                         [](const ::testing::TestParamInfo<FullOutput> &info) { return info.param.name; });
#endif

// 1023 bytes is the longest answer accepted; 1024 draws "Answer too long: at most 1023 bytes."
const std::string a1023(1023, 'a'), a1024(1024, 'a');

// Builds the 254 bytes from 1 to 255 other than '\n': a NUL byte gets an answer refused, and '\n'
// would end the line.
std::string bytesOneTo255ButLineEnd() {
  std::string all;
  for (int c = 1; c < 256; c++)
    if (c != '\n')
      all += static_cast<char>(c);
  return all;
}
// Built once, so the input and the expected transcript hold the same bytes.
const std::string everyByte = bytesOneTo255ButLineEnd();

// NUL bytes, a carriage return, a line far longer than any buffer, no last line end.
void relayingTool(Scratch &s) {
  // printf writes a, NUL, b, CR, LF. Then 200000 x bytes follow with no line end until echo adds
  // one. The output closes with "no line end" and no final '\n'.
  s.tool("Hollimbrix", "printf 'a\\000b\\r\\n'\nhead -c 200000 /dev/zero | tr '\\000' x\necho\nprintf 'no line end'\n");
}
// The std::string(ptr, 5) form is needed: built from a plain literal, the string would stop at the
// NUL. The tool exits 0, so operation gets no status line.
const std::string relayedTranscript =
    menu +
    operation("View Save Information", {askProtobuf}, "Will process x\n",
              std::string("a\0b\r\n", 5) + std::string(200000, 'x') + "\n" + "no line end") +
    menu + farewell;

// Every case here runs under Session, SessionFromAFile and, when built, SessionUnderFaults. In the
// non-key case, each of the 8 refused lines draws one more menu: 9 menus in all before the
// farewell.
const Case transcripts[] = {
    // Menu keys and what they do.
    Case("z_exits_with_the_farewell").input("z\n").expect(menu + farewell),
    Case("upper_case_Z_exits_too").input("Z\n").expect(menu + farewell),
    Case("non_keys_redraw_the_menu_silently")
        .input(" 2\n2 \n02\nz \n\n2\r\nb\nzz\nz\n")
        .expect(menu + menu + menu + menu + menu + menu + menu + menu + menu + farewell),
    Case("choice_8_has_no_editor")
        .input("8\n9\nz\n")
        .expect(menu + "The save editor is not available.\n" + menu + "The profile editor is not available.\n" + menu +
                farewell),
    Case("help_says_what_drelk_is_and_runs_no_menu").input("z\n").expect(helpText).args({"--help"}),
    Case("dash_h_is_help_too").input("z\n").expect(helpText).args({"-h"}),
    Case("version_is_the_projects").input("z\n").expect("drelk " DRELK_VERSION "\n").args({"--version"}),

    // Each operation, with the arguments its tool receives.
    Case("choice_2_exports_a_save")
        .input("2\nslot1.sav\nz\n")
        .expect(menu + exportSave("slot1.sav", "Marquenisto [slot1.sav]\n") + menu + farewell),
    Case("choice_3_imports_a_save")
        .input("3\na.proto\nb.sav\nz\n")
        .expect(menu +
                operation("Protobuf to Save", askTwo, "Will convert a.proto\n", "Quobrenatil [a.proto] [b.sav]\n") +
                menu + farewell),
    Case("choice_4_exports_a_profile")
        .input("4\np.profile\nz\n")
        .expect(menu +
                operation("Profile to Protobuf", {askFilename}, "Will convert p.profile\n",
                          "Kelvadrosimune [p.profile]\n") +
                menu + farewell),
    Case("choice_5_imports_a_profile")
        .input("5\np.proto\np.profile\nz\n")
        .expect(menu +
                operation("Protobuf to Profile", askTwo, "Will convert p.proto\n",
                          "Zandrumevolask [p.proto] [p.profile]\n") +
                menu + farewell),
    Case("choice_6_shows_save_information")
        .input("6\ns.proto\nz\n")
        .expect(menu +
                operation("View Save Information", {askProtobuf}, "Will process s.proto\n", "Hollimbrix [s.proto]\n") +
                menu + farewell),
    Case("choice_7_shows_profile_information")
        .input("7\np.proto\nz\n")
        .expect(menu +
                operation("View Profile Information", {askProtobuf}, "Will process p.proto\n",
                          "Wystrenoculam [p.proto]\n") +
                menu + farewell),
    Case("choice_A_converts_between_platforms")
        .input("A\nin.sav\nout.sav\npc\nps4\nz\n")
        .expect(menu +
                operation("Convert Save", askFour, "Will convert in.sav to out.sav\n",
                          "Trevolandix [in.sav] [out.sav] [pc] [ps4]\n") +
                menu + farewell),
    Case("choice_a_converts_between_platforms")
        .input("a\nin.sav\nout.sav\npc\nps4\nz\n")
        .expect(menu +
                operation("Convert Save", askFour, "Will convert in.sav to out.sav\n",
                          "Trevolandix [in.sav] [out.sav] [pc] [ps4]\n") +
                menu + farewell),
    Case("operations_follow_each_other")
        .input("2\nx\n6\ny\nz\n")
        .expect(menu + exportSave("x", "Marquenisto [x]\n") + menu +
                operation("View Save Information", {askProtobuf}, "Will process y\n", "Hollimbrix [y]\n") + menu +
                farewell),

    // Answers reach the tool as one argument each, byte for byte.
    Case("empty_answer_is_an_empty_argument")
        .input("2\n\nz\n")
        .expect(menu + exportSave("", "Marquenisto []\n") + menu + farewell),
    Case("empty_first_answer_keeps_the_second_in_place")
        .input("3\n\nb\nz\n")
        .expect(menu + operation("Protobuf to Save", askTwo, "Will convert \n", "Quobrenatil [] [b]\n") + menu +
                farewell),
    Case("empty_platform_codes_keep_their_places")
        .input("A\na\n\n\nd\nz\n")
        .expect(menu + operation("Convert Save", askFour, "Will convert a to \n", "Trevolandix [a] [] [] [d]\n") +
                menu + farewell),
    Case("hostile_name_reaches_the_tool_untouched")
        .input("2\n" + hostile + "\nz\n")
        .expect(menu + exportSave(hostile, "Marquenisto [" + hostile + "]\n") + menu + farewell)
        .after(nothingPwned),
    // '$HOME' is one quoted word: read as sh reads it, the $ stays text.
    Case("hostile_names_in_every_answer")
        .input("A\n'$HOME'\n-rf *\n`id`\n\"$(id)\"\nz\n")
        .expect(menu +
                operation("Convert Save", askFour, "Will convert $HOME to -rf *\n",
                          "Trevolandix [$HOME] [-rf *] [`id`] [\"$(id)\"]\n") +
                menu + farewell),
    Case("answer_of_1023_characters_reaches_the_tool_whole")
        .input("2\n" + a1023 + "\nz\n")
        .expect(menu + exportSave(a1023, "Marquenisto [" + a1023 + "]\n") + menu + farewell),
    Case("four_answers_of_1023_characters_reach_the_tool_whole")
        .input("A\n" + a1023 + "\n" + std::string(1023, 'b') + "\n" + std::string(1023, 'c') + "\n" +
               std::string(1023, 'd') + "\nz\n")
        .expect(menu +
                operation("Convert Save", askFour, "Will convert " + a1023 + " to " + std::string(1023, 'b') + "\n",
                          "Trevolandix [" + a1023 + "] [" + std::string(1023, 'b') + "] [" + std::string(1023, 'c') +
                              "] [" + std::string(1023, 'd') + "]\n") +
                menu + farewell),

    // Over-long lines are consumed whole and never leak into the next read.
    Case("answer_over_1023_characters_is_refused")
        .input("2\n" + a1024 + "\nz\n")
        .expect(menu + saveTitle + "\n" + askFilename + "Answer too long: at most 1023 bytes.\n" + menu + farewell),
    Case("answer_holding_a_nul_byte_is_refused_and_nothing_runs")
        .input(std::string("2\nab\0cd.sav\nz\n", 14))
        .expect(menu + saveTitle + "\n" + askFilename + "Answer refused: it holds a NUL byte.\n" + menu + farewell),
    Case("choice_holding_a_nul_byte_matches_nothing").input(std::string("2\0\nz\n", 5)).expect(menu + menu + farewell),
    Case("refused_first_answer_skips_the_second_question")
        .input("3\n" + a1024 + "\nz\n")
        .expect(menu + "Protobuf to Save\n" + askTwo[0] + "Answer too long: at most 1023 bytes.\n" + menu + farewell),
    Case("choice_over_255_characters_matches_nothing")
        .input(std::string(300, 'x') + "6\nz\n")
        .expect(menu + menu + farewell),
    Case("choice_of_255_characters_matches_nothing")
        .input(std::string(254, ' ') + "2\nz\n")
        .expect(menu + menu + farewell),

    // End of input ends the program with the farewell and status 0.
    Case("end_of_input_at_the_menu_says_farewell").input("").expect(menu + farewell),
    Case("choice_cut_off_by_end_of_input_is_not_acted_on").input("2").expect(menu + farewell),
    Case("end_of_input_after_an_operation_says_farewell")
        .input("2\nx\n")
        .expect(menu + exportSave("x", "Marquenisto [x]\n") + menu + farewell),
    Case("end_of_input_at_a_question_runs_no_tool")
        .input("3\na\n")
        .expect(menu + "Protobuf to Save\n" + askTwo[0] + askTwo[1] + farewell),
    // The last answer needs no line end (an editor may save the file so);
    // a choice does.
    Case("last_file_answer_without_a_line_end_is_an_answer")
        .input("3\na.proto\nb.sav")
        .expect(menu +
                operation("Protobuf to Save", askTwo, "Will convert a.proto\n", "Quobrenatil [a.proto] [b.sav]\n") +
                menu + farewell),
    Case("last_value_without_a_line_end_is_an_answer")
        .input("A\nin.sav\nout.sav\npc\nps4")
        .expect(menu +
                operation("Convert Save", askFour, "Will convert in.sav to out.sav\n",
                          "Trevolandix [in.sav] [out.sav] [pc] [ps4]\n") +
                menu + farewell),
    Case("last_answer_without_a_line_end_is_read_as_any_answer")
        .input("2\n'my save.sav'")
        .expect(menu + exportSave("my save.sav", "Marquenisto [my save.sav]\n") + menu + farewell),
    Case("last_answer_too_long_without_a_line_end_is_refused")
        .input("2\n" + a1024)
        .expect(menu + saveTitle + "\n" + askFilename + "Answer too long: at most 1023 bytes.\n" + menu + farewell),

    // How a tool ended is told before "Execution complete".
    Case("missing_tool_is_reported")
        .input("2\nx\nz\n")
        .expect(menu + operation(saveTitle, {askFilename}, "Will convert x\n", "", "Marquenisto was not found.") +
                menu + farewell)
        .setup([](Scratch &s) { s.removeTool("Marquenisto"); })
        .stderrHolds("not found"),
    Case("tool_that_is_not_executable_is_reported")
        .input("2\nx\nz\n")
        .expect(menu + operation(saveTitle, {askFilename}, "Will convert x\n", "", "Marquenisto could not be run.") +
                menu + farewell)
        .setup([](Scratch &s) { s.tool("Marquenisto", "echo never\n", 0644); })
        .stderrHolds("Permission denied"),
    Case("exit_status_is_reported")
        .input("6\nx\nz\n")
        .expect(menu +
                operation("View Save Information", {askProtobuf}, "Will process x\n", "partial\n",
                          "Hollimbrix exited with status 3.") +
                menu + farewell)
        .setup([](Scratch &s) { s.tool("Hollimbrix", "echo partial\nexit 3\n"); }),
    Case("death_by_signal_is_reported")
        .input("6\nx\nz\n")
        .expect(menu +
                operation("View Save Information", {askProtobuf}, "Will process x\n", "",
                          "Hollimbrix was ended by signal 9 (Killed).") +
                menu + farewell)
        .setup([](Scratch &s) { s.tool("Hollimbrix", "kill -9 $$\n"); }),
    Case("tool_stderr_bypasses_the_relay")
        .input("2\nx\nz\n")
        .expect(menu + exportSave("x", "out\n") + menu + farewell)
        .setup([](Scratch &s) { s.tool("Marquenisto", "echo oops >&2\necho out\n"); })
        .stderrHolds("oops"),

    Case("pipe_that_cannot_be_made_gives_the_failure_line")
        .input("2\nx\n6\ny\nz\n")
        .expect(menu + saveTitle + "\n" + askFilename + "Will convert x\nFailed to execute Marquenisto!\n" + menu +
                "View Save Information\nPlease specify protobuf file.\nEnter file --> Will process y\n"
                "Failed to execute Hollimbrix\n" +
                menu + farewell)
        .openFileLimit(4),  // the standard three and one more: no room for a pipe's two ends
    Case("tool_writing_only_to_stderr_relays_nothing")
        .input("2\nx\nz\n")
        .expect(menu + exportSave("x", "") + menu + farewell)
        .setup([](Scratch &s) { s.tool("Marquenisto", "echo 'only on stderr' >&2\n"); })
        .stderrHolds("only on stderr"),
    Case("tool_closing_its_output_early_is_waited_for")
        .input("2\nx\nz\n")
        .expect(menu + exportSave("x", "first\n") + menu + farewell)
        .setup([](Scratch &s) { s.tool("Marquenisto", "echo first\nexec >&-\nsleep 0.2\necho 'still here' >&2\n"); })
        .stderrHolds("still here"),
    Case("megabytes_without_a_line_end_arrive_whole")
        .input("6\nx\nz\n")
        .expect(menu +
                operation("View Save Information", {askProtobuf}, "Will process x\n", std::string(5 << 20, 'x')) +
                menu + farewell)
        .setup([](Scratch &s) { s.tool("Hollimbrix", "head -c 5242880 /dev/zero | tr '\\000' x\n"); }),
    Case("name_of_every_byte_but_the_line_end_reaches_the_tool")
        .input("2\n" + everyByte + "\nz\n")
        .expect(menu + exportSave(everyByte, "Marquenisto [" + everyByte + "]\n") + menu + farewell),

    // The relay copies bytes exactly.
    Case("relay_is_exact_into_a_file").input("6\nx\nz\n").expect(relayedTranscript).setup(relayingTool),
    Case("relay_is_exact_into_a_pipe")
        .input("6\nx\nz\n")
        .expect(relayedTranscript)
        .setup(relayingTool)
        .output(Output::Pipe),
    Case("relay_is_exact_into_an_appending_file")
        .input("6\nx\nz\n")
        .expect(relayedTranscript)
        .setup(relayingTool)
        .output(Output::AppendingFile),
    Case("tool_reads_the_next_line_from_a_pipe")
        .input("2\nx\nhello there\nz\n")
        .expect(menu + exportSave("x", "tool read [hello there]\n") + menu + farewell)
        .setup([](Scratch &s) { s.tool("Marquenisto", "read line\necho \"tool read [$line]\"\n"); }),
    Case("tool_reads_the_next_line_from_a_file")
        .input("2\nx\nhello there\nz\n")
        .expect(menu + exportSave("x", "tool read [hello there]\n") + menu + farewell)
        .setup([](Scratch &s) { s.tool("Marquenisto", "read line\necho \"tool read [$line]\"\n"); })
        .stdinFromFile(),

    // Standard input and output as the user's environment hands them over.
    Case("non_blocking_input_is_waited_on_not_taken_for_its_end")
        .input("2\nx\n6\ny\nz\n")
        .expect(menu + exportSave("x", "Marquenisto [x]\n") + menu +
                operation("View Save Information", {askProtobuf}, "Will process y\n", "Hollimbrix [y]\n") + menu +
                farewell)
        .nonBlockingInput()
        .feedSlowly(),
    Case("non_blocking_output_read_slowly_loses_nothing")
        .input("6\nx\n" + repeated("0\n", 300) + "z\n")
        .expect(menu +
                operation("View Save Information", {askProtobuf}, "Will process x\n", std::string(3 << 20, 'x')) +
                repeated(menu + "File Listing\n", 300) + menu + farewell)
        .setup([](Scratch &s) { s.tool("Hollimbrix", "head -c 3145728 /dev/zero | tr '\\000' x\n"); })
        .output(Output::Pipe)
        .nonBlockingOutput()
        .readSlowly(),
    Case("sigchld_ignored_at_start_still_reports_the_status")
        .input("6\nx\nz\n")
        .expect(menu +
                operation("View Save Information", {askProtobuf}, "Will process x\n", "partial\n",
                          "Hollimbrix exited with status 3.") +
                menu + farewell)
        .setup([](Scratch &s) { s.tool("Hollimbrix", "echo partial\nexit 3\n"); })
        .ignoreSigchld(),
    Case("closed_input_is_the_end_of_input").input("").expect(menu + farewell).stdinClosed(),

    // A file name's tilde-prefix is replaced as sh would; values and the echo keep it.
    Case("tilde_prefixes_in_file_names_are_expanded")
        .input("3\n~/a.proto\n~\nA\n~root/x\n~no-such-user-here/y\n~\n~/v\nz\n")
        .expect(menu +
                operation("Protobuf to Save", askTwo, "Will convert ~/a.proto\n",
                          "Quobrenatil [/home/ada/a.proto] [/home/ada]\n") +
                menu +
                operation("Convert Save", askFour, "Will convert ~root/x to ~no-such-user-here/y\n",
                          "Trevolandix [" + homeOf("root") + "/x] [~no-such-user-here/y] [~] [~/v]\n") +
                menu + farewell)
        .env({"HOME=/home/ada"}),
    Case("tilde_without_home_stays_as_typed")
        .input("2\n~/x.sav\nz\n")
        .expect(menu + exportSave("~/x.sav", "Marquenisto [~/x.sav]\n") + menu + farewell),
    Case("quoted_tilde_is_an_ordinary_name")
        .input("2\n'~'/x\nz\n")
        .expect(menu + exportSave("~/x", "Marquenisto [~/x]\n") + menu + farewell)
        .env({"HOME=/home/ada"}),

    // A file answer as a file manager drops it or a user pastes it: read as
    // sh reads one quoted word, or as a file URI, unless the name exists as
    // typed; nothing expanded, nothing run; values untouched.
    Case("dropped_and_pasted_file_names_are_read_as_sh_reads_them")
        .input("2\n'My Saves/slot 1.sav' \n2\nMy\\ Saves/slot\\ 1.sav\n2\n'it'\\''s.sav'\n"
               "2\nfile:///tmp/My%20Saves/slot%201.sav\n2\nfile://localhost/tmp/x%2520.sav \n2\n~/'My Saves'/x\nz\n")
        .expect(menu + exportSave("My Saves/slot 1.sav", "Marquenisto [My Saves/slot 1.sav]\n") + menu +
                exportSave("My Saves/slot 1.sav", "Marquenisto [My Saves/slot 1.sav]\n") + menu +
                exportSave("it's.sav", "Marquenisto [it's.sav]\n") + menu +
                exportSave("/tmp/My Saves/slot 1.sav", "Marquenisto [/tmp/My Saves/slot 1.sav]\n") + menu +
                exportSave("/tmp/x%20.sav", "Marquenisto [/tmp/x%20.sav]\n") + menu +
                exportSave("/home/ada/My Saves/x", "Marquenisto [/home/ada/My Saves/x]\n") + menu + farewell)
        .env({"HOME=/home/ada"}),
    // A blank before or after a name that is there came by mistake; a name
    // that is there with its blanks keeps them.
    Case("stray_blanks_around_a_name_that_is_there_are_dropped")
        .input("2\n slot1.sav\n2\nslot1.sav \n2\n\t'my save.sav' \n2\n none.sav\nz\n")
        .expect(menu + exportSave("slot1.sav", "Marquenisto [slot1.sav]\n") + menu +
                exportSave("slot1.sav", "Marquenisto [slot1.sav]\n") + menu +
                exportSave("my save.sav", "Marquenisto [my save.sav]\n") + menu +
                exportSave(" none.sav", "Marquenisto [ none.sav]\n") + menu + farewell)
        .setup([](Scratch &s) {
          // Both names exist, so " slot1.sav" and "slot1.sav " lose their blanks, and "\t'my
          // save.sav' " is read as sh reads it. " none.sav" does not exist and keeps its leading
          // blank.
          s.file("slot1.sav", "");
          s.file("my save.sav", "");
        }),
    Case("name_that_is_there_with_its_blanks_keeps_them")
        .input("2\n slot1.sav\nz\n")
        .expect(menu + exportSave(" slot1.sav", "Marquenisto [ slot1.sav]\n") + menu + farewell)
        .setup([](Scratch &s) {
          // " slot1.sav" exists exactly as typed, so the answer is taken whole and its leading
          // blank stays.
          s.file("slot1.sav", "");
          s.file(" slot1.sav", "");
        }),
    Case("name_that_exists_as_typed_wins")
        .input("2\n'quoted'.sav\n2\nfile:///x\nz\n")
        .expect(menu + exportSave("'quoted'.sav", "Marquenisto ['quoted'.sav]\n") + menu +
                exportSave("file:///x", "Marquenisto [file:///x]\n") + menu + farewell)
        .setup([](Scratch &s) {
          // A file whose name holds the quotes, so "'quoted'.sav" exists as typed and is not
          // unquoted.
          s.file("'quoted'.sav", "");
          mkdir((s.work + "/file:").c_str(), 0755);
          s.file("file:/x", "");
        }),
    Case("what_sh_would_expand_or_split_passes_as_typed")
        .input("2\n\"$HOME/x.sav\"\n2\n'x'`touch marker`\n2\n\"`touch marker`\"\n2\n'a' 'b'\n"
               "2\nmy save.sav \n2\n'*'*\n2\n''\nz\n")
        .expect(menu + exportSave("\"$HOME/x.sav\"", "Marquenisto [\"$HOME/x.sav\"]\n") + menu +
                exportSave("'x'`touch marker`", "Marquenisto ['x'`touch marker`]\n") + menu +
                exportSave("\"`touch marker`\"", "Marquenisto [\"`touch marker`\"]\n") + menu +
                exportSave("'a' 'b'", "Marquenisto ['a' 'b']\n") + menu +
                exportSave("my save.sav ", "Marquenisto [my save.sav ]\n") + menu +
                exportSave("'*'*", "Marquenisto ['*'*]\n") + menu + exportSave("''", "Marquenisto ['']\n") + menu +
                farewell)
        .env({"HOME=/home/ada"})
        .after([](Scratch &s) {
          // The marker file would exist if any backquoted touch in the answers had run.
          EXPECT_NE(access((s.work + "/marker").c_str(), F_OK), 0) << "a command in an answer ran";
        }),
    Case("values_keep_their_quotes_and_an_output_file_yet_to_be_made_loses_them")
        .input("A\n'in put.sav'\n\"out put.sav\"\n'pc'\n\"ps4\" \nz\n")
        .expect(menu +
                operation("Convert Save", askFour, "Will convert in put.sav to out put.sav\n",
                          "Trevolandix [in put.sav] [out put.sav] ['pc'] [\"ps4\" ]\n") +
                menu + farewell),

    // Answers an editor wrote with a byte-order mark: the mark is skipped at
    // the start alone, piped (as given) and from a file (SessionFromAFile),
    // which are read by different code.
    Case("byte_order_mark_at_the_start_of_input_is_skipped")
        .input("\xEF\xBB\xBF" "2\n\xEF\xBB\xBFx\nz\n")
        .expect(menu + exportSave("\xEF\xBB\xBFx", "Marquenisto [\xEF\xBB\xBFx]\n") + menu + farewell),
    Case("start_of_a_byte_order_mark_is_kept")
        .input("\xEF\xBB" "2\n\xEF" "2\n\xEF\xBB\xBF\n2\nx\nz\n")
        .expect(menu + menu + menu + menu + exportSave("x", "Marquenisto [x]\n") + menu + farewell),

    // One argument: a folder to start in, or a file whose folder it is.
    Case("folder_argument_starts_drelk_there")
        .input("0\n2\nslot 1.sav\nz\n")
        .expect(menu + "File Listing\nslot 1.sav\n" + menu +
                exportSave("slot 1.sav", "Marquenisto [slot 1.sav] in saves\n") + menu + farewell)
        .setup([](Scratch &s) {
          // The case passes the saves folder as drelk's argument, and its file name holds a blank.
          mkdir((s.work + "/saves").c_str(), 0755);
          s.file("saves/slot 1.sav", "");
          // Prints its first argument and the last part of its working folder, so the transcript
          // shows the tool ran inside saves.
          s.tool("Marquenisto", "echo \"Marquenisto [$1] in ${PWD##*/}\"\n");
        })
        .args({"saves"}),
    Case("file_argument_starts_drelk_in_its_folder")
        .input("0\nz\n")
        .expect(menu + "File Listing\nslot 1.sav\n" + menu + farewell)
        .setup([](Scratch &s) {
          // The argument names a file, so drelk starts in "My Saves"; the listing shows that
          // folder's save.
          mkdir((s.work + "/My Saves").c_str(), 0755);
          s.file("My Saves/slot 1.sav", "");
        })
        .args({"My Saves/slot 1.sav"}),

    // "Not found" and "could not be run" only when the shell could not find or run the tool.
    Case("folder_named_as_the_tool_is_no_tool")
        .input("6\nx\nz\n")
        .expect(
            menu +
            operation("View Save Information", {askProtobuf}, "Will process x\n", "", "Hollimbrix could not be run.") +
            menu + farewell)
        .setup([](Scratch &s) {
          // Replaces the tool with a folder of the same name in the tool folder, so the name is
          // found but cannot be run.
          s.removeTool("Hollimbrix");
          mkdir((s.bin + "/Hollimbrix").c_str(), 0755);
        })
        .stderrHolds("Hollimbrix"),
    Case("found_tool_exiting_127_is_not_reported_missing")
        .input("6\nx\nz\n")
        .expect(menu +
                operation("View Save Information", {askProtobuf}, "Will process x\n", "",
                          "Hollimbrix exited with status 127.") +
                menu + farewell)
        .setup([](Scratch &s) { s.tool("Hollimbrix", "exit 127\n"); }),
    Case("found_tool_exiting_126_is_not_reported_unrunnable")
        .input("6\nx\nz\n")
        .expect(menu +
                operation("View Save Information", {askProtobuf}, "Will process x\n", "",
                          "Hollimbrix exited with status 126.") +
                menu + farewell)
        .setup([](Scratch &s) { s.tool("Hollimbrix", "exit 126\n"); }),

    // Listings.
    Case("listing_into_a_file_keeps_control_bytes_exact")
        .input("0\nz\n")
        .expect(menu + "File Listing\n\x1b[2J\rx.sav\n" + menu + farewell)
        .setup([](Scratch &s) { s.file("\x1b[2J\rx.sav", ""); }),
    Case("listings")
        .input("0\n1\nz\n")
        .expect(menu + "File Listing\nSLOT2.SAV\nlink.sav\nslot1.sav\n" + menu + "File Listing\nB.Proto\na.proto\n" +
                menu + farewell)
        .setup(listingFiles)
        .sortListings(),
    Case("listing_of_a_folder_without_matches_is_the_heading_alone")
        .input("0\nz\n")
        .expect(menu + "File Listing\n" + menu + farewell)
        .setup([](Scratch &s) { s.file("readme.txt", ""); }),
    Case("unreadable_folder_fails_to_list")
        .input("0\n1\nz\n")
        .expect(menu + "Failed to list files.\n" + menu + "Failed to list files.\n" + menu + farewell)
        .unreadableFolder(),
};

// The same table, once with the answers piped and once from a regular file.
INSTANTIATE_TEST_SUITE_P(Drelk, Session, ::testing::ValuesIn(transcripts), caseName);
INSTANTIATE_TEST_SUITE_P(Drelk, SessionFromAFile, ::testing::ValuesIn(transcripts), caseName);
#ifdef DRELK_HAVE_FAULTS_LIBRARY
// A third pass over the table with faults injected, only where the library was built.
INSTANTIATE_TEST_SUITE_P(Drelk, SessionUnderFaults, ::testing::ValuesIn(transcripts), caseName);
#endif

// Any argument but --help, -h or --version, one folder or one file: its
// reason and the usage line on standard error, status 2, and no menu.
struct Refusal {
  // Shown as the parameter name and by PrintTo.
  const char *name;
  // Arguments given to drelk, in order.
  std::vector<std::string> args;
  std::string reason;  // the first line on standard error
};

// Makes test logs name the refusal rather than dump its fields.
void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

class RefusedArguments : public ::testing::TestWithParam<Refusal> {};

// The input "z\n" is never read: drelk is expected to refuse before any menu, so standard output
// must stay empty.
TEST_P(RefusedArguments, SayWhyThenUsageAndStatus2) {
  Scratch scratch;
  // A real file, so a_file_as_a_folder fails with "Not a directory" and two_saves names an
  // existing file twice.
  scratch.file("slot1.sav", "x");
  RunOptions options;
  options.args = GetParam().args;
  RunResult r = runDrelk(scratch, "z\n", options);
  EXPECT_EQ(r.out, "");
  // Exact match: the reason line, then the usage line, and nothing else.
  EXPECT_EQ(r.err, GetParam().reason + "\nusage: drelk [-h | --help | --version | folder | file]\n");
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 2) << r.status;
}

// "-help" and "--" count as unknown options, while "/?" is taken as a path. The last entry shows
// an unknown option is named even when the argument count is also wrong.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedArguments,
    ::testing::Values(
        Refusal{"missing_folder", {"savs"}, "drelk: savs: No such file or directory"},
        Refusal{"missing_file_in_a_folder", {"/nonexistent/nothere.sav"},
                "drelk: /nonexistent/nothere.sav: No such file or directory"},
        Refusal{"empty_argument", {""}, "drelk: : No such file or directory"},
        Refusal{"a_file_as_a_folder", {"slot1.sav/x"}, "drelk: slot1.sav/x: Not a directory"},
        Refusal{"unknown_short_option", {"-x"}, "drelk: unknown option '-x'"},
        Refusal{"unknown_long_option", {"--versions"}, "drelk: unknown option '--versions'"},
        Refusal{"single_dash_help", {"-help"}, "drelk: unknown option '-help'"},
        Refusal{"double_dash_alone", {"--"}, "drelk: unknown option '--'"},
        Refusal{"windows_help_is_a_missing_file_here", {"/?"}, "drelk: /?: No such file or directory"},
        Refusal{"two_folders", {"/", "/"}, "drelk: one folder or file at a time"},
        Refusal{"two_saves", {"slot1.sav", "slot1.sav"}, "drelk: one folder or file at a time"},
        Refusal{"two_options", {"--help", "--version"}, "drelk: one folder or file at a time"},
        Refusal{"an_unknown_option_is_named_before_the_count", {"slot1.sav", "-x"}, "drelk: unknown option '-x'"}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return info.param.name; });

// Drelk's output can't be written: closed, or a full device. Drelk runs no
// tool and ends with status 1, before it acts on any choice.
struct Unwritable {
  // Test name suffix.
  const char *name;
  // How the harness sets up drelk's standard output: Output::Closed or Output::DevFull.
  Output output;
};

// Lets logs show the case name.
void PrintTo(const Unwritable &u, std::ostream *os) { *os << u.name; }

class UnwritableOutput : public ::testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableOutput, RunsNothingAndEndsWithStatus1) {
  Scratch scratch;
  // The tool leaves a file named ran, so its absence shows no tool ran.
  scratch.tool("Marquenisto", "touch ran\n");
  RunOptions options;
  options.output = GetParam().output;
  // Asks for two exports before z; with output unwritable, neither may run.
  RunResult r = runDrelk(scratch, "2\nx\n2\ny\nz\n", options);
  ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
  EXPECT_EQ(WEXITSTATUS(r.status), 1);
  EXPECT_NE(access((scratch.work + "/ran").c_str(), F_OK), 0) << "a tool ran with nobody to see it";
  // Drelk is expected to report nothing on standard error in this state.
  EXPECT_EQ(r.err, "");
}

// closed gives drelk no standard output; full uses the full device, where writes fail.
INSTANTIATE_TEST_SUITE_P(Output, UnwritableOutput,
                         ::testing::Values(Unwritable{"closed", Output::Closed},
                                           Unwritable{"full", Output::DevFull}),
                         [](const ::testing::TestParamInfo<Unwritable> &info) { return info.param.name; });

// Whoever reads drelk goes away: at the menu, or in the middle of a tool's
// endless output. drelk ends at once, by SIGPIPE or, with SIGPIPE ignored, with
// status 1; it never hangs, never spins, never says goodbye to nobody.
struct Reader {
  // Shown as the test name.
  const char *name;
  // One round of menu input, repeated 1000 times.
  std::string input;
  // Output text after which the reader goes away, passed as closeOutputAfter.
  std::string closeAfter;
  // When true, drelk starts with SIGPIPE ignored, so a write to the gone reader fails instead of
  // killing drelk.
  bool ignoreSigpipe;
};

// Lets logs show the case name.
void PrintTo(const Reader &r, std::ostream *os) { *os << r.name; }

class ReaderGone : public ::testing::TestWithParam<Reader> {};

TEST_P(ReaderGone, EndsDrelk) {
  Scratch scratch;
  // exec yes writes y lines with no end, so a relay never finishes on its own.
  scratch.tool("Hollimbrix", "exec yes\n");
  RunOptions options;
  options.output = Output::Pipe;
  options.closeOutputAfter = GetParam().closeAfter;
  options.ignoreSigpipe = GetParam().ignoreSigpipe;
  std::string input;
  // A thousand rounds leave drelk work to do long after the reader leaves, so ending at that point
  // must come from the broken pipe.
  for (int i = 0; i < 1000; i++)
    input += GetParam().input;
  RunResult r = runDrelk(scratch, input + "z\n", options);
  // With SIGPIPE ignored, the write fails and drelk must exit with 1. Otherwise the default action
  // of SIGPIPE kills it.
  if (GetParam().ignoreSigpipe) {
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
  } else {
    ASSERT_TRUE(WIFSIGNALED(r.status)) << r.status;
    EXPECT_EQ(WTERMSIG(r.status), SIGPIPE);
  }
  if (GetParam().closeAfter == "File Save Files\n") {
    EXPECT_EQ(r.err, "");  // in a relay, the tool may complain of the broken pipe too
  }
}

// Two places the reader leaves (at the menu, during a relay), each with SIGPIPE at its default and
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Output, ReaderGone,
    ::testing::Values(Reader{"at_the_menu", "0\n", "File Save Files\n", false},
                      Reader{"at_the_menu_with_sigpipe_ignored", "0\n", "File Save Files\n", true},
                      Reader{"during_a_relay", "6\nx\n", "y\ny\n", false},
                      Reader{"during_a_relay_with_sigpipe_ignored", "6\nx\n", "y\ny\n", true}),
    [](const ::testing::TestParamInfo<Reader> &info) { return info.param.name; });

// The folder drelk works in is removed under it; the menu goes on.
TEST(Folder, RemovedWhileDrelkRunsListsNothingAndTheMenuGoesOn) {
  // Only a run with a save to list shows whether the listing still works after the folder is gone.
  Scratch scratch;
  scratch.file("slot1.sav", "");
  // The tool deletes drelk's own working folder, since the tool runs there.
  scratch.tool("Marquenisto", "rm -rf \"$PWD\"\n");
  RunResult r = runDrelk(scratch, "2\nx\n0\n1\nz\n");
  // The tool prints nothing, so the export run shows no output of its own.
  std::string before = menu + exportSave("x", "") + menu;
  std::string empty = before + "File Listing\n" + menu + "File Listing\n" + menu + farewell;
  std::string failed = before + "Failed to list files.\n" + menu + "Failed to list files.\n" + menu + farewell;
  // Either outcome passes: an empty listing after the heading, or the failure line. Either way the
  // menu must come back and drelk must end with 0.
  EXPECT_TRUE(r.out == empty || r.out == failed) << r.out;
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
}

// A partial line must reach the console while the tool is still running.
class PartialLine : public ::testing::TestWithParam<Output> {};

// The test expects the text up to "50%\r" on the output before the tool can finish.
TEST_P(PartialLine, ShowsBeforeTheToolFinishes) {
  Scratch scratch;
  // printf turns '%%' into '%', so the tool writes "50%\r" with no line end, then waits for a file
  // named go.
  scratch.tool("Hollimbrix", "printf '50%%\\r'\nwhile [ ! -e go ]; do sleep 0.01; done\nprintf '100%%\\n'\n");
  RunOptions options;
  options.output = GetParam();
  bool seen = false;
  // The harness runs this while drelk runs. go is created whether or not the text was seen, so the
  // tool always finishes and the run ends.
  options.whileRunning = [&](const std::function<bool(const std::string &)> &waitFor) {
    seen = waitFor("Will process x\n50%\r");
    scratch.file("go", "");
  };
  RunResult r = runDrelk(scratch, "6\nx\nz\n", options);
  EXPECT_TRUE(seen) << "the partial line was held back";
  EXPECT_TRUE(sameText(menu +
                           operation("View Save Information", {askProtobuf}, "Will process x\n", "50%\r100%\n") +
                           menu + farewell,
                       r.out));
}

INSTANTIATE_TEST_SUITE_P(Relay, PartialLine,
                         ::testing::Values(Output::File, Output::AppendingFile, Output::Pipe),
                         [](const ::testing::TestParamInfo<Output> &info) {
                           // Test names: file, pipe or appending_file.
                           return info.param == Output::File ? "file"
                                  : info.param == Output::Pipe ? "pipe" : "appending_file";
                         });

// A signal that ends Drelk while a tool runs goes to the tool first: Drelk
// waits for it and then ends by the same signal, leaving nothing running.
class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, WhileAToolRunsIsPassedOnAndEndsDrelkAfterIt) {
  Scratch scratch;
  // exec keeps the process id, so tool.pid holds the id of the sleep that must be ended. It is
  // written one folder above the tool's working folder.
  scratch.tool("Hollimbrix", "echo $$ >../tool.pid\necho started\nexec sleep 30\n");
  RunOptions options;
  // The signal is sent once "started\n" appears in drelk's output.
  options.signalWhenShown = "started\n";
  options.signalToSend = GetParam();
  RunResult r = runDrelk(scratch, "6\nx\nz\n", options);
  // The output stops at the tool's line: no "Execution complete", no menu, no farewell.
  EXPECT_TRUE(sameText(menu + "View Save Information\n" + askProtobuf + "Will process x\nstarted\n", r.out));
  EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == GetParam()) << r.status;
  // kill with signal 0 only probes. ESRCH means no such process exists, so the sleep did not
  // outlive drelk.
  pid_t tool = static_cast<pid_t>(std::stol(scratch.read("../tool.pid")));
  EXPECT_TRUE(kill(tool, 0) != 0 && errno == ESRCH) << "the tool was left running";
}

INSTANTIATE_TEST_SUITE_P(Relay, EndingSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGALRM),
                         [](const ::testing::TestParamInfo<int> &info) {
                           // Names such as sig15, from the signal's number on this system.
                           return std::string("sig") + std::to_string(info.param);
                         });

// A signal that ends Drelk while only a process the tool left behind holds
// its output ends Drelk at once, in either relay, in every run: whether it
// comes before the tool's end is collected or after.
struct HeldOutput {
  // Shown as the test name.
  const char *name;
  // Signal sent once "started\n" is shown; HeldRelayAwayFromAScreen leaves it 0 and sends none.
  int signal;
  // Which kind of output drelk writes to: pipe, file or appending file.
  Output output;
};

// Uses the same HeldOutput table entries as HeldRelayAwayFromAScreen below.
class EndingSignalWhileHeld : public ::testing::TestWithParam<HeldOutput> {};

// The test expects drelk to end from the signal even though a leftover process still holds its
// output.
TEST_P(EndingSignalWhileHeld, EndsDrelkAtOnceInEveryRun) {
  Scratch scratch;
  // The tool ends at once but leaves a subshell holding its output, which writes "late" after 3
  // seconds.
  scratch.tool("Hollimbrix", "(sleep 3; echo late) &\necho started\n");
  // Twenty runs, since the signal can land before or after the tool's end is collected, and that
  // order differs from run to run.
  for (int run = 0; run < 20; run++) {
    RunOptions options;
    options.output = GetParam().output;
    options.signalWhenShown = "started\n";
    options.signalToSend = GetParam().signal;
    RunResult r = runDrelk(scratch, "6\nx\nz\n", options);
    // ASSERT stops at the first bad run, and the message names it.
    ASSERT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == GetParam().signal) << "run " << run << ": " << r.status;
    // No "late" means drelk did not sit out the leftover's 3 seconds.
    ASSERT_EQ(r.out.find("late"), std::string::npos) << "run " << run << ": waited for the leftover";
  }
}

INSTANTIATE_TEST_SUITE_P(Relay, EndingSignalWhileHeld,
                         ::testing::Values(HeldOutput{"sigterm_pipe", SIGTERM, Output::Pipe},
                                           HeldOutput{"sigterm_file", SIGTERM, Output::File},
                                           HeldOutput{"sigterm_appending_file", SIGTERM, Output::AppendingFile},
                                           HeldOutput{"sighup_pipe", SIGHUP, Output::Pipe},
                                           HeldOutput{"sighup_file", SIGHUP, Output::File},
                                           HeldOutput{"sighup_appending_file", SIGHUP, Output::AppendingFile}),
                         [](const ::testing::TestParamInfo<HeldOutput> &info) { return info.param.name; });

// A relay held by a leftover after the tool has ended is told of on a
// screen only: into a pipe or a file the output stays the tool's alone, the
// leftover's late line included, however long the silence before it.
class HeldRelayAwayFromAScreen : public ::testing::TestWithParam<HeldOutput> {};

// Works the same for pipe and file output, the two kinds this suite instantiates.
TEST_P(HeldRelayAwayFromAScreen, AddsNothingToTheOutput) {
  Scratch scratch;
  // Silent for twice the time after which a screen is told.
  scratch.tool("Hollimbrix", "(sleep 4; echo late) &\necho started\n");
  // No signal is set, so the run goes on to "z" and exits 0.
  RunOptions options;
  options.output = GetParam().output;
  RunResult r = runDrelk(scratch, "6\nx\nz\n", options);
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
  // The leftover's line sits between the tool's line and "Execution complete", so drelk relayed
  // until the leftover let go of the output.
  EXPECT_NE(r.out.find("Will process x\nstarted\nlate\nExecution complete\n"), std::string::npos) << r.out;
  // "has ended" is part of the notice that, per the comment above, appears on a screen only.
  EXPECT_EQ(r.out.find("has ended"), std::string::npos) << r.out;
}

// Only pipe and file; the signal field is unused here.
INSTANTIATE_TEST_SUITE_P(Relay, HeldRelayAwayFromAScreen,
                         ::testing::Values(HeldOutput{"pipe", 0, Output::Pipe}, HeldOutput{"file", 0, Output::File}),
                         [](const ::testing::TestParamInfo<HeldOutput> &info) { return info.param.name; });

// Started with the signals it watches blocked, Drelk still acts on them;
// the tool gets the mask Drelk was given.
TEST(BlockedAtStart, SignalsStillActAndTheToolKeepsTheMaskDrelkWasGiven) {
  // The tool reads /proc/self/status, so the test skips where needProc() says that is unavailable.
  SKIP_WITHOUT(needProc());
  Scratch scratch;
  // sh clears the mask for the commands it forks: the tool is what it execs.
  scratch.tool("Hollimbrix", "(sleep 3; echo late) &\necho started\nexec grep SigBlk /proc/self/status\n");
  RunOptions options;
  // Drelk starts with SIGCHLD and SIGTERM blocked; SIGTERM is then sent anyway and must still end
  // drelk.
  options.blockedSignals = {SIGCHLD, SIGTERM};
  // The signal is sent once grep's line appears, that is, after the tool has exec'd grep.
  options.signalWhenShown = "SigBlk";
  options.signalToSend = SIGTERM;
  RunResult r = runDrelk(scratch, "6\nx\nz\n", options);
  EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGTERM) << r.status;
  // Room for 16 hex digits and the terminating NUL.
  char mask[32];
  // SigBlk shows the mask as 16 hex digits, with bit n-1 set for signal n. Where SIGCHLD is 17 and
  // SIGTERM 15, bits 16 and 14 give "0000000000014000".
  snprintf(mask, sizeof mask, "%016llx", (1ULL << (SIGCHLD - 1)) | (1ULL << (SIGTERM - 1)));
  EXPECT_NE(r.out.find(std::string("SigBlk:\t") + mask + "\n"), std::string::npos) << r.out;
  // Drelk must end on SIGTERM without waiting the 3 seconds for the leftover's line.
  EXPECT_EQ(r.out.find("late"), std::string::npos) << "waited for the leftover";
}

// A read that fails is no end of input: one line on standard error, status 1.
TEST(FailedRead, OfAFolderAsStandardInputIsSaidAndEndsWithStatus1) {
  // The input string is not used: standard input is a folder, so the first read fails and drelk
  // never sees end of input.
  Scratch scratch;
  RunOptions options;
  options.stdinFolder = true;
  RunResult r = runDrelk(scratch, "", options);
  // The menu appears once, before the read that fails.
  EXPECT_EQ(r.out, menu);
  // The exact single line: program name, "standard input", then the system's message for reading a
  // folder.
  EXPECT_EQ(r.err, "drelk: standard input: Is a directory\n");
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << r.status;
}

}  // namespace

namespace {

// The demo's stand-in tools, driven through drelk as a user would.
class StandIns : public ::testing::Test {
 protected:
  // Each tool name runs the program of the same name in STANDIN_BIN with all its arguments. The
  // samples are copied into the work folder.
  void SetUp() override {
    for (const char *name : toolNames)
      scratch.tool(name, std::string("exec '") + STANDIN_BIN + "/" + name + "' \"$@\"\n");
    for (const char *sample : {"slot1.sav", "player.profile"})
      scratch.file(sample, readSample(sample));
  }
  // Reads the whole file in binary mode so the bytes reach the scratch copy unchanged.
  static std::string readSample(const std::string &name) {
    std::ifstream in(std::string(SAMPLES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Google Test builds a new fixture for each test, so each test gets its own scratch folder.
  Scratch scratch;
};

TEST_F(StandIns, SaveRoundTripGivesBackTheSameBytes) {
  // Exports slot1.sav, imports the result into copy.sav, lists protobuf files (slot1.proto must
  // appear) and shows the save's information.
  RunResult r = runDrelk(scratch, "2\nslot1.sav\n3\nslot1.proto\ncopy.sav\n1\n6\nslot1.proto\nz\n");
  // The round trip must give back the very bytes of the sample.
  EXPECT_EQ(scratch.read("copy.sav"), scratch.read("slot1.sav"));
  EXPECT_NE(r.out.find("File Listing\nslot1.proto\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  player: Ada\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(StandIns, ProfileRoundTripGivesBackTheSameBytes) {
  // Exports the profile, imports it back into copy.profile, then shows the profile's information.
  RunResult r = runDrelk(scratch, "4\nplayer.profile\n5\nplayer.proto\ncopy.profile\n7\nplayer.proto\nz\n");
  // Byte-for-byte equality, as in the save round trip.
  EXPECT_EQ(scratch.read("copy.profile"), scratch.read("player.profile"));
  EXPECT_NE(r.out.find("  difficulty: hard\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(StandIns, PlatformConversionRewritesThePlatform) {
  // The first run converts slot1.sav from pc to ps4; the second claims slot1.sav is a ps5 save and
  // must be refused.
  RunResult r = runDrelk(scratch, "A\nslot1.sav\nmoved.sav\npc\nps4\nA\nslot1.sav\nx.sav\nps5\npc\nz\n");
  // The converted file must record its new platform.
  EXPECT_NE(scratch.read("moved.sav").find("platform=ps4\n"), std::string::npos);
  // The refusal appears as the tool's exit status in drelk's transcript.
  EXPECT_NE(r.out.find("Trevolandix exited with status 1.\n"), std::string::npos) << r.out;
  // The tool's own reason reaches standard error.
  EXPECT_NE(r.err.find("slot1.sav is not a ps5 save"), std::string::npos) << r.err;
}

TEST_F(StandIns, MissingInputFileIsRefused) {
  // Exports a file that does not exist.
  RunResult r = runDrelk(scratch, "2\nnope.sav\nz\n");
  // Drelk reports the tool's failure status.
  EXPECT_NE(r.out.find("Marquenisto exited with status 1.\n"), std::string::npos) << r.out;
  // The tool's own error message reaches standard error untouched.
  EXPECT_NE(r.err.find("Marquenisto: nope.sav: No such file or directory"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// A folder far larger than any buffer of Drelk's is listed whole and exactly,
// as it is walked one entry at a time: each save once, folders left out.
TEST(BigFolder, ListingHoldsEverySaveOnceAndNothingElse) {
  // A fresh scratch folder for this test alone.
  Scratch scratch;
  std::vector<std::string> saves;
  // Of 20000 files, each i divisible by 7 gets a save ending, "SAV" for odd i and "sav" for even.
  // That is 2858 saves: save_00000.sav, save_00007.SAV, save_00014.sav, and so on up to
  // save_19999.SAV. The rest end in .dat.
  for (int i = 0; i < 20000; i++) {
    char name[32];
    // The zero-padded numbers make each name unique and of fixed width.
    snprintf(name, sizeof name, "save_%05d.%s", i, i % 7 == 0 ? (i % 2 ? "SAV" : "sav") : "dat");
    // Creates an empty file; the listing looks only at names.
    std::ofstream(scratch.work + "/" + name).close();
    if (i % 7 == 0)
      saves.push_back(std::string(name) + "\n");
  }
  // Folders with save endings, which the listing must leave out.
  for (const char *folder : {"/a.sav", "/b.SAV"})
    mkdir((scratch.work + folder).c_str(), 0755);
  // Sorted the way sortedListings sorts drelk's listing, so both sides compare in the same order.
  std::sort(saves.begin(), saves.end());
  RunResult r = runDrelk(scratch, "0\nz\n");
  std::string expected = menu + "File Listing\n";
  for (const std::string &s : saves)
    expected += s;
  // Exact match after sorting: each save appears once, and no .dat file or folder appears.
  EXPECT_TRUE(sameText(expected + menu + farewell, sortedListings(r.out)));
}

}  // namespace
