// A file answer read as the user's platform writes a path, and completed at
// Tab by the same reading. Both platforms' rules live here, chosen by a
// value, so that each system's tests run the other's too.
#include "file_answer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "folder.h"
#include "terminal.h"

namespace {

const size_t npos = std::string::npos;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string expandTilde(const std::string &name, PathRules rules) {
  if (name.empty() || name[0] != '~')
    return name;
  std::string home;
  if (rules == PathRules::Windows) {
    // Only the user's own home: another user's is no path Drelk can know.
    if (name.size() > 1 && name[1] != '/' && name[1] != '\\')
      return name;
    return !environmentValue("USERPROFILE", &home) || home.empty() ? name : home + name.substr(1);
  }
  size_t slash = name.find('/');
  std::string user = name.substr(1, slash == npos ? npos : slash - 1);
  if (!(user.empty() ? environmentValue("HOME", &home) : userHome(user, &home)))
    return name;
  return home + (slash == npos ? std::string() : name.substr(slash));
}

// The inside of a double-quoted part of a sh word, from *i just past its
// opening quote, appended to out; *i is left at the closing quote, or at
// the end when none comes. False for $ or a backquote, which sh expands.
static bool readInsideDoubleQuotes(const std::string &text, size_t *i, std::string *out) {
  for (; *i < text.size() && text[*i] != '"'; (*i)++) {
    if (text[*i] == '$' || text[*i] == '`')
      return false;
    // Inside double quotes a backslash escapes only these.
    if (text[*i] == '\\' && *i + 1 < text.size() && strchr("$`\"\\", text[*i + 1]) != nullptr)
      (*i)++;
    *out += text[*i];
  }
  return true;
}

namespace {

// One sh word read from the start of text, as far as it goes.
struct ShellScan {
  std::string word;         // what sh reads
  size_t end = 0;           // where it ends: a blank, or the text's end
  bool quoted = false;      // written with some quoting
  bool tildeQuoted = false; // with quoting inside its tilde-prefix, which sh then leaves as it is
  char open = 0;            // the quote the text ends inside, where that is allowed
  size_t closedAt = npos;   // the last closing quote
};

// False for what sh would expand or take for more than a word (a comment,
// $ or a backquote outside single quotes, an unquoted *, ? or [, an
// operator), an escape at the very end, and a quote left open unless
// openAllowed (the start of a word, up to the cursor).
bool scanShellWord(const std::string &text, bool openAllowed, ShellScan *scan) {
  if (!text.empty() && text[0] == '#')
    return false;  // a comment
  // A tilde-prefix runs from a leading ~ to the first unquoted slash.
  bool inPrefix = !text.empty() && text[0] == '~';
  size_t i = 0;
  for (; i < text.size() && scan->open == 0; i++) {
    char c = text[i];
    if (c == ' ' || c == '\t')
      break;
    if (c == '\'') {
      size_t close = text.find('\'', i + 1);
      scan->word.append(text, i + 1, close == npos ? npos : close - i - 1);
      if (close == npos && !openAllowed)
        return false;
      scan->open = close == npos ? '\'' : 0;
      i = close == npos ? text.size() - 1 : (scan->closedAt = close);
    } else if (c == '"') {
      i++;
      if (!readInsideDoubleQuotes(text, &i, &scan->word))
        return false;
      if (i == text.size() && (!openAllowed || text.back() == '\\'))
        return false;  // left open, or an escape cut in two
      scan->open = i == text.size() ? '"' : 0;
      i = i == text.size() ? i - 1 : (scan->closedAt = i);
    } else if (c == '\\') {
      if (i + 1 == text.size())
        return false;  // a line that goes on
      scan->word += text[++i];
    } else {
      if (strchr("$`*?[|&;<>()", c) != nullptr)
        return false;
      if (c == '/')
        inPrefix = false;
      scan->word += c;
      continue;
    }
    scan->quoted = true;
    scan->tildeQuoted = scan->tildeQuoted || inPrefix;
  }
  scan->end = i;
  return true;
}

}  // namespace

bool readShellWord(const std::string &text, std::string *word, bool *tildePrefix) {
  ShellScan scan;
  if (!scanShellWord(text, false, &scan) || !scan.quoted || text.find_first_not_of(" \t", scan.end) != npos)
    return false;
  *word = scan.word;
  *tildePrefix = !text.empty() && text[0] == '~' && !scan.tildeQuoted;
  return true;
}

namespace {

// The value of hexadecimal digit c, or -1.
int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Whether text starts with prefix, ASCII letters compared without regard to case.
bool startsWithFolded(const std::string &text, const char *prefix) {
  size_t n = strlen(prefix);
  if (text.size() < n)
    return false;
  for (size_t i = 0; i < n; i++) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i])
      return false;
  }
  return true;
}

// Where the path of a file URI starts in text; npos when text is none.
size_t uriPathStart(const std::string &text) {
  return startsWithFolded(text, "file:///") ? 7 : startsWithFolded(text, "file://localhost/") ? 16 : npos;
}

// The path of a URI from start to end, its escapes decoded; false for a
// blank, a query or a fragment, an escape cut short or a NUL.
bool decodeUriPath(const std::string &uri, size_t start, size_t end, std::string *path) {
  std::string out;
  for (size_t i = start; i < end; i++) {
    char c = uri[i];
    // A blank ends a URI; a query or a fragment belongs to no file.
    if (isBlank(c) || c == '?' || c == '#')
      return false;
    if (c == '%') {
      int high = i + 2 < end ? hexValue(uri[i + 1]) : -1, low = high >= 0 ? hexValue(uri[i + 2]) : -1;
      if (low < 0 || (high == 0 && low == 0))
        return false;  // no escape, or a NUL, which no name holds
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    out += c;
  }
  *path = out;
  return true;
}

}  // namespace

bool readFileUri(const std::string &text, std::string *path) {
  size_t start = uriPathStart(text);
  return start != npos && decodeUriPath(text, start, text.find_last_not_of(" \t") + 1, path);
}

// text with its double quotes read as cmd reads them, the blanks outside
// them at the start dropped, and at the end too when trimEnd: the start of
// a name, up to the cursor, may go on after them.
static std::string cmdUnquoted(const std::string &text, bool trimEnd) {
  std::string out;
  std::vector<bool> quoted;  // for each byte of out, whether it stood inside quotes
  bool inside = false;
  for (char c : text) {
    if (c == '"') {
      inside = !inside;
      continue;
    }
    out += c;
    quoted.push_back(inside);
  }
  size_t first = 0, end = out.size();
  while (first < end && !quoted[first] && isBlank(out[first]))
    first++;
  while (trimEnd && end > first && !quoted[end - 1] && isBlank(out[end - 1]))
    end--;
  return out.substr(first, end - first);
}

bool readCmdQuotes(const std::string &text, std::string *name) {
  if (text.find('"') == npos)
    return false;
  *name = cmdUnquoted(text, true);
  return true;
}

std::string expandVariables(const std::string &text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t close = text[i] == '%' ? text.find('%', i + 1) : npos;
    std::string value;
    if (close != npos && close > i + 1 && environmentValue(text.substr(i + 1, close - i - 1), &value)) {
      out += value;
      i = close + 1;
    } else {
      // Not set: the text stays, and its closing % may open the next name.
      out += text[i++];
    }
  }
  return out;
}

// The name read from answer by rules; literal (the answer, its ~ replaced)
// when it is written as no path the rules write otherwise.
static std::string readAnswer(const std::string &answer, const std::string &literal,
                              bool (*exists)(const std::string &path), bool *read, PathRules rules) {
  *read = false;
  std::string name;
  if (rules == PathRules::Windows) {
    bool quoted = readCmdQuotes(answer, &name);
    if (!quoted)
      name = answer;
    // A name in quotes that holds a % and exists so is that name.
    if (quoted && exists(name)) {
      *read = true;
      return name;
    }
    std::string expanded = expandVariables(name);
    if (!quoted && expanded == answer)
      return literal;
    *read = true;
    // Quotes only group on Windows: a ~ inside them is still the user's own.
    return expandTilde(expanded, rules);
  }
  bool tildePrefix = false;
  if (readFileUri(answer, &name)) {
    *read = true;
    return name;
  }
  // An empty word names nothing: such an answer stays as typed.
  if (!readShellWord(answer, &name, &tildePrefix) || name.empty())
    return literal;
  *read = true;
  return tildePrefix ? expandTilde(name, rules) : name;
}

std::string fileArgument(const std::string &answer, bool (*exists)(const std::string &path), bool *read,
                         PathRules rules) {
  *read = false;
  std::string literal = expandTilde(answer, rules);
  if (exists(literal))
    return literal;
  std::string name = readAnswer(answer, literal, exists, read, rules);
  size_t first = answer.find_first_not_of(" \t"), last = answer.find_last_not_of(" \t");
  if (exists(name) || first == npos || (first == 0 && last + 1 == answer.size()))
    return name;
  // A blank before or after a name that is plainly there came by mistake
  // (a paste, a here-document): the name without it, read by the same rules.
  std::string trimmed = answer.substr(first, last + 1 - first), trimmedLiteral = expandTilde(trimmed, rules);
  bool trimmedRead = false;
  std::string trimmedName =
      exists(trimmedLiteral) ? trimmedLiteral : readAnswer(trimmed, trimmedLiteral, exists, &trimmedRead, rules);
  if (!exists(trimmedName))
    return name;
  *read = true;
  return trimmedName;
}

struct SystemFolderNames::State {
  std::unique_ptr<FolderWalk> walk;
};

SystemFolderNames::SystemFolderNames() : state(new State) {}
SystemFolderNames::~SystemFolderNames() { delete state; }

bool SystemFolderNames::open(const std::string &folder) {
  state->walk.reset(new FolderWalk(folder));
  return state->walk->opened();
}

const char *SystemFolderNames::next() { return state->walk ? state->walk->next() : nullptr; }

bool SystemFolderNames::isFolder() { return state->walk && state->walk->isFolder(); }

namespace {

// How text inserted at a place in an answer must be written there to be
// read back as it is.
enum class Form { AsIs, Escaped, SingleQuoted, DoubleQuoted, Uri };

// What the text before the cursor stands for, read in one of the forms an
// answer takes, and where and how a completion goes into the line: the
// text [replaceFrom, insertAt) is written anew with the name's spelling,
// and [eraseFrom, eraseTo) goes (the blank a dropped word ends in).
struct Reading {
  std::string path;   // the name typed so far, as read, a leading ~ not yet replaced
  bool tilde = false; // its leading ~ stands for a home folder
  Form form = Form::AsIs;
  size_t insertAt = 0;
  size_t replaceFrom = npos;  // npos: only what completes the name is inserted
  size_t eraseFrom = 0, eraseTo = 0;
  char openQuote = 0;  // a quote open there that nothing after closes: closed when a file completes
  size_t quoteAt = npos;  // Windows: where a quote opens when the insertion brings a blank
};

// The text before the cursor as the start of one sh word with quoting: in
// quotes left open, escaped, or ending in a quote closed (a dropped name),
// optionally followed by the blanks a drop leaves.
bool readShellStart(const std::string &line, size_t cursor, Reading *r) {
  std::string prefix = line.substr(0, cursor);
  ShellScan scan;
  if (prefix.find_first_of("'\"\\") == npos || !scanShellWord(prefix, true, &scan))
    return false;
  size_t wordEnd = scan.open != 0 ? cursor : scan.end;
  if (prefix.find_first_not_of(" \t", wordEnd) != npos)
    return false;  // more than one word
  r->path = scan.word;
  r->tilde = prefix[0] == '~' && !scan.tildeQuoted;
  r->eraseFrom = wordEnd;
  r->eraseTo = cursor;
  if (scan.open != 0) {
    r->insertAt = cursor;
    r->form = scan.open == '\'' ? Form::SingleQuoted : Form::DoubleQuoted;
    r->openQuote = line.find(scan.open, cursor) == npos ? scan.open : 0;
  } else if (scan.closedAt != npos && scan.closedAt + 1 == wordEnd) {
    // A dropped name: what completes it goes inside its closing quote.
    r->insertAt = scan.closedAt;
    r->form = prefix[scan.closedAt] == '\'' ? Form::SingleQuoted : Form::DoubleQuoted;
  } else {
    r->insertAt = wordEnd;
    r->form = Form::Escaped;
  }
  return true;
}

// The text before the cursor as the start of a file URI, optionally
// followed by the blank a drop leaves.
bool readUriStart(const std::string &line, size_t cursor, Reading *r) {
  std::string prefix = line.substr(0, cursor);
  size_t start = uriPathStart(prefix);
  if (start == npos)
    return false;
  size_t wordEnd = prefix.find_last_not_of(" \t") + 1;
  if (wordEnd < start || !decodeUriPath(prefix, start, wordEnd, &r->path))
    return false;
  r->form = Form::Uri;
  r->insertAt = r->eraseFrom = wordEnd;
  r->eraseTo = cursor;
  return true;
}

// The text before the cursor as a plain name (trimmed: without the blanks
// around it, which the answer's reading drops where they name nothing).
Reading readPlainStart(const std::string &line, size_t cursor, bool trimmed) {
  Reading r;
  size_t first = trimmed ? line.find_first_not_of(" \t") : 0;
  size_t wordEnd = trimmed ? line.find_last_not_of(" \t", cursor == 0 ? npos : cursor - 1) + 1 : cursor;
  if (first == npos || first >= cursor || wordEnd <= first)
    first = wordEnd = cursor;
  r.path = line.substr(first, wordEnd - first);
  r.tilde = !r.path.empty() && r.path[0] == '~';
  r.insertAt = r.eraseFrom = wordEnd;
  r.eraseTo = cursor;
  return r;
}

// The text before the cursor as cmd reads a path: every double quote
// opens or closes a quoted part, %NAME% is replaced, and blanks outside
// the quotes after them are a drop's. What completes a name typed plainly
// spells it as the folder does, since case does not tell names apart.
Reading readCmdStart(const std::string &line, size_t cursor, bool trimmed) {
  Reading r;
  std::string prefix = line.substr(0, cursor);
  bool quotes = prefix.find('"') != npos;
  bool inside = std::count(prefix.begin(), prefix.end(), '"') % 2 == 1;
  size_t wordEnd = cursor;
  if ((quotes && !inside) || trimmed)
    wordEnd = prefix.find_last_not_of(" \t") == npos ? 0 : prefix.find_last_not_of(" \t") + 1;
  std::string word = prefix.substr(0, wordEnd);
  std::string name = quotes ? cmdUnquoted(word, false)
                            : trimmed ? word.substr(std::min(word.size(), word.find_first_not_of(" \t"))) : word;
  r.path = expandVariables(name);
  r.tilde = !r.path.empty() && r.path[0] == '~';
  r.insertAt = r.eraseFrom = wordEnd;
  r.eraseTo = cursor;
  if (inside) {
    r.openQuote = line.find('"', cursor) == npos ? '"' : 0;
  } else if (quotes && wordEnd > 0 && prefix[wordEnd - 1] == '"') {
    r.insertAt = wordEnd - 1;  // inside the closing quote of a dropped path
  } else if (!quotes) {
    // Where the name starts: past the blanks the trimmed reading leaves out.
    size_t first = trimmed ? line.find_first_not_of(" \t") : 0;
    r.quoteAt = first == npos || first > wordEnd ? wordEnd : first;
  }
  size_t component = prefix.find_last_of("\\/", r.insertAt == 0 ? npos : r.insertAt - 1);
  component = component == npos ? 0 : component + 1;
  if (component <= r.insertAt && line.find_first_of("\"%", component) >= r.insertAt)
    r.replaceFrom = trimmed ? std::max(component, line.find_first_not_of(" \t")) : component;
  return r;
}

// The code point at text[at] (UTF-8), and its length; a byte that starts
// no character stands for itself.
unsigned long decodeAt(const std::string &text, size_t at, size_t *length) {
  unsigned char c = static_cast<unsigned char>(text[at]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  unsigned long code = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
  for (size_t i = 1; i < n; i++) {
    unsigned char next = at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
    if ((next & 0xC0) != 0x80) {
      n = 0;
      break;
    }
    code = code << 6 | (next & 0x3F);
  }
  // An overlong form, a surrogate or a code past Unicode is no character.
  static const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (n > 1 && (code < least[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF))
    n = 0;
  *length = n == 0 ? 1 : n;
  return n == 0 ? 0x110000 + c : code;
}

// Windows' names compare without regard to case: the scripts a save's
// name is most often written in, folded to their capitals.
unsigned long foldCase(unsigned long c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
      (c >= 0x430 && c <= 0x44F))
    return c - 0x20;
  if (c >= 0x450 && c <= 0x45F)
    return c - 0x50;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return c & ~1UL;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
    return c % 2 == 0 ? c - 1 : c;
  return c;
}

// How many bytes of name begin with start by the Windows rules (character
// by character, without regard to case); npos when name does not.
size_t foldedStart(const char *name, size_t nameLength, const std::string &start) {
  std::string text(name, nameLength);
  size_t at = 0, matched = 0;
  while (matched < start.size()) {
    if (at >= text.size())
      return npos;
    size_t a = 0, b = 0;
    if (foldCase(decodeAt(text, at, &a)) != foldCase(decodeAt(start, matched, &b)))
      return npos;
    at += a;
    matched += b;
  }
  return at;
}

struct Candidate {
  std::string name;
  bool folder;
};

// The longest start every candidate shares, in whole characters (the
// locale's by the Posix rules; UTF-8 and without regard to case by the
// Windows rules, spelt as the first spells it).
std::string commonStart(const std::vector<Candidate> &candidates, PathRules rules) {
  const std::string &first = candidates[0].name;
  size_t common = first.size();
  if (rules == PathRules::Windows) {
    for (const Candidate &c : candidates) {
      size_t at = 0, other = 0;
      while (at < common && other < c.name.size()) {
        size_t a = 0, b = 0;
        if (foldCase(decodeAt(first, at, &a)) != foldCase(decodeAt(c.name, other, &b)))
          break;
        at += a;
        other += b;
      }
      common = at;
    }
    return first.substr(0, common);
  }
  for (const Candidate &c : candidates) {
    size_t n = 0;
    while (n < common && n < c.name.size() && c.name[n] == first[n])
      n++;
    common = n;
  }
  size_t whole = 0;
  while (whole < common) {
    bool shown = false;
    size_t n = nextCharacter(first.c_str() + whole, first.size() - whole, &shown);
    n = n == 0 ? 1 : n;  // a byte that is no character is one of its own
    if (whole + n > common)
      break;
    whole += n;
  }
  return first.substr(0, whole);
}

bool candidateBefore(const Candidate &a, const Candidate &b, PathRules rules) {
  if (rules == PathRules::Posix)
    return a.name < b.name;
  for (size_t i = 0, j = 0;; ) {
    if (i >= a.name.size() || j >= b.name.size())
      return i >= a.name.size() && j < b.name.size();
    size_t m = 0, n = 0;
    unsigned long x = foldCase(decodeAt(a.name, i, &m)), y = foldCase(decodeAt(b.name, j, &n));
    if (x != y)
      return x < y;
    i += m;
    j += n;
  }
}

// The names the path read goes on to, and the start of its last part.
std::vector<Candidate> candidatesFor(const Reading &r, PathRules rules, FolderNames &names, std::string *start,
                                     bool *users) {
  std::vector<Candidate> found;
  *users = false;
  size_t separator = rules == PathRules::Windows ? r.path.find_last_of("\\/") : r.path.rfind('/');
  std::string folder = separator == npos ? "" : r.path.substr(0, separator + 1);
  *start = separator == npos ? r.path : r.path.substr(separator + 1);
  if (r.tilde && separator == npos && rules == PathRules::Posix) {
    // ~ and no / yet: a user's name, completed to the home it stands for;
    // with no such user, a name in the current folder that starts so.
    for (const std::string &user : usersStartingWith(r.path.substr(1)))
      found.push_back({user, true});
    if (!found.empty()) {
      *start = r.path.substr(1);
      *users = true;
      return found;
    }
  }
  if (r.tilde && r.path == "~" && rules == PathRules::Windows)
    return {{"~", true}};  // the user's profile
  std::string walked = folder.empty() ? "." : r.tilde ? expandTilde(folder, rules) : folder;
  // No name holds a NUL, which would end the comparison early.
  if (r.path.find('\0') != npos || !names.open(walked))
    return found;
  // Compared a byte at a time by the Posix rules: a folder of any size is
  // read as fast as the system gives it.
  bool hiddenToo = !start->empty() && (*start)[0] == '.';
  const char *wanted = start->c_str();
  size_t wantedLength = start->size();
  while (const char *name = names.next()) {
    if (rules == PathRules::Posix) {
      if (strncmp(name, wanted, wantedLength) != 0 || (name[0] == '.' && !hiddenToo))
        continue;
    } else if (foldedStart(name, strlen(name), *start) == npos) {
      continue;
    }
    found.push_back({name, names.isFolder()});
  }
  std::sort(found.begin(), found.end(),
            [rules](const Candidate &a, const Candidate &b) { return candidateBefore(a, b, rules); });
  return found;
}

// text as it must be written in form to be read back as it is.
std::string written(const std::string &text, Form form) {
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (form) {
      case Form::AsIs:
        out += c;
        break;
      case Form::SingleQuoted:
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        break;
      case Form::DoubleQuoted:
        if (strchr("$`\"\\", c) != nullptr)
          out += '\\';
        out += c;
        break;
      case Form::Escaped:
        // A line end can't be escaped (sh would join the lines): it is quoted.
        if (c == '\n')
          out += "'\n'";
        else if ((u >= 0x80 || isalnum(u) || strchr("_-.,/+=:@%^]{}!", c) != nullptr))
          out += c;
        else
          out += std::string("\\") + c;
        break;
      case Form::Uri:
        if (u < 0x80 && (isalnum(u) || strchr("-._~/", c) != nullptr)) {
          out += c;
        } else {
          static const char hex[] = "0123456789ABCDEF";
          out += '%';
          out += hex[u >> 4];
          out += hex[u & 15];
        }
        break;
    }
  }
  return out;
}

}  // namespace

TabResult completeFileAnswer(const std::string &line, size_t cursor, PathRules rules, FolderNames &names,
                             std::string *tabState) {
  TabResult result;
  result.line = line;
  result.cursor = cursor = std::min(cursor, line.size());
  // Each reading the answer may get, in the order fileArgument() tries
  // them; the first whose name goes on to some file completes.
  std::vector<Reading> readings;
  Reading r;
  if (rules == PathRules::Posix) {
    if (readUriStart(line, cursor, &r))
      readings.push_back(r);
    r = Reading();
    if (readShellStart(line, cursor, &r))
      readings.push_back(r);
    readings.push_back(readPlainStart(line, cursor, false));
    readings.push_back(readPlainStart(line, cursor, true));
  } else {
    readings.push_back(readCmdStart(line, cursor, false));
    readings.push_back(readCmdStart(line, cursor, true));
  }
  std::vector<Candidate> found;
  std::string start;
  bool users = false;
  for (const Reading &reading : readings) {
    found = candidatesFor(reading, rules, names, &start, &users);
    if (!found.empty()) {
      r = reading;
      break;
    }
  }
  if (found.empty())
    return result;
  const char mark = rules == PathRules::Windows ? '\\' : '/';
  for (const Candidate &c : found)
    result.candidates.push_back((users ? "~" : "") + visibleName(c.name.c_str()) + (c.folder ? std::string(1, mark) : ""));

  std::string common = commonStart(found, rules);
  bool unique = found.size() == 1;
  // What goes in: the rest of the name, or by the Windows rules the whole
  // last part of it spelt as the folder spells it.
  bool respell = r.replaceFrom != npos && rules == PathRules::Windows;
  size_t typed = rules == PathRules::Windows ? foldedStart(common.data(), common.size(), start) : start.size();
  std::string text = respell ? common : common.substr(std::min(common.size(), typed));
  if (unique && found[0].folder)
    text += mark;
  bool closes = unique && !found[0].folder && r.openQuote != 0;
  std::string inserted = written(text, r.form);
  bool opens = r.quoteAt != npos && text.find_first_of(" \t") != npos;
  size_t from = respell ? r.replaceFrom : r.insertAt;
  std::string before = line.substr(0, from), between = line.substr(r.insertAt, r.eraseFrom - r.insertAt);
  if (opens)
    before.insert(r.quoteAt, 1, '"');
  std::string closing = closes || (opens && unique && !found[0].folder) ? std::string(1, '"') : "";
  if (closes && r.openQuote == '\'')
    closing = "'";
  std::string newLine = before + inserted + closing + between + line.substr(r.eraseTo);
  // The cursor goes past a file's closing quote, and stays inside the
  // quotes while the name may go on.
  size_t newCursor = before.size() + inserted.size() + (unique && !found[0].folder ? closing.size() + between.size() : 0);
  if (newLine != line || newCursor != cursor) {
    result.changed = true;
    result.line = newLine;
    result.cursor = newCursor;
    *tabState = unique ? "" : newLine + '\0' + std::to_string(newCursor);
    return result;
  }
  if (unique)
    return result;
  std::string state = line + '\0' + std::to_string(cursor);
  result.list = *tabState == state;
  *tabState = state;
  return result;
}

std::vector<std::string> candidateRows(const std::vector<std::string> &candidates, size_t columns) {
  std::vector<size_t> widths;
  size_t width = 0;
  for (const std::string &shown : candidates) {
    widths.push_back(screenWidth(shown));
    width = std::max(width, widths.back());
  }
  width += 2;
  columns = columns > 0 ? columns : 80;
  size_t perRow = std::max<size_t>(1, (columns + 1) / width);
  size_t rows = (candidates.size() + perRow - 1) / perRow;
  std::vector<std::string> text(rows);
  for (size_t r = 0; r < rows; r++)
    for (size_t c = 0; c < perRow; c++) {
      size_t i = c * rows + r;
      if (i >= candidates.size())
        break;
      text[r] += candidates[i];
      if (c + 1 < perRow && i + rows < candidates.size())
        text[r].append(width - widths[i], ' ');
    }
  return text;
}
