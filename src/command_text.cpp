// Composing a tool's command text from the answers.
#include "command_text.h"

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
