// Reading a folder's names with FindFirstFileW (Windows): names as UTF-8.
#include "folder.h"

#include <windows.h>

#include <cwchar>

#include "win32_text.h"

struct FolderWalk::State {
  HANDLE search = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW found;
  bool readable = false;
  bool first = true;  // FindFirstFileW has read the first entry already
  std::string name;
};

FolderWalk::FolderWalk(const std::string &path) : state(new State) {
  state->search = FindFirstFileW(toUtf16(path + "\\*").c_str(), &state->found);
  // A folder with nothing in it has no first file.
  state->readable = state->search != INVALID_HANDLE_VALUE || GetLastError() == ERROR_FILE_NOT_FOUND;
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

FolderWalk::~FolderWalk() {
  if (state->search != INVALID_HANDLE_VALUE)
    FindClose(state->search);
  delete state;
}

bool FolderWalk::opened() const { return state->readable; }

const char *FolderWalk::next() {
  if (state->search == INVALID_HANDLE_VALUE)
    return nullptr;
  for (;;) {
    if (!state->first && !FindNextFileW(state->search, &state->found))
      return nullptr;
    state->first = false;
    const wchar_t *name = state->found.cFileName;
    if (wcscmp(name, L".") != 0 && wcscmp(name, L"..") != 0) {
      state->name = toUtf8(name);
      return state->name.c_str();
    }
  }
}

bool FolderWalk::isRegular() {
  return !isFolder() && (state->found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

bool FolderWalk::isFolder() { return (state->found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
