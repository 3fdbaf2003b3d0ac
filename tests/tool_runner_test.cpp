// The runner's interface: a tool started with the answers as its arguments,
// its output relayed to ours, its end told, and its command its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "signals.h"
#include "tool_runner.h"

namespace {

// Our standard output, caught in a file while one tool's output is relayed.
class CaughtOutput {
 public:
  CaughtOutput() {
    fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    FILE *file = tmpfile();
    file_ = dup(fileno(file));
    fclose(file);
    dup2(file_, STDOUT_FILENO);
  }
  ~CaughtOutput() { release(); }
  std::string text() {
    release();
    std::string out;
    char buffer[4096];
    ssize_t n;
    lseek(file_, 0, SEEK_SET);
    while ((n = read(file_, buffer, sizeof buffer)) > 0)
      out.append(buffer, static_cast<size_t>(n));
    return out;
  }

 private:
  void release() {
    if (saved_ < 0)
      return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }
  int saved_ = -1;
  int file_ = -1;
};

struct RunCase {
  const char *name;
  const char *tool;
  std::vector<const char *> answers;
  const char *command;  // what sh is given
  const char *output;   // what the tool wrote, relayed
  ToolEnd::Kind kind;
  unsigned long number;
};

class Runner : public ::testing::TestWithParam<RunCase> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(startConsole()); }
};

TEST_P(Runner, RunsTheToolWithTheAnswersExactly) {
  const RunCase &c = GetParam();
  ToolPipe *run = startTool(c.tool, c.answers.data(), static_cast<int>(c.answers.size()));
  ASSERT_NE(run, nullptr);
  EXPECT_STREQ(toolCommand(run), c.command);
  char buffer[256];
  Relayed relayed;
  {
    CaughtOutput caught;
    relayed = relayOutput(run, buffer, sizeof buffer);
    EXPECT_EQ(caught.text(), c.output);
  }
  EXPECT_EQ(relayed.kind, Relayed::OutputEnded);
  ToolEnd end = finishTool(run, c.tool);
  EXPECT_EQ(end.kind, c.kind);
  EXPECT_EQ(end.number, c.number);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Runner,
    ::testing::Values(
        RunCase{"answers_reach_the_tool_byte_for_byte", "printf", {"<%s>", "a b", "it's", "$HOME `x`", ""},
                "exec printf '<%s>' 'a b' 'it'\\''s' '$HOME `x`' ''", "<a b><it's><$HOME `x`><>", ToolEnd::Exited, 0},
        RunCase{"exit_status", "false", {}, "exec false", "", ToolEnd::Exited, 1},
        RunCase{"a_tool_nowhere_on_path_counts_as_started", "drelk-no-such-tool", {"x"},
                "exec drelk-no-such-tool 'x'", "", ToolEnd::NotFound, 127},
        RunCase{"ended_by_a_signal", "sh", {"-c", "printf 'half'; kill -TERM $$"},
                "exec sh '-c' 'printf '\\''half'\\''; kill -TERM $$'", "half", ToolEnd::Signaled, 15}),
    [](const ::testing::TestParamInfo<RunCase> &info) { return info.param.name; });

}  // namespace

// A key's signal that reaches Drelk after the tool's last look, while the
// hold is still on (the tool has just ended), has no tool left to reach: the
// hold's end forgets it. Kept, it stayed noted for good, and every wait after
// it (the next prompt's read) woke at once, over and over.
TEST(EndingSignals, AKeysSignalLeftAtTheHoldsEndIsForgotten) {
  watchSignals();
  holdEndingSignals(true, true);
  raise(SIGINT);
  holdEndingSignals(false, false);
  takeSignalEvents();
  EXPECT_EQ(*signalNoted(), 0);
  EXPECT_EQ(takeEndingSignal(), 0);
  EXPECT_EQ(terminatingSignal(), 0);
  restoreStartDispositions();
}
