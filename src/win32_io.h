// Writing all of a text on a Windows handle: one loop, for bytes on a file
// or a pipe and for UTF-16 text on a console alike.
#ifndef DRELK_WIN32_IO_H
#define DRELK_WIN32_IO_H

#include <windows.h>

#include <cstddef>

// Calls write(piece, count, &written) until all of data is written; false
// when a write fails or takes nothing.
template <typename Char, typename Write>
inline bool writeWhole(const Char *data, size_t size, Write write) {
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size), written = 0;
    if (!write(data, chunk, &written) || written == 0)
      return false;
    data += written;
    size -= written;
  }
  return true;
}

inline bool writeHandle(HANDLE handle, const char *data, size_t size) {
  return writeWhole(data, size, [handle](const char *piece, DWORD count, DWORD *written) {
    return WriteFile(handle, piece, count, written, nullptr) != 0;
  });
}

inline bool writeConsoleText(HANDLE console, const wchar_t *text, size_t size) {
  return writeWhole(text, size, [console](const wchar_t *piece, DWORD count, DWORD *written) {
    return WriteConsoleW(console, piece, count, written, nullptr) != 0;
  });
}

#endif
