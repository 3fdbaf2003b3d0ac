// Reading and writing a descriptor in whatever mode it was handed to us.
#include "fd_io.h"

#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>

int waitReady(int fd, short events) {
  struct pollfd p = {fd, events, 0};
  if (poll(&p, 1, -1) >= 0)
    return 1;
  return errno == EINTR ? 0 : -1;
}

// Waits in pselect() for fd (and extra) with every signal held but inside the wait.
static bool waitFor(int fd, bool forWriting, const volatile sig_atomic_t *stop, int extra, bool *extraReady,
                    const struct timespec *timeout = nullptr) {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  bool ready = false;
  if (!*stop) {
    fd_set readable, writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_SET(fd, forWriting ? &writable : &readable);
    if (extra >= 0)
      FD_SET(extra, &readable);
    int top = extra > fd ? extra : fd;
    int woke = pselect(top + 1, &readable, &writable, nullptr, timeout, &before);
    ready = woke > 0;
    if (woke == 0)
      errno = ETIMEDOUT;
    if (extraReady != nullptr)
      *extraReady = ready && extra >= 0 && FD_ISSET(extra, &readable);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return ready && !*stop;
}

bool waitReadable(int fd, const volatile sig_atomic_t *stop, int extra, bool *extraReady,
                  const struct timespec *timeout) {
  return waitFor(fd, false, stop, extra, extraReady, timeout);
}

bool waitWritable(int fd, const volatile sig_atomic_t *stop) { return waitFor(fd, true, stop, -1, nullptr); }

ssize_t readSome(int fd, void *buffer, size_t size, const volatile sig_atomic_t *stop) {
  for (;;) {
    if (stop != nullptr && fd < FD_SETSIZE && !waitReadable(fd, stop)) {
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
