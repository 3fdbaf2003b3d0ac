// Drelk's one watch over the console's Ctrl-C (Windows).
#include "signals.h"

#include <windows.h>

static volatile LONG controlState = static_cast<LONG>(ControlState::Menu);
static volatile LONG controlC = 0;
static HANDLE mainThread = nullptr;

// Runs on a thread of its own when Ctrl-C or Ctrl-Break is pressed. TRUE:
// handled here; FALSE: the default, which ends Drelk as an interrupt does.
static BOOL WINAPI onControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
    return FALSE;
  switch (static_cast<ControlState>(controlState)) {
    case ControlState::Question:
      InterlockedExchange(&controlC, 1);
      // Windows ends the waiting console read itself; where it does not (wine), this does.
      if (mainThread != nullptr)
        CancelSynchronousIo(mainThread);
      return TRUE;
    case ControlState::Tool:
      return TRUE;  // the tool, on the same console, has its own
    case ControlState::Menu:
      break;
  }
  return FALSE;
}

void watchSignals() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(onControl, TRUE);
}

void setControlState(ControlState state) {
  InterlockedExchange(&controlC, 0);
  InterlockedExchange(&controlState, static_cast<LONG>(state));
}

bool takeControlC() { return InterlockedExchange(&controlC, 0) != 0; }

int terminatingSignal() { return 0; }

void dieBySignal(int sig) {
  // As a console program ended by Ctrl-C ends, so that whoever started Drelk can tell.
  ExitProcess(sig == SIGINT ? 0xC000013AU : 128U + static_cast<UINT>(sig));
}
