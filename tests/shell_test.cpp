// Drelk started from an interactive shell at a terminal, as a person starts
// it: job control, Ctrl-C under a script or make, signals from outside.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "drelk_harness.h"
#include "prerequisites.h"
#include "pty_terminal.h"

namespace {

const std::string shellPrompt = "SHELL> ";
const std::string drelk = DRELK_BINARY;

// The pid of a child of parent, from /proc; -1 when there is none (or no /proc).
pid_t childOf(pid_t parent) {
  DIR *proc = opendir("/proc");
  if (proc == nullptr)
    return -1;
  pid_t found = -1;
  while (const struct dirent *entry = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
      continue;
    char state;
    long ppid;
    if (sscanf(line.c_str() + line.rfind(')') + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent &&
        state != 'Z') {
      found = static_cast<pid_t>(atol(entry->d_name));
      break;
    }
  }
  closedir(proc);
  return found;
}

// True once no process pid runs (or lingers unreaped) any more, waiting up to two seconds.
bool processGone(pid_t pid) {
  for (int i = 0; i < 200; i++) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (kill(pid, 0) != 0 && errno == ESRCH)
      return true;
    if (std::getline(stat, line) && line.rfind(')') != std::string::npos &&
        line[line.rfind(')') + 2] == 'Z')
      return true;  // ended; only its parent's collecting is left
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// An interactive bash or dash in a pseudo-terminal, with job control.
class FromAShell : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT(needProgram(GetParam()));
    std::string shell = findProgram(GetParam());
    TerminalOptions options;
    options.program = std::string(GetParam()) == "bash"
                          ? std::vector<std::string>{shell, "--norc", "--noprofile", "-i"}
                          : std::vector<std::string>{shell, "-i"};
    options.env = {"PS1=" + shellPrompt, "ENV=/dev/null"};
    options.errorsOnScreen = true;
    terminal = std::make_unique<Terminal>(scratch, options);
    SKIP_WITHOUT(needPseudoTerminal(terminal->ready()));
    ASSERT_TRUE(terminal->waitForText(shellPrompt));
  }

  // Types a command line at the shell and waits for the shell to take it.
  void run(const std::string &line) { terminal->type(line + "\r"); }
  ::testing::AssertionResult shellIsBack() { return terminal->waitForText(shellPrompt); }
  // The shell's terminal modes, as stty reports them, kept in the scratch folder.
  std::string shellModes(const std::string &name) {
    run("stty -g >../" + name);
    if (!shellIsBack())
      return "(no prompt)";
    std::ifstream in(scratch.root + "/" + name);
    std::string modes;
    std::getline(in, modes);
    return modes;
  }
  // Starts Drelk and choice 6, whose tool says "started"; stops the job with
  // Ctrl-Z once it has, and continues it in the background.
  void stopToolAndContinueInBackground() {
    run(drelk);
    ASSERT_TRUE(terminal->answer("Enter option --> ", "6\r"));
    ASSERT_TRUE(terminal->answer("Enter file --> ", "x\r"));
    ASSERT_TRUE(terminal->waitFor("started"));
    terminal->type("\x1a");
    ASSERT_TRUE(shellIsBack()) << readable(terminal->screen);
    run("bg");
    ASSERT_TRUE(shellIsBack()) << readable(terminal->screen);
  }
  void leaveDrelk() {
    ASSERT_TRUE(terminal->answer("Enter option --> ", "z\r"));
    ASSERT_TRUE(terminal->waitFor("Thank you for choosing Drelk."));
  }
  // The pid a tool wrote to ../tool.pid as it started; 0 when there is none.
  pid_t toolPid() { return static_cast<pid_t>(atol(scratch.read("../tool.pid").c_str())); }
  // Waits up to ten seconds until process group group holds the terminal.
  ::testing::AssertionResult waitForForeground(pid_t group) {
    for (int i = 0; i < 1000; i++) {
      if (terminal->foreground() == group)
        return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_t holder = terminal->foreground();
    auto state = [](pid_t pid) { return processState(pid) != 0 ? std::string(1, processState(pid)) : "gone"; };
    return ::testing::AssertionFailure() << "group " << group << " (its leader " << state(group)
                                         << ") never held the terminal; " << holder << " (" << state(holder)
                                         << ") does";
  }

  Scratch scratch;
  std::unique_ptr<Terminal> terminal;
};

TEST_P(FromAShell, CtrlZAtAQuestionGivesTheShellBackAndFgRedrawsTheLine) {
  std::string modes = shellModes("modes.before");
  run(drelk);
  ASSERT_TRUE(terminal->answer("Enter option --> ", "2\r"));
  ASSERT_TRUE(terminal->answer("Enter file --> ", "abc"));
  ASSERT_TRUE(terminal->waitFor("abc"));
  for (int stop = 0; stop < 2; stop++) {
    terminal->type("\x1a");
    ASSERT_TRUE(shellIsBack()) << "stop " << stop;
    EXPECT_EQ(shellModes("modes.stopped"), modes) << "stop " << stop;
    run("fg");
#ifdef DRELK_HAVE_LINE_EDITING
    ASSERT_TRUE(terminal->waitFor("Enter file --> abc")) << "stop " << stop;
#else
    // A plain read can't show again what the terminal took back at the stop: the line starts afresh.
    ASSERT_TRUE(terminal->waitFor("Enter file --> ")) << "stop " << stop;
#endif
  }
  terminal->type("def\r");
#ifdef DRELK_HAVE_LINE_EDITING
  EXPECT_TRUE(terminal->waitFor("Marquenisto [abcdef]\r\n"));
#else
  EXPECT_TRUE(terminal->waitFor("Marquenisto [def]\r\n"));
#endif
  leaveDrelk();
  ASSERT_TRUE(shellIsBack());
  EXPECT_EQ(shellModes("modes.after"), modes);
}

// The first key after fg answers the question that is shown again, not the line.
TEST_P(FromAShell, CtrlZAtTheCandidatesQuestionAsksItAgainAfterFg) {
  SKIP_WITHOUT(needLineEditing());
  for (int i = 0; i < 150; i++)
    scratch.file("f" + std::to_string(1000 + i), "");
  run(drelk);
  ASSERT_TRUE(terminal->answer("Enter option --> ", "2\r"));
  ASSERT_TRUE(terminal->answer("Enter file --> ", "f\t\t"));
  ASSERT_TRUE(terminal->waitFor("Display all 150 possibilities? (y or n)"));
  terminal->type("\x1a");
  ASSERT_TRUE(shellIsBack());
  run("fg");
  ASSERT_TRUE(terminal->waitFor("Display all 150 possibilities? (y or n)")) << "not asked again";
  terminal->type("n");
  ASSERT_TRUE(terminal->waitFor("Enter file --> f1"));
  terminal->type("000\r");
  EXPECT_TRUE(terminal->waitFor("Marquenisto [f1000]\r\n"));
  leaveDrelk();
}

TEST_P(FromAShell, CtrlZAtTheMenuAndFgShowTheMenuPromptAgain) {
  run(drelk);
  ASSERT_TRUE(terminal->waitFor("Enter option --> "));
  terminal->type("\x1a");
  ASSERT_TRUE(shellIsBack());
  run("fg");
  ASSERT_TRUE(terminal->waitFor("Enter option --> "));
  terminal->type("8\r");
  EXPECT_TRUE(terminal->waitFor("The save editor is not available."));
  leaveDrelk();
}

TEST_P(FromAShell, CtrlZWhileAToolRunsStopsToolAndDrelkAsOneJob) {
  // A loop of builtins: a stop that lands between a vfork and its exec would
  // leave the shell unable to stop, with any job-control shell.
  scratch.tool("Hollimbrix",
               "echo $$ >../tool.pid\necho started\nwhile [ ! -e ../go ]; do :; done\necho resumed\nexit 5\n");
  run(drelk);
  ASSERT_TRUE(terminal->answer("Enter option --> ", "6\r"));
  ASSERT_TRUE(terminal->answer("Enter file --> ", "x\r"));
  ASSERT_TRUE(terminal->waitFor("started"));
  terminal->type("\x1a");
  ASSERT_TRUE(shellIsBack());
  SKIP_WITHOUT(needProc());
  EXPECT_TRUE(waitForProcessState(toolPid(), "T")) << "the tool went on while stopped";
  scratch.file("../go", "");
  run("fg");
  EXPECT_TRUE(terminal->waitFor("resumed\r\n"));
  EXPECT_TRUE(terminal->waitFor("Hollimbrix exited with status 5.\r\nExecution complete\r\n"));
  leaveDrelk();
}

TEST_P(FromAShell, AToolThatStopsItselfSuspendsDrelkWithIt) {
  scratch.tool("Hollimbrix", "echo before\nkill -TSTP $$\necho after the stop\n");
  run(drelk);
  ASSERT_TRUE(terminal->answer("Enter option --> ", "6\r"));
  ASSERT_TRUE(terminal->answer("Enter file --> ", "x\r"));
  ASSERT_TRUE(terminal->waitFor("before"));
  ASSERT_TRUE(shellIsBack());
  run("fg");
  EXPECT_TRUE(terminal->waitFor("after the stop\r\n"));
  EXPECT_TRUE(terminal->waitFor("Execution complete\r\n"));
  leaveDrelk();
}

TEST_P(FromAShell, AToolThatStopsAfterClosingItsOutputStillSuspendsDrelk) {
  scratch.tool("Hollimbrix", "echo before\nexec >&-\nkill -TSTP $$\nexit 4\n");
  run(drelk);
  ASSERT_TRUE(terminal->answer("Enter option --> ", "6\r"));
  ASSERT_TRUE(terminal->answer("Enter file --> ", "x\r"));
  ASSERT_TRUE(terminal->waitFor("before"));
  ASSERT_TRUE(shellIsBack());
  run("fg");
  EXPECT_TRUE(terminal->waitFor("Hollimbrix exited with status 4.\r\nExecution complete\r\n"));
  leaveDrelk();
}

TEST_P(FromAShell, CtrlCNeverReachesTheScriptThatStartedDrelk) {
  scratch.tool("Hollimbrix", "echo started\nexec sleep 30\n");
  run("sh -c '" + drelk + "; echo \"after $?\"'");
  // At a question,
  ASSERT_TRUE(terminal->answer("Enter option --> ", "3\r"));
  ASSERT_TRUE(terminal->answer("Enter file --> ", "a\r"));
  ASSERT_TRUE(terminal->answer("Enter file --> ", "half\x03"));
  ASSERT_TRUE(terminal->waitFor("^C\r\n0    File Save Files"));
  // and while a tool runs.
  ASSERT_TRUE(terminal->answer("Enter option --> ", "6\r"));
  ASSERT_TRUE(terminal->answer("Enter file --> ", "x\r"));
  ASSERT_TRUE(terminal->waitFor("started\r\n"));
  terminal->type("\x03");
  ASSERT_TRUE(terminal->waitFor("Hollimbrix was ended by signal 2 (Interrupt).\r\n"));
  leaveDrelk();
  EXPECT_TRUE(terminal->waitFor("after 0"));
}

TEST_P(FromAShell, CtrlCUnderMakeLeavesMakeSucceeding) {
  SKIP_WITHOUT(needProgram("make"));
  scratch.file("Makefile", "all:\n\t" + drelk + "\n");
  run("make -s; echo \"make $?\"");
  ASSERT_TRUE(terminal->answer("Enter option --> ", "2\r"));
  ASSERT_TRUE(terminal->answer("Enter file --> ", "\x03"));
  ASSERT_TRUE(terminal->waitFor("0    File Save Files"));
  leaveDrelk();
  EXPECT_TRUE(terminal->waitFor("make 0"));
}

TEST_P(FromAShell, CtrlZDuringAToolThenBgLeavesTheShellItsTerminal) {
  std::string modes = shellModes("modes.before");
  scratch.tool("Hollimbrix", "echo started\nwhile [ ! -e ../go ]; do :; done\necho resumed\n");
  ASSERT_NO_FATAL_FAILURE(stopToolAndContinueInBackground());
  // The shell still answers, with its own modes; the keys reach it, not the tool.
  run("echo still here");
  ASSERT_TRUE(terminal->waitFor("still here\r\n"));
  ASSERT_TRUE(shellIsBack()) << readable(terminal->screen);
  EXPECT_EQ(shellModes("modes.bg"), modes);
  pid_t drelkPid = childOf(terminal->process());
  SKIP_WITHOUT(needProc());
  ASSERT_GT(drelkPid, 0) << "Drelk's process not found";
  scratch.file("../go", "");
  // The tool's output still shows from the background; Drelk's own waits
  // for fg: stopped as it asks for the terminal, with nothing drawn before.
  ASSERT_TRUE(terminal->waitFor("resumed"));
  ASSERT_TRUE(waitForProcessState(drelkPid, "T"));
  ASSERT_TRUE(terminal->takeIn());
  EXPECT_EQ(terminal->unseen().find("Enter option"), std::string::npos) << "drawn from the background";
  size_t beforeFg = terminal->screen.size();
  run("fg");
  ASSERT_TRUE(terminal->waitFor("Execution complete"));
  // The continue that ended Drelk's wait for the terminal is part of that
  // wait: the prompt is drawn once, and nothing typed at it is dropped.
  ASSERT_TRUE(terminal->waitFor("Enter option --> "));
  terminal->type("z\r");
  ASSERT_TRUE(terminal->waitFor("Thank you for choosing Drelk."));
  std::string sinceFg = terminal->screen.substr(beforeFg);
  EXPECT_EQ(sinceFg.find("Enter option"), sinceFg.rfind("Enter option")) << "the prompt was drawn again";
  ASSERT_TRUE(shellIsBack());
  EXPECT_EQ(shellModes("modes.after"), modes);
}

TEST_P(FromAShell, AfterBgAToolThatReadsTheTerminalStopsAndFgGivesItTheTerminal) {
  scratch.tool("Hollimbrix",
               "echo $$ >../tool.pid\necho started\nwhile [ ! -e ../go ]; do :; done\nread line\necho \"got [$line]\"\n");
  ASSERT_NO_FATAL_FAILURE(stopToolAndContinueInBackground());
  SKIP_WITHOUT(needProc());
  pid_t drelkPid = childOf(terminal->process());
  ASSERT_GT(drelkPid, 0) << "Drelk's process not found";
  // From the background its read stops it, as any job's would, and Drelk's job with it.
  scratch.file("../go", "");
  pid_t tool = toolPid();
  ASSERT_TRUE(waitForProcessState(tool, "T"));
  ASSERT_TRUE(waitForProcessState(drelkPid, "T"));
  run("fg");
  // The keys come once the tool holds the terminal and waits in its read.
  ASSERT_TRUE(waitForForeground(getpgid(tool)));
  ASSERT_TRUE(waitForProcessState(tool, "S"));
  terminal->type("hello\r");
  EXPECT_TRUE(terminal->waitFor("got [hello]\r\n"));
  EXPECT_TRUE(terminal->waitFor("Execution complete\r\n"));
  leaveDrelk();
}

TEST_P(FromAShell, CtrlZAtAPromptThenBgDrawsNothingAndSetsNoModes) {
  std::string modes = shellModes("modes.before");
  run(drelk);
  ASSERT_TRUE(terminal->answer("Enter option --> ", "2\r"));
  ASSERT_TRUE(terminal->answer("Enter file --> ", "abc"));
  ASSERT_TRUE(terminal->waitFor("abc"));
  terminal->type("\x1a");
  ASSERT_TRUE(shellIsBack()) << readable(terminal->screen);
  pid_t drelkPid = childOf(terminal->process());
  SKIP_WITHOUT(needProc());
  ASSERT_GT(drelkPid, 0) << "Drelk's process not found";
  run("bg");
  ASSERT_TRUE(shellIsBack()) << readable(terminal->screen);
  // Continued in the background, Drelk stops again as it asks for the
  // terminal, with nothing drawn and no mode set before.
  ASSERT_TRUE(waitForProcessState(drelkPid, "T"));
  ASSERT_TRUE(terminal->takeIn());
  EXPECT_EQ(terminal->unseen().find("Enter file"), std::string::npos) << "drawn from the background";
  EXPECT_EQ(shellModes("modes.bg"), modes);
  run("echo still here");
  ASSERT_TRUE(terminal->waitFor("still here\r\n"));
  ASSERT_TRUE(shellIsBack()) << readable(terminal->screen);
  run("fg");
  ASSERT_TRUE(terminal->waitFor("Enter file --> "));
  terminal->type("\x15" "def\r");
  EXPECT_TRUE(terminal->waitFor("Marquenisto [def]\r\n"));
  leaveDrelk();
  ASSERT_TRUE(shellIsBack());
  EXPECT_EQ(shellModes("modes.after"), modes);
}

// The screen's bytes with control characters escaped, for a failure message.
std::string visible(const std::string &screen) {
  std::string out;
  for (unsigned char c : screen) {
    if (c == '\n' || (c >= 0x20 && c < 0x7f)) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    }
  }
  return out;
}

// Waits up to milliseconds for text to show; false when it does not.
bool showsWithin(Terminal &terminal, const std::string &text, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 10) {
    if (terminal.unseen().find(text) != std::string::npos)
      return terminal.waitForText(text);
    if (!terminal.settle(10))
      return false;
  }
  return terminal.unseen().find(text) != std::string::npos && terminal.waitForText(text);
}

// Waits for whichever of two texts shows first: 0 or 1, or -1 when neither does.
int firstShown(Terminal &terminal, const std::string &first, const std::string &second) {
  for (int waited = 0; waited < 10000; waited += 10) {
    std::string unseen = terminal.unseen();
    size_t a = unseen.find(first), b = unseen.find(second);
    if (a != std::string::npos || b != std::string::npos) {
      int which = b == std::string::npos || (a != std::string::npos && a < b) ? 0 : 1;
      return terminal.waitForText(which == 0 ? first : second) ? which : -1;
    }
    if (!terminal.settle(10))
      return -1;
  }
  return -1;
}

// The long cases, labelled long for ctest: a quick run leaves them out.
class FromAShellStress : public FromAShell {};

// Ctrl-Z at every instant around a tool's start: before the child has its
// own group, before it execs, while it runs, as it ends, at the next menu.
// Whatever it hits, Drelk's job stops as a whole, and fg brings the menu back.
TEST_P(FromAShellStress, CtrlZAtAnyInstantAroundAToolsStartNeverTrapsTheUser) {
  unsigned seed = 18;
  // Written straight to the terminal, so that the screen orders it against the key's echo.
  scratch.tool("Hollimbrix", "echo 'tool done' >/dev/tty\n");
  run(drelk);
  ASSERT_TRUE(terminal->answer("Enter option --> ", "6\r"));
  for (int round = 0; round < 300; round++) {
    ASSERT_TRUE(terminal->waitFor("Enter file --> ")) << "round " << round << ": " << visible(terminal->screen);
    size_t roundStart = terminal->screen.size();
    terminal->type("x\r");
    usleep(rand_r(&seed) % 10000);
    terminal->type("\x1a");
    // The stop shows as the shell's prompt, whatever it stopped. Only a key
    // that came once the tool had ended, before Drelk took the terminal
    // back, meets an empty foreground group, as it would at any shell, and
    // is lost: the terminal echoes it after the tool's last line, or drops
    // that line from its output queue as it takes the key.
    if (showsWithin(*terminal, shellPrompt, 2000)) {
      run("fg");
    } else {
      std::string since = terminal->screen.substr(roundStart);
      size_t output = since.find("tool done\r\n"), key = since.find("^Z");
      ASSERT_TRUE(key != std::string::npos && (output == std::string::npos || key > output))
          << "round " << round << ": a stop of a running tool was lost: " << visible(since);
    }
    // Without libedit the terminal drops an answer typed but not yet read
    // when the key stops the job: the question is asked again.
    int shown = firstShown(*terminal, "Enter option --> ", "Enter file --> ");
    ASSERT_GE(shown, 0) << "round " << round << ": " << visible(terminal->screen);
    if (shown == 1) {
      terminal->type("\x03");
      ASSERT_TRUE(terminal->waitFor("Enter option --> ")) << "round " << round << ": " << visible(terminal->screen);
    }
    terminal->type("6\r");
  }
  ASSERT_TRUE(terminal->answer("Enter file --> ", "\x03"));
  leaveDrelk();
}

TEST_P(FromAShell, AStopOfDrelkAloneFromOutsideGivesTheToolItsTerminalBackAtFg) {
  scratch.tool("Hollimbrix", "echo $$ >../tool.pid\necho started\nexec sleep 30\n");
  run("echo $$ >../shell.pid; " + drelk);
  ASSERT_TRUE(terminal->answer("Enter option --> ", "6\r"));
  ASSERT_TRUE(terminal->answer("Enter file --> ", "x\r"));
  ASSERT_TRUE(terminal->waitFor("started\r\n"));
  std::ifstream in(scratch.root + "/shell.pid");
  long shell = 0;
  in >> shell;
  pid_t drelkPid = childOf(static_cast<pid_t>(shell));
  SKIP_WITHOUT(needProc());
  ASSERT_GT(drelkPid, 0) << "Drelk's process not found";
  kill(drelkPid, SIGSTOP);
  ASSERT_TRUE(shellIsBack()) << readable(terminal->screen);
  run("fg");
  // Ctrl-C is the tool's again, not Drelk's.
  ASSERT_TRUE(waitForForeground(getpgid(toolPid())));
  terminal->type("\x03");
  EXPECT_TRUE(terminal->waitFor("Hollimbrix was ended by signal 2 (Interrupt).\r\n"));
  leaveDrelk();
}

TEST_P(FromAShell, ScriptedAToolThatStopsItselfIsWaitedForAndTimeoutStillEndsDrelk) {
  SKIP_WITHOUT(needProgram("timeout"));
  scratch.tool("Hollimbrix", "echo before\nkill -TSTP $$\necho after\n");
  scratch.file("../answers", "6\nx\nz\n");
  // The script's own group holds both: a stop of the whole group would stop it too.
  run("sh -c 'timeout 2 " + drelk + " <../answers >../out; echo \"timeout $?\"'");
  EXPECT_TRUE(terminal->waitFor("timeout 124"));
  ASSERT_TRUE(shellIsBack()) << readable(terminal->screen);
  EXPECT_NE(scratch.read("../out").find("before\n"), std::string::npos) << scratch.read("../out");
}

struct OutsideSignal {
  int number;
  const char *status;  // as the script around Drelk sees it
};

class SignalFromOutside : public FromAShell {
 protected:
  // Starts Drelk under a script that says how it ended; Drelk's pid.
  pid_t startUnderScript() {
    run("sh -c 'echo $$ >../script.pid; " + drelk + "; echo \"after $?\"'");
    if (!terminal->waitFor("Enter option --> "))
      return -1;
    std::ifstream in(scratch.root + "/script.pid");
    long script = 0;
    in >> script;
    return childOf(static_cast<pid_t>(script));
  }
};

TEST_P(SignalFromOutside, AtAPromptRestoresTheTerminalAndEndsDrelkAlone) {
  for (OutsideSignal sig : {OutsideSignal{SIGTERM, "after 143"}, OutsideSignal{SIGHUP, "after 129"}}) {
    std::string modes = shellModes("modes.before");
    pid_t drelkPid = startUnderScript();
    SKIP_WITHOUT(needProc());
    ASSERT_GT(drelkPid, 0) << "Drelk's process not found";
    terminal->type("2\r");  // the menu's prompt is shown already
    ASSERT_TRUE(terminal->answer("Enter file --> ", "abc"));
    ASSERT_TRUE(terminal->waitFor("abc"));
    kill(drelkPid, sig.number);
    // The script lives on to say so: the signal reached Drelk alone.
    EXPECT_TRUE(terminal->waitFor(sig.status));
    ASSERT_TRUE(shellIsBack());
    EXPECT_EQ(shellModes("modes.after"), modes) << sig.number;
  }
}

TEST_P(SignalFromOutside, WhileAToolRunsIsPassedOnAndLeavesNothingRunning) {
  scratch.tool("Hollimbrix", "echo $$ >../tool.pid\necho started\nexec sleep 30\n");
  for (OutsideSignal sig : {OutsideSignal{SIGTERM, "after 143"}, OutsideSignal{SIGHUP, "after 129"}}) {
    std::string modes = shellModes("modes.before");
    pid_t drelkPid = startUnderScript();
    SKIP_WITHOUT(needProc());
    ASSERT_GT(drelkPid, 0) << "Drelk's process not found";
    terminal->type("6\r");
    ASSERT_TRUE(terminal->answer("Enter file --> ", "x\r"));
    ASSERT_TRUE(terminal->waitFor("started\r\n"));
    std::ifstream in(scratch.root + "/tool.pid");
    long tool = 0;
    in >> tool;
    ASSERT_GT(tool, 0);
    kill(drelkPid, sig.number);
    EXPECT_TRUE(terminal->waitFor(sig.status));
    EXPECT_TRUE(processGone(static_cast<pid_t>(tool))) << "the tool still runs";
    ASSERT_TRUE(shellIsBack());
    EXPECT_EQ(shellModes("modes.after"), modes) << sig.number;
  }
}

INSTANTIATE_TEST_SUITE_P(Shell, FromAShell, ::testing::Values("bash", "dash"));
INSTANTIATE_TEST_SUITE_P(Shell, FromAShellStress, ::testing::Values("bash", "dash"));
INSTANTIATE_TEST_SUITE_P(Shell, SignalFromOutside, ::testing::Values("bash", "dash"));

}  // namespace
