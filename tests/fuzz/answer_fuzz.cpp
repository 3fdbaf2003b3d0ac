// Fuzzes the file answer's readers, both platforms' rules: arbitrary bytes
// are a line typed at "Enter file -->" and the cursor's place in it. The
// reading of the answer and Tab's completion must neither crash nor read out
// of bounds, Tab's cursor must stay in its line, and where Tab at the end
// of the line completes one file, the answer's reading of the line it
// leaves names a file.
// Input: a byte for the rules (its low bit: Windows), a byte for the cursor
// (255: the line's end), then the line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "file_answer.h"

namespace {

// A small made-up file system, so that runs are quick and the same each time.
const std::set<std::string> files = {
    "slot1.sav",          "slot 2.sav",       "it's.sav",       "\xc3\xa9t\xc3\xa9.sav", "My Saves/x y.sav",
    "My Saves/sub/deep.sav", "/h/home.sav",   "/h/Saved Games/a.sav", "/abs/a b.sav", "%HOME%.sav",
    "-dash.sav",          "~tilde.sav"};
const std::set<std::string> folders = {"", "My Saves", "My Saves/sub", "/h", "/h/Saved Games", "/abs"};

// A path as this made-up system writes it: separators as /, one at a time,
// none at the end, and by the Windows rules ASCII letters in lower case, since there a
// name's case does not tell it from another.
std::string normal(std::string path, bool windows) {
  if (windows)
    for (char &c : path)
      c = c == '\\' ? '/' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  for (size_t twice; (twice = path.find("//")) != std::string::npos;)
    path.erase(twice, 1);  // as a system reads a path
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path == "." ? "" : path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
}

bool windowsRules = false;

bool known(const std::set<std::string> &paths, const std::string &path) {
  for (const std::string &p : paths)
    if (normal(p, windowsRules) == path)
      return true;
  return false;
}

bool exists(const std::string &path) {
  std::string p = normal(path, windowsRules);
  return !p.empty() && (known(files, p) || known(folders, p));
}

class MadeUpFolders : public FolderNames {
 public:
  bool open(const std::string &folder) override {
    std::string f = normal(folder, windowsRules);
    entries.clear();
    at = 0;
    if (!known(folders, f))
      return false;
    std::string prefix = f.empty() ? "" : f == "/" ? "/" : f + "/";
    std::set<std::pair<std::string, bool>> found;
    for (const std::set<std::string> *kind : {&files, &folders})
      for (const std::string &path : *kind)
        if (path.size() > prefix.size() && normal(path, windowsRules).compare(0, prefix.size(), prefix) == 0 &&
            path.find('/', prefix.size()) == std::string::npos)
          found.insert({path.substr(prefix.size()), kind == &folders});
    entries.assign(found.begin(), found.end());
    return true;
  }
  const char *next() override { return at < entries.size() ? entries[at++].first.c_str() : nullptr; }
  bool isFolder() override { return at > 0 && entries[at - 1].second; }

 private:
  std::vector<std::pair<std::string, bool>> entries;
  size_t at = 0;
};

[[noreturn]] void fail(const char *what, const std::string &line, const std::string &after) {
  fprintf(stderr, "answer_fuzz: %s: [%s] -> [%s]\n", what, line.c_str(), after.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setenv("HOME", "/h", 1);  // what ~ stands for, by either rules
  setenv("USERPROFILE", "/h", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > 4096)
    return 0;
  windowsRules = (data[0] & 1) != 0;
  PathRules rules = windowsRules ? PathRules::Windows : PathRules::Posix;
  std::string line(reinterpret_cast<const char *>(data) + 2, size - 2);
  size_t cursor = data[1] == 255 ? line.size() : std::min<size_t>(data[1], line.size());

  bool read = false;
  fileArgument(line, exists, &read, rules);
  std::string tabState;
  MadeUpFolders folders;
  std::string current = line;
  for (int tab = 0; tab < 3; tab++) {
    TabResult result = completeFileAnswer(current, cursor, rules, folders, &tabState);
    if (result.cursor > result.line.size())
      fail("the cursor left the line", current, result.line);
    if (!result.changed)
      continue;
    // One file completed at the line's end (text after the cursor stays,
    // and may name anything): Enter gives the tool a file that is there.
    if (cursor == current.size() && result.candidates.size() == 1 &&
        !exists(fileArgument(result.line, exists, &read, rules)) &&
        result.candidates[0].back() != (windowsRules ? '\\' : '/'))
      fail("Tab completed a file the answer does not name", current, result.line);
    current = result.line;
    cursor = result.cursor;
  }
  candidateRows({"a", "bb", line}, cursor);
  return 0;
}
