// Writing all of a text on a Windows handle, the one loop for each kind.
#ifndef DRELK_WIN32_IO_H
#define DRELK_WIN32_IO_H

#include <windows.h>

#include <cstddef>

// Bytes on a file or a pipe; false when it takes no more.
inline bool writeHandle(HANDLE handle, const char *data, size_t size) {
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size), written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0)
      return false;
    data += written;
    size -= written;
  }
  return true;
}

// UTF-16 text on a console; false when it takes no more.
inline bool writeConsoleText(HANDLE console, const wchar_t *text, size_t size) {
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size), written = 0;
    if (!WriteConsoleW(console, text, chunk, &written, nullptr) || written == 0)
      return false;
    text += written;
    size -= written;
  }
  return true;
}

#endif
