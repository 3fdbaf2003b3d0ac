// UTF-8 inside Drelk, UTF-16 at the Windows API: the two conversions.
#ifndef DRELK_WIN32_TEXT_H
#define DRELK_WIN32_TEXT_H

#include <windows.h>

#include <string>

// Asks MultiByteToWideChar for the needed length with a null buffer first, then converts into a
// string of exactly that size; empty text returns at once, so neither call gets a length of zero.
inline std::wstring toUtf16(const std::string &text) {
  if (text.empty())
    return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

// Same two-call pattern in the other direction, from an explicit length, so text need not end in a
// null; empty input returns before any call.
inline std::string toUtf8(const wchar_t *text, size_t length) {
  if (length == 0)
    return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &bytes[0], n, nullptr, nullptr);
  return bytes;
}

inline std::string toUtf8(const std::wstring &text) { return toUtf8(text.data(), text.size()); }

#endif
