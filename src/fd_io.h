// Reading and writing a descriptor in whatever mode it was handed to us.
#ifndef DRELK_FD_IO_H
#define DRELK_FD_IO_H

#include <signal.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>

// Waits until fd is ready for events (POLLIN or POLLOUT): 1 when it is, 0
// when a signal interrupted the wait, -1 when the wait itself failed.
int waitReady(int fd, short events);

// Where the wait can't let signals in by itself (no ppoll), every noted
// signal wakes it through a pipe: prepareWakeUps() makes the pipe, once,
// before the handlers are installed, and wakeWaits() is called by each
// handler (async-signal-safe). Elsewhere both do nothing.
bool prepareWakeUps();
void wakeWaits();

// Waits until fd has something to read or *stop is set by a signal,
// whichever comes first; false when stopped (or the wait failed). Signals
// are held while *stop is looked at and let in only inside the wait, so
// that one arriving just before it still ends it. With extra >= 0, also
// ends when extra has something to read; *extraReady then says so. With a
// timeout, also ends when it has passed, errno then ETIMEDOUT.
bool waitReadable(int fd, const volatile sig_atomic_t *stop, int extra = -1, bool *extraReady = nullptr,
                  const struct timespec *timeout = nullptr);

// Waits as waitReadable() does until fd takes more to write.
bool waitWritable(int fd, const volatile sig_atomic_t *stop);

// Reads at most size bytes. A descriptor left non-blocking is waited on, and
// an interrupted read is tried again unless *stop is set by the time it
// returns. Returns what read(2) does: bytes read, 0 at the end, -1 on error
// (errno EINTR when stopped).
ssize_t readSome(int fd, void *buffer, size_t size, const volatile sig_atomic_t *stop = nullptr);

// Writes all of data, however the kernel splits it, waiting on a descriptor
// left non-blocking. False when the descriptor will take no more.
bool writeAll(int fd, const void *data, size_t size);

#endif
