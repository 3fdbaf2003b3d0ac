// Reading the user's lines and writing Drelk's own text on standard output:
// what every platform shares.
#include "console.h"

#include <cstring>

#include "console_platform.h"
#include "terminal.h"

// Drelk's own text waits here until a read or a tool needs it on the console.
static char pending[8192];
static size_t pendingLength = 0;
static bool broken = false;
static bool ended = false;
static int inputFailure = 0;

bool inputEnded() { return ended; }

void noteInputFailed(int error) { inputFailure = error; }

int inputError() { return inputFailure; }

void resetConsole() {
  ended = broken = false;
  inputFailure = 0;
  pendingLength = 0;
}

bool flushOutput() {
  if (!broken && pendingLength > 0 && !writeStandardOutput(pending, pendingLength))
    broken = true;
  pendingLength = 0;
  return !broken;
}

void takeBackLineEnd() {
  if (pendingLength > 0 && pending[pendingLength - 1] == '\n')
    pendingLength--;
}

void noteOutputFailed() { broken = true; }

bool outputBroken() { return broken; }

void writeBytes(const char *data, size_t size) {
  if (pendingLength + size > sizeof pending) {
    flushOutput();
    if (size > sizeof pending) {
      if (!broken && !writeStandardOutput(data, size))
        broken = true;
      return;
    }
  }
  memcpy(pending + pendingLength, data, size);
  pendingLength += size;
}

void writeText(const char *text) { writeBytes(text, strlen(text)); }

void writeLine(const char *text) {
  writeText(text);
  writeBytes("\n", 1);
}

LineResult readLine(const char *prompt, LineKind kind, char *buffer, size_t maxChars, size_t *length) {
  size_t stored = 0;
  LineResult result = LineResult::End;
  const char *after = "";  // what ends the prompt's line when no answer came
  // The platform's reader sends what waits here out with the prompt, in one write.
  bool unended = false;
  if (!outputBroken())
    result = readPlatformLine(prompt, kind, buffer, maxChars, &stored, &after, &unended);
  // The last answer without its line end is an answer, as the bounded read
  // gives it; a choice is a whole line or none. From a pipe or a file one
  // cut off is the end of input; at a terminal the end-of-input key after
  // text ends no input, and the choice matches nothing.
  if (unended && kind == LineKind::Choice) {
    if (personAtTerminal())
      stored = 0;
    else
      result = LineResult::End;
  }

  // A NUL would cut the answer short on its way to the tool: refused whole.
  if ((result == LineResult::Line || result == LineResult::TooLong) && memchr(buffer, '\0', stored) != nullptr) {
    result = LineResult::HoldsNul;
    stored = 0;
  }
  if (result == LineResult::End)
    ended = true;
  if (result == LineResult::End || result == LineResult::Interrupted) {
    stored = 0;
    writeText(after);
  }
  buffer[stored] = '\0';
  if (length != nullptr)
    *length = stored;
  return result;
}
