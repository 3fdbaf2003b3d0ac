// Drelk's one watch over signals: what arrives is noted, the waits at a
// prompt and in the relay end on it, and the signals that end Drelk put the
// terminal back first.
#ifndef DRELK_SIGNALS_H
#define DRELK_SIGNALS_H

#include <signal.h>
#include <sys/types.h>

// Installs the handlers, once at start: SIGTSTP and SIGCONT (Drelk stops
// with the shell's terminal modes and takes its own back), SIGWINCH, SIGCHLD,
// and SIGTERM, SIGHUP, SIGINT and SIGQUIT, which end Drelk unless it was
// started with them ignored.
void watchSignals();

// Set by every watched signal; a wait given it (see fd_io.h) ends when it is.
const volatile sig_atomic_t *signalNoted();

// What has arrived since the last look, as bits; taking them clears them.
enum SignalEvent { Continued = 1, Resized = 2, ToolChanged = 4 };
int takeSignalEvents();

// While a tool runs (pid; group, its own process group holding the
// terminal, or 0 when it shares Drelk's): a signal that would end Drelk is
// passed on to the tool and kept for terminatingSignal(), and Drelk ends by
// it once the tool has; a stop of Drelk's stops the tool, and a tool that
// stops (Ctrl-Z, or by itself) stops Drelk's job with it, the terminal
// handed back and forth as a job-control shell does.
void watchTool(pid_t pid, pid_t group);
void unwatchTool();
// At a terminal the relay sees to a tool's stop itself, once it has shown
// all the tool wrote before it: stopSignal is the signal that stopped it.
void stopWithTool(int stopSignal);
int terminatingSignal();

// Stops Drelk's whole job, as the suspend key does, with the shell's
// terminal modes; returns once it is continued, with Drelk's modes back.
void suspendJob();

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
// The signal mask Drelk started with, for a tool to start with.
const sigset_t *originalSignalMask();
#endif

#endif
