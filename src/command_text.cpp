// Composing a tool's command text from the answers.
#include "command_text.h"

#ifdef _WIN32
#include "win32_text.h"
#else
#include <pwd.h>
#endif

#include <cstdlib>
#include <cstring>

size_t quotedLength(const char *answer) {
  size_t length = 2;
  for (const char *p = answer; *p != '\0'; p++)
    length += (*p == '\'') ? 4 : 1;
  return length;
}

// Copies answer into out as one sh word; returns the end of what was written.
static char *appendQuoted(char *out, const char *answer) {
  *out++ = '\'';
  for (const char *p = answer; *p != '\0'; p++) {
    if (*p == '\'') {
      memcpy(out, "'\\''", 4);
      out += 4;
    } else {
      *out++ = *p;
    }
  }
  *out++ = '\'';
  return out;
}

char *composeCommand(const char *tool, const char *const answers[], int count) {
  // "exec" lets the shell become the tool, so that the status Drelk collects
  // is the tool's own: a signal that kills the tool is reported as that signal.
  static const char prefix[] = "exec ";
  size_t length = sizeof prefix - 1 + strlen(tool);
  for (int i = 0; i < count; i++)
    length += 1 + quotedLength(answers[i]);

  char *text = static_cast<char *>(malloc(length + 1));
  if (text == nullptr)
    return nullptr;
  char *out = text;
  memcpy(out, prefix, sizeof prefix - 1);
  out += sizeof prefix - 1;
  memcpy(out, tool, strlen(tool));
  out += strlen(tool);
  for (int i = 0; i < count; i++) {
    *out++ = ' ';
    out = appendQuoted(out, answers[i]);
  }
  *out = '\0';
  return text;
}

// The value of the environment variable name; false when it is not set.
static bool environmentValue(const std::string &name, std::string *value) {
#ifdef _WIN32
  // The wide call: getenv gives the ANSI code page, which can't hold every name.
  std::wstring wideName = toUtf16(name);
  DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0)
    return false;
  std::wstring wide(size, L'\0');
  DWORD length = GetEnvironmentVariableW(wideName.c_str(), &wide[0], size);
  if (length == 0 || length >= size)
    return false;
  wide.resize(length);
  *value = toUtf8(wide);
  return true;
#else
  const char *found = getenv(name.c_str());
  if (found == nullptr)
    return false;
  *value = found;
  return true;
#endif
}

std::string expandTilde(const std::string &name) {
  if (name.empty() || name[0] != '~')
    return name;
#ifdef _WIN32
  // Only the user's own home: another user's is no path Drelk can know.
  if (name.size() > 1 && name[1] != '/' && name[1] != '\\')
    return name;
  std::string home;
  return !environmentValue("USERPROFILE", &home) || home.empty() ? name : home + name.substr(1);
#else
  size_t slash = name.find('/');
  std::string user = name.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  const char *home = nullptr;
  if (user.empty()) {
    home = getenv("HOME");
  } else {
    const struct passwd *entry = getpwnam(user.c_str());
    if (entry != nullptr)
      home = entry->pw_dir;
  }
  if (home == nullptr)
    return name;
  return home + (slash == std::string::npos ? std::string() : name.substr(slash));
#endif
}

bool readShellWord(const std::string &text, std::string *word, bool *tildePrefix) {
  std::string out;
  bool quoted = false;
  // A tilde-prefix runs from a leading ~ to the first unquoted slash; quoted
  // anywhere in it, sh leaves it as it is.
  bool inPrefix = !text.empty() && text[0] == '~', prefixQuoted = false;
  size_t i = 0;
  if (!text.empty() && text[0] == '#')
    return false;  // a comment
  for (; i < text.size(); i++) {
    char c = text[i];
    if (c == ' ' || c == '\t')
      break;
    if (c == '\'') {
      size_t close = text.find('\'', i + 1);
      if (close == std::string::npos)
        return false;
      out.append(text, i + 1, close - i - 1);
      i = close;
    } else if (c == '"') {
      for (i++; i < text.size() && text[i] != '"'; i++) {
        if (text[i] == '$' || text[i] == '`')
          return false;
        // Inside double quotes a backslash escapes only these.
        if (text[i] == '\\' && i + 1 < text.size() && strchr("$`\"\\", text[i + 1]) != nullptr)
          i++;
        out += text[i];
      }
      if (i == text.size())
        return false;
    } else if (c == '\\') {
      if (i + 1 == text.size())
        return false;  // a line that goes on
      out += text[++i];
    } else {
      if (strchr("$`*?[|&;<>()", c) != nullptr)
        return false;
      if (c == '/')
        inPrefix = false;
      out += c;
      continue;
    }
    quoted = true;
    prefixQuoted = prefixQuoted || inPrefix;
  }
  if (!quoted || text.find_first_not_of(" \t", i) != std::string::npos)
    return false;
  *word = out;
  *tildePrefix = !text.empty() && text[0] == '~' && !prefixQuoted;
  return true;
}

// The value of hexadecimal digit c, or -1.
static int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Whether text starts with prefix, ASCII letters compared without regard to case.
static bool startsWithFolded(const std::string &text, const char *prefix) {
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

bool readFileUri(const std::string &text, std::string *path) {
  std::string uri = text.substr(0, text.find_last_not_of(" \t") + 1);
  size_t start;
  if (startsWithFolded(uri, "file:///"))
    start = 7;
  else if (startsWithFolded(uri, "file://localhost/"))
    start = 16;
  else
    return false;
  std::string out;
  for (size_t i = start; i < uri.size(); i++) {
    char c = uri[i];
    // A blank ends a URI; a query or a fragment belongs to no file.
    if (c == ' ' || c == '\t' || c == '?' || c == '#')
      return false;
    if (c == '%') {
      int high = i + 2 < uri.size() ? hexValue(uri[i + 1]) : -1, low = high >= 0 ? hexValue(uri[i + 2]) : -1;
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

bool readDoubleQuoted(const std::string &text, std::string *name) {
  size_t end = text.find_last_not_of(" \t");
  // Something inside, and no quote there: a Windows name can't hold one.
  if (end == std::string::npos || end < 2 || text[0] != '"' || text[end] != '"' ||
      text.find('"', 1) != end)
    return false;
  *name = text.substr(1, end - 1);
  return true;
}

std::string expandVariables(const std::string &text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t close = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
    std::string value;
    if (close != std::string::npos && close > i + 1 && environmentValue(text.substr(i + 1, close - i - 1), &value)) {
      out += value;
      i = close + 1;
    } else {
      // Not set: the text stays, and its closing % may open the next name.
      out += text[i++];
    }
  }
  return out;
}

std::string fileArgument(const std::string &answer, bool (*exists)(const std::string &path), bool *read) {
  *read = false;
  std::string literal = expandTilde(answer);
  if (exists(literal))
    return literal;
  std::string name;
#ifdef _WIN32
  bool quoted = readDoubleQuoted(answer, &name);
  if (!quoted)
    name = answer;
  std::string expanded = expandVariables(name);
  if (!quoted && expanded == answer)
    return literal;
  *read = true;
  // Quotes only group on Windows: a ~ inside them is still the user's own.
  return expandTilde(expanded);
#else
  bool tildePrefix = false;
  if (readFileUri(answer, &name)) {
    *read = true;
    return name;
  }
  // An empty word names nothing: such an answer stays as typed.
  if (!readShellWord(answer, &name, &tildePrefix) || name.empty())
    return literal;
  *read = true;
  return tildePrefix ? expandTilde(name) : name;
#endif
}

std::string quoteWindowsArgument(const std::string &argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
    return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      backslashes++;
      continue;
    }
    // Backslashes are plain text unless a quote follows them.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');  // before the closing quote
  return quoted + "\"";
}

std::string windowsCommandLine(const std::string &program, const char *const answers[], int count) {
  // The program's own name is read by other rules: quotes only group, nothing escapes.
  std::string line = program.find_first_of(" \t") == std::string::npos ? program : "\"" + program + "\"";
  for (int i = 0; i < count; i++)
    line += " " + quoteWindowsArgument(answers[i]);
  return line;
}
