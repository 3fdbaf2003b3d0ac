// Whether a person sits at a terminal, and keeping that terminal sane.
#ifndef DRELK_TERMINAL_H
#define DRELK_TERMINAL_H

#include <sys/types.h>

#include <cstddef>
#include <string>

// Decides, once at start, whether a person sits at a terminal (standard
// input and standard output both terminals) and whether what Drelk writes
// lands on a screen (standard output a terminal, whatever standard input is).
// Everything that behaves differently there asks these.
void decidePersonAtTerminal();
bool personAtTerminal();
bool outputIsTerminal();

// The modes the shell gave the terminal: taken at start and again each time
// Drelk is given the terminal back after a stop of its job. restoreShellModes()
// sets them only while Drelk's group holds the terminal, and may be called
// from a signal handler.
void saveShellModes();
void restoreShellModes();

// The shell's interrupt, quit and suspend keys (Ctrl-C, Ctrl-\, Ctrl-Z);
// -1 for a key the terminal has turned off.
enum class TerminalKey { Interrupt, Quit, Suspend };
int terminalKey(TerminalKey key);
// Which of those c is, if any.
bool isTerminalKey(unsigned char c, TerminalKey key);

// For a plain line read at a terminal, derived from the shell's modes
// whatever they are: the line canonical and echoed, the interrupt and quit
// keys ending it as bytes instead of signalling whoever shares the terminal,
// the suspend key the terminal's. Undone by restoreShellModes().
void enterPlainLineModes();
// Whether the terminal itself shows a control key typed in a line as ^C.
bool terminalEchoesControlKeys();

// Remembers the standard descriptors' flags before a tool runs and puts back
// the shell's modes and those flags after it, so that a tool that leaves the
// terminal raw or a descriptor non-blocking can't garble what follows. Both
// do nothing away from a terminal.
void saveStandardFlags();
void restoreShellModesAndFlags();

// Whether Drelk's process group holds the terminal's foreground (handing it
// to a tool and back is the job unit's).
bool ownsTerminal();

// Bytes typed while Drelk was not reading a line (a held relay watches the
// keys): the next line read takes them first.
void keepTypedAhead(const char *bytes, size_t size);
bool takeTypedAhead(char *c);

// On Windows, when Drelk's console was made for Drelk alone (started from
// Explorer), asks for Enter and waits for it, so that what was said can be
// read before the window closes. Elsewhere it does nothing.
void waitBeforeWindowCloses();

// The screen's width in columns, and its height in rows; 0 when unknown.
int terminalColumns();
int terminalRows();

// What the terminal named by TERM is described to do (its terminfo entry),
// and nothing it is not: each text is empty where TERM can't do it, as a
// dumb terminal can't.
//
// What puts the screen back for Drelk's own text after a tool: normal
// attributes, a visible cursor, normal cursor keys and keypad, and bracketed
// paste and mouse reporting off where the terminal has them.
std::string screenResetText();
// Back to column 1 of the row rowsUp rows up, and everything below cleared.
std::string backToStartText(size_t rowsUp);
// The cursor to its row's last column, waiting there to wrap: what is
// written next starts the row below, and a line end written next leaves no
// empty row between. Empty where the terminal can't be told so.
std::string rowEndText();
// The row the cursor is on, cleared, the cursor in column 1.
std::string clearRowText();

// Where the cursor is on the screen: a console tells it; a terminal does not.
enum class CursorPlace { LineStart, Elsewhere, Unknown };
CursorPlace cursorPlace();

// Puts the cursor in column 1 without knowing where it is: wherever output
// that Drelk never saw (a tool's standard error) left it, what Drelk writes
// next starts on a line of its own. A line end where the screen's width is
// unknown; on a console, a line end when the cursor is known to be elsewhere.
std::string freshLineText();

// name as it can be shown on a terminal: characters that are not printable
// in the current locale, bidirectional controls, and (on POSIX) the
// backslash, as C escapes of their bytes ("\033", "\r", "\\"); a byte that
// is no character as escapeStrayByte() writes it; printable characters as
// they are.
std::string visibleName(const char *name);
// The character at the start of text (left bytes, as the platform decodes
// names: the locale's on POSIX, UTF-8 on Windows): its length in bytes, 0
// when its bytes are no character; *shown tells whether it can be shown as
// it is. visibleName() walks a name with it.
size_t nextCharacter(const char *text, size_t left, bool *shown);
// Appends the escape for one byte, as a C string would write it ("\033", "\r").
void escapeByte(std::string &out, unsigned char c);
// Appends the escape for a byte that is no character of the locale:
// "\U+DCE9", the form the line editor shows it in too.
void escapeStrayByte(std::string &out, unsigned char c);
// True for a character that reorders the text around it on screen.
bool isBidiControl(wchar_t c);
// Columns that text (as visibleName() gives it) takes on screen.
size_t screenWidth(const std::string &text);

#endif
