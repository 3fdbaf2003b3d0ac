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
