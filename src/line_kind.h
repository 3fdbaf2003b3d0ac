// What a line read from the user answers.
#ifndef DRELK_LINE_KIND_H
#define DRELK_LINE_KIND_H

// A menu choice, a file name or a value: each kind has its own prompt
// handling, history and completion.
enum class LineKind { Choice, FileName, Value };

#endif
