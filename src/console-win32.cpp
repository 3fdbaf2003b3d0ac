// Reading the user's lines and writing Drelk's own text (Windows): at a
// console in UTF-16 with ReadConsoleW and WriteConsoleW, whatever its code
// page; from and to pipes and files as bytes.
#include "console.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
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
static LineResult readByteLine(char *buffer, size_t maxChars, size_t *stored) {
  if (!startSeen)
    readByteOrderMark();
  std::string line;
  std::wstring wide;
  bool tooLong = false;
  for (;;) {
    char c, high = 0;
    if (!readByte(&c) || (utf16Input && !readByte(&high)))
      return LineResult::End;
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
                            const char **after) {
  writeText(prompt);
  if (!flushOutput())
    return LineResult::End;
  if (personAtTerminal())
    return readConsoleLine(kind, buffer, maxChars, stored, after);
  return readByteLine(buffer, maxChars, stored);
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
