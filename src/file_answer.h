// A file answer read as the user's platform writes a path, and completed at
// Tab by the same reading: what Tab leaves, Enter gives the tool.
#ifndef DRELK_FILE_ANSWER_H
#define DRELK_FILE_ANSWER_H

#include <cstddef>
#include <string>
#include <vector>

// How a path is written. Posix: one sh word with quoting, a file URI, a
// leading ~ as sh replaces it. Windows: cmd's double quotes, %NAME%, and a
// leading ~ for the user's profile. Drelk reads by its platform's rules; both run
// anywhere, so that the tests of each run on every system.
enum class PathRules { Posix, Windows };

// The rules of the system Drelk was built for.
PathRules platformRules();

// name with a leading tilde-prefix replaced as sh replaces it: "~" and "~/..."
// by HOME, "~user" and "~user/..." by that user's home folder. Anything else,
// and a tilde-prefix with no such user or no HOME, stays as it is. By the
// Windows rules "~", "~/..." and "~\..." stand for USERPROFILE; "~user" stays.
std::string expandTilde(const std::string &name, PathRules rules = platformRules());

// Whether text is exactly one sh word written with quoting (single quotes,
// double quotes, backslash escapes), optionally followed by blanks, that sh
// would neither expand nor split. If so, *word is the word sh reads and
// *tildePrefix whether sh would replace its leading tilde-prefix. False for
// a word without quoting, for one holding $ or a backquote outside single
// quotes or an unquoted *, ? or [, and for anything but one word.
bool readShellWord(const std::string &text, std::string *word, bool *tildePrefix);

// The path of a file URI (file:///path, file://localhost/path, optionally
// followed by blanks), its %XX escapes decoded; false for anything else.
bool readFileUri(const std::string &text, std::string *path);

// text read as cmd reads double quotes in a path, which can't hold one:
// each quote opens or closes a quoted part and goes, one left open closes
// at the end of the line, and blanks outside the quotes at either end are
// no part of the name. False when text holds no quote.
bool readCmdQuotes(const std::string &text, std::string *name);

// text with each %NAME% of a set environment variable replaced by its value,
// as cmd does; %NAME% of an unset one stays as it is.
std::string expandVariables(const std::string &text);

// What a tool receives for the file answer: the answer itself, a leading ~
// replaced, when that names an existing file (exists says) or is written as
// no path the rules write otherwise; else the name read from it: by the
// Posix rules a file URI or one sh word with quoting, by the Windows rules
// its quotes and %NAME%. Where that names no file and the answer without
// its leading and trailing blanks does, the name read from that (a blank
// pasted or typed by mistake). *read tells whether the answer was read so.
std::string fileArgument(const std::string &answer, bool (*exists)(const std::string &path), bool *read,
                         PathRules rules = platformRules());

// The names in a folder, for completion: the folder walk, or a test's own.
class FolderNames {
 public:
  virtual ~FolderNames() = default;
  // Starts on folder, written as the rules write it ("." for the current
  // one); false when it can't be read.
  virtual bool open(const std::string &folder) = 0;
  // The next name, null at the end; whether it is a folder, asked only of
  // the names wanted.
  virtual const char *next() = 0;
  virtual bool isFolder() = 0;
};

// The system's folders, through the folder walk.
class SystemFolderNames : public FolderNames {
 public:
  SystemFolderNames();
  ~SystemFolderNames() override;
  bool open(const std::string &folder) override;
  const char *next() override;
  bool isFolder() override;

 private:
  struct State;
  State *state;
};

// What one Tab does to a file answer.
struct TabResult {
  bool changed = false;  // line and cursor are new
  std::string line;      // the line after the Tab
  size_t cursor = 0;     // in bytes
  // Every name the word can go on to, sorted, each as a listing shows it
  // (control bytes made visible, a folder with its separator); empty when none.
  std::vector<std::string> candidates;
  bool list = false;  // this Tab lists them: the one before it left the line as it is
};

// Tab at cursor (in bytes) in line, a whole file answer: reads what the
// text before the cursor stands for as fileArgument() would read the
// answer (in quotes, escaped, a file URI, ~, %NAME%, a dropped folder
// with its closing quote and its blank), completes the name from names,
// and writes what it inserts in the form the word has there, so that the
// answer then names what was completed. Several names: their common start
// (whole characters), the list at the next Tab. *tabState is the line and
// cursor where one more Tab lists; the caller keeps it between Tabs of one
// line and empties it for a new line.
TabResult completeFileAnswer(const std::string &line, size_t cursor, PathRules rules, FolderNames &names,
                             std::string *tabState);

// Beyond this many candidates, a listing asks first.
constexpr size_t candidatesShownWithoutAsking = 100;

// The candidates in columns for a screen columns wide, down each column
// first, as rows without their line ends; a row never fills the last column,
// which would wrap it on some terminals.
std::vector<std::string> candidateRows(const std::vector<std::string> &candidates, size_t columns);

// What each platform's part gives the shared one.
//
// The value of the environment variable name; false when it is not set.
bool environmentValue(const std::string &name, std::string *value);
// The home folder of user; false for no such user (always, on Windows).
bool userHome(const std::string &user, std::string *home);
// The users whose names begin with start, sorted, each once.
std::vector<std::string> usersStartingWith(const std::string &start);

#endif
