// What a file answer needs of Windows: the environment, in UTF-16.
#include "file_answer.h"

#include <windows.h>

#include "win32_text.h"

PathRules platformRules() { return PathRules::Windows; }

bool environmentValue(const std::string &name, std::string *value) {
  // The wide call: getenv gives the ANSI code page, which can't hold every name.
  std::wstring wideName = toUtf16(name);
  DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0)
    return false;
  std::wstring wide(size, L'\0');
  DWORD length = GetEnvironmentVariableW(wideName.c_str(), &wide[0], size);
  if (length == 0 || length >= size)
    return false;
  wide.resize(length);
  *value = toUtf8(wide);
  return true;
}

// Only the user's own home: another user's is no path Drelk can know.
bool userHome(const std::string &, std::string *) { return false; }

std::vector<std::string> usersStartingWith(const std::string &) { return {}; }
