// Drelk's job at a terminal and the one tool it runs (POSIX).
#include "job.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fd_io.h"
#include "signals.h"
#include "signals_held.h"
#include "terminal.h"

extern char **environ;

// The one tool Drelk runs, everything known of it in one place.
struct ToolJob {
  ToolState state = ToolState::None;
  pid_t pid = -1;
  pid_t group = 0;            // its own process group at a terminal; 0 when it shares Drelk's
  int status = 0;             // its wait status, once it has ended
  bool statusKnown = false;
  struct termios modes = {};  // its terminal modes when its job last stopped
  bool modesKept = false;
  int execReport = -1;        // where the child says why its exec failed, if it did
  bool keyAfterEnd = false;   // Ctrl-C or Ctrl-\ reached Drelk once the tool had ended
};

static ToolJob tool;

static void setBlocked(int sig, bool blocked) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &one, nullptr);
}

// While the tool holds the terminal Drelk is, to the terminal, in the
// background, yet its relay writes there for the tool (a terminal with
// tostop would otherwise stop it) and it takes the terminal back when the
// tool ends. Anywhere else SIGTTOU must stop Drelk, as it does any job
// that reaches for a terminal it does not hold.
static void holdTtou(bool hold) { setBlocked(SIGTTOU, hold); }

static pid_t foregroundGroup() { return tcgetpgrp(STDIN_FILENO); }

// Hands the terminal to the tool's group; called, with every other signal
// held, only once Drelk's group was seen to hold it. SIGTTOU is let in for
// the call: should Drelk's job have gone to the background in between (a
// SIGSTOP from outside), the system stops Drelk instead of letting it take
// the terminal from the shell.
static void giveTerminal(pid_t group) {
  holdTtou(false);
  while (tcsetpgrp(STDIN_FILENO, group) != 0 && errno == EINTR) {
  }
}

// Whether Drelk can reach for the terminal and be stopped for it: not
// when it was started with SIGTTOU ignored, where the reach would succeed.
static bool stopsForTerminal() {
  struct sigaction ttou;
  return sigaction(SIGTTOU, nullptr, &ttou) == 0 && ttou.sa_handler != SIG_IGN;
}

ToolState toolState() { return tool.state; }

bool claimTerminal() {
  // Started with SIGTTOU ignored, Drelk can't wait for the terminal; it never takes it.
  if (!personAtTerminal() || !stopsForTerminal())
    return false;
  holdTtou(false);
  bool waited = false;
  while (foregroundGroup() != getpgrp()) {
    // From the background this stops Drelk's job until fg, then sets what already is.
    waited = true;
    if (tcsetpgrp(STDIN_FILENO, getpgrp()) == 0 || errno != EINTR)
      break;  // EIO: an orphaned group, which nobody can continue; ENOTTY: no terminal left
  }
  return waited;
}

// Stops Drelk's job with sig, as the terminal's key would have: at a
// terminal every process of Drelk's group (the job the shell made), away
// from one Drelk alone, as the signal's default would. Returns once continued.
static void stopOwnJob(int sig) {
  if (sig == SIGSTOP)
    sig = SIGTSTP;  // a stop from outside the job; the shell shows it as a stop all the same
  struct sigaction byDefault = {}, was;
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(sig, &byDefault, &was);
  setBlocked(sig, false);
  if (personAtTerminal())
    kill(0, sig);  // Drelk stops here until continued
  else
    raise(sig);
  sigaction(sig, &was, nullptr);
}

void suspendJob() {
  struct termios mine;
  bool atTerminal;
  {
    SignalsHeld held;
    atTerminal = ownsTerminal() && tcgetattr(STDIN_FILENO, &mine) == 0;
    restoreShellModes();
    stopOwnJob(SIGTSTP);
  }
  if (!atTerminal)
    return;
  // Continued: with bg Drelk stops again at once, before it sets or draws
  // anything; with fg the shell has set its own modes, which are kept anew.
  claimTerminal();
  saveShellModes();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &mine);
}

int attendPromptSignals() {
  int events = takeSignalEvents();
  if (events & StopAsked) {
    // The continue that ends the stop is part of it, seen here once; a stop
    // asked for meanwhile is made in turn.
    while (events & StopAsked) {
      // The terminal has echoed the key, if it was one: the shell's word on the stop starts a row of its own.
      std::string end = rowEndText();
      if (ownsTerminal())
        writeAll(STDOUT_FILENO, end.empty() ? "\n" : end.data(), end.empty() ? 1 : end.size());
      suspendJob();
      events = (events & ~StopAsked) | takeSignalEvents() | Continued;
    }
  } else if (events & Continued) {
    claimTerminal();  // continued in the background (kill -CONT): nothing is drawn from there
  }
  return events;
}

static bool toolRuns() { return tool.state == ToolState::Foreground || tool.state == ToolState::Background; }

// The tool's whole group when it has one, else the tool alone; nobody once it is reaped.
static void signalTool(int sig) {
  if (tool.state == ToolState::None || tool.state == ToolState::Exited)
    return;
  kill(tool.group != 0 ? -tool.group : tool.pid, sig);
}

// Where Drelk's job holds the terminal, it goes to the tool, with the modes
// the tool had, and the tool runs in the foreground; from the background
// the tool runs on there. Either way it is continued.
static void resumeTool() {
  if (tool.group == 0) {
    signalTool(SIGCONT);
    return;
  }
  bool foreground;
  {
    SignalsHeld held;
    pid_t holder = foregroundGroup();
    foreground = holder == getpgrp() || holder == tool.group;
    if (holder == getpgrp()) {
      saveShellModes();  // the shell's, as it gave the terminal back
      if (tool.modesKept)
        tcsetattr(STDIN_FILENO, TCSADRAIN, &tool.modes);
      giveTerminal(tool.group);
    }
    tool.state = foreground ? ToolState::Foreground : ToolState::Background;
    signalTool(SIGCONT);
  }
  holdTtou(foreground);
}

// Reaches for the terminal, with every signal held but SIGTTOU and
// SIGCONT, and the system decides in one step: where Drelk's job holds the
// terminal nothing happens; from the background Drelk's job stops
// (SIGTTOU, the stop of any job that reaches for a terminal it does not
// hold) until it is continued, by fg or by bg, and the continue ends the
// reach instead of repeating it.
static void stopJobUnlessForeground() {
  struct sigaction cont, once;
  sigaction(SIGCONT, nullptr, &cont);
  once = cont;
  once.sa_flags &= ~SA_RESTART;
  sigaction(SIGCONT, &once, nullptr);
  sigset_t reach, was;
  sigfillset(&reach);
  sigdelset(&reach, SIGTTOU);
  sigdelset(&reach, SIGCONT);
  sigprocmask(SIG_SETMASK, &reach, &was);
  tcsetpgrp(STDIN_FILENO, getpgrp());  // from the foreground, sets what already is
  sigprocmask(SIG_SETMASK, &was, nullptr);
  sigaction(SIGCONT, &cont, nullptr);
}

// The tool stopped with sig. A stop for the terminal's sake (SIGTTIN,
// SIGTTOU) of a tool that did not hold it only means it was not given it:
// it is, as soon as Drelk's job holds the terminal, and the tool goes on.
// Drelk reaches for the terminal itself to learn that: a look at who holds
// it, then a stop of Drelk's own, would let an fg typed between them find
// Drelk's job running, hand it the terminal, and see it stop just after,
// the tool stopped with it. Any other stop stops Drelk's job with it (at a
// terminal, with the shell's modes), and once continued the tool goes on.
static void stopWithTool(int sig) {
  tool.state = ToolState::Stopped;
  {
    SignalsHeld held;
    pid_t holder = foregroundGroup();
    if ((sig == SIGTTIN || sig == SIGTTOU) && holder != tool.group) {
      if (stopsForTerminal())
        stopJobUnlessForeground();
      else if (holder != getpgrp())
        stopOwnJob(sig);  // started with SIGTTOU ignored, Drelk can't reach: a look and a stop are all there is
    } else {
      if (holder == tool.group || holder == getpgrp()) {
        tool.modesKept = tcgetattr(STDIN_FILENO, &tool.modes) == 0;
        if (holder == tool.group) {
          tcsetpgrp(STDIN_FILENO, getpgrp());
          // After the ^Z the terminal echoed, or what the tool left on its
          // row, the shell's word on the stop starts a row of its own.
          std::string end = rowEndText();
          writeAll(STDOUT_FILENO, end.data(), end.size());
        }
        restoreShellModes();
      }
      stopOwnJob(sig);
    }
  }
  resumeTool();
}

// The tool has ended: the terminal comes back to Drelk if the tool holds it.
static void toolEnded(int status, bool known) {
  {
    SignalsHeld held;
    tool.status = status;
    tool.statusKnown = known;
    if (tool.group != 0 && foregroundGroup() == tool.group)
      tcsetpgrp(STDIN_FILENO, getpgrp());
    tool.state = ToolState::Exited;
  }
  holdTtou(false);
}

// Collects every change of the tool the system has for Drelk; true when
// it had stopped (and Drelk's job with it).
static bool reapTool() {
  bool stopped = false;
  while (tool.state != ToolState::None && tool.state != ToolState::Exited) {
    int status;
    // Away from a terminal a stopped tool is waited for, as a shell without job control does.
    pid_t done = waitpid(tool.pid, &status, WNOHANG | (tool.group != 0 ? WUNTRACED : 0));
    if (done < 0 && errno == EINTR)
      continue;
    if (done < 0) {
      // Not Drelk's child any more (someone reaped it): its end can't be known.
      toolEnded(0, false);
      break;
    }
    if (done == 0)
      break;
    if (WIFSTOPPED(status)) {
      stopWithTool(WSTOPSIG(status));
      stopped = true;
    } else {
      toolEnded(status, true);
    }
  }
  return stopped;
}

void passEndingSignalOn() {
  if (int sig = takeEndingSignal()) {
    // With the tool gone, the keys' signals are the user's word to stop
    // waiting for what its leftovers write, as the keys themselves are
    // once the relay reads them.
    if (tool.state == ToolState::Exited && (sig == SIGINT || sig == SIGQUIT))
      tool.keyAfterEnd = true;
    signalTool(sig);
    signalTool(SIGCONT);  // a stopped tool must wake to end
  }
}

bool keyAfterToolEnded() { return tool.keyAfterEnd; }

int attendToolJob() {
  int events = takeSignalEvents();
  // A change is collected first: a stop asked for after the tool's end is
  // Drelk's alone, one the tool made already needs no other, and a stop
  // from outside is seen before anything continues the tool.
  bool stopped = reapTool();
  // Drelk's job holds the terminal while the tool runs (fg of a job that was
  // running, which no signal tells of): the tool gets it before the key that
  // brought Drelk here is passed on, and before Drelk waits again.
  if (tool.group != 0 && toolRuns() && foregroundGroup() == getpgrp())
    resumeTool();
  passEndingSignalOn();
  if ((events & StopAsked) && !stopped) {
    if (tool.group != 0 && toolRuns())
      signalTool(SIGTSTP);  // its stop, collected at its SIGCHLD, stops Drelk's job
    else if (tool.state == ToolState::Exited || tool.group == 0)
      suspendJob();
  }
  if ((events & Continued) && tool.group != 0 && tool.state != ToolState::Exited && tool.state != ToolState::None) {
    // Continued from outside (fg after a SIGSTOP of Drelk's, or bg): the terminal goes where it belongs.
    pid_t holder = foregroundGroup();
    if (holder == getpgrp() || (tool.state == ToolState::Foreground && holder != tool.group))
      resumeTool();
  }
  return events;
}

// In a forked child, with every signal held: runs sh -c script with its
// standard output on output, the signals and the mask Drelk was started
// with, env its environment. The one place a shell is started. On a failed
// exec, says why on report (when >= 0) and ends.
[[noreturn]] static void execShell(const char *script, int output, char *const env[], int report) {
  restoreStartDispositions();
  if (output != STDOUT_FILENO && dup2(output, STDOUT_FILENO) < 0)
    _exit(127);
  char sh[] = "sh", dashC[] = "-c";
  char *argv[] = {sh, dashC, const_cast<char *>(script), nullptr};
  sigprocmask(SIG_SETMASK, originalSignalMask(), nullptr);
  execve("/bin/sh", argv, env);
  int error = errno;
  if (report >= 0) {
    ssize_t said = write(report, &error, sizeof error);
    (void)said;
  }
  _exit(127);
}

pid_t startShell(const char *script, int output, char *const env[]) {
  SignalsHeld held;
  pid_t pid = fork();
  if (pid == 0)
    execShell(script, output, env, -1);
  return pid;
}

// Forks sh -c command: at a terminal (ownJob) as a job of its own, a
// process group that is given the terminal before the tool runs. Every
// signal stays held in the child until just before its exec: a stop that
// comes before it, in Drelk's group or in its own, stops the child there.
// The child never takes the terminal itself and Drelk never waits for the
// child's exec, so a stop at any instant is a stop of a process Drelk sees
// stop and continues.
static bool forkTool(const char *command, int output, bool ownJob) {
  int go[2], report[2];
  if (pipe(go) != 0)
    return false;
  if (pipe(report) != 0) {
    close(go[0]);
    close(go[1]);
    return false;
  }
  fcntl(report[0], F_SETFD, FD_CLOEXEC);
  fcntl(report[1], F_SETFD, FD_CLOEXEC);
  pid_t pid = fork();
  if (pid == 0) {
    if (ownJob)
      setpgid(0, 0);
    close(go[1]);
    char c;
    while (read(go[0], &c, 1) < 0 && errno == EINTR) {
    }
    close(go[0]);
    execShell(command, output, environ, report[1]);
  }
  close(go[0]);
  close(report[1]);
  if (pid < 0) {
    close(go[1]);
    close(report[0]);
    return false;
  }
  tool.execReport = report[0];
  tool.pid = pid;
  tool.group = 0;
  tool.state = ToolState::Foreground;
  if (ownJob) {
    tool.group = pid;
    setpgid(pid, pid);  // as shells do, in both: whichever runs first
    // Only while Drelk's job holds the terminal; signals are held, so no stop comes between.
    bool foreground = foregroundGroup() == getpgrp();
    if (foreground)
      giveTerminal(pid);
    tool.state = foreground ? ToolState::Foreground : ToolState::Background;
  }
  close(go[1]);  // now the child may exec
  return true;
}

bool startToolJob(const char *command, int output) {
  bool started;
  {
    SignalsHeld held;
    tool = ToolJob();
    // From here a signal that would end Drelk waits for the tool to be told;
    // at a terminal the interrupt and quit keys are the tool's alone.
    holdEndingSignals(true, personAtTerminal());
    // At a terminal the tool runs as a job of its own, so that the keys'
    // signals reach it alone, never whoever started Drelk.
    started = forkTool(command, output, personAtTerminal());
    if (!started) {
      tool = ToolJob();
      holdEndingSignals(false, false);
    }
  }
  // One that came meanwhile has no tool to reach: it ends Drelk now.
  if (!started && terminatingSignal() != 0)
    dieBySignal(terminatingSignal());
  if (started)
    holdTtou(tool.state == ToolState::Foreground && tool.group != 0);
  return started;
}

bool finishToolJob(int *status, int *execError) {
  {
    SignalsHeld held;
    sigset_t waiting = *held.mask();
    sigdelset(&waiting, SIGCHLD);
    while (tool.state != ToolState::Exited && tool.state != ToolState::None) {
      if (*signalNoted()) {
        held.letIn([] { attendToolJob(); });
        continue;
      }
      reapTool();
      // Whatever arrives from here on ends the wait: none slips in before it.
      if (tool.state != ToolState::Exited)
        sigsuspend(&waiting);
    }
  }
  bool known = tool.state == ToolState::Exited && tool.statusKnown;
  *status = tool.status;
  // The child has ended: its report is whole, or there is none.
  *execError = 0;
  if (tool.execReport >= 0) {
    int error;
    if (read(tool.execReport, &error, sizeof error) == static_cast<ssize_t>(sizeof error))
      *execError = error;
    close(tool.execReport);
  }
  tool = ToolJob();
  holdTtou(false);
  holdEndingSignals(false, false);
  return known;
}
