// Every signal held for the life of one object (POSIX): nothing is caught
// between a look at what the handlers noted and the act that depends on it.
// The mask as it was is kept, for a wait that lets signals in only inside
// itself (ppoll, sigsuspend).
#ifndef DRELK_SIGNALS_HELD_H
#define DRELK_SIGNALS_HELD_H

#include <signal.h>

class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
  SignalsHeld(const SignalsHeld &) = delete;
  SignalsHeld &operator=(const SignalsHeld &) = delete;
  // The mask as it was before, which the destructor sets again.
  const sigset_t *mask() const { return &before; }
  // Lets signals in as they were, for a moment of acting on them, and holds them all again.
  template <typename Act>
  void letIn(Act act) {
    sigset_t all;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    act();
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
  }

 private:
  sigset_t before;
};

#endif
