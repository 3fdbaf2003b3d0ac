// Whether a person sits at a terminal, and keeping that terminal sane.
#include "terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

static bool atTerminal = false;
static bool onScreen = false;

void decidePersonAtTerminal() {
  onScreen = isatty(STDOUT_FILENO);
  atTerminal = onScreen && isatty(STDIN_FILENO);
}

bool personAtTerminal() { return atTerminal; }

bool outputIsTerminal() { return onScreen; }

static struct termios shellModes;
static volatile bool shellModesSaved = false;
static int savedFlags[2] = {-1, -1};

void saveShellModes() {
  struct termios now;
  // Whatever they are, canonical or not: they are what Drelk gives back.
  if (atTerminal && tcgetattr(STDIN_FILENO, &now) == 0) {
    shellModes = now;
    shellModesSaved = true;
  }
}

void restoreShellModes() {
  // TCSADRAIN, not TCSAFLUSH: what the user typed ahead stays to be read.
  // Only from the foreground: a job in the background sets no modes.
  if (atTerminal && shellModesSaved && tcgetpgrp(STDIN_FILENO) == getpgrp())
    tcsetattr(STDIN_FILENO, TCSADRAIN, &shellModes);
}

static cc_t keyIndex(TerminalKey key) {
  switch (key) {
    case TerminalKey::Interrupt:
      return VINTR;
    case TerminalKey::Quit:
      return VQUIT;
    case TerminalKey::Suspend:
      break;
  }
  return VSUSP;
}

int terminalKey(TerminalKey key) {
  if (!shellModesSaved)
    return -1;
  cc_t c = shellModes.c_cc[keyIndex(key)];
  return c == _POSIX_VDISABLE ? -1 : c;
}

bool isTerminalKey(unsigned char c, TerminalKey key) { return terminalKey(key) == c; }

void enterPlainLineModes() {
  if (!atTerminal || !shellModesSaved)
    return;
  // Derived from what Drelk was given, canonical or not: the terminal
  // gathers the line, Enter ends it, and the suspend key is a signal.
  struct termios modes = shellModes;
  modes.c_lflag |= ICANON | ISIG | ECHO | ECHOE;
  modes.c_iflag |= ICRNL;
  modes.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
  modes.c_cc[VINTR] = modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  // Each ends the line it is typed on, so the read returns at once with it.
  modes.c_cc[VEOL] = shellModes.c_cc[VINTR];
#ifdef VEOL2
  modes.c_cc[VEOL2] = shellModes.c_cc[VQUIT];
#endif
  tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
}

bool terminalEchoesControlKeys() {
#ifdef ECHOCTL
  return shellModesSaved && (shellModes.c_lflag & ECHO) && (shellModes.c_lflag & ECHOCTL);
#else
  return false;
#endif
}

void saveStandardFlags() {
  if (!atTerminal)
    return;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO})
    savedFlags[fd] = fcntl(fd, F_GETFL);
}

void restoreShellModesAndFlags() {
  if (!atTerminal)
    return;
  restoreShellModes();
  for (int fd : {STDIN_FILENO, STDOUT_FILENO})
    if (savedFlags[fd] != -1 && fcntl(fd, F_GETFL) != savedFlags[fd])
      fcntl(fd, F_SETFL, savedFlags[fd]);
}

bool ownsTerminal() { return atTerminal && tcgetpgrp(STDIN_FILENO) == getpgrp(); }

int terminalColumns() {
  struct winsize ws;
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
}

CursorPlace cursorPlace() { return CursorPlace::Unknown; }

std::string freshLineText() {
  // A full row of blanks: from column 1 it ends on that row, and the carriage
  // return goes back to its start; from anywhere else it wraps onto the next.
  // A width of 0 (a serial line's) is unknown: a line end is sure.
  int columns = terminalColumns();
  return columns > 0 ? std::string(static_cast<size_t>(columns), ' ') + "\r" : "\n";
}

size_t nextCharacter(const char *text, size_t left, bool *shown) {
  mbstate_t state = {};
  wchar_t wc;
  size_t n = mbrtowc(&wc, text, left, &state);
  if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0)
    return 0;
  // A backslash is escaped too, so that an escape in the text can't pass for one of ours.
  *shown = iswprint(wc) && !isBidiControl(wc) && !(n == 1 && *text == '\\');
  return n;
}

size_t screenWidth(const std::string &text) {
  size_t width = 0;
  mbstate_t state = {};
  for (size_t at = 0; at < text.size();) {
    wchar_t wc;
    size_t n = mbrtowc(&wc, text.data() + at, text.size() - at, &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
      state = mbstate_t();
      width++;
      at++;
      continue;
    }
    int w = wcwidth(wc);
    width += w > 0 ? static_cast<size_t>(w) : 0;
    at += n;
  }
  return width;
}

void waitBeforeWindowCloses() {}
