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

bool startConsole() {
  input = GetStdHandle(STD_INPUT_HANDLE);
  output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE)
    return false;
  decidePersonAtTerminal();
  saveShellModes();
  watchSignals();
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

// Only the user's own home is looked up here, without asking anyone: nothing to abandon.
void beginLookUp() {}
bool endLookUp() { return false; }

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

// A line typed at the console, in UTF-16: Enter ends it, Ctrl-C abandons it.
static LineResult readConsoleLine(LineKind kind, char *buffer, size_t maxChars, size_t *stored, const char **after) {
  setControlState(kind == LineKind::Choice ? ControlState::Menu : ControlState::Question);
  std::wstring line;
  LineResult result = LineResult::End;
  for (;;) {
    wchar_t chunk[512];
    DWORD n = 0;
    BOOL ok = ReadConsoleW(input, chunk, 512, &n, nullptr);
    // The handler runs on a thread of its own: give it a moment to be seen.
    if (!ok || n == 0)
      Sleep(10);
    if (takeControlC() || (!ok && GetLastError() == ERROR_OPERATION_ABORTED)) {
      result = LineResult::Interrupted;
      *after = "^C\n";
      break;
    }
    if (!ok || n == 0)
      break;
    line.append(chunk, n);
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
  setControlState(ControlState::Menu);
  if (result == LineResult::End)
    *after = "\n";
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
  writeText(prompt);
  if (!flushOutput())
    return LineResult::End;
  if (personAtTerminal())
    return readConsoleLine(kind, buffer, maxChars, stored, after);
  return readByteLine(buffer, maxChars, stored);
}
