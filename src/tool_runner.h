// Running one command text through sh with its output relayed to ours.
#ifndef DRELK_TOOL_RUNNER_H
#define DRELK_TOOL_RUNNER_H

#include <sys/types.h>

#include <cstddef>

// A tool started through sh: the read end of its output and the shell's
// process (which becomes the tool, as the command execs it).
struct ToolPipe {
  int fd = -1;
  pid_t pid = -1;
  pid_t group = 0;  // the tool's own process group at a terminal; 0 when it shares Drelk's
  int status = 0;
  bool collected = false;     // the status is in hand already
  bool watchingKeys = false;  // the tool has ended; the relay also watches for Ctrl-C
};

// How a tool ended, decoded from its wait status.
struct ToolEnd {
  enum Kind { Exited, Signaled, Unknown } kind = Unknown;
  int number = 0;  // the exit status, or the signal
};

// How a relay came to its end.
struct Relayed {
  enum Kind {
    OutputEnded,    // the tool's output reached its end (or could no longer be read)
    OutputFailed,   // our standard output takes no more
    StoppedWaiting  // the tool ended while its output was still held open, and Ctrl-C (at a
                    // terminal) or a signal that ends Drelk came
  } kind = OutputEnded;
  bool midLine = false;        // what came last was not a line end (known when copied, not spliced)
  bool endedInReturn = false;  // what came last was a carriage return
};

// Starts sh -c command with its standard output on a pipe; false when no
// pipe or no child could be had. At a terminal the tool runs in a process
// group of its own that holds the terminal until it ends.
bool startCommand(const char *command, ToolPipe *tool);

// Copies everything the tool writes to our standard output, each piece as
// soon as it comes, through buffer. Once the tool has ended, Ctrl-C at a
// terminal ends a wait for output that a process the tool left behind holds
// open, and so does a signal that ends Drelk.
Relayed relayOutput(ToolPipe *tool, char *buffer, size_t size);

// Closes the pipe, collects how the tool ended and takes the terminal back.
ToolEnd finishCommand(ToolPipe *tool);

// Whether sh would find an executable named name on PATH.
enum class ToolOnPath { Missing, NotExecutable, Executable };
ToolOnPath lookUpTool(const char *name);

#endif
