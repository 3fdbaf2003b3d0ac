// Composing a tool's command text from the answers.
#ifndef DRELK_COMMAND_TEXT_H
#define DRELK_COMMAND_TEXT_H

#include <cstddef>
#include <string>

// Length of answer once quoted for sh: enclosed in single quotes, each ' as '\''.
size_t quotedLength(const char *answer);

// Builds "exec TOOL 'a1' 'a2' ..." in a buffer of exactly its length plus one.
// Returns nullptr when no memory can be had; the caller frees the result.
char *composeCommand(const char *tool, const char *const answers[], int count);

// argument quoted for a Windows command line, so that the C runtime's
// parser (msvcrt's and ucrt's argv, CommandLineToArgvW) gives it back
// exactly: as it is when it holds no blank, tab, line end or quote and is
// not empty; else in quotes, each quote escaped with a backslash and the
// backslashes before a quote or the closing quote doubled.
std::string quoteWindowsArgument(const std::string &argument);

// The whole command line: the program (quoted when it holds a blank; a
// program path holds no quote) and each answer quoted as above.
std::string windowsCommandLine(const std::string &program, const char *const answers[], int count);

#endif
