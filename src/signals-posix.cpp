// Drelk's one watch over signals.
#include "signals.h"

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "terminal.h"

static volatile sig_atomic_t noted = 0;
static volatile sig_atomic_t events = 0;
static volatile sig_atomic_t toolPid = 0;
static volatile sig_atomic_t toolGroup = 0;
static volatile sig_atomic_t terminating = 0;
static sigset_t startMask;

static const int endingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

const volatile sig_atomic_t *signalNoted() { return &noted; }

const sigset_t *originalSignalMask() { return &startMask; }

// Stops the process (whole = every process of Drelk's group) with the
// shell's terminal modes, and puts back the modes it had once continued.
// Everything here may run in a signal handler.
static void stopHere(bool whole) {
  int savedErrno = errno;
  struct termios current;
  bool atTerminal = personAtTerminal() && tcgetattr(STDIN_FILENO, &current) == 0;
  restoreShellModes();

  struct sigaction byDefault = {}, mine;
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(SIGTSTP, &byDefault, &mine);
  sigset_t stop, before;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, &before);
  kill(whole ? 0 : getpid(), SIGTSTP);  // Drelk stops here until continued
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);

  if (atTerminal) {
    saveShellModes();  // the shell may have changed them while Drelk was stopped
    tcsetattr(STDIN_FILENO, TCSADRAIN, &current);
  }
  events |= Continued;
  noted = 1;
  errno = savedErrno;
}

void dieBySignal(int sig) {
  // Half an answer left in the terminal would be read by the shell as a command.
  if (ownsTerminal())
    tcflush(STDIN_FILENO, TCIFLUSH);
  restoreShellModes();
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(sig, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);  // only if the signal could not end us
}

// Where a signal for the running tool goes: its whole group when it has one.
static pid_t toolTarget() { return toolGroup != 0 ? -toolGroup : toolPid; }

// The tool has stopped with stopSignal: Drelk's job stops with it, and once
// continued, the tool goes on where it was, terminal and modes included.
void stopWithTool(int stopSignal) {
  if (toolGroup != 0 && (stopSignal == SIGTTIN || stopSignal == SIGTTOU) &&
      tcgetpgrp(STDIN_FILENO) != toolGroup) {
    // It reached for the terminal before it was handed over: not a stop of the user's.
    giveTerminal(toolGroup);
    kill(-toolGroup, SIGCONT);
    return;
  }
  if (toolGroup != 0)
    takeTerminal();
  stopHere(true);  // the tool's modes are the ones kept and put back
  if (toolGroup != 0)
    giveTerminal(toolGroup);
  kill(toolTarget(), SIGCONT);
}

static void onSignal(int sig) {
  int savedErrno = errno;
  switch (sig) {
    case SIGTSTP:
      // At a prompt Drelk stops at once; while a tool runs, the tool's stop stops both.
      if (toolPid == 0)
        stopHere(false);
      else
        kill(toolTarget(), SIGTSTP);
      break;
    case SIGCONT:
      events |= Continued;
      break;
    case SIGWINCH:
      events |= Resized;
      break;
    case SIGCHLD: {
      events |= ToolChanged;
      siginfo_t info = {};
      // Stops only: an end stays to be collected by the runner. At a
      // terminal the relay stops with the tool, after showing its output.
      if (toolPid != 0 && !personAtTerminal() && waitid(P_PID, static_cast<id_t>(toolPid), &info, WSTOPPED | WNOHANG) == 0 &&
          info.si_pid == toolPid)
        stopWithTool(info.si_status);
      break;
    }
    default:
      if (toolPid == 0)
        dieBySignal(sig);
      terminating = sig;
      kill(toolTarget(), sig);
      kill(toolTarget(), SIGCONT);  // a stopped tool must wake to end
      break;
  }
  noted = 1;
  errno = savedErrno;
}

// Installs onSignal for sig. restart: whether an interrupted call resumes.
static void watch(int sig, bool restart) {
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigfillset(&action.sa_mask);  // one handler at a time
  action.sa_flags = restart ? SA_RESTART : 0;
  sigaction(sig, &action, nullptr);
}

void watchSignals() {
  sigprocmask(SIG_SETMASK, nullptr, &startMask);
  for (int sig : endingSignals) {
    // Started with it ignored (nohup, a background job): it stays so.
    struct sigaction was;
    if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN)
      continue;
    watch(sig, true);
  }
  watch(SIGCONT, true);
  watch(SIGWINCH, true);
  // These two must break a relay's blocking read: the tool stopped or ended.
  watch(SIGTSTP, false);
  watch(SIGCHLD, false);
}

int takeSignalEvents() {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  int taken = events;
  events = 0;
  noted = 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return taken;
}

void watchTool(pid_t pid, pid_t group) {
  toolGroup = group;
  toolPid = pid;
}

void unwatchTool() {
  toolPid = 0;
  toolGroup = 0;
}

int terminatingSignal() { return terminating; }

void suspendJob() {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  stopHere(true);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}
