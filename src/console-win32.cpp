// Reading the user's lines and writing Drelk's own text (Windows): at a
// console in UTF-16 with ReadConsoleW and WriteConsoleW, whatever its code
// page; from and to pipes and files as bytes.
#include "console.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "console_platform.h"
#include "signals.h"
#include "terminal.h"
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

// Writes all of data on handle; false when it takes no more.
static bool writeHandle(HANDLE handle, const char *data, size_t size) {
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size), written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0)
      return false;
    data += written;
    size -= written;
  }
  return true;
}

void writeError(const char *text) { writeHandle(GetStdHandle(STD_ERROR_HANDLE), text, strlen(text)); }

bool writeStandardOutput(const char *data, size_t size) {
  if (!outputIsTerminal())
    return writeHandle(output, data, size);
  std::wstring wide = toUtf16(std::string(data, size));
  for (size_t done = 0; done < wide.size();) {
    DWORD written = 0;
    if (!WriteConsoleW(output, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written, nullptr) ||
        written == 0)
      return false;
    done += written;
  }
  return true;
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
static LineResult readConsoleLine(char *buffer, size_t maxChars, size_t *stored) {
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
    // Ctrl-Z and Enter: the console's end of input.
    if (!line.empty() && line[0] == 0x1A)
      break;
    result = keep(toUtf8(line), buffer, maxChars, stored);
    break;
  }
  return result;
}

// A line from a pipe or a file, a byte at a time so that a tool started
// later can read the next one; a CR before the line end is cut off with it.
static LineResult readByteLine(char *buffer, size_t maxChars, size_t *stored) {
  std::string line;
  bool tooLong = false;
  for (;;) {
    char c;
    DWORD n = 0;
    if (!ReadFile(input, &c, 1, &n, nullptr) || n == 0)
      return LineResult::End;
    if (c == '\n')
      break;
    if (line.size() <= maxChars)
      line += c;
    else
      tooLong = true;
  }
  if (!line.empty() && line.back() == '\r' && !tooLong)
    line.pop_back();
  LineResult result = keep(line, buffer, maxChars, stored);
  return tooLong ? LineResult::TooLong : result;
}

LineResult readPlatformLine(const char *prompt, LineKind kind, char *buffer, size_t maxChars, size_t *stored,
                            const char **after) {
  if (lineEditorStarted()) {
    const char *line;
    size_t lineLength;
    switch (editLine(prompt, kind, &line, &lineLength)) {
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
    return readConsoleLine(buffer, maxChars, stored);
  return readByteLine(buffer, maxChars, stored);
}
