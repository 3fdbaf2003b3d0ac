// Drelk's one watch over signals: what arrives is noted and ends the waits
// at a prompt and in the relay; the job unit decides what each one means.
// Only a signal that ends Drelk while no tool runs is acted on at once, in
// the handler: the terminal goes back first.
#ifndef DRELK_SIGNALS_H
#define DRELK_SIGNALS_H

#include <signal.h>
#include <sys/types.h>

// Installs the handlers, once at start, and lets the watched signals in
// whatever mask Drelk inherited: SIGTSTP, SIGCONT, SIGWINCH, SIGCHLD, and
// every signal whose default is to end a process quietly (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, ...), unless Drelk was started
// with it ignored.
void watchSignals();

// Set by every watched signal; a wait given it (see fd_io.h) ends when it is.
const volatile sig_atomic_t *signalNoted();

// What has arrived since the last look, as bits; taking them clears them.
// StopAsked: SIGTSTP, from the suspend key or from outside.
enum SignalEvent { Continued = 1, Resized = 2, ToolChanged = 4, StopAsked = 8 };
int takeSignalEvents();

// The signal that ends Drelk once the tool it was passed on to has ended; 0
// when none came.
int terminatingSignal();

// Ends Drelk by sig, as if it had never been caught: the terminal first gets
// the shell's modes back.
[[noreturn]] void dieBySignal(int sig);

#ifdef _WIN32
// Windows has no signals but the console's Ctrl-C and Ctrl-Break. Its
// handler only notes a press; the reading thread decides what it means. At
// the menu it ends Drelk, at a question it abandons the answer, while a tool
// runs it is the tool's, and once the tool has ended it stops a wait for
// output that a process the tool left holds open.
// While reading is true, a press also cancels the console read in lines
// that the reading thread is in.
void setLineRead(bool reading);
// Forgets the presses noted so far.
void forgetControlC();
// Whether a press came since the last look; taking it forgets it.
bool takeControlC();
// A press that the console acted on before its handler ran (a read it
// ended): when the handler tells of it, it is taken already.
void owePress();
// An event (a HANDLE) set at each press, for a wait on several handles.
void *controlCEvent();
#else
// While held (a tool runs), a signal that would end Drelk is kept for the
// job unit instead: takeEndingSignal() gives it once, terminatingSignal()
// for good, and Drelk ends by it once the tool has. With keysToTool (the
// tool is a job of its own at a terminal) SIGINT and SIGQUIT are the
// tool's alone: given once to be passed on, they never end Drelk. The
// hold's end forgets one not yet given.
void holdEndingSignals(bool hold, bool keysToTool);
int takeEndingSignal();
// The signal mask Drelk started with, for a tool to start with.
const sigset_t *originalSignalMask();
// The watched signals that Drelk was started with ignored, for a tool to
// start with them ignored again.
const sigset_t *originallyIgnored();
// Every watched signal back to what Drelk was started with, in a child
// between fork and exec; async-signal-safe.
void restoreStartDispositions();
#endif

#endif
