// Line editing at a Windows console: Drelk's own reader over the console's
// input records, with a history for each kind of prompt and Tab completion
// of file names. The console's own line editing has one history for the
// whole program and puts a Tab into the line.
#include "line_editor.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "file_answer.h"
#include "signals.h"
#include "terminal.h"
#include "win32_io.h"
#include "win32_text.h"

namespace {

HANDLE input = nullptr, output = nullptr;
bool started = false;
std::vector<std::wstring> histories[3];
std::string lineBytes;  // the last line read, as UTF-8

// The line being edited. The console gives each UTF-16 unit one cell, so a
// position in the line is a number of cells from where the line starts.
std::wstring line;
size_t cursor = 0;
long startCell = 0;   // where the line starts: row * width + column
size_t drawnCells = 0;  // what the last drawing covered
std::string tabState;  // line and cursor where one more Tab lists the names

int consoleWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  return GetConsoleScreenBufferInfo(output, &info) && info.dwSize.X > 0 ? info.dwSize.X : 80;
}

long cursorCell() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output, &info))
    return 0;
  return static_cast<long>(info.dwCursorPosition.Y) * consoleWidth() + info.dwCursorPosition.X;
}

void moveTo(long cell) {
  if (cell < 0)
    cell = 0;
  long width = consoleWidth();
  COORD at = {static_cast<SHORT>(cell % width), static_cast<SHORT>(cell / width)};
  SetConsoleCursorPosition(output, at);
}

void writeWide(const std::wstring &text) { writeConsoleText(output, text.data(), text.size()); }

// Writes text where the cursor is; when the console scrolls to make room,
// the line's start moves up with it.
void writeTracking(const std::wstring &text, long from) {
  writeWide(text);
  long width = consoleWidth();
  long scrolled = from + static_cast<long>(text.size()) - cursorCell();
  if (scrolled >= width)
    startCell -= scrolled / width * width;
}

// Draws the line from its start again, clearing what a longer one left,
// and puts the cursor in its place.
void redraw() {
  moveTo(startCell);
  std::wstring text = line;
  if (drawnCells > line.size())
    text.append(drawnCells - line.size(), L' ');
  writeTracking(text, startCell);
  drawnCells = line.size();
  moveTo(startCell + static_cast<long>(cursor));
}

// Shows prompt and makes the line start after it.
void startLine(const std::wstring &prompt) {
  long from = cursorCell();
  startCell = from + static_cast<long>(prompt.size());
  writeTracking(prompt, from);
  drawnCells = 0;
  redraw();
}

// Text shown below the line; the prompt and the line are drawn again after it.
void showBelow(const std::string &text, const std::wstring &prompt) {
  moveTo(startCell + static_cast<long>(line.size()));
  writeWide(toUtf16(text));
  startLine(prompt);
}

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// One character back or forward from at, a surrogate pair as one.
size_t before(size_t at) { return at >= 2 && isLowSurrogate(line[at - 1]) && isHighSurrogate(line[at - 2]) ? at - 2 : at - 1; }
size_t after(size_t at) {
  return at + 1 < line.size() && isHighSurrogate(line[at]) && isLowSurrogate(line[at + 1]) ? at + 2 : at + 1;
}

enum class Key { Pressed, ControlC, Failed };

// Reads the next key pressed: its character, or 0 with its virtual key.
// One record at a time:
// what follows the line's Enter (the rest of a paste) stays in the console
// for a tool to read.
Key nextKey(wchar_t *ch, WORD *key, DWORD *modifiers) {
  static KEY_EVENT_RECORD pending;
  static WORD left = 0;  // times the pending key is still pressed
  for (;;) {
    if (left > 0) {
      left--;
      *ch = pending.uChar.UnicodeChar;
      *key = pending.wVirtualKeyCode;
      *modifiers = pending.dwControlKeyState;
      // Ctrl-C comes as a key once the console leaves it to us (Windows), or
      // as a press the handler notes (wine): either abandons the line.
      return *ch == 0x03 ? Key::ControlC : Key::Pressed;
    }
    // Keys already typed come first: a press noted while some wait (wine
    // tells of Ctrl-C apart from the keys) counts after them, as typed.
    HANDLE waits[2] = {input, static_cast<HANDLE>(controlCEvent())};
    DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0 + 1) {
      if (takeControlC())
        return Key::ControlC;
      continue;
    }
    INPUT_RECORD record;
    DWORD count = 0;
    if (woke != WAIT_OBJECT_0 || !ReadConsoleInputW(input, &record, 1, &count))
      return Key::Failed;
    if (count == 0 || record.EventType != KEY_EVENT)
      continue;
    const KEY_EVENT_RECORD &k = record.Event.KeyEvent;
    // A character composed with Alt and the keypad comes as Alt is let go.
    bool composed = !k.bKeyDown && k.wVirtualKeyCode == VK_MENU && k.uChar.UnicodeChar != 0;
    if (!k.bKeyDown && !composed)
      continue;
    pending = k;
    if (composed)
      pending.dwControlKeyState &= ~static_cast<DWORD>(LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
    left = k.wRepeatCount > 0 ? k.wRepeatCount : 1;
  }
}

// Asks whether to list count names; one key answers.
bool confirmListing(size_t count, const std::wstring &prompt) {
  moveTo(startCell + static_cast<long>(line.size()));
  writeWide(L"\nDisplay all " + std::to_wstring(count) + L" possibilities? (y or n)");
  wchar_t ch = 0;
  WORD key = 0;
  DWORD modifiers = 0;
  bool yes = nextKey(&ch, &key, &modifiers) == Key::Pressed && (ch == L'y' || ch == L'Y' || ch == L' ');
  if (!yes)
    showBelow("\n", prompt);  // Ctrl-C answers no; it abandons nothing
  return yes;
}

// Lists the candidates below the line, in columns across the console.
void listCandidates(const std::vector<std::string> &candidates, const std::wstring &prompt) {
  std::string text = "\n";
  for (const std::string &row : candidateRows(candidates, static_cast<size_t>(consoleWidth())))
    text += row + "\n";
  showBelow(text, prompt);
}

// Tab: the answer's own reading completes the name under the cursor; the
// line is replaced by what it becomes. Several names: their common start
// now, the list on the next Tab.
void complete(const std::wstring &prompt) {
  SystemFolderNames folders;
  std::string bytes = toUtf8(line);
  TabResult tab = completeFileAnswer(bytes, toUtf8(line.substr(0, cursor)).size(), platformRules(), folders, &tabState);
  if (tab.changed) {
    line = toUtf16(tab.line);
    cursor = toUtf16(tab.line.substr(0, tab.cursor)).size();
    redraw();
    return;
  }
  if (tab.list && (tab.candidates.size() <= candidatesShownWithoutAsking || confirmListing(tab.candidates.size(), prompt)))
    listCandidates(tab.candidates, prompt);
}

}  // namespace

bool startLineEditor() {
  input = GetStdHandle(STD_INPUT_HANDLE);
  output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  started = GetConsoleMode(input, &mode) && GetConsoleMode(output, &mode);
  return started;
}

bool lineEditorStarted() { return started; }

void stopLineEditor() { started = false; }

EditResult editLine(const char *promptText, LineKind kind, const char **text, size_t *length) {
  std::vector<std::wstring> &history = histories[static_cast<int>(kind)];
  size_t recalled = history.size();  // the history line shown; size(): the line being typed
  std::wstring typed;                // what was typed before Up
  std::wstring prompt = toUtf16(promptText);
  line.clear();
  cursor = 0;
  tabState.clear();

  // Keys come to Drelk one by one: no line input, no echo, and Ctrl-C a key.
  DWORD shellMode = 0;
  GetConsoleMode(input, &shellMode);
  SetConsoleMode(input, (shellMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                          ENABLE_PROCESSED_INPUT | 0x0200 /* virtual terminal input */)) |
                            ENABLE_WINDOW_INPUT);
  forgetControlC();
  startLine(prompt);

  EditResult result = EditResult::Line;
  for (;;) {
    wchar_t ch;
    WORD key;
    DWORD modifiers;
    Key got = nextKey(&ch, &key, &modifiers);
    if (got != Key::Pressed) {
      result = got == Key::ControlC ? EditResult::Interrupted : EditResult::End;
      break;
    }
    bool control = (modifiers & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0 &&
                   (modifiers & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) == 0;
    if (key == VK_RETURN || ch == L'\r' || ch == L'\n')
      break;
    if (ch == L'\t') {
      if (kind == LineKind::FileName)
        complete(prompt);
      continue;  // never part of an answer
    }
    // Ctrl-Z, or Ctrl-D, on an empty line: the end of input. Ctrl-Z after
    // text: that text is the last line, without its line end.
    if ((ch == 0x1A || ch == 0x04) && line.empty()) {
      result = EditResult::End;
      break;
    }
    if (ch == 0x1A) {
      result = EditResult::Unended;
      break;
    }
    size_t was = cursor;
    if (key == VK_BACK || ch == 0x08) {
      if (cursor > 0) {
        size_t to = before(cursor);
        line.erase(to, cursor - to);
        cursor = to;
      }
    } else if (key == VK_DELETE || ch == 0x04) {
      if (cursor < line.size())
        line.erase(cursor, after(cursor) - cursor);
    } else if (key == VK_LEFT || ch == 0x02) {
      cursor = cursor > 0 ? before(cursor) : 0;
    } else if (key == VK_RIGHT || ch == 0x06) {
      cursor = cursor < line.size() ? after(cursor) : cursor;
    } else if (key == VK_HOME || ch == 0x01) {
      cursor = 0;
    } else if (key == VK_END || ch == 0x05) {
      cursor = line.size();
    } else if (key == VK_ESCAPE) {
      line.clear();
      cursor = 0;
    } else if (ch == 0x15) {  // Ctrl-U
      line.erase(0, cursor);
      cursor = 0;
    } else if (ch == 0x0B) {  // Ctrl-K
      line.erase(cursor);
    } else if (key == VK_UP || ch == 0x10) {
      if (recalled == 0)
        continue;
      if (recalled == history.size())
        typed = line;
      line = history[--recalled];
      cursor = line.size();
    } else if (key == VK_DOWN || ch == 0x0E) {
      if (recalled == history.size())
        continue;
      line = ++recalled == history.size() ? typed : history[recalled];
      cursor = line.size();
    } else if (ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch < 0xA0) && !isBidiControl(ch) && !control) {
      line.insert(cursor, 1, ch);
      cursor++;
      if (isHighSurrogate(ch))
        continue;  // shown with the other half of its pair
      // Typed at the end: one character to show, not the whole line.
      if (cursor == line.size() && !isLowSurrogate(ch)) {
        drawnCells = std::max(drawnCells, line.size());
        long from = startCell + static_cast<long>(was);
        moveTo(from);
        writeTracking(line.substr(was), from);
        continue;
      }
    } else {
      continue;
    }
    redraw();
  }

  moveTo(startCell + static_cast<long>(line.size()));
  SetConsoleMode(input, shellMode);
  if (result == EditResult::Line || result == EditResult::Unended) {
    writeWide(L"\n");
    if (!line.empty() && (history.empty() || history.back() != line)) {
      history.push_back(line);
      if (history.size() > static_cast<size_t>(historyLines))
        history.erase(history.begin());
    }
  }
  lineBytes = toUtf8(line);
  *text = lineBytes.data();
  *length = lineBytes.size();
  return result;
}
