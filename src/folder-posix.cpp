// Reading a folder's names with the POSIX directory calls.
#include "folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

bool readFolder(const std::string &path, std::vector<FolderEntry> *entries) {
  DIR *dir = opendir(path.c_str());
  if (dir == nullptr)
    return false;
  while (const struct dirent *entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
      continue;
    FolderEntry e;
    e.name = entry->d_name;
#ifdef DT_REG
    // The entry's own type spares a stat, except for links and where it is unknown.
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
      e.regular = entry->d_type == DT_REG;
      e.folder = entry->d_type == DT_DIR;
      entries->push_back(e);
      continue;
    }
#endif
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, 0) == 0) {
      e.regular = S_ISREG(st.st_mode);
      e.folder = S_ISDIR(st.st_mode);
    }
    entries->push_back(e);
  }
  closedir(dir);
  return true;
}

bool pathExists(const std::string &path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool enterFolderOf(const std::string &path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0)
    return false;
  if (S_ISDIR(st.st_mode))
    return chdir(path.c_str()) == 0;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return chdir(folder.c_str()) == 0;
}
