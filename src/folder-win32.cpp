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

bool pathExists(const std::string &path) {
  return !path.empty() && GetFileAttributesW(toUtf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool enterFolderOf(const std::string &path) {
  std::wstring wide = toUtf16(path);
  DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return false;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return SetCurrentDirectoryW(wide.c_str()) != 0;
  // The full path, cut before the file's own name.
  wchar_t *name = nullptr;
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(size + 1, L'\0');
  DWORD length = size == 0 ? 0 : GetFullPathNameW(wide.c_str(), size + 1, &full[0], &name);
  if (length == 0 || length > size || name == nullptr)
    return false;
  full.resize(static_cast<size_t>(name - full.data()));
  return SetCurrentDirectoryW(full.c_str()) != 0;
}
