// What every platform's terminal unit shares: keys typed ahead, and the
// escapes that keep a name from acting on the screen.
#include "terminal.h"

#include <cstdio>
#include <cstring>

static std::string typedAhead;

void keepTypedAhead(const char *bytes, size_t size) { typedAhead.append(bytes, size); }

bool takeTypedAhead(char *c) {
  if (typedAhead.empty())
    return false;
  *c = typedAhead[0];
  typedAhead.erase(0, 1);
  return true;
}

std::string visibleName(const char *name) {
  std::string out;
  size_t left = strlen(name);
  while (left > 0) {
    bool shown = false;
    size_t n = nextCharacter(name, left, &shown);
    if (n > 0 && shown) {
      out.append(name, n);
    } else {
      // Not a character, or one that would act on the terminal: its bytes, escaped.
      bool stray = n == 0;
      n = stray ? 1 : n;
      for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '\\')
          out += "\\\\";
        else if (stray && c >= 0x80)
          escapeStrayByte(out, c);
        else
          escapeByte(out, c);
      }
    }
    name += n;
    left -= n;
  }
  return out;
}

void escapeByte(std::string &out, unsigned char c) {
  static const char letters[] = "\aa\bb\tt\nn\vv\ff\rr";
  const char *at = c != 0 ? strchr(letters, c) : nullptr;
  if (at != nullptr && (at - letters) % 2 == 0) {
    out += '\\';
    out += at[1];
    return;
  }
  char octal[5];
  snprintf(octal, sizeof octal, "\\%03o", c);
  out += octal;
}

void escapeStrayByte(std::string &out, unsigned char c) {
  char text[8];
  snprintf(text, sizeof text, "\\U+DC%02X", c);
  out += text;
}

bool isBidiControl(wchar_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }
