// Drelk's job at a terminal and the one tool it runs (POSIX): the tool's
// process group, handing the terminal to it and back, its stops and
// continues, the signals passed on to it, and reaping it. The signal watch
// only notes what arrives; this unit decides what it means, as a
// job-control shell does, and always before the next wait.
#ifndef DRELK_JOB_H
#define DRELK_JOB_H

#include <sys/types.h>

// Where the tool is. At a terminal it runs as a job of its own: Foreground
// while it holds the terminal, Background once Drelk's job was continued in
// the background (bg). Away from a terminal it shares Drelk's process group
// and is only ever Foreground, Stopped or ended.
enum class ToolState {
  None,      // no tool started
  Foreground,
  Background,
  Stopped,   // it stopped, and Drelk's job with it; once continued, it goes on
  Exited,    // it has ended and is reaped; a process it left may still hold its output
};

// Starts sh -c command with its standard output on output (a pipe's writing
// end, which stays open here), its standard input and error Drelk's, the
// signal mask and ignored signals Drelk was started with. At a terminal the
// tool runs in a process group of its own, given the terminal while Drelk's
// job holds it. False when no process could be made; the terminal stays
// where it was.
bool startToolJob(const char *command, int output);

ToolState toolState();

// Acts on every signal noted since the last look, while a tool runs: a
// stop of the user's stops the tool and Drelk's job with it; a tool that
// stops stops Drelk's job (at a terminal) or is waited for (away from one);
// a continue hands the terminal to the tool again when Drelk's job holds it;
// a signal that ends Drelk goes to the tool, with a SIGCONT; an end of the
// tool is reaped and the terminal taken back. Returns the signal events it
// took.
int attendToolJob();

// Passes a signal that ends Drelk on to the tool, if one came, and nothing
// else: for a relay that shows the tool's output before it sees to the rest.
void passEndingSignalOn();
// Whether the interrupt or quit key's signal reached Drelk after the tool
// had ended (before the relay could read the key itself).
bool keyAfterToolEnded();

// Starts sh -c script with env as its environment and its standard output
// on output, in Drelk's process group, with the signals Drelk was started
// with: for what only the shell can say. Its pid, for the caller to wait
// for, or -1.
pid_t startShell(const char *script, int output, char *const env[]);

// Waits until the tool has ended, attending as above meanwhile; then forgets
// it. The wait status, and whether it could be had; *execError is the
// error that kept the shell from starting at all (E2BIG), else 0.
bool finishToolJob(int *status, int *execError);

// At a prompt: acts on the signals noted since the last look (a stop asked
// for from outside stops Drelk's job; after a continue Drelk waits until its
// job is the foreground again and takes the shell's modes afresh). Returns
// the events taken: Continued means the prompt must be drawn again.
int attendPromptSignals();

// The suspend key at a prompt: stops Drelk's job with the shell's modes, and
// returns once it is continued and holds the terminal again, with the modes
// it had before.
void suspendJob();

// Returns once Drelk's job holds the terminal: from the background, Drelk
// stops (SIGTTOU) until fg, as any job that reaches for the terminal does.
// True when it had to wait.
bool claimTerminal();

#endif
