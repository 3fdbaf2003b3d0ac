// Running one tool with the answers as its arguments, its output relayed to ours.
#ifndef DRELK_TOOL_RUNNER_H
#define DRELK_TOOL_RUNNER_H

#include <sys/types.h>

#include <cstddef>

#include "tool_end.h"

// A tool started with its standard output on a pipe to us: what it holds is
// each platform's runner's own.
struct ToolPipe;

// How a relay came to its end.
struct Relayed {
  enum Kind {
    OutputEnded,    // the tool's output reached its end (or could no longer be read)
    OutputFailed,   // our standard output takes no more
    StoppedWaiting  // the tool ended while its output was still held open, and Ctrl-C (at a
                    // terminal) or a signal that ends Drelk came
  } kind = OutputEnded;
  bool endedInReturn = false;  // what came last was a carriage return (known when copied, not spliced)
};

// Starts tool with the count answers as its arguments, exactly, and its
// standard output on a pipe. nullptr when no pipe or no process could be
// had. A tool that could not be found or run counts as started: its end
// says so. At a terminal on POSIX the tool runs as a job of its own (job.h).
ToolPipe *startTool(const char *tool, const char *const answers[], int count);

// The command as the system was given it: sh's command text on POSIX, the
// command line on Windows. It lives as long as run.
const char *toolCommand(const ToolPipe *run);

// Copies everything the tool writes to our standard output, each piece as
// soon as it comes, through buffer. Once the tool has ended, Ctrl-C at a
// terminal ends a wait for output that a process the tool left behind holds
// open, and so does a signal that ends Drelk. When such a wait has been
// silent for heldSilenceMs on a screen (a terminal or a console, never a
// pipe or a file), heldNotice (a line, unless null) is shown once, on a
// line of its own, so that nobody is left before a screen that says nothing.
Relayed relayOutput(ToolPipe *run, char *buffer, size_t size, const char *heldNotice = nullptr);
const int heldSilenceMs = 2000;

// Closes the pipe, collects how the tool ended, takes the terminal back and
// frees run.
ToolEnd finishTool(ToolPipe *run, const char *tool);

#endif
