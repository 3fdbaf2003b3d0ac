// Reading a folder's names with FindFirstFileW (Windows): names as UTF-8.
#include "folder.h"

#include <windows.h>

#include "win32_text.h"

bool readFolder(const std::string &path, std::vector<FolderEntry> *entries) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(toUtf16(path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_NOT_FOUND;  // a folder with nothing in it
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..")
      continue;
    FolderEntry e;
    e.name = toUtf8(name);
    e.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    e.regular = !e.folder && (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    entries->push_back(e);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}
