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
#include <pwd.h>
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

#include "command_text.h"
#include "fd_io.h"
#include "folder.h"
#include "job.h"
#include "signals.h"
#include "terminal.h"

namespace {

EditLine *editor = nullptr;
HistoryW *histories[3] = {};
const char *currentPrompt = "";
LineKind currentKind = LineKind::Choice;
std::string listState;  // line and cursor where one more Tab lists the names
std::string lineBytes;  // the last line read, as bytes
EditResult keyResult = EditResult::Line;  // set when a key abandons the line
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

// The line and the cursor's place in it.
std::string stateOf(const LineInfoW *li) {
  return toBytes(li->buffer, static_cast<size_t>(li->lastchar - li->buffer)) + '\0' +
         std::to_string(li->cursor - li->buffer);
}

// Names in folder that begin with start, sorted; folders end in '/'. Hidden
// names only when start asks for them. Only the names that fit are kept,
// whatever the size of the folder.
std::vector<std::string> namesStartingWith(const std::string &folder, const std::string &start) {
  std::vector<std::string> names;
  FolderWalk walk(folder.empty() ? "." : expandTilde(folder));
  bool hiddenToo = !start.empty() && start[0] == '.';
  while (const char *name = walk.next()) {
    if (strncmp(name, start.data(), start.size()) != 0 || (name[0] == '.' && !hiddenToo))
      continue;
    names.push_back(walk.isFolder() ? std::string(name) + "/" : std::string(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Beyond this many names, a listing asks first.
const size_t namesShownWithoutAsking = 100;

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

// Lists names below the line being edited, in columns across the terminal,
// each shown so that no byte of it can act on the terminal; a list longer
// than the screen is shown a page at a time.
void listNames(const std::vector<std::string> &names) {
  std::vector<std::string> shown;
  std::vector<size_t> widths;  // on screen, in columns: a multibyte name is narrower than its bytes
  size_t width = 0;
  for (const std::string &name : names) {
    shown.push_back(visibleName(name.c_str()));
    widths.push_back(screenWidth(shown.back()));
    width = std::max(width, widths.back());
  }
  width += 2;
  int screen = terminalColumns();
  size_t columns = screen > 0 ? static_cast<size_t>(screen) : 80;
  size_t perRow = std::max<size_t>(1, columns / width);
  size_t rows = (shown.size() + perRow - 1) / perRow;
  std::string text = "\n";
  size_t onPage = 0;  // rows shown since the last "--More--"
  for (size_t r = 0; r < rows; r++) {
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
    for (size_t c = 0; c < perRow; c++) {
      size_t i = c * rows + r;
      if (i >= shown.size())
        break;
      bool last = c + 1 == perRow || i + rows >= shown.size();
      text += shown[i];
      if (!last)
        text.append(width - widths[i], ' ');
    }
    text += '\n';
    onPage++;
  }
  show(text);
}

// "~name/" for each user whose name begins with start, sorted: what a
// leading ~ expands to, as the tool will be given it.
std::vector<std::string> usersStartingWith(const std::string &start) {
  std::vector<std::string> names;
  setpwent();
  while (const struct passwd *entry = getpwent()) {
    std::string name = entry->pw_name;
    if (name.compare(0, start.size(), start) == 0)
      names.push_back("~" + name + "/");
  }
  endpwent();
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The longest start that every name shares, ending on a whole character of
// the locale: a Tab never inserts part of one.
std::string commonStart(const std::vector<std::string> &names) {
  std::wstring common = toWide(names[0]);
  for (const std::string &name : names) {
    std::wstring wide = toWide(name);
    size_t n = 0;
    while (n < common.size() && n < wide.size() && common[n] == wide[n])
      n++;
    common.resize(n);
  }
  return toBytes(common.data(), common.size());
}

// Tab at a file prompt: the whole line before the cursor is one name, so what
// completes it is inserted as it is, blanks and quotes included, with no
// trailing blank. Several names: their common start now, the list on the next
// Tab. A line of ~ and no / yet completes a user name, as ~name/.
unsigned char completeFileName(EditLine *el, int) {
  if (currentKind != LineKind::FileName)
    return CC_ERROR;
  const LineInfoW *li = el_wline(el);
  std::string typed = toBytes(li->buffer, static_cast<size_t>(li->cursor - li->buffer));
  size_t slash = typed.rfind('/');
  std::string start;
  std::vector<std::string> names;
  if (!typed.empty() && typed[0] == '~' && slash == std::string::npos) {
    start = typed;
    names = usersStartingWith(typed.substr(1));
  } else {
    std::string folder = slash == std::string::npos ? "" : typed.substr(0, slash + 1);
    start = slash == std::string::npos ? typed : typed.substr(slash + 1);
    names = namesStartingWith(folder, start);
  }
  if (names.empty())
    return CC_ERROR;

  std::string common = commonStart(names);
  if (common.size() > start.size()) {
    if (el_winsertstr(el, toWide(common.substr(start.size())).c_str()) != 0)
      return CC_ERROR;
    listState = names.size() > 1 ? stateOf(el_wline(el)) : "";
    return CC_REFRESH;
  }
  if (names.size() == 1)
    return CC_NORM;
  if (stateOf(li) == listState) {
    if (names.size() <= namesShownWithoutAsking || confirmListing(names.size()))
      listNames(names);
    else
      show("\n");
    return CC_REDISPLAY;
  }
  listState = stateOf(li);
  return CC_ERROR;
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
    history_w(h, &event, H_SETSIZE, 500);
    history_w(h, &event, H_SETUNIQUE, 1);
  }
  // The wide calls: the narrow EL_ADDFN copies the two names and never frees them.
  el_wset(editor, EL_ADDFN, L"drelk-complete", L"Complete a file name", completeFileName);
  el_wset(editor, EL_BIND, L"^I", L"drelk-complete", nullptr);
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
  listState.clear();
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
  if (text == nullptr || count <= 0 || text[count - 1] != L'\n')
    return EditResult::End;
  size_t n = static_cast<size_t>(count) - 1;
  if (n > 0) {
    // Kept wide, so that a recalled line still holds its stray bytes.
    HistEventW event;
    history_w(h, &event, H_ENTER, std::wstring(text, n).c_str());
  }
  lineBytes = toBytes(text, n);
  *line = lineBytes.data();
  *length = lineBytes.size();
  return EditResult::Line;
}

#endif
