// The tool operations: ask for files, run one external tool, relay its output.
#ifndef DRELK_TOOL_OPERATIONS_H
#define DRELK_TOOL_OPERATIONS_H

#include <cstddef>
#include <string>

#include "line_kind.h"
#include "program_state.h"
#include "terminal.h"
#include "tool_runner.h"

struct Question {
  const char *text;  // the question line
  LineKind kind;     // a file name or a value: its prompt, history and completion
  char *answer;      // where the answer is kept
};

// The most questions one operation asks.
constexpr int maxQuestions = 4;

// The texts and the tool of one operation.
struct ToolOperation {
  const char *title;
  Question questions[maxQuestions];  // those asked, first; the rest left empty
  const char *echoFormat;  // each %s stands for the next answer, in order
  const char *tool;
  const char *failureLine;

  // How many questions it asks: those given before the first empty one.
  int questionCount() const;
};

// Puts one question and reads the answer into buffer. Returns false when no
// answer came (end of input, Ctrl-C, or an answer too long or holding a NUL
// byte, which it reports).
bool askAnswer(const char *question, LineKind kind, char *buffer);

// Asks the operation's questions, runs its tool and relays what it prints.
void runToolOperation(const ToolOperation &operation);

// What Drelk says of how a tool ended, line ends included: nothing when it
// succeeded.
std::string toolEndText(const char *tool, const ToolEnd &end);

// What Drelk writes on a screen after a tool's output, before its own next
// line, so that the line starts in column 1: by where the cursor is, and
// where that is unknown by freshLine (freshLineText()). A progress line that
// ended in a carriage return stays shown: the next line goes below it.
std::string lineAfterTool(const Relayed &relayed, CursorPlace place, const std::string &freshLine);

// The operations the menu offers, each one row of texts run by runToolOperation.
void exportSave();
void importSave();
void exportProfile();
void importProfile();
void showSaveInfo();
void showProfileInfo();
void convertSavePlatform();

#endif
