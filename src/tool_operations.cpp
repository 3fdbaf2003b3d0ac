// The tool operations: ask for files, run one external tool, relay its output.
#include "tool_operations.h"

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "file_answer.h"
#include "console.h"
#include "folder.h"
#include "program_state.h"
#include "signals.h"
#include "terminal.h"

bool askAnswer(const char *question, LineKind kind, char *buffer) {
  writeLine(question);
  const char *prompt = kind == LineKind::Value ? "Enter value --> " : "Enter file --> ";
  switch (readLine(prompt, kind, buffer, answerMaxChars)) {
    case LineResult::Line:
      return true;
    case LineResult::TooLong:
      writeLine(("Answer too long: at most " + std::to_string(answerMaxChars) + " bytes.").c_str());
      return false;
    case LineResult::HoldsNul:
      writeLine("Answer refused: it holds a NUL byte.");
      return false;
    case LineResult::End:
    case LineResult::Interrupted:
      break;
  }
  return false;
}

// Writes format with the answers in place of its %s, as plain text; on a
// screen, with whatever would act on the terminal escaped.
static void writeEcho(const char *format, const char *const answers[], int count) {
  int next = 0;
  for (const char *p = format; *p != '\0'; p++) {
    if (p[0] == '%' && p[1] == 's' && next < count) {
      if (outputIsTerminal())
        writeText(visibleName(answers[next++]).c_str());
      else
        writeText(answers[next++]);
      p++;
    } else {
      writeBytes(p, 1);
    }
  }
}

#ifndef _WIN32
// Signal names of Drelk's own, the same on every system.
static const struct {
  int number;
  const char *name;
} signalNames[] = {
    {SIGHUP, "Hangup"},
    {SIGINT, "Interrupt"},
    {SIGQUIT, "Quit"},
    {SIGILL, "Illegal instruction"},
    {SIGTRAP, "Trace/breakpoint trap"},
    {SIGABRT, "Aborted"},
    {SIGBUS, "Bus error"},
    {SIGFPE, "Floating point exception"},
    {SIGKILL, "Killed"},
    {SIGUSR1, "User defined signal 1"},
    {SIGSEGV, "Segmentation fault"},
    {SIGUSR2, "User defined signal 2"},
    {SIGPIPE, "Broken pipe"},
    {SIGALRM, "Alarm clock"},
    {SIGTERM, "Terminated"},
    {SIGXCPU, "CPU time limit exceeded"},
    {SIGXFSZ, "File size limit exceeded"},
    {SIGVTALRM, "Virtual timer expired"},
    {SIGPROF, "Profiling timer expired"},
    {SIGSYS, "Bad system call"},
};
#endif

std::string toolEndText(const char *tool, const ToolEnd &end) {
  std::string line = tool;
  switch (end.kind) {
    case ToolEnd::Unknown:
    case ToolEnd::NeverStarted:
      return "";  // the status could not be collected; there is nothing to tell
    case ToolEnd::Exited: {
      if (end.number == 0)
        return "";
      // A Windows exit code is 32 bits, read as cmd's %ERRORLEVEL% reads it:
      // signed. A large one is given in hexadecimal too, as such codes are written.
      long long status = end.number > 0x7FFFFFFFUL ? static_cast<long long>(end.number) - 0x100000000LL
                                                   : static_cast<long long>(end.number);
      line += " exited with status " + std::to_string(status);
      if (status > 0xFFFF || status < -0xFFFF) {
        char code[16];
        snprintf(code, sizeof code, "0x%08lX", end.number);
        line += std::string(" (") + code + ")";
      }
      return line + ".\n";
    }
    case ToolEnd::NotFound:
      return line + " was not found.\n";
    case ToolEnd::NotRunnable:
      return line + " could not be run.\n";
    case ToolEnd::BatchFile:
      return line + end.suffix + " is a batch file; Drelk runs only programs (.exe, .com).\n";
    case ToolEnd::Interrupted:
      return line + " was ended by Ctrl-C.\n";  // a console knows its column: no ^C line to leave
    case ToolEnd::Crashed: {
      char code[16];
      snprintf(code, sizeof code, "0x%08lX", end.number);
      line += std::string(" crashed (") + code;
      if (const char *name = exceptionName(end.number))
        line += std::string(", ") + name;
      return line + ").\n";
    }
    case ToolEnd::Signaled:
      break;
  }
  line += " was ended by signal " + std::to_string(end.number);
#ifndef _WIN32
  for (const auto &known : signalNames)
    if (static_cast<unsigned long>(known.number) == end.number) {
      line += std::string(" (") + known.name + ")";
      break;
    }
#endif
  return line + ".\n";
}

std::string lineAfterTool(const Relayed &relayed, CursorPlace place, const std::string &freshLine) {
  std::string text = place == CursorPlace::LineStart ? "" : place == CursorPlace::Elsewhere ? "\n" : freshLine;
  if (relayed.endedInReturn && text != "\n")
    text = "\n" + text;
  return text;
}

void runToolOperation(const ToolOperation &operation) {
  writeLine(operation.title);
  const int count = operation.questionCount();
  const char *shown[maxQuestions];
  std::string received[maxQuestions];
  const char *arguments[maxQuestions];
  bool lookUp = false;
  for (int i = 0; i < count; i++) {
    const Question &q = operation.questions[i];
    if (!askAnswer(q.text, q.kind, q.answer))
      return;
    lookUp = lookUp || (q.kind == LineKind::FileName && q.answer[0] == '~');
  }
  if (lookUp)
    beginLookUp();
  for (int i = 0; i < count; i++) {
    const Question &q = operation.questions[i];
    // A file name is read as the user's platform writes a path: dropped in
    // from a file manager, pasted, or with ~. What was read so is shown.
    bool read = false;
    received[i] = q.kind == LineKind::FileName ? fileArgument(q.answer, pathExists, &read) : q.answer;
    arguments[i] = received[i].c_str();
    shown[i] = read ? arguments[i] : q.answer;
  }
  if (lookUp && endLookUp())
    return;
  writeEcho(operation.echoFormat, shown, count);

  // Nothing runs unless all that Drelk said so far has reached its reader.
  if (!flushOutput())
    return;
  saveStandardFlags();
  fp = startTool(operation.tool, arguments, count);
  if (fp == nullptr) {
    writeLine(operation.failureLine);
    return;
  }
  command = toolCommand(fp);
  // Said on a screen when a process the tool left holds its output after it has ended.
  std::string held = std::string(operation.tool) +
                     " has ended; a process it started still holds its output. Press Ctrl-C to stop waiting.\n";
  Relayed relayed = relayOutput(fp, myLine, sizeof myLine, held.c_str());
  ToolEnd end = finishTool(fp, operation.tool);
  fp = nullptr;
  command = nullptr;
  restoreShellModesAndFlags();
  // Passed on to the tool, which has ended: now the signal ends Drelk too.
  if (terminatingSignal() != 0)
    dieBySignal(terminatingSignal());
  if (end.kind == ToolEnd::NeverStarted) {
    writeLine(operation.failureLine);
    return;
  }
  if (relayed.kind == Relayed::OutputFailed) {
    noteOutputFailed();
    return;
  }
  // On a screen Drelk's own lines start in column 1, in the terminal's
  // normal attributes, whatever the tool left there on its standard output
  // or error, and after the ^C that ended a held relay.
  if (outputIsTerminal()) {
    writeText(screenResetText().c_str());
    CursorPlace place = cursorPlace();
    writeText(lineAfterTool(relayed, place, place == CursorPlace::Unknown ? freshLineText() : "").c_str());
  }
  if (relayed.kind == Relayed::StoppedWaiting)
    writeText((std::string("Stopped waiting for ") + operation.tool + "'s output.\n").c_str());
  writeText(toolEndText(operation.tool, end).c_str());
  writeLine("Execution complete");
}

int ToolOperation::questionCount() const {
  int count = 0;
  while (count < maxQuestions && questions[count].text != nullptr)
    count++;
  return count;
}

// Each operation is its row: its title, its questions in the order asked,
// its echo, its tool and what a failed start says.
void exportSave() {
  runToolOperation({"Save to Protobuf",
                    {{"Please specify a filename.", LineKind::FileName, filename}},
                    "Will convert %s\n", "Marquenisto", "Failed to execute Marquenisto!"});
}

void importSave() {
  runToolOperation({"Protobuf to Save",
                    {{"Please specify a protobuf file.", LineKind::FileName, filename},
                     {"Please specify the original file.", LineKind::FileName, filename2}},
                    "Will convert %s\n", "Quobrenatil", "Failed to execute Quobrenatil!"});
}

void exportProfile() {
  runToolOperation({"Profile to Protobuf",
                    {{"Please specify a filename.", LineKind::FileName, filename}},
                    "Will convert %s\n", "Kelvadrosimune", "Failed to execute Kelvadrosimune!"});
}

void importProfile() {
  runToolOperation({"Protobuf to Profile",
                    {{"Please specify a protobuf file.", LineKind::FileName, filename},
                     {"Please specify the original file.", LineKind::FileName, filename2}},
                    "Will convert %s\n", "Zandrumevolask", "Failed to execute Zandrumevolask!"});
}

void showSaveInfo() {
  runToolOperation({"View Save Information",
                    {{"Please specify protobuf file.", LineKind::FileName, filename}},
                    "Will process %s\n", "Hollimbrix", "Failed to execute Hollimbrix"});
}

void showProfileInfo() {
  runToolOperation({"View Profile Information",
                    {{"Please specify protobuf file.", LineKind::FileName, filename}},
                    "Will process %s\n", "Wystrenoculam", "Failed to execute Wystrenoculam!"});
}

void convertSavePlatform() {
  runToolOperation({"Convert Save",
                    {{"Please specify the input save file.", LineKind::FileName, filename},
                     {"Please specify the output save file.", LineKind::FileName, filename2},
                     {"Please specify the input platform code (see manual).", LineKind::Value, pcIn},
                     {"Please specify the output platform code (see manual).", LineKind::Value, pcOut}},
                    "Will convert %s to %s\n", "Trevolandix", "Failed to execute Trevolandix!"});
}
