// What a test needs that a system may lack, each declared here once with
// the reason a test skips without it, and where Debian has it. Each need
// gives that reason, or "" when it is met; SKIP_WITHOUT(need) skips the test
// with it, and make test lists every skipped test's reason at its end.
#ifndef DRELK_TESTS_PREREQUISITES_H
#define DRELK_TESTS_PREREQUISITES_H

#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <string>

#define SKIP_WITHOUT(need)                   \
  do {                                       \
    const std::string missing_ = (need);     \
    if (!missing_.empty())                   \
      GTEST_SKIP() << missing_;              \
  } while (0)

// A program's path in the system's folders; empty when it is in none.
inline std::string findProgram(const std::string &name) {
  for (const char *folder : {"/bin/", "/usr/bin/", "/usr/local/bin/"})
    if (access((folder + name).c_str(), X_OK) == 0)
      return folder + name;
  return "";
}

inline std::string needProgram(const std::string &name, const std::string &package = "") {
  if (!findProgram(name).empty())
    return "";
  return "no " + name + " here" + (package.empty() ? "" : " (Debian: " + package + ")");
}

// Drelk built with libedit, for what the line editor does.
inline std::string needLineEditing() {
#ifdef DRELK_HAVE_LINE_EDITING
  return "";
#else
  return "drelk was built without libedit (Debian: libedit-dev)";
#endif
}

inline std::string needLocale(const std::string &name) {
  locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0))
    return "no " + name + " locale here (Debian: locales, then localedef)";
  freelocale(locale);
  return "";
}

// started: whether a Terminal (pty_terminal.h) could start its program on one.
inline std::string needPseudoTerminal(bool started) { return started ? "" : "no pseudo-terminal here"; }

// started: whether a TmuxScreen (tmux_screen.h) could start its window.
inline std::string needTmux(bool started) { return started ? "" : "no tmux here (Debian: tmux)"; }

// /proc, to read a process's state, children or figures from outside.
inline std::string needProc() { return access("/proc/self/stat", R_OK) == 0 ? "" : "no /proc here"; }

#endif
