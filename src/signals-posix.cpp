// Drelk's one watch over signals.
#include "signals.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "fd_io.h"
#include "signals_held.h"
#include "terminal.h"

static volatile sig_atomic_t noted = 0;
static volatile sig_atomic_t events = 0;
static volatile sig_atomic_t holding = 0;
static volatile sig_atomic_t keysAreTools = 0;
static volatile sig_atomic_t endingPending = 0;
static volatile sig_atomic_t terminating = 0;
static sigset_t startMask;
static sigset_t startIgnored;

// Every signal whose default is to end a process without a core of its own
// making: left to that default, one would leave the terminal in Drelk's modes.
static const int endingSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,
                                    SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};
static const int eventSignals[] = {SIGTSTP, SIGCONT, SIGWINCH, SIGCHLD};

const volatile sig_atomic_t *signalNoted() { return &noted; }

const sigset_t *originalSignalMask() { return &startMask; }

const sigset_t *originallyIgnored() { return &startIgnored; }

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

static void onSignal(int sig) {
  int savedErrno = errno;
  switch (sig) {
    case SIGTSTP:
      // Away from a terminal, with no tool, there is no job to stop with Drelk: it stops now, as by default.
      if (!holding && !personAtTerminal()) {
        struct sigaction byDefault = {}, mine;
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        sigaction(SIGTSTP, &byDefault, &mine);
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        raise(SIGTSTP);
        sigprocmask(SIG_BLOCK, &stop, nullptr);
        sigaction(SIGTSTP, &mine, nullptr);
        break;
      }
      events |= StopAsked;
      break;
    case SIGCONT:
      events |= Continued;
      break;
    case SIGWINCH:
      events |= Resized;
      break;
    case SIGCHLD:
      events |= ToolChanged;
      break;
    default:
      // With no tool to pass it to, nothing is left to wait for: wherever
      // Drelk is (a user look-up, a write), it ends now.
      if (!holding)
        dieBySignal(sig);
      endingPending = sig;
      // The keys' signals, by whatever route they come, are the tool's alone.
      if (!(keysAreTools && (sig == SIGINT || sig == SIGQUIT)))
        terminating = sig;
      break;
  }
  noted = 1;
  wakeWaits();
  errno = savedErrno;
}

// Installs onSignal for sig, unless Drelk was started with it ignored and
// it is one that ends Drelk (nohup, a background job): that stays so.
static void watch(int sig, bool keepIgnored) {
  struct sigaction was;
  if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) {
    sigaddset(&startIgnored, sig);
    if (keepIgnored)
      return;
  }
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigfillset(&action.sa_mask);  // one handler at a time
  // Every wait looks at noted with signals held, so a call in progress may resume.
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

void watchSignals() {
  prepareWakeUps();
  sigprocmask(SIG_SETMASK, nullptr, &startMask);
  sigemptyset(&startIgnored);
  sigset_t watched;
  sigemptyset(&watched);
  for (int sig : endingSignals) {
    watch(sig, true);
    sigaddset(&watched, sig);
  }
  for (int sig : eventSignals) {
    watch(sig, false);
    sigaddset(&watched, sig);
  }
  // A mask inherited from whoever started Drelk must not keep them from it,
  // nor the two that stop a job reaching for a terminal it does not hold;
  // the tool starts with that mask again.
  sigaddset(&watched, SIGTTIN);
  sigaddset(&watched, SIGTTOU);
  sigprocmask(SIG_UNBLOCK, &watched, nullptr);
}

static void restoreStart(int sig) {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = sigismember(&startIgnored, sig) ? SIG_IGN : SIG_DFL;
  sigaction(sig, &action, nullptr);
}

void restoreStartDispositions() {
  for (int sig : endingSignals)
    restoreStart(sig);
  for (int sig : eventSignals)
    restoreStart(sig);
}

int takeSignalEvents() {
  SignalsHeld held;
  int taken = events;
  events = 0;
  noted = endingPending != 0;  // a signal for the job unit stays noted until it is taken
  return taken;
}

void holdEndingSignals(bool hold, bool keysToTool) {
  SignalsHeld held;
  holding = hold;
  keysAreTools = hold && keysToTool;
  // One still kept has no tool left to reach: a key's signal is forgotten,
  // one that ends Drelk stays in terminating. Kept, it would stay noted and
  // wake every wait after it at once.
  if (!hold)
    endingPending = 0;
}

int takeEndingSignal() {
  SignalsHeld held;
  int sig = endingPending;
  endingPending = 0;
  return sig;
}

int terminatingSignal() { return terminating; }
