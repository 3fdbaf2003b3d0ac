// What the terminal named by TERM can be told: read from its compiled
// terminfo entry, as the terminal's own description, with no library (a
// fresh system has neither the library's headers nor always its link name);
// where the system holds no entry at all, from what the well-known families
// of terminal are known to do.
#include "terminal.h"
#include "terminfo.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The standard capabilities by their place in the entry's string table, the
// extended ones by name.
const int standardIndex[] = {2, 6, 7, 16, 19, 114, 39, 88, 151, 355, 112, -1};
const char *const extendedName[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, "BD"};
// The booleans by their place: automatic margins (am), and a wrap that
// waits for the next character after the last column (xenl).
const int autoMarginsIndex = 1, lateWrapIndex = 4;

int number16(const unsigned char *p) {
  int n = p[0] | (p[1] << 8);
  return n >= 0x8000 ? n - 0x10000 : n;
}

// The string at offset in table, padding ("$<5>") left out; empty when absent.
std::string stringAt(const unsigned char *table, size_t size, int offset) {
  if (offset < 0 || static_cast<size_t>(offset) >= size)
    return "";
  const char *s = reinterpret_cast<const char *>(table) + offset;
  size_t length = strnlen(s, size - static_cast<size_t>(offset));
  std::string out;
  for (size_t i = 0; i < length; i++) {
    const char *close;
    if (s[i] == '$' && i + 1 < length && s[i + 1] == '<' &&
        (close = static_cast<const char *>(memchr(s + i, '>', length - i))) != nullptr) {
      i = static_cast<size_t>(close - s);
      continue;
    }
    out += s[i];
  }
  return out;
}

}  // namespace

// The format of term(5): a header, the names, booleans, numbers, string
// offsets and table, then the extended part.
bool parseTerminfoEntry(const std::vector<unsigned char> &data, TerminfoDescription *d) {
  const unsigned char *p = data.data();
  size_t size = data.size();
  if (size < 12)
    return false;
  int magic = number16(p);
  size_t numberSize = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
  if (numberSize == 0)
    return false;
  int namesSize = number16(p + 2), booleans = number16(p + 4), numbers = number16(p + 6),
      strings = number16(p + 8), tableSize = number16(p + 10);
  if (namesSize < 0 || booleans < 0 || numbers < 0 || strings < 0 || tableSize < 0)
    return false;
  size_t at = 12 + static_cast<size_t>(namesSize) + static_cast<size_t>(booleans);
  if (at > size)
    return false;
  const unsigned char *flags = p + 12 + namesSize;
  bool wrapsLate = booleans > lateWrapIndex && flags[autoMarginsIndex] == 1 && flags[lateWrapIndex] == 1;
  at += at % 2;
  at += static_cast<size_t>(numbers) * numberSize;
  size_t offsets = at, table = offsets + 2 * static_cast<size_t>(strings);
  if (table + static_cast<size_t>(tableSize) > size)
    return false;
  for (int c = 0; c < CapabilityCount; c++)
    if (standardIndex[c] >= 0 && standardIndex[c] < strings)
      d->text[c] = stringAt(p + table, static_cast<size_t>(tableSize),
                            number16(p + offsets + 2 * static_cast<size_t>(standardIndex[c])));
  d->wrapsLate = wrapsLate;
  d->found = true;

  // The extended part: its own counts, values, and then the names of all its
  // capabilities, booleans and numbers first, after the last value string.
  at = table + static_cast<size_t>(tableSize);
  at += at % 2;
  if (at + 10 > size)
    return true;
  int extBooleans = number16(p + at), extNumbers = number16(p + at + 2), extStrings = number16(p + at + 4),
      extTableSize = number16(p + at + 8);
  if (extBooleans < 0 || extNumbers < 0 || extStrings < 0 || extTableSize < 0)
    return true;
  at += 10 + static_cast<size_t>(extBooleans);
  at += at % 2;
  at += static_cast<size_t>(extNumbers) * numberSize;
  size_t names = static_cast<size_t>(extBooleans + extNumbers + extStrings);
  size_t extOffsets = at, extTable = extOffsets + 2 * (static_cast<size_t>(extStrings) + names);
  if (extTable + static_cast<size_t>(extTableSize) > size)
    return true;
  const unsigned char *values = p + extTable;
  size_t valuesEnd = 0;
  for (int i = 0; i < extStrings; i++) {
    int offset = number16(p + extOffsets + 2 * static_cast<size_t>(i));
    if (offset >= 0 && offset < extTableSize)
      valuesEnd = std::max(valuesEnd, static_cast<size_t>(offset) +
                                          strnlen(reinterpret_cast<const char *>(values) + offset,
                                                  static_cast<size_t>(extTableSize - offset)) + 1);
  }
  if (valuesEnd > static_cast<size_t>(extTableSize))
    return true;
  for (int i = 0; i < extStrings; i++) {
    size_t nameSlot = static_cast<size_t>(extBooleans + extNumbers + i);
    std::string name = stringAt(values + valuesEnd, static_cast<size_t>(extTableSize) - valuesEnd,
                                number16(p + extOffsets + 2 * (static_cast<size_t>(extStrings) + nameSlot)));
    for (int c = 0; c < CapabilityCount; c++)
      if (extendedName[c] != nullptr && name == extendedName[c])
        d->text[c] = stringAt(values, static_cast<size_t>(extTableSize),
                              number16(p + extOffsets + 2 * static_cast<size_t>(i)));
  }
  return true;
}

namespace {

// The first 32 KiB of a regular file, in data; false for anything else. A
// FIFO or a device where an entry should be (TERMINFO may point anywhere)
// is opened without waiting for a writer, and never read.
bool readRegularFile(const std::string &path, std::vector<unsigned char> *data) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  data->assign(regular ? 32768 : 0, 0);
  size_t got = 0;
  while (got < data->size()) {
    ssize_t n = read(fd, data->data() + got, data->size() - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  data->resize(got);
  return regular;
}

bool readEntry(const std::string &folder, const std::string &term, TerminfoDescription *d) {
  if (folder.empty())
    return false;
  char hex[3];
  snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string &sub : {std::string(1, term[0]), std::string(hex)}) {
    std::vector<unsigned char> data;
    if (readRegularFile(folder + "/" + sub + "/" + term, &data) && parseTerminfoEntry(data, d))
      return true;
  }
  return false;
}

// Where the entries are looked for, in the order the terminfo library looks.
bool findEntry(const std::string &term, TerminfoDescription *d) {
  const char *env = getenv("TERMINFO");
  if (env != nullptr && readEntry(env, term, d))
    return true;
  const char *home = getenv("HOME");
  if (home != nullptr && *home != '\0' && readEntry(std::string(home) + "/.terminfo", term, d))
    return true;
  const char *systemFolders[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo",
                                 "/usr/share/lib/terminfo", "/usr/local/share/terminfo"};
  const char *dirs = getenv("TERMINFO_DIRS");
  if (dirs != nullptr) {
    std::string list = dirs;
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(':', start);
      if (end == std::string::npos)
        end = list.size();
      std::string folder = list.substr(start, end - start);
      if (folder.empty()) {
        for (const char *f : systemFolders)
          if (readEntry(f, term, d))
            return true;
      } else if (readEntry(folder, term, d)) {
        return true;
      }
      start = end + 1;
    }
    return false;
  }
  for (const char *f : systemFolders)
    if (readEntry(f, term, d))
      return true;
  return false;
}

// Families of terminal and what they do, for a system with no entry for
// TERM: each speaks ECMA-48 and the private modes marked.
enum Family { Ansi = 1, CursorShown = 2, Keypad = 4, Mouse = 8, Paste = 16, XtermLike = 31 };
const struct {
  const char *name;  // TERM is this, or begins with it and a '-'
  int does;
} families[] = {
    {"xterm", XtermLike},     {"screen", XtermLike},    {"tmux", XtermLike},  {"rxvt", XtermLike},
    {"alacritty", XtermLike}, {"kitty", XtermLike},     {"foot", XtermLike},
    {"st", XtermLike},        {"konsole", XtermLike},   {"gnome", XtermLike}, {"vte", XtermLike},
    {"wezterm", XtermLike},   {"putty", XtermLike},     {"linux", Ansi | CursorShown | Mouse},
    {"vt220", Ansi | CursorShown | Keypad}, {"vt100", Ansi | Keypad}, {"vt102", Ansi | Keypad},
    {"ansi", Ansi},
};

int familyOf(const std::string &term) {
  for (const auto &f : families) {
    size_t n = strlen(f.name);
    if (term.compare(0, n, f.name) == 0 && (term.size() == n || term[n] == '-'))
      return f.does;
  }
  return 0;
}

const TerminfoDescription &description() {
  static TerminfoDescription d;
  static bool looked = false;
  if (looked)
    return d;
  looked = true;
  const char *env = getenv("TERM");
  std::string term = env != nullptr ? env : "";
  // A name is one file name in the database, never a path.
  if (term.empty() || term.find('/') != std::string::npos || term[0] == '.')
    return d;
  int family = familyOf(term);
  d.pasteFamily = (family & Paste) != 0;
  d.mouseFamily = (family & Mouse) != 0;
  if (findEntry(term, &d) || family == 0)
    return d;
  d.found = true;
  d.text[CarriageReturn] = "\r";
  if (family & Ansi) {
    d.text[ClearToRowEnd] = "\033[K";
    d.text[ClearToScreenEnd] = "\033[J";
    d.text[CursorUp] = "\033[A";
    d.text[CursorUpBy] = "\033[%p1%dA";
    d.text[CursorRightBy] = "\033[%p1%dC";
    d.wrapsLate = true;
    d.text[NormalAttributes] = "\033[m";
  }
  if (family & CursorShown)
    d.text[CursorNormal] = "\033[?25h";
  if (family & Keypad)
    d.text[KeypadOff] = "\033[?1l\033>";
  if (family & Mouse)
    d.text[MouseKey] = "\033[M";
  return d;
}

}  // namespace

std::string screenResetText() {
  const TerminfoDescription &d = description();
  std::string text = d.text[NormalAttributes] + d.text[CursorNormal] + d.text[KeypadOff] + d.text[AutoMarginsOn];
  if (!d.text[BracketedPasteOff].empty())
    text += d.text[BracketedPasteOff];
  else if (d.pasteFamily)
    text += "\033[?2004l";
  // A terminal whose mouse key is the xterm protocol's reports the mouse in it.
  const std::string &mouse = d.text[MouseKey];
  if (mouse.compare(0, 3, "\033[M") == 0 || mouse.compare(0, 3, "\033[<") == 0 || (mouse.empty() && d.mouseFamily))
    text += "\033[?1006l\033[?1003l\033[?1002l\033[?1000l";
  return text;
}

// A capability whose one parameter is written as a decimal number (%p1%d,
// and no other %), with n in its place; empty for any other.
std::string withNumber(const std::string &capability, size_t n) {
  size_t parameter = capability.find("%p1%d");
  if (parameter == std::string::npos || capability.find('%') != parameter ||
      capability.find('%', parameter + 5) != std::string::npos)
    return "";
  return capability.substr(0, parameter) + std::to_string(n) + capability.substr(parameter + 5);
}

std::string backToStartText(size_t rowsUp) {
  const TerminfoDescription &d = description();
  const std::string &cr = d.text[CarriageReturn], &clear = d.text[ClearToScreenEnd];
  if (cr.empty() || clear.empty())
    return "";
  std::string up;
  if (rowsUp == 0) {
  } else if (!(up = withNumber(d.text[CursorUpBy], rowsUp)).empty()) {
  } else if (!d.text[CursorUp].empty()) {
    for (size_t i = 0; i < rowsUp; i++)
      up += d.text[CursorUp];
  } else {
    return "";
  }
  return cr + up + clear;
}

std::string rowEndText() {
  const TerminfoDescription &d = description();
  int columns = terminalColumns();
  if (!d.wrapsLate || columns <= 0)
    return "";
  std::string right = withNumber(d.text[CursorRightBy], static_cast<size_t>(columns));
  return right.empty() ? "" : right + " ";
}

std::string clearRowText() {
  const TerminfoDescription &d = description();
  return d.text[CarriageReturn].empty() || d.text[ClearToRowEnd].empty() ? ""
                                                                         : d.text[CarriageReturn] + d.text[ClearToRowEnd];
}

int terminalRows() {
  struct winsize ws;
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 ? ws.ws_row : 0;
}
