// What each platform's console source gives the shared one.
#ifndef DRELK_CONSOLE_PLATFORM_H
#define DRELK_CONSOLE_PLATFORM_H

#include <cstddef>

#include "console.h"

// Writes all of data on standard output; false when it takes no more.
bool writeStandardOutput(const char *data, size_t size);

// Shows prompt and reads one line, keeping at most maxChars bytes in buffer
// (*stored of them), line end cut off. When no answer comes (End,
// Interrupted), *after is what ends the prompt's line on the screen.
// *unended is set when the line came without its line end: the last of
// a pipe or a file, or typed with the end-of-input key (Ctrl-D, Ctrl-Z)
// instead of Enter.
LineResult readPlatformLine(const char *prompt, LineKind kind, char *buffer, size_t maxChars, size_t *stored,
                            const char **after, bool *unended);

// Takes back a line end that waits, unwritten, at the end of Drelk's text.
void takeBackLineEnd();

// Records that reading standard input failed with error (errno), which is
// no end of input: Drelk says so on standard error and ends with status 1.
void noteInputFailed(int error);

#endif
