// Drelk at a terminal: driven through a pseudo-terminal as a person would.
#include <fcntl.h>
#include <locale.h>
#include <pwd.h>
#include <spawn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>
#include <cwchar>
#include <filesystem>
#include <fstream>

#include "drelk_harness.h"
#include "prerequisites.h"
#include "pty_terminal.h"
#include "tmux_screen.h"

namespace {

// Columns a UTF-8 name takes on screen: one for each character here.
size_t screenColumns(const std::string &utf8) {
  size_t columns = 0;
  for (unsigned char c : utf8)
    columns += (c & 0xC0) != 0x80;
  return columns;
}

class AtATerminal : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void start(const std::vector<std::string> &env = {}, bool nonBlocking = false) {
    TerminalOptions options;
    options.env = env;
    options.nonBlocking = nonBlocking;
    terminal = std::make_unique<Terminal>(scratch, options);
    SKIP_WITHOUT(needPseudoTerminal(terminal->ready()));
    ASSERT_TRUE(terminal->waitFor("Enter option --> "));
  }
  void leave() {
    terminal->type("z\r");
    EXPECT_TRUE(terminal->waitFor("Thank you for choosing Drelk."));
    int status = terminal->finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  Scratch scratch;
  std::unique_ptr<Terminal> terminal;
};

// Line editing needs drelk built with libedit.
class Editing : public AtATerminal {
 protected:
  void SetUp() override {
    SKIP_WITHOUT(needLineEditing());
    AtATerminal::SetUp();
  }
};

// Typed and completed bytes reach the tool exactly, in each locale.
class EditingIn : public AtATerminal, public ::testing::WithParamInterface<const char *> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT(needLineEditing());
    SKIP_WITHOUT(needLocale(GetParam()));
    start({std::string("LC_ALL=") + GetParam()});
  }
};

TEST_P(EditingIn, BytesThatAreNoCharacterReachTheToolAsTyped) {
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "caf\xe9.sav\r"));
  EXPECT_TRUE(terminal->waitFor("Marquenisto [caf\xe9.sav]\r\n"));
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "\xe2\x82\xac\xc3(\xff\r"));
  EXPECT_TRUE(terminal->waitFor("Marquenisto [\xe2\x82\xac\xc3(\xff]\r\n"));
  leave();
}

TEST_P(EditingIn, TabCompletesANameThatIsNoTextAsItIs) {
  scratch.file("caf\xe9 \x01.sav", "");
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "caf\t\r"));
  EXPECT_TRUE(terminal->waitFor("Marquenisto [caf\xe9 \x01.sav]\r\n"));
  leave();
}

TEST_P(EditingIn, RecalledLineKeepsItsBytes) {
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "\xe9t\xe9\r"));
  ASSERT_TRUE(terminal->waitFor("Marquenisto [\xe9t\xe9]\r\n"));
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "\x1b[A\r"));
  EXPECT_TRUE(terminal->waitFor("Marquenisto [\xe9t\xe9]\r\n"));
  leave();
}

INSTANTIATE_TEST_SUITE_P(Locale, EditingIn, ::testing::Values("C", "C.UTF-8", "en_US.ISO-8859-1"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           std::string name = info.param;
                           return name == "C" ? "c" : name == "C.UTF-8" ? "utf8" : "latin1";
                         });

TEST_F(Editing, TabCompletesANameWithBlanksIntoOneArgument) {
  scratch.file("my save file.sav", "");
  scratch.file("other.sav", "");
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "my\t\r"));
  EXPECT_TRUE(terminal->waitFor("Marquenisto [my save file.sav]\r\n"));
  leave();
}

TEST_F(Editing, SecondTabListsTheCandidates) {
  scratch.file("slot1.sav", "");
  scratch.file("slot2.sav", "");
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "sl\t\t"));
  EXPECT_TRUE(terminal->waitFor("slot1.sav  slot2.sav"));
  terminal->type("2\t\r");
  EXPECT_TRUE(terminal->waitFor("Marquenisto [slot2.sav]\r\n"));
  leave();
}

TEST_F(Editing, UpRecallsTheLastFileNameNotTheMenuChoice) {
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "slot1.sav\r"));
  ASSERT_TRUE(terminal->waitFor("Marquenisto [slot1.sav]\r\n"));
  // Up at the menu brings back the choice 2; Up at the file prompt, the file.
  ASSERT_TRUE(terminal->answer("Enter option --> ", "\x1b[A\r"));
  ASSERT_TRUE(terminal->answer("Enter file --> ", "\x1b[A\r"));
  EXPECT_TRUE(terminal->waitFor("Marquenisto [slot1.sav]\r\n"));
  leave();
}

TEST_F(Editing, TabCompletesNoFileNameAtAValuePrompt) {
  scratch.file("pc.sav", "");
  terminal->type("A\r");
  for (const char *prompt : {"Enter file --> ", "Enter file --> "})
    ASSERT_TRUE(terminal->answer(prompt, "f\r"));
  for (const char *prompt : {"Enter value --> ", "Enter value --> "})
    ASSERT_TRUE(terminal->answer(prompt, "p\t\r"));
  EXPECT_TRUE(terminal->waitFor("Trevolandix [f] [f] [p] [p]\r\n"));
  leave();
}

TEST_F(Editing, ManyCandidatesAskBeforeTheyAreListed) {
  for (int i = 0; i < 150; i++)
    scratch.file("f" + std::to_string(1000 + i), "");
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "f\t\t"));
  ASSERT_TRUE(terminal->waitFor("Display all 150 possibilities? (y or n)"));
  terminal->type("n");
  ASSERT_TRUE(terminal->waitFor("Enter file --> f1"));
  EXPECT_EQ(terminal->screen.find("f1149"), std::string::npos) << "listed after a no";
  terminal->type("\t");  // the line is as it was: one Tab asks again
  ASSERT_TRUE(terminal->waitFor("Display all 150 possibilities? (y or n)"));
  terminal->type("y");
  EXPECT_TRUE(terminal->waitFor("f1149"));
  terminal->type("000\r");
  EXPECT_TRUE(terminal->waitFor("Marquenisto [f1000]\r\n"));
  leave();
}

// A resize while "Display all ... possibilities?" waits draws the question
// again, and the key typed next answers it: none is swallowed, in many rounds
// with the resize and the key close together.
TEST_F(Editing, ResizesAtTheCandidatesQuestionAskItAgainAndSwallowNoKey) {
  for (int i = 0; i < 150; i++)
    scratch.file("f" + std::to_string(1000 + i), "");
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "f\t"));
  for (int round = 0; round < 20; round++) {
    terminal->type("\t");
    ASSERT_TRUE(terminal->waitFor("Display all 150 possibilities? (y or n)")) << "round " << round;
    terminal->resize(24, static_cast<unsigned short>(40 + round));
    if (round < 2) {
      ASSERT_TRUE(terminal->waitFor("Display all 150 possibilities? (y or n)")) << "not asked again";
    }
    terminal->type("n");
    ASSERT_TRUE(terminal->waitFor("Enter file --> f1")) << "round " << round;
  }
  EXPECT_EQ(terminal->screen.find("f1149"), std::string::npos) << "listed after a no";
  terminal->resize(24, 80);
  terminal->type("000\r");
  EXPECT_TRUE(terminal->waitFor("Marquenisto [f1000]\r\n"));
  leave();
}

// A list longer than the screen comes a page at a time: space for the next
// page, Enter for one more row, q to stop, with the line as it was.
TEST_F(Editing, ALongCandidateListIsPaged) {
  // Two names to a row, 75 rows: more than three screens of 24.
  auto name = [](int i) { return "a_rather_long_save_name_" + std::to_string(1000 + i) + ".sav"; };
  for (int i = 0; i < 150; i++)
    scratch.file(name(i), "");
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "a\t\t"));
  ASSERT_TRUE(terminal->waitFor("Display all 150 possibilities? (y or n)"));
  terminal->type("y");
  // Names go down the columns: row r holds name r and name 75 + r.
  ASSERT_TRUE(terminal->waitFor(name(22) + "  " + name(97) + "\r\n--More--"));
  EXPECT_EQ(terminal->screen.find(name(23)), std::string::npos) << "past the first page";
  terminal->type(" ");
  ASSERT_TRUE(terminal->waitFor(name(45) + "  " + name(120) + "\r\n--More--"));
  EXPECT_EQ(terminal->screen.find(name(46)), std::string::npos) << "past the second page";
  terminal->type("\r");
  ASSERT_TRUE(terminal->waitFor(name(46) + "  " + name(121) + "\r\n--More--"));
  terminal->type("q");
  ASSERT_TRUE(terminal->waitFor("Enter file --> a_rather_long_save_name_1"));
  EXPECT_EQ(terminal->screen.find(name(47)), std::string::npos) << "listed after q";
  terminal->type("000.sav\r");
  EXPECT_TRUE(terminal->waitFor("Marquenisto [" + name(0) + "]\r\n"));
  leave();
}

TEST_F(Editing, TabOnAFolderNameAppendsASlashAndTheNextTabGoesIn) {
  mkdir((scratch.work + "/saves").c_str(), 0755);
  scratch.file("saves/slot1.sav", "");
  terminal->type("2\r");
  // Without the slash the second Tab would find nothing more to add.
  ASSERT_TRUE(terminal->answer("Enter file --> ", "sa\t\t\r"));
  EXPECT_TRUE(terminal->waitFor("Marquenisto [saves/slot1.sav]\r\n"));
  leave();
}

// A folder dragged in from a file manager, in each form a terminal pastes
// it (a blank after it), then Tab to pick the save: the tool gets the save.
class DroppedFolder : public Editing, public ::testing::WithParamInterface<const char *> {};

TEST_P(DroppedFolder, ThenTabCompletesTheSaveInIt) {
  mkdir((scratch.work + "/Saved Games").c_str(), 0755);
  mkdir((scratch.work + "/Saved Games/My Game").c_str(), 0755);
  scratch.file("Saved Games/My Game/slot 1.sav", "");
  std::string dropped = std::string(GetParam());
  dropped.replace(dropped.find("WORK"), 4, scratch.work);
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", dropped + "\t\r"));
  EXPECT_TRUE(terminal->waitFor("Marquenisto [" + scratch.work + "/Saved Games/My Game/slot 1.sav]\r\n"));
  leave();
}

INSTANTIATE_TEST_SUITE_P(Forms, DroppedFolder,
                         ::testing::Values("'WORK/Saved Games/My Game/' ", "WORK/Saved\\ Games/My\\ Game/ ",
                                           "file://WORK/Saved%20Games/My%20Game/ "),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           return std::string(info.index == 0 ? "single_quoted" : info.index == 1 ? "escaped" : "uri");
                         });

// With line editing or without, Ctrl-D after text gives that text as the
// answer, as the end of a file does, and ends its line on the screen as
// Enter would; Drelk reads on afterwards. At the menu such a choice matches
// nothing: a terminal's input has not ended, and the menu comes again.
TEST_F(AtATerminal, CtrlDAfterTextIsTheAnswer) {
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "slot1\x04"));
  EXPECT_TRUE(terminal->waitFor("slot1\r\nWill convert slot1\r\nMarquenisto [slot1]\r\n"));
  ASSERT_TRUE(terminal->answer("Enter option --> ", "2\x04"));
  EXPECT_TRUE(terminal->waitFor("2\r\n0    File Save Files\r\n"));
  ASSERT_TRUE(terminal->waitFor("Enter option --> "));
  leave();
}

TEST_F(Editing, TabCompletesAfterATildePrefix) {
  scratch.file("../mine.sav", "");
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "~/mi\t\r"));
  EXPECT_TRUE(terminal->waitFor("Will convert ~/mine.sav\r\nMarquenisto [" + scratch.root + "/mine.sav]\r\n"));
  leave();
}

TEST_F(Editing, TabListShowsControlBytesEscaped) {
  scratch.file("s\x1b[2Jone.sav", "");
  scratch.file("s\rtwo.sav", "");
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "s\t\t"));
  EXPECT_TRUE(terminal->waitFor("s\\rtwo.sav       s\\033[2Jone.sav\r\n"));
  EXPECT_EQ(terminal->screen.find("\x1b[2J"), std::string::npos) << "a name drove the terminal";
  terminal->type("\x15x\r");  // Ctrl-U clears the line
  ASSERT_TRUE(terminal->waitFor("Marquenisto [x]\r\n"));
  leave();
}

// With line editing or without: at a value prompt, and at a file prompt
// where no name completes.
TEST_F(AtATerminal, ATabTypedNeverBecomesPartOfAnAnswer) {
  terminal->type("A\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "q\tx\r"));
  ASSERT_TRUE(terminal->answer("Enter file --> ", "f\r"));
  for (const char *prompt : {"Enter value --> ", "Enter value --> "})
    ASSERT_TRUE(terminal->answer(prompt, "p\t\r"));
  EXPECT_TRUE(terminal->waitFor("Trevolandix [qx] [f] [p] [p]\r\n"));
  leave();
}

TEST_F(AtATerminal, ListingShowsControlBytesEscaped) {
  scratch.file("\x1b[2J\x1b[31mred\r.sav", "");
  terminal->type("0\r");
  EXPECT_TRUE(terminal->waitFor("File Listing\r\n\\033[2J\\033[31mred\\r.sav\r\n"));
  EXPECT_EQ(terminal->screen.find("\x1b[2J"), std::string::npos) << "a name drove the terminal";
  leave();
}

// A byte that is no character (\351 in the C locale) has one escape on the
// screen: in the listing, in the line being edited and in the echo.
TEST_F(AtATerminal, AByteThatIsNoCharacterIsShownAlikeEverywhere) {
  scratch.file("caf\xe9.sav", "");
  terminal->type("0\r");
  EXPECT_TRUE(terminal->waitFor("File Listing\r\ncaf\\U+DCE9.sav\r\n"));
  ASSERT_TRUE(terminal->waitFor("Enter option --> "));
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "caf\xe9.sav"));
#ifdef DRELK_HAVE_LINE_EDITING
  EXPECT_TRUE(terminal->waitFor("caf\\U+DCE9.sav"));
#endif
  terminal->type("\r");
  EXPECT_TRUE(terminal->waitFor("Will convert caf\\U+DCE9.sav\r\nMarquenisto [caf\xe9.sav]\r\n"));
  leave();
}

TEST_F(AtATerminal, ToolLeavingTheTerminalRawGarblesNothing) {
  scratch.tool("Hollimbrix", "stty raw -echo\nprintf 'progress 100%%\\r'\n");
  terminal->type("6\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "x\r"));
  // The tool's \r stays, its line kept; Drelk starts on a fresh line, and its line ends are \r\n again.
  EXPECT_TRUE(terminal->waitFor("progress 100%\r" + screenReset + "\r\n" + std::string(80, ' ') +
                                "\rExecution complete\r\n0    File Save Files\r\n"));
  ASSERT_TRUE(terminal->waitFor("Enter option --> "));
  terminal->type("8\r");
  EXPECT_TRUE(terminal->waitFor("8\r\nThe save editor is not available.\r\n")) << "echo not restored";
  leave();
}

TEST_F(AtATerminal, OutputWithoutAFinalLineEndIsFollowedOnAFreshLine) {
  scratch.tool("Hollimbrix", "printf 'no line end'\n");
  terminal->type("6\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "x\r"));
  EXPECT_TRUE(terminal->waitFor("no line end" + freshLine + "Execution complete\r\n"));
  leave();
}

TEST_F(AtATerminal, CtrlCAtAQuestionAbandonsTheOperation) {
  terminal->type("3\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "a.proto\r"));
  ASSERT_TRUE(terminal->answer("Enter file --> ", "half"));
  terminal->type("\x03");
  ASSERT_TRUE(terminal->waitFor("0    File Save Files"));
  ASSERT_TRUE(terminal->waitFor("Enter option --> "));
  EXPECT_EQ(terminal->screen.find("Quobrenatil ["), std::string::npos) << "the tool ran";
  EXPECT_EQ(terminal->screen.find("Will convert"), std::string::npos);
  leave();
}

// Whether the tool whose pid it wrote to ../tool.pid has ended and Drelk
// has taken the terminal back, which it does only once it has reaped it.
::testing::AssertionResult toolEndedAndTerminalBack(Scratch &scratch, Terminal &terminal) {
  pid_t tool = static_cast<pid_t>(atol(scratch.read("../tool.pid").c_str()));
  if (tool <= 0)
    return ::testing::AssertionFailure() << "the tool wrote no pid";
  pid_t drelkGroup = getpgid(terminal.process());
  auto done = [&] { return kill(tool, 0) != 0 && errno == ESRCH && terminal.foreground() == drelkGroup; };
  for (int i = 0; i < 1000 && !done(); i++)
    usleep(10 * 1000);
  if (!done())
    return ::testing::AssertionFailure() << "the tool never ended, or Drelk never took the terminal back";
  return ::testing::AssertionSuccess();
}

// Once the tool has ended and Drelk has taken the terminal back, only the
// leftover holds its output, and Ctrl-C ends the wait; Drelk goes on. The
// key comes as a byte once the relay reads keys, or, typed before that, as
// its signal (as one from outside does): either ends the wait. (Before the
// terminal is back the key is the tool's group's, the leftover's too, as it
// would be at any shell.)
struct HeldWaitEnd {
  const char *name;
  bool bySignal;
};

void PrintTo(const HeldWaitEnd &c, std::ostream *os) { *os << c.name; }

class CtrlCInAHeldWait : public AtATerminal, public ::testing::WithParamInterface<HeldWaitEnd> {};

TEST_P(CtrlCInAHeldWait, EndsTheWaitForWhatALeftoverWrites) {
  scratch.tool("Hollimbrix", "sleep 10 &\necho $$ >../tool.pid\necho started\nexit 4\n");
  terminal->type("6\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "x\r"));
  ASSERT_TRUE(terminal->waitFor("started\r\n"));
  ASSERT_TRUE(toolEndedAndTerminalBack(scratch, *terminal));
  if (GetParam().bySignal) {
    kill(terminal->process(), SIGINT);
  } else {
    terminal->type("\x03");
    ASSERT_TRUE(terminal->waitFor("^C" + freshLine));
  }
  EXPECT_TRUE(terminal->waitFor("Stopped waiting for Hollimbrix's output.\r\n"
                                "Hollimbrix exited with status 4.\r\nExecution complete\r\n"));
  ASSERT_TRUE(terminal->waitFor("Enter option --> "));
  leave();
}

INSTANTIATE_TEST_SUITE_P(Ways, CtrlCInAHeldWait,
                         ::testing::Values(HeldWaitEnd{"the_key", false}, HeldWaitEnd{"its_signal", true}),
                         [](const ::testing::TestParamInfo<HeldWaitEnd> &info) { return info.param.name; });

// After a spell of silence a held relay says what holds it and the way
// out, once, on a line of its own; Ctrl-C still ends the wait.
TEST_F(AtATerminal, AHeldRelaySaysWhatIsHappeningAfterASilence) {
  scratch.tool("Hollimbrix", "sleep 10 &\nprintf started\nexit 4\n");
  terminal->type("6\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "x\r"));
  const std::string notice =
      "Hollimbrix has ended; a process it started still holds its output. Press Ctrl-C to stop waiting.\r\n";
  ASSERT_TRUE(terminal->waitFor("started" + freshLine + notice));
  terminal->type("\x03");
  EXPECT_TRUE(terminal->waitFor("^C" + freshLine + "Stopped waiting for Hollimbrix's output.\r\n"
                                "Hollimbrix exited with status 4.\r\nExecution complete\r\n"));
  ASSERT_TRUE(terminal->waitFor("Enter option --> "));
  size_t first = terminal->screen.find(notice);
  EXPECT_EQ(terminal->screen.find(notice, first + 1), std::string::npos) << "said more than once";
  leave();
}

// Bytes pid has read so far, as the system counts them; -1 when unknown.
long bytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long count;
  while (io >> name >> count)
    if (name == "rchar:")
      return count;
  return -1;
}

// A line typed while a leftover holds the tool's output is kept for the next
// prompt: only the interrupt key ends that wait, and what the leftover
// writes later still shows.
TEST_F(AtATerminal, ALineTypedWhileALeftoverHoldsTheOutputLeavesTheRelayGoing) {
  scratch.tool("Hollimbrix", "(while [ ! -e ../go ]; do sleep 0.01; done; echo late) &\necho started\nexit 4\n");
  terminal->type("6\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "x\r"));
  ASSERT_TRUE(terminal->waitFor("started\r\n"));
  // The held relay watches the keys with the interrupt key turned into a byte.
  auto watchingKeys = [&] {
    std::string modes = terminal->modes();
    size_t keys = modes.find(':', modes.find(':', modes.find(':') + 1) + 1);
    return keys != std::string::npos && modes[keys + 1 + VINTR] == static_cast<char>(_POSIX_VDISABLE);
  };
  for (int i = 0; i < 10000 && !watchingKeys(); i++)
    usleep(1000);
  ASSERT_TRUE(watchingKeys());
  SKIP_WITHOUT(needProc());
  long before = bytesRead(terminal->process());
  ASSERT_GE(before, 0);
  terminal->type("hello\r");
  for (int i = 0; i < 10000 && bytesRead(terminal->process()) < before + 6; i++)
    usleep(1000);
  ASSERT_GE(bytesRead(terminal->process()), before + 6) << "the line was never read";
  scratch.file("../go", "");
  EXPECT_TRUE(terminal->waitFor("late\r\n"));
  EXPECT_TRUE(terminal->waitFor("Hollimbrix exited with status 4.\r\nExecution complete\r\n"));
  EXPECT_EQ(terminal->screen.find("Stopped waiting"), std::string::npos);
  ASSERT_TRUE(terminal->waitFor("Enter option --> "));
  leave();
}

TEST_F(AtATerminal, CtrlCStopsTheToolAndTheMenuComesBack) {
  scratch.tool("Hollimbrix", "echo started\nexec sleep 30\n");
  terminal->type("6\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "x\r"));
  ASSERT_TRUE(terminal->waitFor("started\r\n"));
  terminal->type("\x03");
  EXPECT_TRUE(terminal->waitFor("Hollimbrix was ended by signal 2 (Interrupt).\r\nExecution complete\r\n"));
  EXPECT_TRUE(terminal->waitFor("Enter option --> "));
  leave();
}

TEST_F(AtATerminal, CtrlDAtTheMenuSaysFarewellOnAFreshLine) {
  terminal->type("\x04");
  ASSERT_TRUE(terminal->waitFor("\nThank you for choosing Drelk.\r\n"));
  int status = terminal->finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(terminal->screen.rfind("Enter option --> Thank"), std::string::npos);
}

TEST_F(AtATerminal, AnswerHoldingANulByteIsRefusedAndNothingRuns) {
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", std::string("ab\0cd\r", 6)));
  EXPECT_TRUE(terminal->waitFor("Answer refused: it holds a NUL byte.\r\n0    File Save Files"));
  EXPECT_EQ(terminal->screen.find("Marquenisto ["), std::string::npos) << "the tool ran";
  leave();
}

// The line end after ^C is the shell's, as after any program the key ends.
TEST_F(AtATerminal, CtrlCAtTheMenuEndsDrelkByTheInterrupt) {
  terminal->type("\x03");
  EXPECT_TRUE(terminal->waitFor("^C"));
  int status = terminal->finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(terminal->unseen(), "");
}

// Ctrl-\ at a prompt is another Ctrl-C: never a core dump.
TEST_F(AtATerminal, CtrlBackslashAtAQuestionAbandonsItAndAtTheMenuEndsDrelkByTheInterrupt) {
  terminal->type("6\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "half\x1c"));
  ASSERT_TRUE(terminal->waitFor("^\\\r\n0    File Save Files"));
  EXPECT_EQ(terminal->screen.find("Hollimbrix ["), std::string::npos) << "the tool ran";
  ASSERT_TRUE(terminal->answer("Enter option --> ", "\x1c"));
  int status = terminal->finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

TEST_F(AtATerminal, CtrlBackslashWhileAToolRunsIsTheToolsAndDrelkSaysSoOnALineOfItsOwn) {
  scratch.tool("Hollimbrix", "echo started\nexec sleep 30\n");
  terminal->type("6\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "x\r"));
  ASSERT_TRUE(terminal->waitFor("started\r\n"));
  terminal->type("\x1c");
  EXPECT_TRUE(terminal->waitFor("^\\" + freshLine + "Hollimbrix was ended by signal 3 (Quit).\r\nExecution complete\r\n"));
  leave();
}

TEST_F(AtATerminal, LineAfterAToolsStandardErrorStartsInColumnOne) {
  // Drelk's standard error is a file here; the tool writes to the terminal itself.
  scratch.tool("Hollimbrix", "printf 'tool: cannot open file' >/dev/tty\nexit 3\n");
  terminal->type("6\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "x\r"));
  EXPECT_TRUE(terminal->waitFor("tool: cannot open file" + freshLine + "Hollimbrix exited with status 3.\r\n"));
  leave();
}

TEST_F(AtATerminal, SigtermAtAPromptPutsTheTerminalBackAndEndsDrelkByIt) {
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "abc"));
  ASSERT_TRUE(terminal->waitFor("abc"));
  kill(terminal->process(), SIGTERM);
  int status = terminal->finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(terminal->shellModes()) << "the terminal was left in Drelk's modes";
}

TEST_F(AtATerminal, ResizesAtAQuestionDrawTheLineAgainWhole) {
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "abc"));
  ASSERT_TRUE(terminal->waitFor("abc"));
  // Each resize clears the line and draws prompt and text again from its
  // start; without line editing a resize changes nothing on the screen.
  std::string redraw = "\r\033[JEnter file --> abc";
  for (unsigned short columns : {100, 60, 120}) {
    terminal->resize(30, columns);
#ifdef DRELK_HAVE_LINE_EDITING
    ASSERT_TRUE(terminal->waitFor(redraw)) << columns << " columns";
#endif
  }
  terminal->type("def\r");
  ASSERT_TRUE(terminal->waitFor("Marquenisto [abcdef]\r\n"));
#ifdef DRELK_HAVE_LINE_EDITING
  size_t count = 0;
  for (size_t at = terminal->screen.find(redraw); at != std::string::npos; at = terminal->screen.find(redraw, at + 1))
    count++;
  EXPECT_EQ(count, 3u) << readable(terminal->screen);
#endif
  leave();
}

#ifdef DRELK_HAVE_FAULTS_LIBRARY
// While a slow directory service looks up a ~name answer, Ctrl-C abandons
// the operation as at a question (once the look-up is over), and a signal
// that ends Drelk ends it at once, long before the look-up would be.
class DuringALookUp : public AtATerminal {
 protected:
  void SetUp() override {}
  void startWithLookUpsTaking(int seconds) {
    std::string copy = scratch.root + "/libdrelk_faults.so";
    std::filesystem::copy_file(FAULTS_LIBRARY, copy);
    start({"LD_PRELOAD=" + copy, "DRELK_FAULTS_SLOW_LOOKUP=" + std::to_string(seconds),
           "DRELK_FAULTS_LOOKUP_BEGUN=" + begun});
  }
  // Waits until the slow look-up has begun, up to ten seconds.
  bool lookUpBegun() {
    for (int i = 0; i < 1000; i++) {
      if (access(begun.c_str(), F_OK) == 0)
        return true;
      usleep(10 * 1000);
    }
    return false;
  }
  std::string begun = scratch.root + "/look-up.begun";
};

TEST_F(DuringALookUp, CtrlCAbandonsTheOperation) {
  startWithLookUpsTaking(2);
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "~root/x\r"));
  ASSERT_TRUE(lookUpBegun());
  terminal->type("\x03");
  EXPECT_TRUE(terminal->waitFor("^C\r\n0    File Save Files"));
  EXPECT_EQ(terminal->screen.find("Will convert"), std::string::npos) << "the tool ran";
  leave();
}

TEST_F(DuringALookUp, SigtermEndsDrelkAtOnceWithTheModesBack) {
  startWithLookUpsTaking(60);  // beyond the terminal's wait for an end
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "~root/x\r"));
  ASSERT_TRUE(lookUpBegun());
  kill(terminal->process(), SIGTERM);
  int status = terminal->finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(terminal->modes(), terminal->givenModes);
}
#endif

// Variables of filler bytes, size in all, each within the system's bound for one string.
std::vector<std::string> fillerEnvironment(size_t size) {
  std::vector<std::string> env;
  for (size_t i = 0; size > 0; i++) {
    size_t part = std::min<size_t>(size, 100000);
    env.push_back("F" + std::to_string(i) + "=" + std::string(part, 'y'));
    size -= part;
  }
  return env;
}

// Whether drelk can start at all with extra in its environment at a terminal.
bool drelkStartsWith(Scratch &scratch, const std::vector<std::string> &extra) {
  std::vector<std::string> more = {"HOME=" + scratch.root, "TERM=xterm"};
  more.insert(more.end(), extra.begin(), extra.end());
  std::vector<std::string> env = drelkEnvironment(scratch, more), args = {DRELK_BINARY, "--version"};
  std::vector<char *> argv = pointersTo(args), envp = pointersTo(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int failed = posix_spawn(&pid, DRELK_BINARY, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return failed == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// With an environment that leaves Drelk room to start but none for a long
// command, the system refuses the tool's shell: that is a failed start, and
// the terminal is Drelk's again for the next answer.
TEST(RefusedStart, SaysSoAndLeavesDrelkTheTerminal) {
  Scratch scratch;
  size_t fits = 0, fails = size_t(16) << 20;
  if (drelkStartsWith(scratch, fillerEnvironment(fails)))
    GTEST_SKIP() << "no bound on the environment here";
  while (fails - fits > 64) {
    size_t middle = (fits + fails) / 2;
    (drelkStartsWith(scratch, fillerEnvironment(middle)) ? fits : fails) = middle;
  }
  TerminalOptions options;
  options.env = fillerEnvironment(fits - 200);
  Terminal terminal(scratch, options);
  SKIP_WITHOUT(needPseudoTerminal(terminal.ready()));
  ASSERT_TRUE(terminal.answer("Enter option --> ", "6\r"));
  ASSERT_TRUE(terminal.answer("Enter file --> ", std::string(1000, 'x') + "\r"));
  EXPECT_TRUE(terminal.waitFor("Failed to execute Hollimbrix\r\n0    File Save Files")) << terminal.screen;
  ASSERT_TRUE(terminal.answer("Enter option --> ", "8\r"));
  EXPECT_TRUE(terminal.waitFor("The save editor is not available.")) << terminal.screen;
  ASSERT_TRUE(terminal.answer("Enter option --> ", "z\r"));
  EXPECT_TRUE(terminal.waitFor("Thank you for choosing Drelk."));
}

// Every signal whose default would end Drelk with the terminal in its own
// modes ends it by that signal, with the modes it was given.
class EndingSignalAtAPrompt : public AtATerminal, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignalAtAPrompt, PutsTheModesBackAndEndsDrelkByIt) {
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "abc"));
  ASSERT_TRUE(terminal->waitFor("abc"));
  kill(terminal->process(), GetParam());
  int status = terminal->finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
  EXPECT_EQ(terminal->modes(), terminal->givenModes) << "the terminal was left in Drelk's modes";
}

INSTANTIATE_TEST_SUITE_P(Signal, EndingSignalAtAPrompt, ::testing::Values(SIGUSR1, SIGUSR2, SIGALRM, SIGTERM),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string("sig") + std::to_string(info.param);
                         });

// Started on a terminal without canonical input, Drelk's keys still work
// and every way out gives back exactly the modes it was given.
struct WayOut {
  const char *name;
  std::string keys;  // typed at the menu; none: SIGTERM is sent
  int endedBy;       // the signal Drelk ends by; 0: it exits with status 0
};

void PrintTo(const WayOut &w, std::ostream *os) { *os << w.name; }

class StartedNonCanonical : public ::testing::TestWithParam<WayOut> {};

TEST_P(StartedNonCanonical, KeysWorkAndTheModesComeBackExactly) {
  Scratch scratch;
  TerminalOptions options;
  options.nonCanonical = true;
  Terminal terminal(scratch, options);
  SKIP_WITHOUT(needPseudoTerminal(terminal.ready()));
  ASSERT_TRUE(terminal.waitFor("Enter option --> "));
  terminal.type("2\r");
  ASSERT_TRUE(terminal.answer("Enter file --> ", "half\x03"));
  ASSERT_TRUE(terminal.waitFor("0    File Save Files")) << terminal.screen;
  ASSERT_TRUE(terminal.waitFor("Enter option --> "));
  EXPECT_EQ(terminal.screen.find("Marquenisto ["), std::string::npos) << "the tool ran";
  if (GetParam().keys.empty())
    kill(terminal.process(), SIGTERM);
  else
    terminal.type(GetParam().keys);
  int status = terminal.finish();
  if (GetParam().endedBy != 0)
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().endedBy) << status;
  else
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(terminal.modes(), terminal.givenModes) << "the modes Drelk was given are not back";
}

INSTANTIATE_TEST_SUITE_P(Ways, StartedNonCanonical,
                         ::testing::Values(WayOut{"z", "z\r", 0}, WayOut{"end_of_input", "\x04", 0},
                                           WayOut{"ctrl_c_at_the_menu", "\x03", SIGINT},
                                           WayOut{"sigterm", "", SIGTERM}),
                         [](const ::testing::TestParamInfo<WayOut> &info) { return info.param.name; });

// With standard input a pipe and standard output a terminal, names are still
// escaped: in the listing and in the echo line.
TEST(OnAScreen, NamesAreShownEscapedWhateverStandardInputIs) {
  Scratch scratch;
  scratch.file("\x1b[2Jx.sav", "");
  TerminalOptions options;
  options.pipedInput = true;
  options.env = {"LC_ALL=C.UTF-8"};
  Terminal terminal(scratch, options);
  SKIP_WITHOUT(needPseudoTerminal(terminal.ready()));
  terminal.feed("0\n2\n\x1b[2Jx.sav\n2\nevil\xe2\x80\xaevas.exe\nz\n");
  EXPECT_TRUE(terminal.waitFor("File Listing\r\n\\033[2Jx.sav\r\n"));
  EXPECT_TRUE(terminal.waitFor("Will convert \\033[2Jx.sav\r\nMarquenisto [\x1b[2Jx.sav]"));
  EXPECT_TRUE(terminal.waitFor("Will convert evil\\342\\200\\256vas.exe\r\n"));
  terminal.finish();
  // The tool's own output is relayed as it is; Drelk's lines drive nothing.
  std::string drelkLines = terminal.screen;
  for (const std::string &tool : {std::string("Marquenisto [\x1b[2Jx.sav]"),
                                  std::string("Marquenisto [evil\xe2\x80\xaevas.exe]")})
    drelkLines.erase(drelkLines.find(tool), tool.size());
  EXPECT_EQ(drelkLines.find("\x1b[2J"), std::string::npos) << "a name drove the terminal";
  EXPECT_EQ(drelkLines.find("\xe2\x80\xae" "vas"), std::string::npos) << "a name reordered the screen";
}

TEST_F(Editing, TabCompletesAUserNameAfterATilde) {
  scratch.file("~rootish", "");  // a file of that look is no user's home
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "~roo\t\r"));
  const struct passwd *root = getpwnam("root");
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(terminal->waitFor("Will convert ~root/\r\nMarquenisto [" + std::string(root->pw_dir) + "/]\r\n"));
  leave();
}

// Names that share their first byte but not their first character.
struct SharedByte {
  const char *name;
  std::vector<std::string> files;
  std::string typed;   // after a first Tab, which must insert nothing
  std::string completed;
};

void PrintTo(const SharedByte &c, std::ostream *os) { *os << c.name; }

class TabInUtf8 : public AtATerminal, public ::testing::WithParamInterface<SharedByte> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT(needLineEditing());
    for (const std::string &file : GetParam().files)
      scratch.file(file, "");
    start({"LC_ALL=C.UTF-8"});
  }
};

TEST_P(TabInUtf8, NeverInsertsPartOfACharacter) {
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "\t"));
  size_t from = terminal->screen.size();
  terminal->type(GetParam().typed + "\t\r");
  EXPECT_TRUE(terminal->waitFor("Marquenisto [" + GetParam().completed + "]\r\n"));
  // The line the tool was run with came after the first Tab's doing.
  EXPECT_EQ(terminal->screen.substr(from).find("\\U+"), std::string::npos) << "half a character went in";
  leave();
}

INSTANTIATE_TEST_SUITE_P(
    Names, TabInUtf8,
    ::testing::Values(SharedByte{"french", {"\xc3\xa9t\xc3\xa9.sav", "\xc3\xaatre.sav"}, "\xc3\xaa",
                                 "\xc3\xaatre.sav"},
                      SharedByte{"cyrillic", {"\xd0\xb7\xd0\xb0\xd0\xbc\xd0\xbe\xd0\xba.sav",
                                              "\xd0\xb4\xd1\x80\xd0\xb0\xd0\xba\xd0\xbe\xd0\xbd.sav"},
                                 "\xd0\xb7", "\xd0\xb7\xd0\xb0\xd0\xbc\xd0\xbe\xd0\xba.sav"}),
    [](const ::testing::TestParamInfo<SharedByte> &info) { return info.param.name; });

TEST_P(TabInUtf8, ListPadsItsColumnsByScreenWidth) {
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "\t\t"));
  // Padded to the wider name's columns and two blanks, whatever their bytes.
  const std::vector<std::string> &files = GetParam().files;
  std::string first = std::min(files[0], files[1]), second = std::max(files[0], files[1]);
  EXPECT_TRUE(terminal->waitFor("\r\n" + first + std::string(2 + std::max(screenColumns(first), screenColumns(second)) - screenColumns(first), ' ') +
                                second + "\r\n"));
  terminal->type("\x15x\r");
  ASSERT_TRUE(terminal->waitFor("Marquenisto [x]\r\n"));
  leave();
}

TEST_F(Editing, BidirectionalControlsInTheLineAreShownEscapedAndKeptExact) {
  terminal.reset();
  start({"LC_ALL=C.UTF-8"});
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "evil\xe2\x80\xaevas.exe"));
  ASSERT_TRUE(terminal->waitFor("vas.exe"));
  terminal->type("\r");
  ASSERT_TRUE(terminal->waitFor("Marquenisto [evil\xe2\x80\xaevas.exe]\r\n"));
  std::string beforeTool = terminal->screen.substr(0, terminal->screen.find("Marquenisto ["));
  EXPECT_EQ(beforeTool.find("\xe2\x80\xae"), std::string::npos) << "the edited line reordered the screen";
  leave();
}

// A file name pasted or dropped into the terminal, as each kind of terminal
// pastes it, bracketed (the terminal marks a paste's start and end) or not,
// reaches the tool by its real name; what sh would expand passes as typed
// and runs nothing.
struct PasteCase {
  const char *name;
  std::string pasted, received;
};

void PrintTo(const PasteCase &c, std::ostream *os) { *os << c.name; }

class Pasted : public AtATerminal, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(Pasted, ReachesTheToolByItsRealNameBracketedOrNot) {
  for (const char *opening : {"", "\033[200~"}) {
    std::string start = opening;
    std::string end = start.empty() ? "" : "\033[201~";
    terminal->type("2\r");
    ASSERT_TRUE(terminal->answer("Enter file --> ", start + GetParam().pasted + end + "\r"));
    EXPECT_TRUE(terminal->waitFor("Will convert " + GetParam().received + "\r\nMarquenisto [" + GetParam().received +
                                  "]\r\n"))
        << (start.empty() ? "typed" : "bracketed");
    ASSERT_TRUE(terminal->waitFor("Enter option --> "));
  }
  leave();
  EXPECT_NE(access((scratch.work + "/marker").c_str(), F_OK), 0) << "a command in an answer ran";
}

INSTANTIATE_TEST_SUITE_P(
    Drop, Pasted,
    ::testing::Values(PasteCase{"shell_quoted_with_a_trailing_blank", "'/tmp/My Saves/slot 1.sav' ",
                                "/tmp/My Saves/slot 1.sav"},
                      PasteCase{"blanks_escaped", "/tmp/My\\ Saves/slot\\ 1.sav", "/tmp/My Saves/slot 1.sav"},
                      PasteCase{"uri", "file:///tmp/My%20Saves/slot%201.sav", "/tmp/My Saves/slot 1.sav"},
                      PasteCase{"uri_with_localhost", "file://localhost/tmp/it's.sav ", "/tmp/it's.sav"},
                      PasteCase{"apostrophe", "'it'\\''s.sav'", "it's.sav"},
                      PasteCase{"expansion_passes_as_typed", "\"$(touch marker)x.sav\"", "\"$(touch marker)x.sav\""}),
    [](const ::testing::TestParamInfo<PasteCase> &info) { return info.param.name; });

// A name read from a URI may hold any byte: the echo still shows control
// characters escaped, while the tool receives them exactly.
TEST_F(AtATerminal, EchoOfADecodedNameKeepsControlBytesEscaped) {
  scratch.tool("Marquenisto", "printf '%s' \"$1\" | od -An -c | tr -s ' '\n");
  terminal->type("2\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "file:///tmp/a%1B%5B2Jb%0D.sav\r"));
  EXPECT_TRUE(terminal->waitFor("Will convert /tmp/a\\033[2Jb\\r.sav\r\n"));
  EXPECT_TRUE(terminal->waitFor(" / t m p / a 033 [ 2 J b \\r . s a v\r\n"));
  EXPECT_EQ(terminal->screen.find("\x1b[2J"), std::string::npos) << "a name drove the terminal";
  leave();
}

// Left non-blocking by whoever started Drelk, the terminal is waited on.
TEST(NonBlockingTerminal, IsWaitedOnNotTakenForTheEnd) {
  Scratch scratch;
  TerminalOptions options;
  options.nonBlocking = true;
  Terminal terminal(scratch, options);
  SKIP_WITHOUT(needPseudoTerminal(terminal.ready()));
  // Each key comes once Drelk is asleep in its wait for the terminal, where a
  // read that would block must not be taken for the end of input.
  ASSERT_TRUE(terminal.waitFor("Enter option --> "));
  ASSERT_TRUE(waitForProcessState(terminal.process(), "S"));
  terminal.type("2\r");
  ASSERT_TRUE(terminal.waitFor("Enter file --> "));
  ASSERT_TRUE(waitForProcessState(terminal.process(), "S"));
  terminal.type("x\r");
  EXPECT_TRUE(terminal.waitFor("Marquenisto [x]\r\n"));
  ASSERT_TRUE(terminal.waitFor("Enter option --> "));
  terminal.type("z\r");
  EXPECT_TRUE(terminal.waitFor("Thank you for choosing Drelk."));
  int status = terminal.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace

namespace {

// On a real terminal's screen (tmux): what a tool leaves switched on is off
// again for Drelk's own text, and a resize leaves the line shown once.
TEST(OnARealScreen, ModesAToolLeftOnAreOffAgainForDrelk) {
  Scratch scratch;
  // Bold red, the cursor hidden, application cursor keys and keypad,
  // bracketed paste and mouse reporting: all left on, as by a tool ended
  // before it could undo them.
  scratch.tool("Hollimbrix", "printf '\\033[1;31mworking\\033[?25l\\033[?1h\\033=\\033[?2004h\\033[?1000h'\n");
  TmuxScreen screen(scratch, 100, 30);
  SKIP_WITHOUT(needTmux(screen.ready()));
  ASSERT_TRUE(screen.waitFor("Enter option -->"));
  screen.type("6");
  screen.key("Enter");
  ASSERT_TRUE(screen.waitFor("Enter file -->"));
  screen.type("x");
  screen.key("Enter");
  ASSERT_TRUE(screen.waitFor("Enter option -->", 2)) << screen.screen();
  EXPECT_EQ(screen.format("#{cursor_flag} #{keypad_cursor_flag} #{keypad_flag} #{mouse_any_flag}"), "1 0 0 0");
  // No attribute reaches Drelk's own text: its prompt's row holds no escape.
  EXPECT_EQ(screen.cursorRow(), "Enter option -->\n");
  // A paste at the next prompt arrives as the text pasted.
  screen.type("2");
  screen.key("Enter");
  ASSERT_TRUE(screen.waitFor("Enter file -->", 2));
  screen.paste("pasted name.sav");
  screen.key("Enter");
  EXPECT_TRUE(screen.waitFor("Marquenisto [pasted name.sav]")) << screen.screen();
}

// text without its blanks and line ends.
std::string withoutBlanks(const std::string &text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n')
      out += c;
  return out;
}

// A resize draws the line again where it starts, at every width from 12
// columns to past the line's own: where the line fills its last row
// exactly, the cursor is still on that row, not the next, and going up one
// row more would erase the line above.
TEST(OnARealScreen, ShrinkingTheWindowAndBackLeavesTheLineShownOnce) {
  SKIP_WITHOUT(needLineEditing());
  Scratch scratch;
  TmuxScreen screen(scratch, 100, 30);
  SKIP_WITHOUT(needTmux(screen.ready()));
  ASSERT_TRUE(screen.waitFor("Enter option -->"));
  screen.type("2");
  screen.key("Enter");
  ASSERT_TRUE(screen.waitFor("Enter file -->"));
  // 72 columns with the prompt: 12, 18, 24, 36 and 72 divide it.
  const std::string name = "a_save_file_with_a_rather_long_name_for_a_narrow_pane.sav";
  const std::string line = "Enter file --> " + name;
  screen.type(name);
  ASSERT_TRUE(screen.waitForOutput(name));
  std::vector<int> widths;
  for (int columns = 12; columns <= static_cast<int>(line.size()) + 2; columns++)
    widths.push_back(columns);
  widths.push_back(100);
  for (int columns : widths) {
    screen.resize(columns, 30);
    // tmux tells the program on a timer of its own. The clearing that starts
    // the line's redraw says the program has seen the new width; before it,
    // the screen tmux wrapped anew would pass for the right one.
    ASSERT_TRUE(screen.waitForOutput("\033[J")) << columns << " columns: not drawn again";
    // Rows are joined and blanks left out: each copy of the line counts
    // once, whole, wherever it was wrapped (a prompt that fills a row is
    // followed by a row of its own, with no blank at its end).
    std::string shown;
    bool once = screen.waitUntil([&](const std::string &now) {
      shown = now;
      std::string joined = withoutBlanks(now);
      return countOf(joined, withoutBlanks(line)) == 1 && countOf(joined, "Enterfile-") == 1 &&
             countOf(joined, "Pleasespecifyafilename.") == 1;
    });
    ASSERT_TRUE(once) << columns << " columns: the line and the one above it are not each shown once:\n" << shown;
  }
  screen.key("Enter");
  EXPECT_TRUE(screen.waitFor("Marquenisto [" + name + "]")) << screen.screen();
}

// TERM=dumb describes no escape: Drelk writes none, on a resize or after a tool.
TEST(DumbTerminal, ResizeAndToolGetNoEscape) {
  Scratch scratch;
  TerminalOptions options;
  options.env = {"TERM=dumb"};
  Terminal terminal(scratch, options);
  SKIP_WITHOUT(needPseudoTerminal(terminal.ready()));
  ASSERT_TRUE(terminal.waitFor("Enter option --> "));
  terminal.type("2\r");
  ASSERT_TRUE(terminal.answer("Enter file --> ", "abc"));
  ASSERT_TRUE(terminal.waitFor("abc"));
  for (unsigned short columns : {40, 10, 80}) {
    terminal.resize(24, columns);
#ifdef DRELK_HAVE_LINE_EDITING
    // Drawn again, on a line of its own or over itself.
    ASSERT_TRUE(terminal.waitFor("Enter file --> abc")) << columns << " columns";
#endif
  }
  terminal.type("def\r");
  ASSERT_TRUE(terminal.waitFor("Marquenisto [abcdef]\r\n"));
  ASSERT_TRUE(terminal.waitFor("Enter option --> "));
  terminal.type("z\r");
  terminal.finish();
  std::string afterTyping = terminal.screen.substr(terminal.screen.find("abc"));
  EXPECT_EQ(afterTyping.find('\033'), std::string::npos) << readable(afterTyping);
#ifdef DRELK_HAVE_LINE_EDITING
  EXPECT_NE(afterTyping.find("Enter file --> abc"), std::string::npos) << "the line was not drawn again";
#endif
}

// What Drelk writes after a tool to put the screen back comes from TERM's
// compiled entry (its padding left out, its extended BD read), or where the
// system has none, from the terminal's family; nothing for a terminal that
// describes nothing.
struct ResetCase {
  const char *name;
  const char *term;
  std::string entry;  // terminfo source compiled with tic into TERMINFO; none: no entry at all
  std::string reset;
  std::string dirs = "none";  // TERMINFO_DIRS, its folders under the scratch folder ("" the system's)
  bool fifo = false;          // a FIFO in TERMINFO where the entry would be
};

void PrintTo(const ResetCase &c, std::ostream *os) { *os << c.name; }

class ScreenReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ScreenReset, FollowsTheTerminalsOwnDescription) {
  const ResetCase &c = GetParam();
  Scratch scratch;
  std::string entries = scratch.root + "/terminfo";
  if (!c.entry.empty()) {
    SKIP_WITHOUT(needProgram("tic", "ncurses-bin"));
    scratch.file("../entry.src", c.entry);
    std::string compile = "tic -x -o " + entries + " " + scratch.root + "/entry.src";
    ASSERT_EQ(system(compile.c_str()), 0) << "tic could not compile the entry";
  }
  // The system's own entry, where a case reads it, is what tput reads.
  if (c.dirs.find(':') != std::string::npos && system(("tput -T " + std::string(c.term) + " sgr0 >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "no " << c.term << " entry on this system for tput to read (Debian: ncurses-base, ncurses-bin)";
  if (c.fifo) {
    std::filesystem::create_directories(entries + "/" + std::string(1, c.term[0]));
    ASSERT_EQ(mkfifo((entries + "/" + std::string(1, c.term[0]) + "/" + c.term).c_str(), 0644), 0);
  }
  scratch.tool("Hollimbrix", "echo out\n");
  std::string dirs;
  for (size_t start = 0; start <= c.dirs.size();) {
    size_t end = std::min(c.dirs.find(':', start), c.dirs.size());
    std::string folder = c.dirs.substr(start, end - start);
    dirs += (start > 0 ? ":" : "") + (folder.empty() ? "" : scratch.root + "/" + folder);
    start = end + 1;
  }
  TerminalOptions options;
  options.pipedInput = true;
  options.env = {std::string("TERM=") + c.term, "TERMINFO=" + entries, "TERMINFO_DIRS=" + dirs};
  Terminal terminal(scratch, options);
  SKIP_WITHOUT(needPseudoTerminal(terminal.ready()));
  terminal.feed("6\nx\nz\n");
  EXPECT_TRUE(terminal.waitFor("out\r\n" + c.reset + std::string(80, ' ') + "\rExecution complete\r\n"));
  terminal.finish();
}

const std::string mouseOff = "\033[?1006l\033[?1003l\033[?1002l\033[?1000l";

INSTANTIATE_TEST_SUITE_P(
    Terminals, ScreenReset,
    ::testing::Values(
        ResetCase{"entry_with_bracketed_paste_and_a_mouse", "drelk-a",
                  "drelk-a|test terminal,\n\tam, cols#80,\n\tcr=\\r, sgr0=\\E[0;10m$<2>, cnorm=\\E[?25h, rmkx=\\E[?1l\\E>,\n"
                  "\tsmam=\\E[?7h, kmous=\\E[<, BD=\\E[?2004l, BE=\\E[?2004h,\n",
                  "\033[0;10m\033[?25h\033[?1l\033>\033[?7h\033[?2004l" + mouseOff},
        ResetCase{"entry_with_attributes_alone", "drelk-b", "drelk-b|test terminal,\n\tcr=\\r, sgr0=\\E[m,\n", "\033[m"},
        // One extended boolean: the extended numbers start on the next even byte.
        ResetCase{"entry_with_an_odd_number_of_extended_booleans", "drelk-c",
                  "drelk-c|test terminal,\n\tAX, cr=\\r, sgr0=\\E[m, BD=\\E[?2004l, BE=\\E[?2004h,\n", "\033[m\033[?2004l"},
        // An empty element of TERMINFO_DIRS stands for the system's folders,
        // where xterm's entry is: not the family's guess, which sets no
        // automatic margins.
        ResetCase{"empty_element_of_terminfo_dirs_is_the_systems_folders", "xterm", "", screenReset, "none::none2"},
        ResetCase{"no_entry_but_an_xterm", "xterm-drelk", "", "\033[m\033[?25h\033[?1l\033>\033[?2004l" + mouseOff},
        ResetCase{"no_entry_and_no_known_family", "drelk-unknown", "", ""},
        // TERMINFO may point anywhere: no writer ever comes to this FIFO.
        ResetCase{"a_fifo_where_the_entry_would_be_is_passed_over", "xterm-drelk", "",
                  "\033[m\033[?25h\033[?1l\033>\033[?2004l" + mouseOff, "none", true},
        ResetCase{"a_name_that_is_a_path", "../x/xterm", "", ""}),
    [](const ::testing::TestParamInfo<ResetCase> &info) { return info.param.name; });

// A farewell after the end of piped input starts a line of its own on the screen.
TEST(OnAScreen, FarewellAfterTheEndOfInputIsOnALineOfItsOwn) {
  Scratch scratch;
  TerminalOptions options;
  options.pipedInput = true;
  Terminal terminal(scratch, options);
  SKIP_WITHOUT(needPseudoTerminal(terminal.ready()));
  ASSERT_TRUE(terminal.waitForText("Enter option --> "));
  terminal.endFeed();
  ASSERT_TRUE(terminal.waitForText("Thank you for choosing Drelk.\r\n"));
  EXPECT_NE(terminal.screen.find("Enter option --> \r\nThank you"), std::string::npos) << readable(terminal.screen);
  int status = terminal.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A screen of width 0 (a serial line's) is of unknown width: after a tool a
// line end, so that an unfinished line on standard error ends first.
TEST_F(AtATerminal, WidthZeroGivesALineEndAfterATool) {
  scratch.tool("Hollimbrix", "printf 'unfinished' >/dev/tty\nexit 3\n");
  terminal->resize(24, 0);
  terminal->type("6\r");
  ASSERT_TRUE(terminal->answer("Enter file --> ", "x\r"));
  EXPECT_TRUE(terminal->waitFor("unfinished" + screenReset + "\r\nHollimbrix exited with status 3.\r\n"));
  leave();
}

}  // namespace
