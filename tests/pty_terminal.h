// A program on the other side of a pseudo-terminal, driven as a person would.
#ifndef DRELK_TESTS_PTY_TERMINAL_H
#define DRELK_TESTS_PTY_TERMINAL_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "drelk_harness.h"

struct TerminalOptions {
  std::vector<std::string> env;       // beside drelkEnvironment()'s
  std::vector<std::string> program;   // what runs at the terminal; drelk when empty
  bool nonBlocking = false;           // standard input left non-blocking
  bool pipedInput = false;            // standard input a pipe fed by feed(), output the terminal
  bool errorsOnScreen = false;        // standard error the terminal too (a shell's prompt goes there)
  bool nonCanonical = false;          // the terminal starts without canonical input (stty -icanon)
};

class Terminal {
 public:
  explicit Terminal(Scratch &scratch, const TerminalOptions &options = {}) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
      return;
    if (options.nonCanonical) {
      struct termios t;
      if (tcgetattr(master, &t) != 0)
        return;
      t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
      tcsetattr(master, TCSANOW, &t);
    }
    givenModes = modes();
    int feedEnds[2] = {-1, -1};
    if (options.pipedInput && pipe(feedEnds) != 0)
      return;
    // Everything the child needs is made here: after fork it only redirects and execs.
    std::string slave = ptsname(master);
    std::string errPath = scratch.root + "/stderr";
    // HOME points at the scratch folder so that no ~/.editrc of the user's applies.
    std::vector<std::string> extra = {"HOME=" + scratch.root, "TERM=xterm"};
    extra.insert(extra.end(), options.env.begin(), options.env.end());
    std::vector<std::string> env = drelkEnvironment(scratch, extra),
                             args = options.program.empty() ? std::vector<std::string>{DRELK_BINARY}
                                                            : options.program;
    std::vector<char *> argv = pointersTo(args), envp = pointersTo(env);
    struct winsize size = {24, 80, 0, 0};
    bool nonBlocking = options.nonBlocking, errorsOnScreen = options.errorsOnScreen;
    pid = fork();
    if (pid == 0) {
      setsid();
      int tty = open(slave.c_str(), O_RDWR);
#ifdef TIOCSCTTY
      ioctl(tty, TIOCSCTTY, 0);  // where opening it did not make it the controlling terminal already
#endif
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ioctl(tty, TIOCSWINSZ, &size);
      int in = feedEnds[0] >= 0 ? feedEnds[0] : tty;
      if (tty < 0 || err < 0 || dup2(in, 0) < 0 || dup2(tty, 1) < 0 || dup2(errorsOnScreen ? tty : err, 2) < 0 ||
          chdir(scratch.work.c_str()) != 0)
        _exit(120);
      if (nonBlocking)
        fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
      close(master);
      close(tty);
      close(err);
      if (feedEnds[0] >= 0) {
        close(feedEnds[0]);
        close(feedEnds[1]);
      }
      execve(args[0].c_str(), argv.data(), envp.data());
      _exit(123);
    }
    if (feedEnds[0] >= 0) {
      close(feedEnds[0]);
      feeder = feedEnds[1];
    }
  }
  ~Terminal() {
    if (feeder >= 0)
      close(feeder);
    if (pid > 0 && !exited) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    if (master >= 0)
      close(master);
  }
  Terminal(const Terminal &) = delete;
  Terminal &operator=(const Terminal &) = delete;

  bool ready() const { return pid > 0; }
  pid_t process() const { return pid; }

  void type(const std::string &keys) {
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // With pipedInput: writes text to the program's standard input.
  void feed(const std::string &text) {
    ASSERT_EQ(write(feeder, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // With pipedInput: ends the program's standard input.
  void endFeed() {
    close(feeder);
    feeder = -1;
  }

  // Reads the screen until text shows after what was waited for before. After
  // a prompt, also waits until the line editor has the terminal in its own
  // mode: keys typed a moment earlier would meet the terminal's line
  // discipline instead (a Ctrl-D there can be lost in the switch). On a
  // failure, says what was missed and what the screen showed instead.
  ::testing::AssertionResult waitFor(const std::string &text) {
    ::testing::AssertionResult shown = waitForText(text);
#ifdef DRELK_HAVE_LINE_EDITING
    if (shown && text.size() >= 4 && text.compare(text.size() - 4, 4, "--> ") == 0 && !waitForModes(false))
      return ::testing::AssertionFailure() << "the line editor never took the terminal after \"" << escaped(text)
                                           << "\"";
#endif
    return shown;
  }

  // Waits until the terminal's canonical mode is on (or off).
  bool waitForModes(bool canonical) {
    for (int i = 0; i < 5000; i++) {
      struct termios t;
      if (tcgetattr(master, &t) == 0 && ((t.c_lflag & ICANON) != 0) == canonical)
        return true;
      usleep(1000);
    }
    return false;
  }

  // Waits for prompt, then types keys at it.
  ::testing::AssertionResult answer(const std::string &prompt, const std::string &keys) {
    ::testing::AssertionResult shown = waitFor(prompt);
    if (shown)
      type(keys);
    return shown;
  }

  ::testing::AssertionResult waitForText(const std::string &text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      size_t found = screen.find(text, seen);
      if (found != std::string::npos) {
        seen = found + text.size();
        return ::testing::AssertionSuccess();
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        return missed(text, "in 10 seconds");
      if (!readScreen(static_cast<int>(left.count())))
        return missed(text, "before the program ended");
    }
  }

  // Takes in what the program writes for a while; false once it has gone.
  // For a wait that polls its own condition between reads: never a wait by
  // itself, since a quiet screen says nothing on a busy machine.
  bool settle(int milliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        return true;
      if (!readScreen(static_cast<int>(left.count())))
        return false;
    }
  }

  // Takes in everything written so far, waiting for nothing more: after a
  // positive event (the program stopped, say), all it wrote before that.
  bool takeIn() {
    for (;;) {
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0)
        return true;
      if (!readScreen(0))
        return false;
    }
  }

  // Takes in everything written so far and counts it as waited for: a
  // text waited for next must come after this moment.
  bool passOver() {
    bool open = takeIn();
    seen = screen.size();
    return open;
  }

  // The terminal's foreground process group, as its master sees it.
  pid_t foreground() const { return tcgetpgrp(master); }

  // What came on the screen after what was last waited for.
  std::string unseen() const { return screen.substr(seen); }

  // Tells the program the screen has a new size, as a terminal window does.
  void resize(unsigned short rows, unsigned short columns) {
    struct winsize size = {rows, columns, 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
  }

  // Whether the terminal is as a shell keeps it: canonical input, echo, and
  // Ctrl-C a signal.
  bool shellModes() {
    struct termios t;
    return tcgetattr(master, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG) &&
           t.c_cc[VINTR] == 3;
  }

  // The terminal's modes as the program leaves them.
  std::string modes() {
    struct termios t;
    if (tcgetattr(master, &t) != 0)
      return "";
    return std::to_string(t.c_iflag) + ":" + std::to_string(t.c_oflag) + ":" + std::to_string(t.c_lflag) + ":" +
           std::string(reinterpret_cast<const char *>(t.c_cc), sizeof t.c_cc);
  }

  // Waits for the program to end; its wait status, or -1 when it does not.
  int finish() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!exited && std::chrono::steady_clock::now() < deadline) {
      char buffer[4096];
      struct pollfd p = {master, POLLIN, 0};
      ssize_t n = poll(&p, 1, 10) > 0 ? read(master, buffer, sizeof buffer) : 0;
      if (n > 0)
        screen.append(buffer, static_cast<size_t>(n));
      else
        usleep(1000);  // a closed terminal polls ready at once
      exited = waitpid(pid, &status, WNOHANG) == pid;
    }
    return exited ? status : -1;
  }

  // Everything the program has written to the terminal. For a failure
  // message, readable(screen) shows its end with the control bytes escaped.
  std::string screen;
  std::string givenModes;  // the terminal's modes as the program was started with them

 private:
  ::testing::AssertionResult missed(const std::string &text, const char *when) const {
    std::string since = unseen();
    return ::testing::AssertionFailure() << "\"" << escaped(text) << "\" did not show " << when
                                         << "; after what was last waited for, the screen shows "
                                         << (since.empty() ? "nothing" : std::to_string(since.size()) + " bytes:\n" +
                                                                             readable(since));
  }

  // Reads what the screen has within milliseconds; false once the program has gone.
  bool readScreen(int milliseconds) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, milliseconds) <= 0)
      return true;
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0)
      return false;  // EIO on the master: the program has gone
    screen.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int master = -1;
  int feeder = -1;
  pid_t pid = -1;
  int status = 0;
  bool exited = false;
  size_t seen = 0;
};

// What puts an xterm's screen back after a tool, by the terminal's own
// description as tput reads it (or, with no terminfo here, by what the
// xterm family does), then bracketed paste and mouse reporting off.
inline std::string xtermReset() {
  std::string text;
  FILE *p = popen("for c in sgr0 cnorm rmkx smam; do tput -T xterm $c || exit 1; done 2>/dev/null", "r");
  char buffer[256];
  size_t n;
  while (p != nullptr && (n = fread(buffer, 1, sizeof buffer, p)) > 0)
    text.append(buffer, n);
  if (p == nullptr || pclose(p) != 0)
    text = "\033[m\033[?25h\033[?1l\033>";
  return text + "\033[?2004l\033[?1006l\033[?1003l\033[?1002l\033[?1000l";
}

// What Drelk writes after a tool on an 80-column xterm, so that its next
// line starts in column 1, in normal attributes, wherever the tool left the
// cursor.
inline const std::string screenReset = xtermReset();
inline const std::string freshLine = screenReset + std::string(80, ' ') + "\r";

#endif
