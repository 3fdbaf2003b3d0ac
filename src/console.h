// Reading the user's lines and writing Drelk's own text on standard output.
#ifndef DRELK_CONSOLE_H
#define DRELK_CONSOLE_H

#include <cstddef>
#include <string>
#include <vector>

#include "line_kind.h"

enum class LineResult {
  Line,         // a whole line, its line end cut off; the last answer of the input may have none
  TooLong,      // a line longer than the bound, consumed whole; only its start is kept
  HoldsNul,     // a line holding a NUL byte, which no argument can carry; consumed whole
  End,          // end of input (or a read error) before a line's first byte, or a choice cut off by it
  Interrupted,  // Ctrl-C or Ctrl-\ at a terminal: the line is abandoned
};

// Shows prompt, then reads one line of at most maxChars bytes into buffer
// (zero-terminated, maxChars + 1 bytes). Reads nothing past the line end, so a
// tool started afterwards gets the rest of standard input. *length, when given,
// receives the number of bytes stored. At a terminal the line can be edited,
// with a history for each kind of line, and Ctrl-C abandons any line but a
// menu choice.
LineResult readLine(const char *prompt, LineKind kind, char *buffer, size_t maxChars,
                    size_t *length = nullptr);

// Readies the standard streams and, when a person sits at a terminal, the
// terminal: its modes, the signal watch, the line editor. False when
// standard output was closed: nothing Drelk says could be seen.
bool startConsole();
// Ends Drelk as an interrupt does, for Ctrl-C at the menu, so that whoever
// started it sees that it was interrupted.
[[noreturn]] void endByInterrupt();
// The program's arguments, argv[0] included, as UTF-8.
std::vector<std::string> programArguments(int argc, char **argv);

// Around the look-ups of users' homes that a ~name answer needs (a slow
// directory service may hold them up): at a terminal the interrupt and quit
// keys stay keys meanwhile, and endLookUp() is true when one was typed: the
// operation is abandoned, as at a question. Anything else typed is kept for
// the next prompt.
void beginLookUp();
bool endLookUp();
// Writes text on standard error at once: for a usage error only.
void writeError(const char *text);

// True once standard input has ended (or could not be read).
bool inputEnded();
// The error (errno) that reading standard input failed with; 0 when none did.
int inputError();
// Forgets an ended input and a failed output, for a dialogue started afresh in
// the same process (the fuzz target does so for each input).
void resetConsole();

// Writes text followed by a line end.
void writeLine(const char *text);
// Writes text as it is.
void writeText(const char *text);
// Writes size bytes of data as they are.
void writeBytes(const char *data, size_t size);
// Pushes out what Drelk has written so far; false when it could not all go out.
bool flushOutput();
// Records that standard output failed elsewhere (in a tool's relay).
void noteOutputFailed();
// True once standard output has failed: closed, full or without a reader.
bool outputBroken();

#endif
