// Whether a person sits at a console, and keeping that console sane (Windows).
#include "terminal.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

static bool atTerminal = false;
static bool onScreen = false;
static DWORD savedModes[2];
static bool modesSaved = false;

static HANDLE standard(int which) { return GetStdHandle(which == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE); }

void decidePersonAtTerminal() {
  DWORD mode;
  onScreen = GetConsoleMode(standard(1), &mode) != 0;
  atTerminal = onScreen && GetConsoleMode(standard(0), &mode) != 0;
}

bool personAtTerminal() { return atTerminal; }
bool outputIsTerminal() { return onScreen; }

// The console's modes stand for the shell's: a tool may change them.
void saveShellModes() {
  modesSaved = atTerminal && GetConsoleMode(standard(0), &savedModes[0]) && GetConsoleMode(standard(1), &savedModes[1]);
}

void restoreShellModes() {
  if (!modesSaved)
    return;
  SetConsoleMode(standard(0), savedModes[0]);
  SetConsoleMode(standard(1), savedModes[1]);
}

int terminalKey(TerminalKey) { return -1; }
bool isTerminalKey(unsigned char, TerminalKey) { return false; }
void enterPlainLineModes() {}
bool terminalEchoesControlKeys() { return true; }
void saveStandardFlags() {}
void restoreShellModesAndFlags() { restoreShellModes(); }
bool ownsTerminal() { return atTerminal; }

int terminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  return GetConsoleScreenBufferInfo(standard(1), &info) ? info.dwSize.X : 0;
}

int terminalRows() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  return GetConsoleScreenBufferInfo(standard(1), &info) ? info.srWindow.Bottom - info.srWindow.Top + 1 : 0;
}

// The console keeps no modes a tool could leave for Drelk's text to show in.
std::string screenResetText() { return ""; }
std::string backToStartText(size_t) { return ""; }
std::string clearRowText() { return ""; }

std::string rowEndText() { return ""; }

CursorPlace cursorPlace() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!onScreen || !GetConsoleScreenBufferInfo(standard(1), &info))
    return CursorPlace::Unknown;
  return info.dwCursorPosition.X == 0 ? CursorPlace::LineStart : CursorPlace::Elsewhere;
}

std::string freshLineText() { return cursorPlace() == CursorPlace::Elsewhere ? "\n" : ""; }

void waitBeforeWindowCloses() {
  DWORD processes[2], mode;
  HANDLE in = standard(0);
  // Another process on the console (a cmd.exe) keeps the window open itself.
  if (GetConsoleProcessList(processes, 2) != 1 || !GetConsoleMode(in, &mode))
    return;
  HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (screen != INVALID_HANDLE_VALUE) {
    static const wchar_t text[] = L"Press Enter to close this window.";
    DWORD written;
    WriteConsoleW(screen, text, static_cast<DWORD>(wcslen(text)), &written, nullptr);
    CloseHandle(screen);
  }
  SetConsoleMode(in, mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  wchar_t chunk[64];
  DWORD n = 0;
  while (ReadConsoleW(in, chunk, 64, &n, nullptr) && n > 0 && wmemchr(chunk, L'\n', n) == nullptr &&
         wmemchr(chunk, L'\r', n) == nullptr) {
  }
}

// The code point UTF-8 starts at p with, and its length; 0 for a byte that
// begins no well-formed sequence.
static size_t decodeUtf8(const unsigned char *p, size_t left, unsigned long *code) {
  size_t n = p[0] < 0x80 ? 1 : (p[0] & 0xE0) == 0xC0 ? 2 : (p[0] & 0xF0) == 0xE0 ? 3 : (p[0] & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || n > left)
    return 0;
  unsigned long c = n == 1 ? p[0] : p[0] & (0x7F >> n);
  for (size_t i = 1; i < n; i++) {
    if ((p[i] & 0xC0) != 0x80)
      return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  static const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return 0;
  *code = c;
  return n;
}

// A backslash is shown as itself: on Windows it separates a path's names
// and is never part of one.
size_t nextCharacter(const char *text, size_t left, bool *shown) {
  unsigned long code = 0;
  size_t n = decodeUtf8(reinterpret_cast<const unsigned char *>(text), left, &code);
  // A backslash is a separator here, never part of a name: shown as it is.
  *shown = n > 0 && code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0) &&
           !isBidiControl(static_cast<wchar_t>(code));
  return n;
}

size_t screenWidth(const std::string &text) {
  size_t width = 0;
  for (unsigned char c : text)
    width += (c & 0xC0) != 0x80;
  return width;
}
