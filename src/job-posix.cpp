// Drelk's job at a terminal and the one tool it runs (POSIX).
#include "job.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "signals.h"
#include "terminal.h"

extern char **environ;

static ToolState state = ToolState::None;
static pid_t toolPid = -1;
static pid_t toolGroup = 0;  // the tool's own process group at a terminal; 0 when it shares Drelk's
static int toolStatus = 0;
static bool statusKnown = false;
static struct termios toolModes;  // the tool's terminal modes when its job last stopped
static bool toolModesKept = false;
static int execReport = -1;  // where the child says why its exec failed, if it did

// Every signal held for the life of one object: nothing is caught between a
// look at the state and the act that depends on it.
namespace {
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
  SignalsHeld(const SignalsHeld &) = delete;
  SignalsHeld &operator=(const SignalsHeld &) = delete;
  const sigset_t *mask() const { return &before; }

 private:
  sigset_t before;
};
}  // namespace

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

ToolState toolState() { return state; }

bool claimTerminal() {
  if (!personAtTerminal())
    return false;
  struct sigaction ttou;
  // Started with SIGTTOU ignored, Drelk can't wait for the terminal; it never takes it.
  if (sigaction(SIGTTOU, nullptr, &ttou) != 0 || ttou.sa_handler == SIG_IGN)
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
      suspendJob();
      events = (events & ~StopAsked) | takeSignalEvents() | Continued;
    }
  } else if (events & Continued) {
    claimTerminal();  // continued in the background (kill -CONT): nothing is drawn from there
  }
  return events;
}

// The tool's whole group when it has one, else the tool alone; nobody once it is reaped.
static void signalTool(int sig) {
  if (state == ToolState::None || state == ToolState::Exited)
    return;
  kill(toolGroup != 0 ? -toolGroup : toolPid, sig);
}

// Continued after a stop of the job (or of Drelk alone, from outside): where
// Drelk's job holds the terminal it goes to the tool, with the modes the
// tool had; from the background the tool runs on there. Either way it goes on.
static void resumeTool() {
  if (toolGroup == 0) {
    signalTool(SIGCONT);
    return;
  }
  bool foreground;
  {
    SignalsHeld held;
    pid_t holder = foregroundGroup();
    foreground = holder == getpgrp() || holder == toolGroup;
    if (holder == getpgrp()) {
      saveShellModes();  // the shell's, as it gave the terminal back
      if (toolModesKept)
        tcsetattr(STDIN_FILENO, TCSADRAIN, &toolModes);
      giveTerminal(toolGroup);
    }
    state = foreground ? ToolState::Foreground : ToolState::Background;
    signalTool(SIGCONT);
  }
  holdTtou(foreground);
}

// The tool stopped with sig: at a terminal Drelk's job stops with it, with
// the shell's modes, and once continued the tool goes on.
static void stopWithTool(int sig) {
  state = ToolState::Stopped;
  {
    SignalsHeld held;
    pid_t holder = foregroundGroup();
    if (holder == toolGroup || holder == getpgrp()) {
      toolModesKept = tcgetattr(STDIN_FILENO, &toolModes) == 0;
      if (holder == toolGroup)
        tcsetpgrp(STDIN_FILENO, getpgrp());
      restoreShellModes();
    }
    stopOwnJob(sig);
  }
  resumeTool();
}

// The tool has ended: the terminal comes back to Drelk if the tool holds it.
static void toolEnded(int status) {
  {
    SignalsHeld held;
    toolStatus = status;
    statusKnown = true;
    if (toolGroup != 0 && foregroundGroup() == toolGroup)
      tcsetpgrp(STDIN_FILENO, getpgrp());
    state = ToolState::Exited;
  }
  holdTtou(false);
}

// Collects every change of the tool the system has for Drelk; true when
// it had stopped (and Drelk's job with it).
static bool reapTool() {
  bool stopped = false;
  while (state != ToolState::None && state != ToolState::Exited) {
    int status;
    // Away from a terminal a stopped tool is waited for, as a shell without job control does.
    pid_t done = waitpid(toolPid, &status, WNOHANG | (toolGroup != 0 ? WUNTRACED : 0));
    if (done < 0 && errno == EINTR)
      continue;
    if (done < 0) {
      // Not Drelk's child any more (someone reaped it): its end can't be known.
      toolEnded(0);
      statusKnown = false;
      break;
    }
    if (done == 0)
      break;
    if (WIFSTOPPED(status)) {
      stopWithTool(WSTOPSIG(status));
      stopped = true;
    } else {
      toolEnded(status);
    }
  }
  return stopped;
}

void passEndingSignalOn() {
  if (int sig = takeEndingSignal()) {
    signalTool(sig);
    signalTool(SIGCONT);  // a stopped tool must wake to end
  }
}

int attendToolJob() {
  int events = takeSignalEvents();
  passEndingSignalOn();
  // A change is collected first: a stop asked for after the tool's end is
  // Drelk's alone, and one the tool made already needs no other.
  bool stopped = reapTool();
  if ((events & StopAsked) && !stopped) {
    if (toolGroup != 0 && (state == ToolState::Foreground || state == ToolState::Background))
      signalTool(SIGTSTP);  // its stop, collected at its SIGCHLD, stops Drelk's job
    else if (state == ToolState::Exited || toolGroup == 0)
      suspendJob();
  }
  if ((events & Continued) && toolGroup != 0 && state != ToolState::Exited && state != ToolState::None) {
    // Continued from outside (fg after a SIGSTOP of Drelk's, or bg): the terminal goes where it belongs.
    pid_t holder = foregroundGroup();
    if (holder == getpgrp() || (state == ToolState::Foreground && holder != toolGroup))
      resumeTool();
  }
  return events;
}

// Forks sh -c command: at a terminal (ownJob) as a job of its own, a
// process group that is given the terminal before the tool runs. The child
// never takes the terminal itself and Drelk never waits for the child's
// exec, so a stop at any instant is a stop of a process Drelk sees stop
// and continues.
static bool forkTool(char *const argv[], int output, bool ownJob) {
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
    // Every signal stays held until just before the exec: a stop that
    // comes before it, in Drelk's group or in its own, stops the child
    // there, and Drelk, which never waits for the exec, sees it stop.
    if (ownJob)
      setpgid(0, 0);
    restoreStartDispositions();
    close(go[1]);
    char c;
    while (read(go[0], &c, 1) < 0 && errno == EINTR) {
    }
    close(go[0]);
    if (dup2(output, STDOUT_FILENO) < 0)
      _exit(127);
    sigprocmask(SIG_SETMASK, originalSignalMask(), nullptr);
    execve("/bin/sh", argv, environ);
    int error = errno;
    ssize_t said = write(report[1], &error, sizeof error);
    (void)said;
    _exit(127);
  }
  close(go[0]);
  close(report[1]);
  if (pid < 0) {
    close(go[1]);
    close(report[0]);
    return false;
  }
  execReport = report[0];
  toolPid = pid;
  toolGroup = 0;
  state = ToolState::Foreground;
  if (ownJob) {
    toolGroup = pid;
    setpgid(pid, pid);  // as shells do, in both: whichever runs first
    // Only while Drelk's job holds the terminal; signals are held, so no stop comes between.
    bool foreground = foregroundGroup() == getpgrp();
    if (foreground)
      giveTerminal(pid);
    state = foreground ? ToolState::Foreground : ToolState::Background;
  }
  close(go[1]);  // now the child may exec
  return true;
}

// Starts sh -c command in Drelk's process group, as popen does.
static bool spawnShared(char *const argv[], int output) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool spawned = false;
  if (posix_spawn_file_actions_init(&actions) == 0) {
    if (posix_spawnattr_init(&attributes) == 0) {
      pid_t pid;
      spawned = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK) == 0 &&
                posix_spawnattr_setsigmask(&attributes, originalSignalMask()) == 0 &&
                posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO) == 0 &&
                posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ) == 0;
      if (spawned)
        toolPid = pid;
      posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  toolGroup = 0;
  state = ToolState::Foreground;
  return spawned;
}

// Whether a signal Drelk catches was ignored when it started: the tool must
// start with it ignored, which a spawn can't do (it sets what is caught to
// the default) but a forked child can.
static bool caughtSignalIgnoredAtStart() {
  for (int sig : {SIGTSTP, SIGCONT, SIGWINCH, SIGCHLD})
    if (sigismember(originallyIgnored(), sig) == 1)
      return true;
  return false;
}

bool startToolJob(const char *command, int output) {
  char sh[] = "sh", dashC[] = "-c";
  char *argv[] = {sh, dashC, const_cast<char *>(command), nullptr};
  bool started;
  {
    SignalsHeld held;
    // From here a signal that would end Drelk waits for the tool to be told.
    holdEndingSignals(true);
    toolModesKept = false;
    statusKnown = false;
    // At a terminal the tool runs as a job of its own, so that the keys'
    // signals reach it alone, never whoever started Drelk.
    started = personAtTerminal() || caughtSignalIgnoredAtStart() ? forkTool(argv, output, personAtTerminal())
                                                                 : spawnShared(argv, output);
    if (!started) {
      state = ToolState::None;
      toolPid = -1;
      toolGroup = 0;
      holdEndingSignals(false);
    }
  }
  // One that came meanwhile has no tool to reach: it ends Drelk now.
  if (!started && terminatingSignal() != 0)
    dieBySignal(terminatingSignal());
  if (started)
    holdTtou(state == ToolState::Foreground && toolGroup != 0);
  return started;
}

bool finishToolJob(int *status, int *execError) {
  {
    SignalsHeld held;
    sigset_t waiting = *held.mask();
    sigdelset(&waiting, SIGCHLD);
    while (state != ToolState::Exited && state != ToolState::None) {
      if (*signalNoted()) {
        sigprocmask(SIG_SETMASK, held.mask(), nullptr);
        attendToolJob();
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, nullptr);
        continue;
      }
      reapTool();
      // Whatever arrives from here on ends the wait: none slips in before it.
      if (state != ToolState::Exited)
        sigsuspend(&waiting);
    }
  }
  bool known = state == ToolState::Exited && statusKnown;
  *status = toolStatus;
  // The child has ended: its report is whole, or there is none.
  *execError = 0;
  if (execReport >= 0) {
    int error;
    if (read(execReport, &error, sizeof error) == static_cast<ssize_t>(sizeof error))
      *execError = error;
    close(execReport);
    execReport = -1;
  }
  state = ToolState::None;
  toolPid = -1;
  toolGroup = 0;
  holdTtou(false);
  holdEndingSignals(false);
  return known;
}
