// Reading and writing a descriptor in whatever mode it was handed to us.
#include "fd_io.h"

#include <poll.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "signals_held.h"

int waitReady(int fd, short events) {
  struct pollfd p = {fd, events, 0};
  if (poll(&p, 1, -1) >= 0)
    return 1;
  return errno == EINTR ? 0 : -1;
}

#ifdef DRELK_HAVE_PPOLL
// ppoll lets the signals in only inside the wait, as pselect does, for a
// descriptor of any number: one that arrives before the wait ends it.
static int waitLettingSignalsIn(struct pollfd *fds, nfds_t count, const struct timespec *timeout,
                                const sigset_t *mask) {
  return ppoll(fds, count, timeout, mask);
}

bool prepareWakeUps() { return true; }
void wakeWaits() {}
#else
// Where only poll exists, every noted signal also writes a byte on a pipe
// that each wait watches too: one that arrives after *stop was looked at
// and before poll begins still ends the wait at once.
static int wakeUps[2] = {-1, -1};

bool prepareWakeUps() {
  if (wakeUps[0] >= 0)
    return true;
  if (pipe(wakeUps) != 0)
    return false;
  for (int fd : wakeUps) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return true;
}

void wakeWaits() {
  if (wakeUps[1] >= 0) {
    char c = 0;
    ssize_t written = write(wakeUps[1], &c, 1);  // a full pipe wakes the wait all the same
    (void)written;
  }
}

// Called with every signal held; the wake-up pipe is emptied before *stop is
// looked at, so what it holds afterwards came after the look.
static int waitLettingSignalsIn(struct pollfd *fds, nfds_t count, const struct timespec *timeout,
                                const sigset_t *mask) {
  struct pollfd all[3];
  nfds_t n = 0;
  for (; n < count; n++)
    all[n] = fds[n];
  if (wakeUps[0] >= 0)
    all[n++] = {wakeUps[0], POLLIN, 0};
  sigset_t held;
  sigprocmask(SIG_SETMASK, mask, &held);
  int milliseconds = timeout == nullptr ? -1 : static_cast<int>(timeout->tv_sec * 1000 + timeout->tv_nsec / 1000000);
  int ready = poll(all, n, milliseconds);
  int error = errno;
  sigprocmask(SIG_SETMASK, &held, nullptr);
  if (ready <= 0) {
    errno = error;
    return ready;
  }
  for (nfds_t i = 0; i < count; i++)
    fds[i].revents = all[i].revents;
  if (count < n && all[count].revents != 0)
    ready--;
  // Woken by a signal alone: as ppoll says it.
  errno = ready == 0 ? EINTR : error;
  return ready == 0 ? -1 : ready;
}

static void emptyWakeUps() {
  char drained[64];
  while (wakeUps[0] >= 0 && read(wakeUps[0], drained, sizeof drained) > 0) {
  }
}
#endif

// Waits for fd (and extra) with every signal held but inside the wait.
static bool waitFor(int fd, bool forWriting, const volatile sig_atomic_t *stop, int extra, bool *extraReady,
                    const struct timespec *timeout = nullptr) {
  SignalsHeld held;
#ifndef DRELK_HAVE_PPOLL
  emptyWakeUps();
#endif
  if (extraReady != nullptr)
    *extraReady = false;
  if (*stop)
    return false;
  struct pollfd fds[2] = {{fd, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0}, {extra, POLLIN, 0}};
  int ready = waitLettingSignalsIn(fds, extra >= 0 ? 2 : 1, timeout, held.mask());
  if (ready == 0)
    errno = ETIMEDOUT;
  if (extraReady != nullptr)
    *extraReady = ready > 0 && extra >= 0 && fds[1].revents != 0;
  return ready > 0 && !*stop;
}

bool waitReadable(int fd, const volatile sig_atomic_t *stop, int extra, bool *extraReady,
                  const struct timespec *timeout) {
  return waitFor(fd, false, stop, extra, extraReady, timeout);
}

bool waitWritable(int fd, const volatile sig_atomic_t *stop) { return waitFor(fd, true, stop, -1, nullptr); }

ssize_t readSome(int fd, void *buffer, size_t size, const volatile sig_atomic_t *stop) {
  for (;;) {
    if (stop != nullptr && !waitReadable(fd, stop)) {
      if (*stop) {
        errno = EINTR;
        return -1;
      }
      if (errno != EINTR)
        return -1;
      continue;
    }
    ssize_t n = read(fd, buffer, size);
    if (n >= 0)
      return n;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Left non-blocking by whoever shares it: wait rather than take it for an end.
      int ready = waitReady(fd, POLLIN);
      if (ready < 0)
        return -1;
      if (ready == 0 && stop != nullptr && *stop) {
        errno = EINTR;
        return -1;
      }
      continue;
    }
    if (errno != EINTR || (stop != nullptr && *stop))
      return -1;
  }
}

bool writeAll(int fd, const void *data, size_t size) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (waitReady(fd, POLLOUT) < 0)
          return false;
      } else if (errno != EINTR) {
        return false;
      }
      continue;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
