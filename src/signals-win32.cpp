// Drelk's one watch over the console's Ctrl-C (Windows).
#include "signals.h"

#include <windows.h>

// The handler runs on a thread of its own, at any moment: it only counts the
// press and wakes whoever waits. What a press means (abandon a question, end
// Drelk at the menu, stop waiting for a held relay, nothing while a tool
// runs) is decided by the thread that reads, from the count, so a handler
// that runs late can't find a state that has moved on and end Drelk.
static volatile LONG presses = 0;
static LONG taken = 0;  // the reading thread's own: presses acted on or forgotten
static bool owed = false;  // a press acted on before its handler ran: the one after owedAfter
static LONG owedAfter = 0;
static bool inLineRead = false;  // under readLock
static CRITICAL_SECTION readLock;
static HANDLE pressed = nullptr;
static HANDLE mainThread = nullptr;

static BOOL WINAPI onControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
    return FALSE;  // closing the window, logoff, shutdown: Drelk ends as asked, its tools with it
  InterlockedIncrement(&presses);
  SetEvent(pressed);
  // A console read in lines is no wait on handles: Windows ends it at
  // Ctrl-C itself; where it does not (wine), this does. Under the lock, so
  // that no write the reading thread goes on to can be cancelled.
  EnterCriticalSection(&readLock);
  if (inLineRead && mainThread != nullptr)
    CancelSynchronousIo(mainThread);
  LeaveCriticalSection(&readLock);
  return TRUE;
}

void watchSignals() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  pressed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  InitializeCriticalSection(&readLock);
  SetConsoleCtrlHandler(onControl, TRUE);
}

void setLineRead(bool reading) {
  EnterCriticalSection(&readLock);
  inLineRead = reading;
  LeaveCriticalSection(&readLock);
}

// A press acted on before its handler ran is the next one counted.
static void takeOwed(LONG now) {
  if (owed && now - owedAfter > 0) {
    if (taken - owedAfter <= 0)
      taken = owedAfter + 1;
    owed = false;
  }
}

// The event is reset before the count is read: a press that comes between
// the two sets it again, so no wait can miss one.
void forgetControlC() {
  if (pressed != nullptr)
    ResetEvent(pressed);
  LONG now = InterlockedCompareExchange(&presses, 0, 0);
  takeOwed(now);
  taken = now;
}

bool takeControlC() {
  if (pressed != nullptr)
    ResetEvent(pressed);
  LONG now = InterlockedCompareExchange(&presses, 0, 0);
  takeOwed(now);
  if (now == taken)
    return false;
  taken = now;
  return true;
}

void owePress() {
  owed = true;
  owedAfter = taken;
}

void *controlCEvent() { return pressed; }

int terminatingSignal() { return 0; }

void dieBySignal(int sig) {
  // As a console program ended by Ctrl-C ends, so that whoever started Drelk can tell.
  ExitProcess(sig == SIGINT ? 0xC000013AU : 128U + static_cast<UINT>(sig));
}
