// Reading the user's lines and writing Drelk's own text on standard output (POSIX).
#include "console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console_platform.h"
#include "fd_io.h"
#include "job.h"
#include "line_editor.h"
#include "signals.h"
#include "terminal.h"

// Gives each of the standard three that came closed a harmless stand-in, so
// that no pipe or folder Drelk opens later can take its number. Returns
// false when standard output was closed: nothing Drelk says could be seen.
static bool openStandardDescriptors() {
  bool outputOpen = true;
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1)
      continue;
    if (fd == STDOUT_FILENO)
      outputOpen = false;
    int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  return outputOpen;
}

bool startConsole() {
  if (!openStandardDescriptors())
    return false;
  decidePersonAtTerminal();
  saveShellModes();
  // Also what a tool's end needs: SIGCHLD caught, whatever we inherited.
  watchSignals();
  if (outputIsTerminal())
    setlocale(LC_CTYPE, "");  // the terminal's own characters, for editing and for showing names
  if (personAtTerminal() && startLineEditor())
    atexit(stopLineEditor);
  return true;
}

void endByInterrupt() {
  // The shell that reports the interrupt ends the line itself, as after any
  // program the key ends: one written here too would leave an empty line.
  if (personAtTerminal())
    takeBackLineEnd();
  flushOutput();
  stopLineEditor();
  dieBySignal(SIGINT);
}

std::vector<std::string> programArguments(int argc, char **argv) { return std::vector<std::string>(argv, argv + argc); }

void beginLookUp() {
  if (personAtTerminal() && ownsTerminal())
    enterPlainLineModes();
}

bool endLookUp() {
  if (!personAtTerminal() || !ownsTerminal())
    return false;
  bool abandoned = false;
  TerminalKey key = TerminalKey::Interrupt;
  // The keys end a line: whatever was typed comes as whole lines, read without waiting.
  for (;;) {
    struct pollfd ready = {STDIN_FILENO, POLLIN, 0};
    char keys[256];
    ssize_t n = poll(&ready, 1, 0) > 0 ? read(STDIN_FILENO, keys, sizeof keys) : 0;
    if (n <= 0)
      break;
    for (ssize_t i = 0; i < n && !abandoned; i++) {
      unsigned char c = static_cast<unsigned char>(keys[i]);
      if (isTerminalKey(c, TerminalKey::Interrupt) || isTerminalKey(c, TerminalKey::Quit)) {
        abandoned = true;
        key = isTerminalKey(c, TerminalKey::Interrupt) ? TerminalKey::Interrupt : TerminalKey::Quit;
      }
    }
    if (!abandoned)
      keepTypedAhead(keys, static_cast<size_t>(n));
  }
  restoreShellModes();
  if (abandoned)
    writeText(terminalEchoesControlKeys() ? "\n" : key == TerminalKey::Quit ? "^\\\n" : "^C\n");
  return abandoned;
}

void writeError(const char *text) { writeAll(STDERR_FILENO, text, strlen(text)); }

bool writeStandardOutput(const char *data, size_t size) {
  // Drelk's own text is drawn only while its job holds the terminal: after
  // bg it stops here until fg, and takes the shell's modes afresh.
  if (personAtTerminal() && claimTerminal())
    saveShellModes();
  return writeAll(STDOUT_FILENO, data, size);
}

// How many bytes of a UTF-8 byte-order mark the start of input has matched;
// -1 once the start has passed. An editor on Windows writes one.
static int markMatched = 0;
static const char byteOrderMark[] = "\xEF\xBB\xBF";

// The bytes taken for a mark that did not come whole are the line's (every
// bound is far above 2).
static void keepPartialMark(char *buffer, size_t *stored) {
  for (int i = 0; i < markMatched; i++)
    buffer[(*stored)++] = byteOrderMark[i];
  markMatched = -1;
}

// Reads up to a line end, keeping at most maxChars bytes. From a pipe one
// byte at a time: reading ahead would swallow lines that a tool run later
// is meant to read from the same standard input. A terminal gives one line
// at most to a read, up to its line end or to the end-of-input key that
// sent it without one, so there a block is read, and a block that ends with
// no line end is such a line. At a terminal the interrupt and quit keys end
// the line as bytes; after a stop the prompt is shown again. The last line
// of input has no line end when the input ends first (*unended).
static LineResult readPlainLine(const char *prompt, char *buffer, size_t maxChars, size_t *stored,
                                TerminalKey *key, bool *unended) {
  bool atTerminal = personAtTerminal();
  const volatile sig_atomic_t *watch = atTerminal ? signalNoted() : nullptr;
  bool tooLong = false;
  char block[4096];
  size_t have = 0, taken = 0;
  for (;;) {
    char c;
    ssize_t n = 1;
    if (taken < have) {
      c = block[taken++];
    } else if (!takeTypedAhead(&c)) {
      if (have > 0 && have < sizeof block) {
        keepPartialMark(buffer, stored);
        *unended = true;
        return tooLong ? LineResult::TooLong : LineResult::Line;
      }
      have = taken = 0;
      n = readSome(STDIN_FILENO, atTerminal ? block : &c, atTerminal ? sizeof block : 1, watch);
      if (atTerminal && n > 0) {
        have = static_cast<size_t>(n);
        c = block[taken++];
        n = 1;
      }
    }
    if (n < 0 && errno == EINTR && watch != nullptr) {
      if (attendPromptSignals() & Continued) {
        // What was typed before the stop is gone from the screen: it goes from the input too.
        tcflush(STDIN_FILENO, TCIFLUSH);
        *stored = 0;
        tooLong = false;
        enterPlainLineModes();
        std::string again = freshLineText() + prompt;
        writeAll(STDOUT_FILENO, again.data(), again.size());
      }
      continue;
    }
    if (n < 0 && errno != EINTR)
      noteInputFailed(errno);  // not an end: whoever started Drelk is told
    if (n <= 0) {
      if (n < 0 || (*stored == 0 && !tooLong && markMatched <= 0))
        return LineResult::End;
      keepPartialMark(buffer, stored);
      *unended = true;
      return tooLong ? LineResult::TooLong : LineResult::Line;
    }
    if (atTerminal && (isTerminalKey(c, TerminalKey::Interrupt) || isTerminalKey(c, TerminalKey::Quit))) {
      *key = isTerminalKey(c, TerminalKey::Interrupt) ? TerminalKey::Interrupt : TerminalKey::Quit;
      return LineResult::Interrupted;
    }
    if (markMatched >= 0) {
      if (c == byteOrderMark[markMatched]) {
        markMatched = markMatched == 2 ? -1 : markMatched + 1;  // a whole mark is skipped
        continue;
      }
      keepPartialMark(buffer, stored);
    }
    if (c == '\n')
      return tooLong ? LineResult::TooLong : LineResult::Line;
    // A Tab typed is a key, as it is to the line editor: never part of an answer.
    if (atTerminal && c == '\t')
      continue;
    if (*stored < maxChars)
      buffer[(*stored)++] = c;
    else
      tooLong = true;
  }
}

// A terminal that brackets what is pasted marks its start and its end; the
// marks are no part of the line.
static void dropPasteMarks(char *buffer, size_t *stored) {
  std::string line(buffer, *stored);
  for (const char *mark : {"\033[200~", "\033[201~"})
    for (size_t at; (at = line.find(mark)) != std::string::npos;)
      line.erase(at, strlen(mark));
  memcpy(buffer, line.data(), line.size());
  *stored = line.size();
}

// From a regular file a line is read a block at a time, and the file's
// offset, which a tool run later shares, set back to just past its line end:
// two calls for a line instead of one per byte. The offset is always set
// back, so nothing past the line end is ever taken from a tool.
static bool inputIsRegularFile() {
  static int regular = -1;
  if (regular < 0) {
    struct stat st;
    regular = fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && lseek(STDIN_FILENO, 0, SEEK_CUR) != -1;
  }
  return regular == 1;
}

static LineResult readFileLine(char *buffer, size_t maxChars, size_t *stored, bool *unended) {
  bool tooLong = false;
  char block[4096];
  for (;;) {
    ssize_t n = readSome(STDIN_FILENO, block, sizeof block);
    if (n < 0)
      noteInputFailed(errno);  // not an end: whoever started Drelk is told
    if (n == 0 && (*stored > 0 || tooLong)) {
      *unended = true;
      return tooLong ? LineResult::TooLong : LineResult::Line;
    }
    if (n <= 0)
      return LineResult::End;
    // The file's first block holds its whole byte-order mark, if it has one.
    const char *from = block;
    if (markMatched == 0 && n >= 3 && memcmp(block, "\xEF\xBB\xBF", 3) == 0) {
      from += 3;
      n -= 3;
    }
    markMatched = -1;
    const char *end = static_cast<const char *>(memchr(from, '\n', static_cast<size_t>(n)));
    size_t taken = end != nullptr ? static_cast<size_t>(end - from) : static_cast<size_t>(n);
    size_t kept = taken < maxChars - *stored ? taken : maxChars - *stored;
    memcpy(buffer + *stored, from, kept);
    *stored += kept;
    tooLong = tooLong || kept < taken;
    if (end != nullptr) {
      off_t back = static_cast<off_t>(static_cast<size_t>(n) - taken - 1);
      if (back > 0 && lseek(STDIN_FILENO, -back, SEEK_CUR) == -1)
        return LineResult::End;
      return tooLong ? LineResult::TooLong : LineResult::Line;
    }
  }
}

LineResult readPlatformLine(const char *prompt, LineKind kind, char *buffer, size_t maxChars, size_t *stored,
                            const char **after, bool *unended) {
  LineResult result = LineResult::End;
  bool echoKey = false;  // whether Drelk itself must show the key that abandoned the line
  TerminalKey key = TerminalKey::Interrupt;
  // From the background Drelk waits here for fg before it sets a mode or
  // sends the text that waits with the prompt; the continue that ends that
  // wait, a stop asked for meanwhile, a resize: all are seen to before the
  // prompt is drawn, so none of them draws it again or drops what is typed.
  if (personAtTerminal()) {
    if (claimTerminal())
      saveShellModes();
    attendPromptSignals();
  }
  if (lineEditorStarted()) {
    if (!flushOutput())
      return LineResult::End;
    const char *line;
    size_t lineLength;
    EditResult edited = editLine(prompt, kind, &line, &lineLength);
    switch (edited) {
      case EditResult::Unended:
        *unended = true;
        [[fallthrough]];
      case EditResult::Line:
        *stored = lineLength < maxChars ? lineLength : maxChars;
        memcpy(buffer, line, *stored);
        result = lineLength > maxChars ? LineResult::TooLong : LineResult::Line;
        break;
      case EditResult::Interrupted:
      case EditResult::Quit:
        result = LineResult::Interrupted;
        echoKey = true;  // the editor echoes nothing itself
        key = edited == EditResult::Quit ? TerminalKey::Quit : TerminalKey::Interrupt;
        break;
      case EditResult::End:
        if (lineEditorReadError() != 0)
          noteInputFailed(lineEditorReadError());  // not an end: whoever started Drelk is told
        break;
    }
  } else {
    // The keys are keys before the prompt shows: one typed at once is no signal.
    if (personAtTerminal())
      enterPlainLineModes();
    writeText(prompt);
    if (flushOutput()) {
      result = !personAtTerminal() && inputIsRegularFile()
                   ? readFileLine(buffer, maxChars, stored, unended)
                   : readPlainLine(prompt, buffer, maxChars, stored, &key, unended);
      if (personAtTerminal())
        dropPasteMarks(buffer, stored);
      // The terminal echoes the key itself only when it shows control characters.
      echoKey = result == LineResult::Interrupted && !terminalEchoesControlKeys();
    }
    restoreShellModes();
  }
  // Ctrl-D or Ctrl-C leaves the cursor on the prompt's line; what follows starts a line of its own.
  if (personAtTerminal())
    *after = echoKey ? (key == TerminalKey::Quit ? "^\\\n" : "^C\n") : "\n";
  else if (outputIsTerminal())
    *after = "\n";  // the end of a file or a pipe, with the prompt on the screen
  // So does Ctrl-D after text, which gives the line: neither the terminal nor the editor ends it.
  if (*unended && personAtTerminal())
    writeText("\n");
  return result;
}
