// Running one tool through sh -c with its output relayed to ours (POSIX).
#include "tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "command_text.h"
#include "fd_io.h"
#include "job.h"
#include "signals.h"
#include "terminal.h"

extern char **environ;

// The tool itself, the shell's process that becomes it, is the job unit's (job.h).
struct ToolPipe {
  std::string command;        // sh's command text
  int fd = -1;                // the read end of its output pipe
  bool watchingKeys = false;  // the tool has ended; the relay also watches for Ctrl-C
};

// Starts sh -c command with its standard output on a pipe.
static bool startCommand(const char *command, ToolPipe *tool) {
  int ends[2];
  if (pipe(ends) != 0)
    return false;
  // Neither end may stay open in the tool beyond its standard output.
  fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  bool started = startToolJob(command, ends[1]);
  close(ends[1]);
  if (!started) {
    close(ends[0]);
    return false;
  }
  tool->fd = ends[0];
  tool->watchingKeys = false;
  return true;
}

// Lets a pipe hold 1 MiB where the system allows it, so that the tool and
// whoever reads us run ahead in larger strides: fewer wake-ups per megabyte.
// Leaves anything that is not a pipe, or a pipe already as large, alone.
static void growPipe(int fd) {
#ifdef DRELK_HAVE_PIPE_SIZE
  int size = fcntl(fd, F_GETPIPE_SZ);
  if (size > 0 && size < (1 << 20))
    fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
  (void)fd;
#endif
}

// A piece this large means the tool writes faster than a small pipe drains:
// only then is growing its pipe worth the system calls.
static const ssize_t bulkPiece = 32 * 1024;

// Sees to what the signals noted mean for the tool (job.h). Once it has
// ended with Drelk holding the terminal, a relay still held open by a
// process the tool left behind watches the keys, so that Ctrl-C can end
// the wait.
static void attendTool(ToolPipe *tool) {
  bool ended = toolState() == ToolState::Exited;
  attendToolJob();
  if (!ended && toolState() == ToolState::Exited && personAtTerminal() && ownsTerminal()) {
    enterPlainLineModes();
    tool->watchingKeys = true;
  }
}

// The tool has ended and a signal that ends Drelk, or the key's, came: the
// wait for what its leftovers write is over.
static bool endingWhileHeld() {
  return toolState() == ToolState::Exited && (terminatingSignal() != 0 || keyAfterToolEnded());
}

// Reads what was typed while a held relay waits. True when it was the
// interrupt or quit key; anything else is kept for the next prompt.
static bool keyEndsWait(ToolPipe *tool) {
  char keys[256];
  ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
  if (n <= 0) {
    if (n == 0 || errno != EINTR)
      tool->watchingKeys = false;  // the terminal is gone: only the output can end the wait
    return false;
  }
  for (ssize_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(keys[i]);
    if (isTerminalKey(c, TerminalKey::Interrupt) || isTerminalKey(c, TerminalKey::Quit))
      return true;
  }
  keepTypedAhead(keys, static_cast<size_t>(n));
  return false;
}

#ifdef DRELK_HAVE_SPLICE
// Moves the tool's output to ours inside the kernel, without copying it
// through Drelk. Returns false, having moved nothing, where our standard
// output takes no splice (a terminal, a file opened for appending). Each
// wait first sees to the signals noted, with them held: none waits for the
// next piece of output.
static bool spliceRelay(ToolPipe *tool, Relayed *result) {
  int from = tool->fd;
  const volatile sig_atomic_t *noted = signalNoted();
  bool moved = false, grown = false;
  for (;;) {
    if (!waitReadable(from, noted)) {
      if (*noted) {
        attendTool(tool);
        if (endingWhileHeld()) {
          result->kind = Relayed::StoppedWaiting;
          return true;
        }
        continue;
      }
      if (errno == EINTR)
        continue;
      result->kind = Relayed::OutputFailed;  // the wait itself failed: the relay can go no further
      return true;
    }
    ssize_t n = splice(from, nullptr, STDOUT_FILENO, nullptr, 1 << 20, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    if (n > 0) {
      if (n >= bulkPiece && !grown) {
        growPipe(from);
        grown = true;
      }
      moved = true;
      continue;
    }
    if (n == 0)
      return true;
    if (errno == EINTR)
      continue;
    if (errno == EAGAIN) {
      // Our output takes no more for now (a slow reader, or left non-blocking).
      if (waitWritable(STDOUT_FILENO, noted) || *noted || errno == EINTR)
        continue;
      result->kind = Relayed::OutputFailed;
      return true;
    }
    if (!moved && (errno == EINVAL || errno == ENOSYS))
      return false;
    result->kind = Relayed::OutputFailed;
    return true;
  }
}
#endif

// Whether a relay held by a leftover is told of, and after how long: the
// tool has ended, our output is a screen, and the screen is Drelk's to
// write on (a job in the background waits for fg). Null: no telling.
static const struct timespec *heldSilence(const char *notice, bool told) {
  static const struct timespec silence = {heldSilenceMs / 1000, (heldSilenceMs % 1000) * 1000000L};
  bool onScreen = outputIsTerminal() && (!personAtTerminal() || ownsTerminal());
  return notice != nullptr && !told && toolState() == ToolState::Exited && onScreen ? &silence : nullptr;
}

// The held relay's line, on a line of its own wherever the tool left the
// cursor, in the terminal's normal attributes whatever the tool left on.
static void tellHeld(const char *notice) {
  std::string text = screenResetText() + freshLineText() + notice;
  writeAll(STDOUT_FILENO, text.data(), text.size());
}

// Copies the tool's output to ours, each piece as soon as it is read.
static void copyRelay(ToolPipe *tool, char *buffer, size_t size, const char *heldNotice, Relayed *result) {
  bool heldTold = false;
  bool grown = false;
  const volatile sig_atomic_t *noted = signalNoted();
  for (;;) {
    // What the tool wrote before it stopped or ended is shown first; a
    // signal that ends Drelk reaches the tool at once all the same.
    bool readable = false;
    if (*noted) {
      struct pollfd p = {tool->fd, POLLIN, 0};
      readable = poll(&p, 1, 0) > 0;
      if (readable)
        passEndingSignalOn();
      else
        attendTool(tool);
    }
    if (endingWhileHeld()) {
      result->kind = Relayed::StoppedWaiting;
      return;
    }
    if (!readable) {
      bool keyReady = false;
      if (!waitReadable(tool->fd, noted, tool->watchingKeys ? STDIN_FILENO : -1, &keyReady,
                        heldSilence(heldNotice, heldTold))) {
        if (*noted || errno == EINTR)
          continue;
        if (errno == ETIMEDOUT) {
          tellHeld(heldNotice);
          heldTold = true;
          result->endedInReturn = false;
          continue;
        }
        result->kind = Relayed::OutputFailed;  // the wait itself failed: the relay can go no further
        return;
      }
      if (keyReady) {
        if (keyEndsWait(tool)) {
          result->kind = Relayed::StoppedWaiting;
          return;
        }
        continue;
      }
    }
    ssize_t n = read(tool->fd, buffer, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n <= 0)
      return;  // end of output, or a pipe we can't read any more
    if (n >= bulkPiece && !grown) {
      growPipe(tool->fd);
      grown = true;
    }
    result->endedInReturn = buffer[n - 1] == '\r';
    if (!writeAll(STDOUT_FILENO, buffer, static_cast<size_t>(n))) {
      result->kind = Relayed::OutputFailed;
      return;
    }
  }
}

Relayed relayOutput(ToolPipe *run, char *buffer, size_t size, const char *heldNotice) {
  static bool outputGrown = false;  // our standard output stays what it is for the whole run
  if (!outputGrown) {
    growPipe(STDOUT_FILENO);
    outputGrown = true;
  }
  Relayed result;
#ifdef DRELK_HAVE_SPLICE
  // A terminal takes no splice; there the relay also watches the line ends.
  if (!personAtTerminal() && spliceRelay(run, &result))
    return result;
#endif
  copyRelay(run, buffer, size, heldNotice, &result);
  return result;
}

ToolPipe *startTool(const char *tool, const char *const answers[], int count) {
  // The answers are quoted for sh: each reaches the tool as one argument, byte for byte.
  char *text = composeCommand(tool, answers, count);
  if (text == nullptr)
    return nullptr;
  ToolPipe *run = new (std::nothrow) ToolPipe;
  bool started = run != nullptr && startCommand(text, run);
  if (started)
    run->command = text;
  free(text);
  if (!started) {
    delete run;
    return nullptr;
  }
  return run;
}

const char *toolCommand(const ToolPipe *run) { return run->command.c_str(); }

// Whether sh would find an executable named name on PATH.
enum class ToolOnPath { Missing, NotExecutable, Executable };
static ToolOnPath lookUpTool(const char *name);

ToolEnd finishTool(ToolPipe *run, const char *tool) {
  close(run->fd);
  delete run;
  // A tool may still stop after its output has ended: its job stops with it here too.
  int status = 0, execError = 0;
  bool collected = finishToolJob(&status, &execError);
  ToolEnd end;
  if (execError != 0) {
    end.kind = ToolEnd::NeverStarted;
    return end;
  }
  if (collected && WIFEXITED(status)) {
    end.kind = ToolEnd::Exited;
    end.number = static_cast<unsigned long>(WEXITSTATUS(status));
  } else if (collected && WIFSIGNALED(status)) {
    end.kind = ToolEnd::Signaled;
    end.number = static_cast<unsigned long>(WTERMSIG(status));
  }
  // 127 and 126 are the shell's words only when it could not find or run the tool.
  if (end.kind == ToolEnd::Exited && (end.number == 127 || end.number == 126) &&
      lookUpTool(tool) != ToolOnPath::Executable)
    end.kind = end.number == 127 ? ToolEnd::NotFound : ToolEnd::NotRunnable;
  return end;
}

// The search path /bin/sh uses when PATH is unset, as it says itself; empty
// when it can't be asked.
static std::string shellDefaultPath() {
  int ends[2];
  if (pipe(ends) != 0)
    return "";
  std::vector<char *> env;
  for (char **e = environ; *e != nullptr; e++)
    if (strncmp(*e, "PATH=", 5) != 0)
      env.push_back(*e);
  env.push_back(nullptr);
  // Neither end may stay open in the shell beyond its standard output.
  fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  pid_t pid = startShell("printf '%s' \"$PATH\"", ends[1], env.data());
  bool spawned = pid > 0;
  close(ends[1]);
  std::string path;
  char buffer[4096];
  ssize_t n;
  while (spawned && (n = readSome(ends[0], buffer, sizeof buffer)) > 0)
    path.append(buffer, static_cast<size_t>(n));
  close(ends[0]);
  int status;
  while (spawned && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return path;
}

static ToolOnPath lookUpTool(const char *name) {
  const char *path = getenv("PATH");
  // Unset, the shell searches a path of its own; empty, the current folder.
  std::string folders = path != nullptr ? path : shellDefaultPath();
  ToolOnPath found = ToolOnPath::Missing;
  for (size_t at = 0;;) {
    size_t colon = folders.find(':', at);
    std::string folder = folders.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    std::string file = (folder.empty() ? "." : folder) + "/" + name;
    struct stat st;
    // Only a regular file can be a tool: a folder or a device of that name is passed over, as sh does.
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (access(file.c_str(), X_OK) == 0)
        return ToolOnPath::Executable;
      found = ToolOnPath::NotExecutable;
    }
    if (colon == std::string::npos)
      return found;
    at = colon + 1;
  }
}
