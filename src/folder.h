// Reading a folder's names: one walk for the listing and for Tab completion.
#ifndef DRELK_FOLDER_H
#define DRELK_FOLDER_H

#include <string>

// The entries of a folder, one at a time, in the folder's own order, "." and
// ".." left out: nothing is kept but the entry at hand, so a walk costs the
// same memory in a folder of any size.
class FolderWalk {
 public:
  // path: "." for the current folder.
  explicit FolderWalk(const std::string &path);
  ~FolderWalk();
  FolderWalk(const FolderWalk &) = delete;
  FolderWalk &operator=(const FolderWalk &) = delete;

  // False when the folder can't be read.
  bool opened() const;
  // The next entry's name, as bytes (UTF-8 on Windows), valid until the next
  // call; null at the end, or when reading fails on the way.
  const char *next();
  // Whether that entry is a regular file, or a folder (a link counts as what
  // it leads to). Asked only for the names wanted, since it may cost a look
  // at the entry itself.
  bool isRegular();
  bool isFolder();

 private:
  struct State;
  State *state;
};

// Whether something of that name exists (a dangling link included).
bool pathExists(const std::string &path);

// Makes the current folder the one path names, or, when path names a file,
// the folder that holds it. False when path names nothing or the folder
// can't be entered; *why, when given, then holds the system's own words for
// it ("No such file or directory").
bool enterFolderOf(const std::string &path, std::string *why = nullptr);

#endif
