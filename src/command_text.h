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

// name with a leading tilde-prefix replaced as sh replaces it: "~" and "~/..."
// by HOME, "~user" and "~user/..." by that user's home folder. Anything else,
// and a tilde-prefix with no such user or no HOME, stays as it is. On
// Windows "~", "~/..." and "~\..." stand for USERPROFILE; "~user" stays.
std::string expandTilde(const std::string &name);

// Whether text is exactly one sh word written with quoting (single quotes,
// double quotes, backslash escapes), optionally followed by blanks, that sh
// would neither expand nor split. If so, *word is the word sh reads and
// *tildePrefix whether sh would replace its leading tilde-prefix. False for
// a word without quoting, for one holding $ or a backquote outside single
// quotes or an unquoted *, ? or [, and for anything but one word.
bool readShellWord(const std::string &text, std::string *word, bool *tildePrefix);

// The path of a file URI (file:///path, file://localhost/path, optionally
// followed by blanks), its %XX escapes decoded; false for anything else.
bool readFileUri(const std::string &text, std::string *path);

// The name inside an answer written in double quotes, as a Windows console
// pastes a dropped path holding a blank ("C:\My Saves\x.sav", optionally
// followed by blanks); false when text is no such answer.
bool readDoubleQuoted(const std::string &text, std::string *name);

// text with each %NAME% of a set environment variable replaced by its value,
// as cmd does; %NAME% of an unset one stays as it is.
std::string expandVariables(const std::string &text);

// What a tool receives for the file answer: the answer itself, a leading ~
// replaced, when that names an existing file (exists says) or is written as
// no path the platform writes otherwise; else the name read from it: on
// POSIX a file URI or one sh word with quoting, on Windows a name in double
// quotes and %NAME%. *read tells whether it was read so.
std::string fileArgument(const std::string &answer, bool (*exists)(const std::string &path), bool *read);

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
