// Line editing at a terminal: history per kind of prompt, Tab completion of file names.
#include "line_editor.h"

#ifndef DRELK_HAVE_LINE_EDITING

bool startLineEditor() { return false; }
bool lineEditorStarted() { return false; }
int lineEditorReadError() { return 0; }
void stopLineEditor() {}
EditResult editLine(const char *, LineKind, const char **, size_t *) {
  return EditResult::End;
}

#else

#include <fcntl.h>
#include <histedit.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "fd_io.h"
#include "file_answer.h"
#include "job.h"
#include "signals.h"
#include "terminal.h"

namespace {

EditLine *editor = nullptr;
HistoryW *histories[3] = {};
const char *currentPrompt = "";
LineKind currentKind = LineKind::Choice;
std::string tabState;  // line and cursor where one more Tab lists the names
std::string lineBytes;  // the last line read, as bytes
EditResult keyResult = EditResult::Line;  // set when a key abandons the line
bool lineUnended = false;                 // the line was ended by Ctrl-D, not Enter
int shownColumns = 0;                     // the screen's width as the line was last drawn

// A byte that is no character of the locale travels through the editor as a
// lone low surrogate: no decoder ever yields one, the editor shows it as an
// escape, and it turns back into the very same byte. So do the bytes of a
// bidirectional control, which would reorder what the screen shows, and of a
// control character past ASCII.
const wchar_t strayByteBase = 0xDC00;

bool isStrayByte(wchar_t c) { return c >= strayByteBase && c <= strayByteBase + 0xFF; }

// Bytes read from the terminal and not yet handed to the editor.
std::string pendingBytes;
int readError = 0;  // why the terminal could not be read, if it could not

// Columns the editor gives character c of a line.
size_t shownWidth(wchar_t c) {
  if (isStrayByte(c))
    return 7;  // \U+DCxx
  int w = wcwidth(c);
  return w >= 0 ? static_cast<size_t>(w) : 2;  // ^X
}

// Writes text on the terminal, past the editor's own buffered output.
void show(const std::string &text) {
  fflush(stdout);
  writeAll(STDOUT_FILENO, text.data(), text.size());
}

// Writes move (what brings the cursor to where the prompt is to start) and
// draws prompt and line again there, at the screen's width now.
void redrawAfter(EditLine *el, const std::string &move) {
  fflush(stdout);
  writeAll(STDOUT_FILENO, move.data(), move.size());
  el_resize(el);
  shownColumns = terminalColumns();
  el_wset(el, EL_REFRESH);
}

// A question of Drelk's own, asked below the line ("--More--" among them),
// while its key is awaited; empty while the line itself is edited.
std::string shownQuestion;

// Columns from the start of what is shown last (the prompt, or a question)
// to the cursor.
size_t columnsBeforeCursor(EditLine *el) {
  if (!shownQuestion.empty())
    return screenWidth(shownQuestion);
  const LineInfoW *li = el_wline(el);
  size_t before = screenWidth(currentPrompt);
  for (const wchar_t *p = li->buffer; p < li->cursor; p++)
    before += shownWidth(*p);
  return before;
}

// Rows from where the text shown last starts to the cursor, once the
// terminal has wrapped that text anew at columns. A cursor right after the
// text, where the text fills its last row exactly, is still on that row: a
// terminal moves to the next one only with the next character. The editor
// writes one (a blank) wherever its own drawing of the line fills a row
// exactly, so a line last drawn so has its cursor on the next row.
size_t rowsBeforeCursor(EditLine *el, size_t columns) {
  if (columns == 0)
    return 0;
  size_t before = columnsBeforeCursor(el);
  const LineInfoW *li = el_wline(el);
  bool atEnd = !shownQuestion.empty() || li->cursor == li->lastchar;
  bool blankAfter = shownQuestion.empty() && shownColumns > 0 && before % static_cast<size_t>(shownColumns) == 0;
  if (atEnd && !blankAfter && before > 0 && before % columns == 0)
    return before / columns - 1;
  return before / columns;
}

// Acts on the signals noted while waiting for a key, drawing again what
// awaits it, the line or a question: after a stop, on a line of its own;
// after a resize, in place. The terminal has wrapped the old text anew at
// the new width, so its rows are counted at that width; a terminal that
// can't move up or clear (TERM=dumb) gets the text again on a new line,
// or over itself when it fits one row.
void attendSignals(EditLine *el) {
  int events = attendPromptSignals();
  if (!(events & (Continued | Resized)))
    return;
  std::string move;
  if (events & Continued) {
    move = freshLineText();
  } else {
    size_t columns = static_cast<size_t>(std::max(terminalColumns(), 0));
    size_t before = columnsBeforeCursor(el);
    move = backToStartText(rowsBeforeCursor(el, columns));
    if (move.empty())
      move = before < columns && before < static_cast<size_t>(std::max(shownColumns, 0)) ? "\r" : "\n";
  }
  if (shownQuestion.empty()) {
    redrawAfter(el, move);
    return;
  }
  el_resize(el);
  shownColumns = terminalColumns();
  show(move + shownQuestion);
}

// Takes one more byte from the terminal into pendingBytes; false at the end
// of input. Signals noted during the wait are seen to first.
bool readByte(EditLine *el) {
  char c;
  if (takeTypedAhead(&c)) {
    pendingBytes += c;
    return true;
  }
  for (;;) {
    ssize_t n = readSome(STDIN_FILENO, &c, 1, signalNoted());
    if (n < 0 && errno == EINTR) {
      attendSignals(el);
      continue;
    }
    if (n != 1) {
      if (n < 0)
        readError = errno;
      return false;
    }
    pendingBytes += c;
    return true;
  }
}

// Decodes the character at the start of bytes; the number of bytes it takes,
// 0 when more bytes could complete it, or -1 when its first byte is stray.
int decodeOne(const std::string &bytes, wchar_t *out) {
  mbstate_t state = {};
  size_t n = mbrtowc(out, bytes.data(), bytes.size(), &state);
  if (n == static_cast<size_t>(-2))
    return 0;
  // A control past ASCII (C1) would reach the editor as an unbound key and be lost.
  if (n == static_cast<size_t>(-1) || n == 0 || isStrayByte(*out) || isBidiControl(*out) ||
      (*out >= 0x80 && !iswprint(static_cast<wint_t>(*out))))
    return -1;
  return static_cast<int>(n);
}

// The editor's reader: one character per call, a stray byte as itself. The
// terminal's interrupt, quit and suspend keys arrive here as bytes (the
// editor's terminal modes turn their signals off) and are acted on here.
int readCharacter(EditLine *el, wchar_t *out) {
  for (;;) {
    if (pendingBytes.empty() && !readByte(el))
      return 0;
    unsigned char first = static_cast<unsigned char>(pendingBytes[0]);
    if (isTerminalKey(first, TerminalKey::Interrupt) || isTerminalKey(first, TerminalKey::Quit)) {
      keyResult = isTerminalKey(first, TerminalKey::Interrupt) ? EditResult::Interrupted : EditResult::Quit;
      pendingBytes.clear();
      return -1;
    }
    if (isTerminalKey(first, TerminalKey::Suspend)) {
      pendingBytes.erase(0, 1);
      // Shown as the terminal shows it; the shell's word on the stop starts a row of its own.
      std::string end = rowEndText();
      show("^Z" + (end.empty() ? "\n" : end));
      suspendJob();
      attendSignals(el);
      continue;
    }
    // A terminal that brackets what is pasted marks its start and its end:
    // the marks are no keys, and the pasted name arrives as it is.
    bool markStarted = false, markTaken = false;
    for (const char *mark : {"\033[200~", "\033[201~"}) {
      size_t shared = std::min(pendingBytes.size(), strlen(mark));
      if (pendingBytes.compare(0, shared, mark, shared) != 0)
        continue;
      markTaken = shared == strlen(mark);
      if (markTaken)
        pendingBytes.erase(0, shared);
      markStarted = true;
      break;
    }
    if (markTaken || (markStarted && readByte(el)))
      continue;
    int n = decodeOne(pendingBytes, out);
    // An incomplete sequence waits for its next byte; one that never comes
    // leaves the first byte stray and the rest for the next call.
    if (n == 0 && pendingBytes.size() < MB_LEN_MAX && readByte(el))
      continue;
    if (n <= 0) {
      *out = strayByteBase + first;
      n = 1;
    }
    pendingBytes.erase(0, static_cast<size_t>(n));
    return 1;
  }
}

// bytes as the editor's characters.
std::wstring toWide(const std::string &bytes) {
  std::wstring wide;
  for (size_t at = 0; at < bytes.size();) {
    wchar_t c;
    int n = decodeOne(bytes.substr(at, MB_LEN_MAX), &c);
    if (n <= 0) {
      c = strayByteBase + static_cast<unsigned char>(bytes[at]);
      n = 1;
    }
    wide += c;
    at += static_cast<size_t>(n);
  }
  return wide;
}

// The editor's characters as the bytes they came from.
std::string toBytes(const wchar_t *text, size_t length) {
  std::string bytes;
  char encoded[MB_LEN_MAX];
  for (size_t i = 0; i < length; i++) {
    mbstate_t state = {};
    size_t n;
    if (isStrayByte(text[i]))
      bytes += static_cast<char>(text[i] - strayByteBase);
    else if ((n = wcrtomb(encoded, text[i], &state)) != static_cast<size_t>(-1))
      bytes.append(encoded, n);
  }
  return bytes;
}

wchar_t *promptText(EditLine *) {
  static std::wstring wide;
  wide = toWide(currentPrompt);
  return const_cast<wchar_t *>(wide.c_str());
}

// Asks question below the line and reads the one key that answers it; a stop
// or a resize meanwhile draws the question again, so that the key typed
// next is known to answer it. 0 at the end of input, and for the interrupt
// key, which answers no and abandons nothing.
wchar_t askKey(const std::string &question) {
  show(question);
  shownQuestion = question;
  wchar_t key = 0;
  int got = readCharacter(editor, &key);
  shownQuestion.clear();
  keyResult = EditResult::Line;
  return got == 1 ? key : 0;
}

// Asks whether to list count names.
bool confirmListing(size_t count) {
  show("\n");
  wchar_t key = askKey("Display all " + std::to_string(count) + " possibilities? (y or n)");
  return key == L'y' || key == L'Y' || key == L' ';
}

// What the key at "--More--" asks for.
enum class More { Page, Row, Stop };

More askMore() {
  const std::string question = "--More--";
  for (;;) {
    wchar_t key = askKey(question);
    std::string erase = clearRowText();
    show(erase.empty() ? "\r" + std::string(question.size(), ' ') + "\r" : erase);
    if (key == L' ' || key == L'y' || key == L'Y')
      return More::Page;
    if (key == L'\r' || key == L'\n')
      return More::Row;
    if (key == 0 || key == L'q' || key == L'Q' || key == L'n' || key == L'N')
      return More::Stop;
    show("\a");
  }
}

// Lists the candidates below the line being edited, in columns across the
// terminal; a list longer than the screen is shown a page at a time.
void listCandidates(const std::vector<std::string> &candidates) {
  int screen = terminalColumns();
  std::vector<std::string> rows = candidateRows(candidates, screen > 0 ? static_cast<size_t>(screen) : 0);
  std::string text = "\n";
  size_t onPage = 0;  // rows shown since the last "--More--"
  for (const std::string &row : rows) {
    // The screen's height, asked again for each page: it may change meanwhile.
    int height = terminalRows();
    if (height > 1 && onPage >= static_cast<size_t>(height - 1)) {
      show(text);
      text.clear();
      More more = askMore();
      if (more == More::Stop)
        return;
      onPage = more == More::Page ? 0 : static_cast<size_t>(height - 2);
    }
    text += row + '\n';
    onPage++;
  }
  show(text);
}

// Tab at a file prompt: the answer's own reading completes the name under
// the cursor; the line is replaced by what it becomes. Several names: their
// common start now, the list on the next Tab.
unsigned char completeFileName(EditLine *el, int) {
  if (currentKind != LineKind::FileName)
    return CC_ERROR;
  const LineInfoW *li = el_wline(el);
  std::string line = toBytes(li->buffer, static_cast<size_t>(li->lastchar - li->buffer));
  size_t cursor = toBytes(li->buffer, static_cast<size_t>(li->cursor - li->buffer)).size();
  SystemFolderNames folders;
  TabResult tab = completeFileAnswer(line, cursor, platformRules(), folders, &tabState);
  if (tab.changed) {
    std::wstring wide = toWide(tab.line);
    int after = static_cast<int>(wide.size() - toWide(tab.line.substr(0, tab.cursor)).size());
    el_cursor(el, static_cast<int>(li->lastchar - li->cursor));
    el_wdeletestr(el, static_cast<int>(li->lastchar - li->buffer));
    if (el_winsertstr(el, wide.c_str()) != 0)
      return CC_ERROR;
    el_cursor(el, -after);
    return CC_REFRESH;
  }
  if (tab.candidates.size() == 1)
    return CC_NORM;
  if (tab.list) {
    if (tab.candidates.size() <= candidatesShownWithoutAsking || confirmListing(tab.candidates.size()))
      listCandidates(tab.candidates);
    else
      show("\n");
    return CC_REDISPLAY;
  }
  return CC_ERROR;
}

// The end-of-input key: on an empty line the end of input; after the
// last character, the line is the last one, without its line end; before
// it, the character under the cursor goes, as in the editor's own binding.
unsigned char endOfInput(EditLine *el, int) {
  const LineInfoW *li = el_wline(el);
  if (li->buffer == li->lastchar)
    return CC_EOF;
  if (li->cursor < li->lastchar) {
    el_cursor(el, 1);
    el_wdeletestr(el, 1);
    return CC_REFRESH;
  }
  lineUnended = true;
  return CC_NEWLINE;
}

}  // namespace

bool startLineEditor() {
  // Everything the editor shows goes to standard output, its complaints included.
  editor = el_init("drelk", stdin, stdout, stdout);
  if (editor == nullptr)
    return false;
  el_wset(editor, EL_EDITOR, L"emacs");
  // Drelk owns the signals: the editor's own handling would pass them on to
  // the whole process group. Its terminal modes turn the keys' signals off,
  // so that the interrupt, quit and suspend keys reach readCharacter().
  el_wset(editor, EL_SIGNAL, 0);
  el_wset(editor, EL_SETTY, L"-d", L"-isig", nullptr);
  el_wset(editor, EL_PROMPT, promptText);
  el_wset(editor, EL_GETCFN, readCharacter);
  HistEventW event;
  for (HistoryW *&h : histories) {
    h = history_winit();
    history_w(h, &event, H_SETSIZE, historyLines);
    history_w(h, &event, H_SETUNIQUE, 1);
  }
  // The wide calls: the narrow EL_ADDFN copies the two names and never frees them.
  el_wset(editor, EL_ADDFN, L"drelk-complete", L"Complete a file name", completeFileName);
  el_wset(editor, EL_BIND, L"^I", L"drelk-complete", nullptr);
  el_wset(editor, EL_ADDFN, L"drelk-end-of-input", L"End the input, or the line as the last", endOfInput);
  el_wset(editor, EL_BIND, L"^D", L"drelk-end-of-input", nullptr);
  el_source(editor, nullptr);
  return true;
}

bool lineEditorStarted() { return editor != nullptr; }

int lineEditorReadError() { return readError; }

void stopLineEditor() {
  if (editor != nullptr)
    el_end(editor);
  editor = nullptr;
  for (HistoryW *&h : histories) {
    if (h != nullptr)
      history_wend(h);
    h = nullptr;
  }
}

EditResult editLine(const char *prompt, LineKind kind, const char **line, size_t *length) {
  currentPrompt = prompt;
  currentKind = kind;
  keyResult = EditResult::Line;
  lineUnended = false;
  tabState.clear();
  // The screen may have changed size while a tool held the terminal.
  el_resize(editor);
  shownColumns = terminalColumns();
  HistoryW *h = histories[static_cast<int>(kind)];
  el_wset(editor, EL_HIST, history_w, h);

  // The editor writes through stdio, which takes EAGAIN for an error: a
  // terminal left non-blocking is set back to blocking, as shells do.
  int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags != -1 && (flags & O_NONBLOCK))
    fcntl(STDOUT_FILENO, F_SETFL, flags & ~O_NONBLOCK);

  int count = 0;
  const wchar_t *text = el_wgets(editor, &count);
  if (keyResult != EditResult::Line)
    return keyResult;
  // The editor adds the line end for Enter alone.
  if (text == nullptr || count <= 0 || (!lineUnended && text[count - 1] != L'\n'))
    return EditResult::End;
  size_t n = static_cast<size_t>(count) - (text[count - 1] == L'\n' ? 1 : 0);
  if (n > 0) {
    // Kept wide, so that a recalled line still holds its stray bytes.
    HistEventW event;
    history_w(h, &event, H_ENTER, std::wstring(text, n).c_str());
  }
  lineBytes = toBytes(text, n);
  *line = lineBytes.data();
  *length = lineBytes.size();
  return lineUnended ? EditResult::Unended : EditResult::Line;
}

#endif
