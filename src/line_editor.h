// Line editing at a terminal: history per kind of prompt, Tab completion of file names.
#ifndef DRELK_LINE_EDITOR_H
#define DRELK_LINE_EDITOR_H

#include <cstddef>

#include "line_kind.h"

// Lines each kind of prompt's history keeps.
constexpr int historyLines = 500;

// Unended: a line ended by the end-of-input key (Ctrl-D, on Windows Ctrl-Z)
// instead of Enter, the last line without its line end. Interrupted and
// Quit: the interrupt or quit key (Ctrl-C, Ctrl-\) was typed.
enum class EditResult { Line, Unended, End, Interrupted, Quit };

// Starts the line editor, when Drelk was built with one. Called once, and
// only when a person sits at a terminal. Returns whether it started.
bool startLineEditor();
// Whether it did.
bool lineEditorStarted();
// The error (errno) that a read of the terminal failed with, once one did.
int lineEditorReadError();
// Gives the terminal back as the editor found it.
void stopLineEditor();

// Reads one line through the editor, showing prompt. On Line, *line points to
// the bytes as typed (line end cut off, valid until the next call) and
// *length holds their number. The interrupt, quit and suspend keys are keys
// here, not signals: the first two abandon the line, the third stops Drelk's
// job; after a stop or a resize the line is drawn again.
EditResult editLine(const char *prompt, LineKind kind, const char **line, size_t *length);

#endif
