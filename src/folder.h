// Reading a folder's names: one walk for the listing and for Tab completion.
#ifndef DRELK_FOLDER_H
#define DRELK_FOLDER_H

#include <string>
#include <vector>

struct FolderEntry {
  std::string name;      // as bytes (UTF-8 on Windows)
  bool regular = false;  // a regular file, or a link to one
  bool folder = false;   // a folder, or a link to one
};

// The entries of path ("." for the current folder), in the folder's own
// order, "." and ".." left out. False when the folder can't be read.
bool readFolder(const std::string &path, std::vector<FolderEntry> *entries);

// Whether something of that name exists (a dangling link included).
bool pathExists(const std::string &path);

// Makes the current folder the one path names, or, when path names a file,
// the folder that holds it. False when path names nothing or the folder
// can't be entered.
bool enterFolderOf(const std::string &path);

#endif
