// Drelk started from an interactive shell at a terminal, as a person starts
// it: job control, Ctrl-C under a script or make, signals from outside.
#include <dirent.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <cstdlib>
#include <cstring>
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

// A process as the system shows it from outside: its state letter (R, S,
// T, Z, ...), its process group, and the foreground group of its terminal.
struct ProcessView {
  char state = '?';  // '?' when it is gone
  pid_t group = -1;
  pid_t foreground = -1;
};

ProcessView viewOf(pid_t pid) {
  ProcessView view;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
    return view;
  long ppid, group, session, tty, foreground;
  if (sscanf(line.c_str() + line.rfind(')') + 1, " %c %ld %ld %ld %ld %ld", &view.state, &ppid, &group, &session,
             &tty, &foreground) != 6)
    return ProcessView();
  view.group = static_cast<pid_t>(group);
  view.foreground = static_cast<pid_t>(foreground);
  return view;
}

bool stopped(pid_t pid) { return viewOf(pid).state == 'T'; }

// Waits up to ten seconds for condition to hold.
template <typename Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 10000; i++) {
    if (condition())
      return true;
    usleep(1000);
  }
  return condition();
}

// The terminal's local modes, from Terminal::modes().
tcflag_t localModes(Terminal &terminal) {
  std::string modes = terminal.modes();
  size_t local = modes.find(':', modes.find(':') + 1);
  return local != std::string::npos ? static_cast<tcflag_t>(std::stoul(modes.substr(local + 1))) : 0;
}

// A line read with echo off, as a password is: canonical, not echoed.
bool readingUnseen(Terminal &terminal) { return (localModes(terminal) & (ICANON | ECHO)) == ICANON; }

// A gate a tool waits at without a process of its own (a vfork'd child that
// a stop catches before its exec would keep its shell from stopping):
// "read go <../gate" blocks in the shell itself until open() lets it through.
void makeGate(const Scratch &scratch) { ASSERT_EQ(mkfifo((scratch.root + "/gate").c_str(), 0600), 0); }

// Lets the tool waiting at the gate through, once it waits there.
bool openGate(const Scratch &scratch) {
  int fd = -1;
  if (!eventually([&] { return (fd = open((scratch.root + "/gate").c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }))
    return false;
  bool written = write(fd, "\n", 1) == 1;
  close(fd);
  return written;
}

// A number a script wrote in the scratch folder; 0 until it has.
long numberIn(const Scratch &scratch, const std::string &name) {
  std::ifstream in(scratch.root + "/" + name);
  long n = 0;
  in >> n;
  return n;
}

// The shell's own command line for name: bash and zsh without their
// startup files, busybox as its sh.
std::vector<std::string> shellCommand(const std::string &name, const std::string &path) {
  if (name == "bash")
    return {path, "--norc", "--noprofile", "-i"};
  if (name == "zsh")
    return {path, "-f", "-i"};
  if (name == "busybox")
    return {path, "sh", "-i"};
  return {path, "-i"};
}

// An interactive shell in a pseudo-terminal, with job control.
class FromAShell : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT(needProgram(GetParam()));
    std::string shell = findProgram(GetParam());
    TerminalOptions options;
    options.program = shellCommand(GetParam(), shell);
    // mksh takes no PS1 from the environment for root, only from its ENV file.
    scratch.file("../shellrc", "PS1='" + shellPrompt + "'\n");
    options.env = {"PS1=" + shellPrompt, "ENV=" + scratch.root + "/shellrc"};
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
  // At the menu, chooses 6 with the answer x and waits until its tool says "started".
  ::testing::AssertionResult startTool() {
    ::testing::AssertionResult shown = terminal->answer("Enter option --> ", "6\r");
    if (shown)
      shown = terminal->answer("Enter file --> ", "x\r");
    return shown ? terminal->waitFor("started\r\n") : shown;
  }
  // Drelk's process, the interactive shell's child; -1 where /proc can't tell.
  pid_t drelkProcess() { return childOf(terminal->process()); }
  // Starts Drelk and choice 6, whose tool says "started"; stops the job with
  // Ctrl-Z once it has, and continues it in the background.
  void stopToolAndContinueInBackground() {
    run(drelk);
    ASSERT_TRUE(startTool());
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
    // A stop not yet shown is waited for as long as any wait, unless the
    // key is seen to have come after the tool's end.
    bool stopped = showsWithin(*terminal, shellPrompt, 2000);
    if (!stopped) {
      std::string since = terminal->screen.substr(roundStart);
      size_t output = since.find("tool done\r\n"), key = since.find("^Z");
      if (key == std::string::npos || (output != std::string::npos && key < output)) {
        ASSERT_TRUE(terminal->waitForText(shellPrompt))
            << "round " << round << ": a stop of a running tool was lost: " << visible(since);
        stopped = true;
      }
    }
    if (stopped)
      run("fg");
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

// A stop of Drelk alone from outside (kill -STOP) while the tool holds the
// terminal: the shell takes it back. Then fg, straight away or after a
// continue from outside (kill -CONT), which leaves the job running, so that
// fg sends no signal at all. Either way Ctrl-C is the tool's again, never
// Drelk's, and Drelk goes on.
TEST_P(FromAShell, AStopOfDrelkAloneFromOutsideGivesTheToolItsTerminalBackAtFg) {
  scratch.tool("Hollimbrix", "echo $$ >../tool.pid\necho started\nexec sleep 30\n");
  run(drelk);
  for (bool continuedFirst : {false, true}) {
    SCOPED_TRACE(continuedFirst ? "kill -CONT, then fg" : "fg");
    scratch.file("../tool.pid", "");
    ASSERT_TRUE(startTool());
    SKIP_WITHOUT(needProc());
    pid_t drelkPid = drelkProcess();
    ASSERT_GT(drelkPid, 0) << "Drelk's process not found";
    pid_t tool = static_cast<pid_t>(numberIn(scratch, "tool.pid"));
    ASSERT_GT(tool, 0);
    kill(drelkPid, SIGSTOP);
    ASSERT_TRUE(shellIsBack()) << readable(terminal->screen);
    if (continuedFirst) {
      kill(drelkPid, SIGCONT);
      ASSERT_TRUE(eventually([&] { return !stopped(drelkPid); }));
    }
    run("fg");
    // The shell has given the terminal to Drelk's job, or Drelk has given it to the tool.
    ASSERT_TRUE(eventually([&] {
      ProcessView view = viewOf(drelkPid);
      return view.state != 'T' && (view.foreground == view.group || view.foreground == tool);
    }));
    terminal->type("\x03");
    EXPECT_TRUE(terminal->waitFor("Hollimbrix was ended by signal 2 (Interrupt).\r\n"));
  }
  leaveDrelk();
  ASSERT_TRUE(shellIsBack());
  run("echo \"status $?\"");
  EXPECT_TRUE(terminal->waitFor("status 0"));
}

// A tool that reads a password with echo off, stopped while it reads: at fg
// it gets its own modes back, not the shell's, and the password stays unseen.
TEST_P(FromAShell, FgGivesTheToolItsOwnTerminalModesBack) {
  std::string modes = shellModes("modes.before");
  scratch.tool("Hollimbrix", "stty -echo\necho started\nread secret\nstty echo\necho \"got [$secret]\"\n");
  run(drelk);
  ASSERT_TRUE(startTool());
  ASSERT_TRUE(eventually([&] { return readingUnseen(*terminal); }));
  terminal->type("\x1a");
  ASSERT_TRUE(shellIsBack()) << readable(terminal->screen);
  run("fg");
  ASSERT_TRUE(eventually([&] { return readingUnseen(*terminal); })) << "the tool's modes were not given back";
  terminal->type("hunter2\r");
  ASSERT_TRUE(terminal->waitFor("got [hunter2]\r\n"));
  EXPECT_EQ(terminal->screen.find("hunter2"), terminal->screen.find("got [hunter2]") + 5) << readable(terminal->screen);
  leaveDrelk();
  ASSERT_TRUE(shellIsBack());
  EXPECT_EQ(shellModes("modes.after"), modes);
}

// Drelk's standard input a pipe, its output the terminal: there is no job of
// Drelk's own to stop with a tool, and the suspend key stops Drelk at once.
TEST_P(FromAShell, CtrlZWithStandardInputAPipeStopsDrelk) {
  // The pipe's writer says when it runs as the shell's child, past the
  // instant at which the shell's own ignoring of the key still holds in it.
  run("{ echo >../writing; exec sleep 20; } | " + drelk);
  ASSERT_TRUE(terminal->waitForText("Enter option --> "));
  ASSERT_TRUE(eventually([&] { return access((scratch.root + "/writing").c_str(), F_OK) == 0; }));
  terminal->type("\x1a");
  ASSERT_TRUE(shellIsBack()) << readable(terminal->screen);
  run("fg");
  ASSERT_TRUE(eventually([&] {
    pid_t shell = terminal->process();
    return viewOf(shell).foreground != viewOf(shell).group;
  }));
  terminal->type("\x03");
  EXPECT_TRUE(shellIsBack()) << readable(terminal->screen);
}

// With tostop a job in the background stops when it writes to the terminal:
// continued with bg, Drelk relays the tool's output only once it is fg again.
TEST_P(FromAShell, WithTostopAToolContinuedByBgShowsItsOutputOnlyAfterFg) {
  std::string modes = shellModes("modes.before");
  run("stty tostop");
  ASSERT_TRUE(shellIsBack());
  makeGate(scratch);
  scratch.tool("Hollimbrix", "echo started\nread go <../gate\necho resumed\n");
  run(drelk);
  ASSERT_TRUE(startTool());
  SKIP_WITHOUT(needProc());
  pid_t drelkPid = drelkProcess();
  ASSERT_GT(drelkPid, 0) << "Drelk's process not found";
  terminal->type("\x1a");
  ASSERT_TRUE(shellIsBack()) << readable(terminal->screen);
  run("bg");
  ASSERT_TRUE(shellIsBack()) << readable(terminal->screen);
  ASSERT_TRUE(eventually([&] { return !stopped(drelkPid); }));
  ASSERT_TRUE(openGate(scratch));
  ASSERT_TRUE(eventually([&] { return stopped(drelkPid); })) << "Drelk wrote from the background";
  // Stopped, Drelk writes no more: what it wrote before is there to be read at once.
  ASSERT_TRUE(terminal->takeIn());
  EXPECT_EQ(terminal->screen.find("resumed"), std::string::npos) << readable(terminal->screen);
  run("fg");
  EXPECT_TRUE(terminal->waitFor("resumed\r\n"));
  EXPECT_TRUE(terminal->waitFor("Execution complete\r\n"));
  leaveDrelk();
  ASSERT_TRUE(shellIsBack());
  run("stty -tostop");
  ASSERT_TRUE(shellIsBack());
  EXPECT_EQ(shellModes("modes.after"), modes);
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

// Job control as a model: Drelk's job is in the Foreground (the shell waits
// for it, and the tool or Drelk holds the terminal), Stopped, or running in
// the Background; the events a person or the system makes move it. The tool
// is told through its gate to read a line from the terminal, and reads until
// one is typed: in the Background that read stops it (SIGTTIN) and Drelk's
// job with it, at an instant of the system's choosing, which an fg may meet
// at any point (Stopping: going to be Stopped, unless fg comes first).
// After each event the model's invariants are checked from outside: which
// group holds the terminal, which processes are stopped; at each sequence's
// end, what Ctrl-C or Ctrl-\ reached, or the tool's own end; at the very
// end, z, status 0 and the shell's modes as they were.
enum class Event {
  CtrlZ,
  Fg,
  Bg,
  StopDrelk,
  TstpDrelk,
  ContinueDrelk,
  StopTool,
  ContinueTool,
  Resize,
  ToolReads,
  TypeLine,
  CtrlC,
  CtrlBackslash,
  ToolExits
};

const char *nameOf(Event e) {
  static const char *const names[] = {"Ctrl-Z",          "fg",
                                      "bg",              "kill -STOP drelk",
                                      "kill -TSTP drelk", "kill -CONT drelk",
                                      "kill -STOP tool", "kill -CONT tool",
                                      "resize",          "the tool reads the terminal",
                                      "a line typed",    "Ctrl-C",
                                      "Ctrl-\\",         "the tool exits"};
  return names[static_cast<int>(e)];
}

enum class JobState { Foreground, Stopped, Background, Stopping };

// Where Drelk's job is, and whether the tool reads (or will, once it runs).
struct Model {
  JobState job = JobState::Foreground;
  bool reading = false;
};

// The events that mean something in each state. A sequence ends with
// Ctrl-C, Ctrl-\ or the tool's exit, from the Foreground.
std::vector<Event> eventsIn(const Model &model) {
  if (model.job == JobState::Foreground) {
    std::vector<Event> events{Event::CtrlZ, Event::TstpDrelk, Event::StopTool, Event::Resize};
    // A read of the terminal already waiting goes on when Drelk alone is
    // stopped (the system checks the foreground only as a read starts), and
    // takes the keys typed at the shell: no model holds there.
    if (!model.reading)
      events.push_back(Event::StopDrelk);
    events.push_back(model.reading ? Event::TypeLine : Event::ToolReads);
    return events;
  }
  if (model.job == JobState::Background)
    return {Event::Fg, Event::StopDrelk, Event::TstpDrelk, Event::ToolReads};
  std::vector<Event> events{Event::Fg, Event::Bg, Event::ContinueDrelk, Event::ContinueTool};
  if (!model.reading)
    events.push_back(Event::ToolReads);
  return events;
}

Model after(Model model, Event e) {
  switch (e) {
    case Event::Fg:
      model.job = JobState::Foreground;
      break;
    case Event::Bg:
    case Event::ContinueDrelk:
      // Continued in the background, the tool reads on, and stops again.
      model.job = model.reading ? JobState::Stopping : JobState::Background;
      break;
    case Event::Resize:
      break;
    case Event::TypeLine:
      model.reading = false;
      break;
    case Event::ToolReads:
      model.reading = true;
      if (model.job == JobState::Background)
        model.job = JobState::Stopping;
      break;
    case Event::ContinueTool:
    default:
      model.job = JobState::Stopped;
      break;
  }
  return model;
}

struct Sequence {
  const char *name;
  std::vector<Event> events;  // the last is Ctrl-C, Ctrl-\ or the tool's exit
  unsigned runs = 1;          // a race's sequence runs with as many seeds of its instants
};

// Sequences named for the cases they pin, the outside stop first.
const Sequence namedSequences[] = {
    {"outside_stop_continue_fg_ctrl_c", {Event::StopDrelk, Event::ContinueDrelk, Event::Fg, Event::CtrlC}},
    {"outside_stop_fg_ctrl_c", {Event::StopDrelk, Event::Fg, Event::CtrlC}},
    {"ctrl_z_bg_fg_ctrl_c", {Event::CtrlZ, Event::Bg, Event::Fg, Event::CtrlC}},
    {"ctrl_z_bg_fg_resize_ctrl_z_fg_exit",
     {Event::CtrlZ, Event::Bg, Event::Fg, Event::Resize, Event::CtrlZ, Event::Fg, Event::ToolExits}},
    {"outside_stop_continue_fg_ctrl_z_fg_exit",
     {Event::StopDrelk, Event::ContinueDrelk, Event::Fg, Event::CtrlZ, Event::Fg, Event::ToolExits}},
    {"tool_stopped_from_outside_fg_ctrl_c", {Event::StopTool, Event::Fg, Event::CtrlC}},
    {"tstp_to_drelk_bg_outside_stop_fg_exit",
     {Event::TstpDrelk, Event::Bg, Event::StopDrelk, Event::Fg, Event::ToolExits}},
    {"outside_stop_continue_tstp_fg_ctrl_c",
     {Event::StopDrelk, Event::ContinueDrelk, Event::TstpDrelk, Event::Fg, Event::CtrlC}},
    // Ctrl-\ is the tool's alone, as Ctrl-C is, by either route to it.
    {"ctrl_backslash", {Event::CtrlBackslash}},
    {"outside_stop_continue_fg_ctrl_backslash",
     {Event::StopDrelk, Event::ContinueDrelk, Event::Fg, Event::CtrlBackslash}},
    // The tool runs on, continued from outside, while Drelk's job stays stopped.
    {"ctrl_z_tool_continued_from_outside_fg_exit", {Event::CtrlZ, Event::ContinueTool, Event::Fg, Event::ToolExits}},
    {"ctrl_z_tool_continued_from_outside_bg_fg_ctrl_c",
     {Event::CtrlZ, Event::ContinueTool, Event::Bg, Event::Fg, Event::CtrlC}},
    // The tool reads the terminal: in the foreground; at fg of Drelk's job
    // given the terminal (SIGTTIN, and Drelk hands the terminal on); in the
    // background (SIGTTIN stops Drelk's job), then fg.
    {"tool_reads_a_line_exit", {Event::ToolReads, Event::TypeLine, Event::ToolExits}},
    {"outside_stop_continue_fg_tool_reads_a_line_ctrl_c",
     {Event::StopDrelk, Event::ContinueDrelk, Event::Fg, Event::ToolReads, Event::TypeLine, Event::CtrlC}},
    {"tool_continued_from_outside_reads_fg_a_line_exit",
     {Event::CtrlZ, Event::ContinueTool, Event::ToolReads, Event::Fg, Event::TypeLine, Event::ToolExits}},
    {"tool_reads_ctrl_z_bg_fg_a_line_ctrl_backslash",
     {Event::ToolReads, Event::CtrlZ, Event::Bg, Event::Fg, Event::TypeLine, Event::CtrlBackslash}},
    // The race: after bg the tool stops on its read, and fg comes before,
    // while or after Drelk's job stops with it; the tool must get the
    // terminal and the line either way.
    {"bg_tool_reads_fg_race", {Event::CtrlZ, Event::Bg, Event::ToolReads, Event::Fg, Event::TypeLine, Event::CtrlC}, 40},
};

// A sequence drawn from seed: up to six events at random, each one that
// means something in the state the one before left, then fg if needed, and
// Ctrl-C, Ctrl-\ or the tool's exit (a line typed first for a tool that reads).
Sequence randomSequence(unsigned seed) {
  Sequence sequence{"random", {}};
  Model model;
  for (int left = static_cast<int>(rand_r(&seed) % 7); left > 0; left--) {
    std::vector<Event> events = eventsIn(model);
    Event e = events[rand_r(&seed) % events.size()];
    sequence.events.push_back(e);
    model = after(model, e);
  }
  if (model.job != JobState::Foreground)
    sequence.events.push_back(Event::Fg);
  Event end = std::vector<Event>{Event::CtrlC, Event::CtrlBackslash, Event::ToolExits}[rand_r(&seed) % 3];
  if (end == Event::ToolExits && model.reading)
    sequence.events.push_back(Event::TypeLine);
  sequence.events.push_back(end);
  return sequence;
}

class JobModelStress : public FromAShell {
 protected:
  void SetUp() override {
    FromAShell::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    modesBefore = shellModes("modes.before");
    makeGate(scratch);
    // Held open here for reading and writing as long as the test runs, the
    // gate keeps each word written until the tool, running at last, reads it
    // (a tool stopped before it opens the gate has no reader there yet).
    gate = open((scratch.root + "/gate").c_str(), O_RDWR);
    ASSERT_GE(gate, 0);
    // The tool waits at its gate, in the shell itself, for a word: read (a
    // line from the terminal) or anything else (its end). No core is left by Ctrl-\.
    scratch.tool("Hollimbrix", "echo $$ >../tool.pid\nulimit -c 0\necho started\n"
                               "while read what <../gate; do\n"
                               "  case $what in\n"
                               "    read) read line; echo \"got [$line]\" ;;\n"
                               "    *) echo done; exit 3 ;;\n"
                               "  esac\n"
                               "done\n");
    run(drelk);
    ASSERT_TRUE(terminal->waitForText("File Save Files"));  // each sequence waits for the prompt itself
    shell = terminal->process();
    SKIP_WITHOUT(needProc());
    drelkPid = drelkProcess();
    ASSERT_GT(drelkPid, 0) << "Drelk's process not found";
  }

  void TearDown() override {
    if (gate >= 0)
      close(gate);
  }

  // Tells the tool word through its gate.
  bool tell(const std::string &word) {
    std::string line = word + "\n";
    return write(gate, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }

  // Leaves Drelk with z: status 0, and the shell's modes as they were.
  void leaveAtTheEnd() {
    ASSERT_TRUE(terminal->answer("Enter option --> ", "z\r"));
    ASSERT_TRUE(terminal->waitFor("Thank you for choosing Drelk."));
    ASSERT_TRUE(shellIsBack());
    run("echo \"status $?\"");
    EXPECT_TRUE(terminal->waitFor("status 0"));
    ASSERT_TRUE(shellIsBack());
    EXPECT_EQ(shellModes("modes.after"), modesBefore);
  }

  // What must hold in model, waited for: false, with why, when it never
  // does. A tool that reads holds the terminal itself in the Foreground;
  // one continued from outside while Drelk's job is stopped runs.
  ::testing::AssertionResult holds(const Model &model, bool toolContinued) {
    pid_t shellGroup = viewOf(shell).group;
    auto good = [&] {
      ProcessView drelkView = viewOf(drelkPid), toolView = viewOf(tool);
      if (drelkView.state == '?' || drelkView.state == 'Z')
        return false;
      switch (model.job) {
        case JobState::Foreground:
          return drelkView.state != 'T' && toolView.state != 'T' &&
                 (drelkView.foreground == tool || (drelkView.foreground == drelkView.group && !model.reading));
        case JobState::Stopped:
        case JobState::Stopping:
          return drelkView.state == 'T' && drelkView.foreground == shellGroup &&
                 (!toolContinued || model.reading || toolView.state != 'T');
        case JobState::Background:
          return drelkView.state != 'T' && toolView.state != 'T' && drelkView.foreground == shellGroup;
      }
      return false;
    };
    if (eventually(good))
      return ::testing::AssertionSuccess();
    terminal->takeIn();
    ProcessView drelkView = viewOf(drelkPid), toolView = viewOf(tool);
    return ::testing::AssertionFailure()
           << "expected Drelk's job " << (model.job == JobState::Foreground ? "in the foreground"
                                          : model.job == JobState::Background ? "in the background"
                                                                              : "stopped")
           << (model.reading ? ", the tool reading" : "") << "; Drelk is " << drelkView.state << ", the tool "
           << toolView.state << ", the terminal's group " << drelkView.foreground << " (Drelk's " << drelkView.group
           << ", the tool's " << tool << ", the shell's " << shellGroup << "); the screen ends: "
           << readable(terminal->screen.substr(terminal->screen.size() > 600 ? terminal->screen.size() - 600 : 0));
  }

  // fg while a stop of Drelk's job is on its way, or just made by Drelk
  // itself, under bash. bash sends the continue only to a job it has
  // already seen stop, and a stop that it has not collected when its fg
  // looks is left standing: bash says "Stopped" again, and a person
  // types fg again, as this does. Whether Drelk's job stopped before bash's
  // look or after being handed the terminal can't be told apart here; dash
  // continues the job whatever it has seen, and there the second fg is
  // never typed: a stop of Drelk's after fg fails the model.
  void fgMeetingAStop(const Model &model) {
    ASSERT_TRUE(terminal->passOver());
    run("fg");
    ASSERT_TRUE(terminal->waitForText("fg\r\n"));
    bool stoppedAgain = false;
    ASSERT_TRUE(eventually([&] {
      if (!terminal->takeIn())
        return false;
      stoppedAgain = terminal->unseen().find("Stopped") != std::string::npos;
      ProcessView drelkView = viewOf(drelkPid), toolView = viewOf(tool);
      return stoppedAgain || (drelkView.state != 'T' && toolView.state != 'T' && drelkView.foreground == tool);
    })) << "neither in the foreground nor stopped again after fg";
    if (stoppedAgain) {
      ASSERT_TRUE(holds(Model{JobState::Stopped, model.reading}, false));
      ASSERT_TRUE(shellIsBack());
      run("fg");
    }
  }

  // Runs one sequence from the menu: choice 6, whose tool waits at the
  // gate. seed draws the instants between the events.
  void runSequence(const Sequence &sequence, unsigned seed, bool replayable) {
    std::string told = sequence.name;
    for (Event e : sequence.events)
      told += std::string(", ") + nameOf(e);
    SCOPED_TRACE("sequence " + told + " (" + (replayable ? "DRELK_STRESS_SEED=" : "instants of seed ") +
                 std::to_string(seed) + ")");
    scratch.file("../tool.pid", "");
    ASSERT_TRUE(startTool());
    tool = static_cast<pid_t>(numberIn(scratch, "tool.pid"));
    ASSERT_GT(tool, 0);
    unsigned delays = seed;
    Model model;
    bool toolContinued = false;
    // Drelk's job stopped by itself (a read of the tool's met its stop),
    // which bash may not have collected yet when the next fg comes.
    bool stoppedByItself = false;
    int step = 0;
    for (Event e : sequence.events) {
      step++;
      // Stopping becomes Stopped unless fg meets it: anything else waits for the stop.
      if (model.job == JobState::Stopping && e != Event::Fg) {
        model.job = JobState::Stopped;
        ASSERT_TRUE(holds(model, toolContinued)) << "as the tool's read stops it";
        stoppedByItself = true;
      }
      usleep(rand_r(&delays) % 3000);
      switch (e) {
        case Event::CtrlZ:
          terminal->type("\x1a");
          break;
        case Event::Fg:
          if ((model.job == JobState::Stopping || stoppedByItself) && std::string(GetParam()) == "bash") {
            ASSERT_NO_FATAL_FAILURE(fgMeetingAStop(model));
            break;
          }
          run("fg");
          break;
        case Event::Bg:
          // The shell's word after bg comes once it has continued the job:
          // a stop seen after it is a stop anew.
          run("bg; echo bg-$((" + std::to_string(step) + "))");
          ASSERT_TRUE(terminal->waitForText("bg-" + std::to_string(step) + "\r\n"));
          break;
        case Event::StopDrelk:
          kill(drelkPid, SIGSTOP);
          break;
        case Event::TstpDrelk:
          kill(drelkPid, SIGTSTP);
          break;
        case Event::ContinueDrelk:
          kill(drelkPid, SIGCONT);
          break;
        case Event::StopTool:
          kill(-tool, SIGSTOP);
          break;
        case Event::ContinueTool:
          kill(-tool, SIGCONT);
          break;
        case Event::Resize:
          terminal->resize(24, rand_r(&delays) % 2 ? 100 : 80);
          break;
        case Event::ToolReads:
          ASSERT_TRUE(tell("read"));
          break;
        case Event::TypeLine: {
          std::string line = "line " + std::to_string(step);
          terminal->type(line + "\r");
          ASSERT_TRUE(terminal->waitForText("got [" + line + "]\r\n")) << "after " << told;
          break;
        }
        case Event::CtrlC:
          terminal->type("\x03");
          ASSERT_TRUE(terminal->waitFor("Hollimbrix was ended by signal 2 (Interrupt).\r\nExecution complete\r\n"))
              << "after " << told;
          break;
        case Event::CtrlBackslash:
          terminal->type("\x1c");
          ASSERT_TRUE(terminal->waitFor("Hollimbrix was ended by signal 3 (Quit).\r\nExecution complete\r\n"))
              << "after " << told;
          break;
        case Event::ToolExits:
          ASSERT_TRUE(tell("exit"));
          ASSERT_TRUE(terminal->waitFor("Hollimbrix exited with status 3.\r\nExecution complete\r\n"))
              << "after " << told;
          break;
      }
      if (e == Event::CtrlC || e == Event::CtrlBackslash || e == Event::ToolExits)
        break;
      if (e == Event::ContinueTool)
        toolContinued = true;
      else if (e == Event::Fg || e == Event::Bg || e == Event::ContinueDrelk)
        toolContinued = false;
      if (e != Event::ContinueTool && e != Event::Resize && e != Event::ToolReads)
        stoppedByItself = false;
      model = after(model, e);
      // Stopping is a moment in flight: what it leads to is checked before the next event.
      if (model.job != JobState::Stopping) {
        ASSERT_TRUE(holds(model, toolContinued)) << "after " << nameOf(e);
      }
    }
    // Back at the menu, Drelk's job holds the terminal.
    ASSERT_TRUE(eventually([&] { return viewOf(drelkPid).foreground == viewOf(drelkPid).group; }));
  }

  pid_t shell = -1, drelkPid = -1, tool = -1;
  int gate = -1;
  std::string modesBefore;
};

TEST_P(JobModelStress, NamedSequencesKeepTheModel) {
  for (const Sequence &sequence : namedSequences)
    for (unsigned seed = 0; seed < sequence.runs; seed++)
      ASSERT_NO_FATAL_FAILURE(runSequence(sequence, seed, false));
  leaveAtTheEnd();
}

// DRELK_STRESS_SEED replays one sequence; else 300 are drawn.
TEST_P(JobModelStress, RandomSequencesKeepTheModel) {
  const char *replay = getenv("DRELK_STRESS_SEED");
  unsigned first = replay != nullptr ? static_cast<unsigned>(atol(replay)) : 1;
  unsigned count = replay != nullptr ? 1 : 300;
  for (unsigned seed = first; seed < first + count; seed++)
    ASSERT_NO_FATAL_FAILURE(runSequence(randomSequence(seed), seed, true));
  leaveAtTheEnd();
}

INSTANTIATE_TEST_SUITE_P(Shell, JobModelStress, ::testing::Values("bash", "dash"));

// A parent that leaks descriptors 3 to 1100 to Drelk: its pipes and waits
// use numbers beyond 1100, through either relay.
struct Relay {
  const char *name;
  const char *redirection;  // of Drelk's standard streams; none: the terminal's
};

class ManyInheritedDescriptors : public ::testing::TestWithParam<Relay> {};

TEST_P(ManyInheritedDescriptors, ToolRunsAndItsOutputIsRelayed) {
  SKIP_WITHOUT(needProgram("bash"));  // it opens the descriptors
  std::string bash = findProgram("bash");
  Scratch scratch;
  scratch.file("../answers", "6\nx\nz\n");
  std::string script =
      "ulimit -n 2048 2>/dev/null || { echo 'status no room'; exit; }; i=3; while [ $i -le 1100 ]; do eval \"exec $i</dev/null\"; "
      "i=$((i+1)); done; " + drelk + " " + GetParam().redirection + "; echo \"status $?\"";
  TerminalOptions options;
  options.program = {bash, "--norc", "--noprofile", "-c", script};
  options.errorsOnScreen = true;
  Terminal terminal(scratch, options);
  SKIP_WITHOUT(needPseudoTerminal(terminal.ready()));
  if (*GetParam().redirection == '\0') {
    ASSERT_TRUE(terminal.answer("Enter option --> ", "6\r"));
    ASSERT_TRUE(terminal.answer("Enter file --> ", "x\r"));
    EXPECT_TRUE(terminal.waitFor("Hollimbrix [x]\r\n"));
    ASSERT_TRUE(terminal.answer("Enter option --> ", "z\r"));
  }
  ASSERT_TRUE(terminal.waitForText("status ")) << readable(terminal.screen);
  if (terminal.unseen().find("no room") != std::string::npos)
    GTEST_SKIP() << "no room for 1100 descriptors here";
  EXPECT_TRUE(terminal.waitForText("0\r\n")) << readable(terminal.screen);
  if (*GetParam().redirection != '\0') {
    EXPECT_NE(scratch.read("../out").find("Hollimbrix [x]\n"), std::string::npos) << scratch.read("../out");
  }
}

INSTANTIATE_TEST_SUITE_P(Relay, ManyInheritedDescriptors,
                         ::testing::Values(Relay{"copying_at_a_terminal", ""},
                                           Relay{"splicing_to_a_file", "<../answers >../out"},
                                           Relay{"copying_to_an_appending_file", "<../answers >>../out"}),
                         [](const ::testing::TestParamInfo<Relay> &info) { return std::string(info.param.name); });

// The rows a terminal of width columns shows for bytes: text, carriage
// return, line end, CSI's cursor moves and erasures; a character written
// in the last column leaves the cursor there until the next one, as an
// xterm's does. Enough to see where lines start.
std::vector<std::string> rowsShown(const std::string &bytes, size_t columns) {
  std::vector<std::string> rows(1);
  size_t row = 0, column = 0;
  bool wrapWaits = false;
  for (size_t i = 0; i < bytes.size(); i++) {
    char c = bytes[i];
    if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e))
        end++;
      if (end >= bytes.size())
        break;
      std::string parameter = bytes.substr(i + 2, end - i - 2);
      size_t n = parameter.empty() || parameter[0] == '?' ? 1 : static_cast<size_t>(atoi(parameter.c_str()));
      switch (bytes[end]) {
        case 'C':
          column = std::min(columns - 1, column + std::max<size_t>(n, 1));
          break;
        case 'D':
          column = column >= n ? column - n : 0;
          break;
        case 'G':
          column = std::min(columns, std::max<size_t>(n, 1)) - 1;
          break;
        case 'A':
          row = row >= n ? row - n : 0;
          break;
        case 'K':
          if (rows[row].size() > column)
            rows[row].resize(column);
          break;
        case 'J':
          if (rows[row].size() > column)
            rows[row].resize(column);
          rows.resize(row + 1);
          break;
      }
      wrapWaits = false;
      i = end;
    } else if (c == '\033') {
      i++;  // a two-byte escape
    } else if (c == '\r') {
      column = 0;
      wrapWaits = false;
    } else if (c == '\n') {
      if (++row == rows.size())
        rows.emplace_back();
      wrapWaits = false;
    } else if (c == '\b') {
      column = column > 0 ? column - 1 : 0;
      wrapWaits = false;
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      if (wrapWaits) {
        column = 0;
        if (++row == rows.size())
          rows.emplace_back();
        wrapWaits = false;
      }
      std::string &text = rows[row];
      if (text.size() <= column)
        text.resize(column + 1, ' ');
      text[column] = c;
      if (column + 1 < columns)
        column++;
      else
        wrapWaits = true;
    }
  }
  for (std::string &text : rows)
    text.erase(text.find_last_not_of(' ') + 1);
  return rows;
}

// Every shell a person may start Drelk from, for how its lines meet the
// shell's own at the edges: the interrupt at the menu, a stop at a prompt.
class AtTheEdges : public FromAShell {};

TEST_P(AtTheEdges, CtrlCAtTheMenuLeavesTheShellsPromptOnTheNextLineWithNoneEmptyBetween) {
  run(drelk);
  ASSERT_TRUE(terminal->waitFor("Enter option --> "));
  size_t from = terminal->screen.size() - strlen("Enter option --> ");
  terminal->type("\x03");
  ASSERT_TRUE(shellIsBack()) << readable(terminal->screen);
  std::vector<std::string> rows = rowsShown(terminal->screen.substr(from), 80);
  ASSERT_GE(rows.size(), 2u) << readable(terminal->screen.substr(from));
  EXPECT_EQ(rows[0], "Enter option --> ^C") << readable(terminal->screen.substr(from));
  EXPECT_EQ(rows[1].find("SHELL>"), 0u) << readable(terminal->screen.substr(from));
}

TEST_P(AtTheEdges, CtrlZAtAPromptLeavesTheShellsJobLineOnARowOfItsOwn) {
  run(drelk);
  ASSERT_TRUE(terminal->answer("Enter option --> ", "12"));
  ASSERT_TRUE(terminal->waitFor("12"));
  size_t from = terminal->screen.rfind("Enter option --> ");
  terminal->type("\x1a");
  ASSERT_TRUE(shellIsBack()) << readable(terminal->screen);
  std::vector<std::string> rows = rowsShown(terminal->screen.substr(from), 80);
  ASSERT_GE(rows.size(), 3u) << readable(terminal->screen.substr(from));
  EXPECT_EQ(rows[0], "Enter option --> 12^Z") << readable(terminal->screen.substr(from));
  // "[1]+  Stopped  drelk", or zsh's "zsh: suspended  drelk", right below.
  EXPECT_TRUE(rows[1].find("Stopped") != std::string::npos || rows[1].find("suspended") != std::string::npos)
      << readable(terminal->screen.substr(from));
  EXPECT_TRUE(rows[1][0] == '[' || rows[1].compare(0, 4, "zsh:") == 0) << readable(terminal->screen.substr(from));
  run("fg");
  ASSERT_TRUE(terminal->waitFor("Enter option --> "));
  terminal->type("\x15z\r");
  ASSERT_TRUE(terminal->waitFor("Thank you for choosing Drelk."));
  ASSERT_TRUE(shellIsBack());
}

TEST_P(AtTheEdges, CtrlZWhileAToolRunsLeavesTheShellsJobLineOnARowOfItsOwn) {
  makeGate(scratch);
  scratch.tool("Hollimbrix", "echo started\nread go <../gate\necho resumed\n");
  run(drelk);
  ASSERT_TRUE(startTool());
  size_t from = terminal->screen.size();
  terminal->type("\x1a");
  ASSERT_TRUE(shellIsBack()) << readable(terminal->screen);
  std::vector<std::string> rows = rowsShown(terminal->screen.substr(from), 80);
  ASSERT_GE(rows.size(), 3u) << readable(terminal->screen.substr(from));
  EXPECT_EQ(rows[0], "^Z") << readable(terminal->screen.substr(from));
  EXPECT_TRUE(rows[1][0] == '[' || rows[1].compare(0, 4, "zsh:") == 0) << readable(terminal->screen.substr(from));
  run("fg");
  ASSERT_TRUE(openGate(scratch));
  ASSERT_TRUE(terminal->waitFor("resumed\r\n"));
  ASSERT_TRUE(terminal->answer("Enter option --> ", "z\r"));
  ASSERT_TRUE(terminal->waitFor("Thank you for choosing Drelk."));
  ASSERT_TRUE(shellIsBack());
}

INSTANTIATE_TEST_SUITE_P(Shell, FromAShell, ::testing::Values("bash", "dash"));
INSTANTIATE_TEST_SUITE_P(Shell, FromAShellStress, ::testing::Values("bash", "dash"));
INSTANTIATE_TEST_SUITE_P(Shell, AtTheEdges, ::testing::Values("bash", "dash", "mksh", "busybox", "zsh"));
INSTANTIATE_TEST_SUITE_P(Shell, SignalFromOutside, ::testing::Values("bash", "dash"));

}  // namespace
