// Reading a folder's names with the POSIX directory calls.
#include "folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Per-walk state: dir is null when the folder could not be opened, entry is the last entry readdir
// gave, and typeKnown caches the type lookup so that isRegular() and isFolder() together cost at
// most one fstatat per entry.
struct FolderWalk::State {
  DIR *dir = nullptr;
  const struct dirent *entry = nullptr;
  bool typeKnown = false;
  bool regular = false;
  bool folder = false;
};

// A failed opendir leaves dir null, so opened() reports false and next() returns null at once.
FolderWalk::FolderWalk(const std::string &path) : state(new State) { state->dir = opendir(path.c_str()); }

FolderWalk::~FolderWalk() {
  if (state->dir != nullptr)
    closedir(state->dir);
  delete state;
}

bool FolderWalk::opened() const { return state->dir != nullptr; }

const char *FolderWalk::next() {
  if (state->dir == nullptr)
    return nullptr;
  // readdir returns null both at the end and on a read error, so either one ends the walk.
  while ((state->entry = readdir(state->dir)) != nullptr) {
    const char *name = state->entry->d_name;
    if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) {
      state->typeKnown = false;
      return name;
    }
  }
  return nullptr;
}

// The entry's own type spares a stat, except for links and where it is unknown.
static void findType(DIR *dir, const struct dirent *entry, bool *regular, bool *folder) {
#ifdef DT_REG
  if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
    *regular = entry->d_type == DT_REG;
    *folder = entry->d_type == DT_DIR;
    return;
  }
#endif
  struct stat st;
  // Flags 0 make fstatat follow links, and dirfd resolves the name against the walked folder
  // rather than the current one; a dangling link fails the stat and counts as neither a regular
  // file nor a folder.
  bool found = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0;
  *regular = found && S_ISREG(st.st_mode);
  *folder = found && S_ISDIR(st.st_mode);
}

bool FolderWalk::isRegular() {
  // With no entry (before the first next() or after the end), nothing is looked up and the last
  // cached answers stand.
  if (!state->typeKnown && state->entry != nullptr)
    findType(state->dir, state->entry, &state->regular, &state->folder);
  state->typeKnown = true;
  return state->regular;
}

bool FolderWalk::isFolder() {
  isRegular();
  return state->folder;
}

bool pathExists(const std::string &path) {
  struct stat st;
  // lstat does not follow a link, so a dangling link still counts as existing.
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool enterFolderOf(const std::string &path, std::string *why) {
  struct stat st;
  bool entered = false;
  if (stat(path.c_str(), &st) == 0) {
    size_t slash = path.rfind('/');
    // stat follows links, so a link to a folder is entered as the folder; otherwise the holding
    // folder is cut from the path: "a/b.txt" gives "a", "b.txt" gives ".", "/b.txt" gives "/".
    std::string folder = S_ISDIR(st.st_mode)    ? path
                         : slash == std::string::npos ? "."
                         : slash == 0                 ? "/"
                                                      : path.substr(0, slash);
    entered = chdir(folder.c_str()) == 0;
  }
  if (!entered && why != nullptr)
    *why = strerror(errno);
  return entered;
}
