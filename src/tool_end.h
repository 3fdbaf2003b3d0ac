// How a tool ended, as a value every platform's runner returns and the
// operations word alike; and how a Windows exit code reads.
#ifndef DRELK_TOOL_END_H
#define DRELK_TOOL_END_H

// How a tool ended, as a value that reads the same on every system.
struct ToolEnd {
  enum Kind {
    Unknown,      // the end could not be collected; there is nothing to tell
    Exited,       // number: its exit status
    Signaled,     // number: the signal that ended it
    NotFound,     // no tool of that name where tools are looked for
    NotRunnable,  // one is there, but it could not be run
    Interrupted,  // ended by Ctrl-C (Windows: STATUS_CONTROL_C_EXIT)
    Crashed,      // number: the known exception code that ended it (Windows)
    NeverStarted, // the system would not start the shell after all (POSIX): a failed start
    BatchFile,    // no program of that name, but a batch file, which is never run (Windows)
  } kind = Unknown;
  unsigned long number = 0;
  const char *suffix = "";  // BatchFile: the file's own ending, ".bat" or ".cmd"
};

// How a Windows program ended, from its exit code: Ctrl-C's code, a known
// exception (Crashed), or else its own status (Exited), whatever its value.
ToolEnd endOfExitCode(unsigned long code);
// The words for a known exception code; nullptr for any other code.
const char *exceptionName(unsigned long code);

#endif
