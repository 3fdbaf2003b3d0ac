// Reading the user's lines and writing Drelk's own text (Windows): at a
// console in UTF-16 with ReadConsoleW and WriteConsoleW, whatever its code
// page; from and to pipes and files as bytes.
#include "console.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "console_platform.h"
#include "line_editor.h"
#include "signals.h"
#include "terminal.h"
#include "win32_io.h"
#include "win32_text.h"

static HANDLE input, output;
static bool inputIsConsole = false;

bool startConsole() {
  input = GetStdHandle(STD_INPUT_HANDLE);
  output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE)
    return false;
  decidePersonAtTerminal();
  DWORD mode;
  inputIsConsole = GetConsoleMode(input, &mode) != 0;
  saveShellModes();
  watchSignals();
  if (personAtTerminal())
    startLineEditor();
  return true;
}

void endByInterrupt() {
  flushOutput();
  dieBySignal(SIGINT);
}

// Only the user's own home is looked up here, without asking anyone: nothing to abandon.
void beginLookUp() {}
bool endLookUp() { return false; }

void writeError(const char *text) { writeHandle(GetStdHandle(STD_ERROR_HANDLE), text, strlen(text)); }

bool writeStandardOutput(const char *data, size_t size) {
  if (!outputIsTerminal())
    return writeHandle(output, data, size);
  std::wstring wide = toUtf16(std::string(data, size));
  return writeConsoleText(output, wide.data(), wide.size());
}

// Keeps at most maxChars bytes of line in buffer.
static LineResult keep(const std::string &line, char *buffer, size_t maxChars, size_t *stored) {
  *stored = line.size() < maxChars ? line.size() : maxChars;
  memcpy(buffer, line.data(), *stored);
  return line.size() > maxChars ? LineResult::TooLong : LineResult::Line;
}

// A line typed at a console whose output goes elsewhere (drelk.exe | tee
// log), in UTF-16 as the console's own line editing gives it: Enter ends it,
// Ctrl-C abandons it. The console wakes the read at a Tab, which goes no
// further: the line goes on being edited without it. Nothing goes to the
// output after an abandoned line: it is no screen.
static LineResult readConsoleLine(char *buffer, size_t maxChars, size_t *stored, bool *unended) {
  std::wstring line;
  LineResult result = LineResult::End;
  static wchar_t chunk[4096];
  DWORD kept = 0;  // what the next read goes on editing
  forgetControlC();
  for (;;) {
    CONSOLE_READCONSOLE_CONTROL wake = {sizeof wake, kept, 1UL << '\t', 0};
    DWORD n = 0;
    bool pressed = takeControlC();
    BOOL ok = FALSE;
    DWORD why = 0;
    if (!pressed) {
      setLineRead(true);
      ok = ReadConsoleW(input, chunk, sizeof chunk / sizeof chunk[0], &n, &wake);
      why = ok ? 0 : GetLastError();
      setLineRead(false);
      // Windows ends the read at Ctrl-C before its handler has run: a moment for it.
      if (!ok || n == 0)
        WaitForSingleObject(controlCEvent(), 500);
    }
    if (pressed || takeControlC()) {
      result = LineResult::Interrupted;
      break;
    }
    // A read ended with nothing, not even a line end, is Ctrl-C's doing too:
    // its handler is late, and when it comes it must not end Drelk at the menu.
    if (why == ERROR_OPERATION_ABORTED || (ok && n == 0)) {
      owePress();
      result = LineResult::Interrupted;
      break;
    }
    if (!ok || n == 0)
      break;
    std::wstring got(chunk, n);
    size_t tab = got.find(L'\t');
    if (tab != std::wstring::npos && got.find(L'\n') == std::wstring::npos) {
      got.erase(tab, 1);
      kept = static_cast<DWORD>(got.size());
      memcpy(chunk, got.data(), got.size() * sizeof(wchar_t));
      continue;
    }
    kept = 0;
    line += got;
    size_t end = line.find(L'\n');
    if (end == std::wstring::npos)
      continue;
    line.resize(end > 0 && line[end - 1] == L'\r' ? end - 1 : end);
    // Ctrl-Z and Enter: the console's end of input; after text, that text
    // is the last line, without its line end.
    size_t endOfInput = line.find(static_cast<wchar_t>(0x1A));
    if (endOfInput == 0)
      break;
    if (endOfInput != std::wstring::npos) {
      line.resize(endOfInput);
      *unended = true;
    }
    result = keep(toUtf8(line), buffer, maxChars, stored);
    break;
  }
  return result;
}

// Bytes read at the start of input while looking for a byte-order mark,
// and whether the input is UTF-16LE (what PowerShell 5's > writes).
static std::string startBytes;
static bool startSeen = false, utf16Input = false;

static bool readInputByte(char *c) {
  DWORD n = 0;
  return ReadFile(input, c, 1, &n, nullptr) && n == 1;
}

static bool readByte(char *c) {
  if (startBytes.empty())
    return readInputByte(c);
  *c = startBytes[0];
  startBytes.erase(0, 1);
  return true;
}

// Looks once at the start of input: UTF-8's byte-order mark is skipped,
// UTF-16LE's makes every line UTF-16; other bytes stay to be read.
static void readByteOrderMark() {
  startSeen = true;
  char c;
  if (!readInputByte(&c))
    return;
  const std::string mark = c == '\xFF' ? "\xFF\xFE" : "\xEF\xBB\xBF";
  startBytes = c;
  while (startBytes.size() < mark.size() && startBytes == mark.substr(0, startBytes.size()) && readInputByte(&c))
    startBytes += c;
  if (startBytes == mark) {
    utf16Input = mark.size() == 2;
    startBytes.clear();
  }
}

// A line from a pipe or a file, a byte at a time so that a tool started
// later can read the next one; a CR before the line end is cut off with it.
static LineResult readByteLine(char *buffer, size_t maxChars, size_t *stored, bool *unended) {
  if (!startSeen)
    readByteOrderMark();
  std::string line;
  std::wstring wide;
  bool tooLong = false;
  for (;;) {
    char c, high = 0;
    if (!readByte(&c) || (utf16Input && !readByte(&high))) {
      // The last line, as Notepad saves it: no line end after it.
      if (line.empty() && wide.empty() && !tooLong)
        return LineResult::End;
      *unended = true;
      break;
    }
    wchar_t unit = static_cast<wchar_t>(static_cast<unsigned char>(c) | static_cast<unsigned char>(high) << 8);
    if (utf16Input ? unit == L'\n' : c == '\n')
      break;
    // Each UTF-16 unit makes one UTF-8 byte or more.
    if ((utf16Input ? wide.size() : line.size()) > maxChars)
      tooLong = true;
    else if (utf16Input)
      wide += unit;
    else
      line += c;
  }
  if (utf16Input) {
    if (!wide.empty() && wide.back() == L'\r' && !tooLong)
      wide.pop_back();
    line = toUtf8(wide);
  } else if (!line.empty() && line.back() == '\r' && !tooLong) {
    line.pop_back();
  }
  LineResult result = keep(line, buffer, maxChars, stored);
  return tooLong ? LineResult::TooLong : result;
}

LineResult readPlatformLine(const char *prompt, LineKind kind, char *buffer, size_t maxChars, size_t *stored,
                            const char **after, bool *unended) {
  if (lineEditorStarted()) {
    // The editor writes its prompt to the console itself: what waits goes first.
    if (!flushOutput())
      return LineResult::End;
    const char *line;
    size_t lineLength;
    switch (editLine(prompt, kind, &line, &lineLength)) {
      case EditResult::Unended:
        *unended = true;
        return keep(std::string(line, lineLength), buffer, maxChars, stored);
      case EditResult::Line:
        return keep(std::string(line, lineLength), buffer, maxChars, stored);
      case EditResult::Interrupted:
      case EditResult::Quit:
        *after = "^C\n";
        return LineResult::Interrupted;
      case EditResult::End:
        *after = "\n";
        return LineResult::End;
    }
  }
  writeText(prompt);
  if (!flushOutput())
    return LineResult::End;
  // The console is read as a console whenever it is standard input, so
  // that what is typed reaches the tool exactly, wherever Drelk's output goes.
  if (inputIsConsole)
    return readConsoleLine(buffer, maxChars, stored, unended);
  return readByteLine(buffer, maxChars, stored, unended);
}

// The C runtime's wide argv, which a program with a narrow main is not given.
extern "C" int __cdecl __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***env, int expandWildcards,
                                      int *startInfo);

// argv holds the arguments in the ANSI code page, which can't hold every
// name (a save dropped onto drelk.exe from a folder named in Cyrillic); the
// wide argv holds them whole.
std::vector<std::string> programArguments(int argc, char **argv) {
  int wideCount = 0, newMode = 0;
  wchar_t **wide = nullptr, **environment = nullptr;
  std::vector<std::string> arguments;
  if (__wgetmainargs(&wideCount, &wide, &environment, 0, &newMode) == 0 && wide != nullptr && wideCount == argc) {
    for (int i = 0; i < argc; i++)
      arguments.push_back(toUtf8(wide[i], wcslen(wide[i])));
    return arguments;
  }
  return std::vector<std::string>(argv, argv + argc);
}
