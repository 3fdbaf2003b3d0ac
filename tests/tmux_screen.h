// Drelk in a tmux window: a real terminal that keeps a screen, so that a test
// can look at what the screen shows and which modes it is in, after Drelk and
// its tools have written to it.
#ifndef DRELK_TESTS_TMUX_SCREEN_H
#define DRELK_TESTS_TMUX_SCREEN_H

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drelk_harness.h"

// How many times text shows in screen.
inline size_t countOf(const std::string &screen, const std::string &text) {
  size_t count = 0;
  for (size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + text.size()))
    count++;
  return count;
}

class TmuxScreen {
 public:
  // Starts drelk in scratch's work folder, in a window of columns by rows,
  // with TERM set to term. ready() is false when tmux is missing.
  TmuxScreen(Scratch &scratch, int columns, int rows, const std::string &term = "tmux-256color")
      : socket(scratch.root + "/tmux.socket"), output(scratch.root + "/tmux.output") {
    if (access("/usr/bin/tmux", X_OK) != 0 && access("/bin/tmux", X_OK) != 0)
      return;
    std::vector<std::string> env = drelkEnvironment(scratch, {"HOME=" + scratch.root, "TERM=" + term});
    std::string command = "cd " + quote(scratch.work) + " && exec env -i";
    for (const std::string &setting : env)
      command += " " + quote(setting);
    command += " " + quote(DRELK_BINARY);
    // The pane's output is copied to a file from the start (one tmux call:
    // the pipe is in place before the server reads the pane), so that a test
    // can wait for what the program wrote after an event, not for a quiet
    // screen.
    started = tmux("new-session -d -s drelk -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
                       quote(command) + " \\; pipe-pane -t drelk " + quote("exec cat >" + quote(output)),
                   nullptr);
  }
  ~TmuxScreen() {
    if (started)
      tmux("kill-server", nullptr);
  }
  TmuxScreen(const TmuxScreen &) = delete;
  TmuxScreen &operator=(const TmuxScreen &) = delete;

  bool ready() const { return started; }

  // Keys as they are (send-keys -l), or by tmux's names ("Enter", "C-z").
  void type(const std::string &text) { tmux("send-keys -t drelk -l " + quote(text), nullptr); }
  void key(const std::string &name) { tmux("send-keys -t drelk " + name, nullptr); }
  // Pastes text as the terminal pastes: bracketed when the program asked for it.
  void paste(const std::string &text) {
    tmux("set-buffer -b drelk " + quote(text), nullptr);
    tmux("paste-buffer -p -d -b drelk -t drelk", nullptr);
  }
  void resize(int columns, int rows) {
    tmux("resize-window -t drelk -x " + std::to_string(columns) + " -y " + std::to_string(rows), nullptr);
  }
  // A format of tmux's about the pane (display -p), e.g. "#{cursor_flag}".
  std::string format(const std::string &text) {
    std::string out;
    tmux("display-message -p -t drelk " + quote(text), &out);
    return out.empty() ? out : out.substr(0, out.size() - 1);
  }
  // The screen's text and what scrolled off it, wrapped rows joined into
  // their lines; or with attributes, as escape sequences, row by row.
  std::string screen(bool attributes = false) {
    std::string out;
    tmux(std::string("capture-pane -p -S - ") + (attributes ? "-e " : "-J ") + "-t drelk", &out);
    return out;
  }
  // The row the cursor is on, its attributes as escape sequences.
  std::string cursorRow() {
    std::string row = format("#{cursor_y}"), out;
    tmux("capture-pane -p -e -S " + row + " -E " + row + " -t drelk", &out);
    return out;
  }
  // Waits until the screen shows text (times times), up to ten seconds.
  bool waitFor(const std::string &text, size_t times = 1) {
    return waitUntil([&](const std::string &shown) { return countOf(shown, text) >= times; });
  }
  // Waits until what the screen shows meets shows, up to ten seconds.
  bool waitUntil(const std::function<bool(const std::string &)> &shows) {
    for (int i = 0; i < 500; i++) {
      if (shows(screen()))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Waits until the program has written text after what was waited for
  // before, up to ten seconds. tmux has taken in those bytes when its copy
  // of them shows: screen() shows them.
  bool waitForOutput(const std::string &text) {
    for (int i = 0; i < 500; i++) {
      std::ifstream in(output, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      size_t found = bytes.str().find(text, seen);
      if (found != std::string::npos) {
        seen = found + text.size();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  static std::string quote(const std::string &text) {
    std::string out = "'";
    for (char c : text)
      out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }
  bool tmux(const std::string &arguments, std::string *out) {
    std::string command = "tmux -S " + quote(socket) + " -f /dev/null " + arguments + " 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr)
      return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
      if (out != nullptr)
        out->append(buffer, n);
    return pclose(p) == 0;
  }

  std::string socket;
  std::string output;  // what the program wrote, as tmux read it
  size_t seen = 0;     // how far waitForOutput has looked
  bool started = false;
};

#endif
