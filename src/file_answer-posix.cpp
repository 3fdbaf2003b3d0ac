// What a file answer needs of a POSIX system: the environment and the user database.
#include "file_answer.h"

#include <pwd.h>

#include <algorithm>
#include <cstdlib>

PathRules platformRules() { return PathRules::Posix; }

bool environmentValue(const std::string &name, std::string *value) {
  // A variable that is set but empty still counts as found, with an empty value.
  const char *found = getenv(name.c_str());
  if (found == nullptr)
    return false;
  *value = found;
  return true;
}

bool userHome(const std::string &user, std::string *home) {
  // getpwnam gives null for an unknown user; pw_dir is copied at once, since a later database call
  // may reuse the entry.
  const struct passwd *entry = getpwnam(user.c_str());
  if (entry == nullptr)
    return false;
  *home = entry->pw_dir;
  return true;
}

std::vector<std::string> usersStartingWith(const std::string &start) {
  std::vector<std::string> names;
  // setpwent rewinds the user database so the walk begins at its first entry.
  setpwent();
  while (const struct passwd *entry = getpwent()) {
    std::string name = entry->pw_name;
    // True when name begins with start; an empty start matches every user.
    if (name.compare(0, start.size(), start) == 0)
      names.push_back(name);
  }
  endpwent();
  std::sort(names.begin(), names.end());
  // A name listed twice in the database is kept once; unique needs the sort before it.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}
