// Reading a folder's names with FindFirstFileW (Windows): names as UTF-8.
#include "folder.h"

#include <windows.h>

#include <cwchar>
#include <string>

#include "win32_text.h"

// found holds the entry at hand; name keeps its UTF-8 copy, so the pointer next() returns stays
// valid until the next call.
struct FolderWalk::State {
  HANDLE search = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW found;
  bool readable = false;
  bool first = true;  // FindFirstFileW has read the first entry already
  std::string name;
};

FolderWalk::FolderWalk(const std::string &path) : state(new State) {
  // The pattern path plus "\*" asks for every entry, so "." becomes ".\*"; the first entry lands
  // in found right away.
  state->search = FindFirstFileW(toUtf16(path + "\\*").c_str(), &state->found);
  // A folder with nothing in it has no first file.
  state->readable = state->search != INVALID_HANDLE_VALUE || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool pathExists(const std::string &path) {
  return !path.empty() && GetFileAttributesW(toUtf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The system's own words for error, as Windows' own programs say it, with
// no line end and no full stop after.
static std::string systemErrorText(DWORD error) {
  wchar_t *text = nullptr;
  // ALLOCATE_BUFFER has the system allocate text, which LocalFree releases; n is its length in
  // characters, or 0 on failure, and an empty result falls back to "error" plus the code.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
  std::wstring words(text != nullptr ? text : L"", n);
  LocalFree(text);
  // A message such as "The system cannot find the file specified.\r\n" loses its line end and its
  // final full stop.
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' ' || words.back() == L'.'))
    words.pop_back();
  return words.empty() ? "error " + std::to_string(error) : toUtf8(words);
}

static bool enterFolder(const std::string &path) {
  std::wstring wide = toUtf16(path);
  DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // An empty path has no attribute call to set an error, so one is set here for enterFolderOf to
    // report.
    if (path.empty())
      SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return SetCurrentDirectoryW(wide.c_str()) != 0;
  // The full path, cut before the file's own name.
  wchar_t *name = nullptr;
  // The first call, given no buffer, returns the size needed; the second fills full and points
  // name at the file's own name inside it.
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(size + 1, L'\0');
  DWORD length = size == 0 ? 0 : GetFullPathNameW(wide.c_str(), size + 1, &full[0], &name);
  if (length == 0 || length > size || name == nullptr)
    return false;
  // Cutting at the name keeps the trailing separator: "C:\dir\f.txt" gives "C:\dir\".
  full.resize(static_cast<size_t>(name - full.data()));
  return SetCurrentDirectoryW(full.c_str()) != 0;
}

bool enterFolderOf(const std::string &path, std::string *why) {
  if (enterFolder(path))
    return true;
  if (why != nullptr)
    *why = systemErrorText(GetLastError());
  return false;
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
    // The first pass returns the entry FindFirstFileW already read; after that, any FindNextFileW
    // failure, including no more files, ends the walk.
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
