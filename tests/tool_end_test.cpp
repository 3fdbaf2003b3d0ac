// The line Drelk writes about how a tool ended.
#include <gtest/gtest.h>
#include <signal.h>

#include "tool_operations.h"

namespace {

struct EndCase {
  const char *name;
  ToolEnd end;
  bool atTerminal;
  const char *expected;
};

class Ending : public ::testing::TestWithParam<EndCase> {};

TEST_P(Ending, IsWordedTheSameOnEverySystem) {
  const EndCase &c = GetParam();
  EXPECT_EQ(toolEndText("Hollimbrix", c.end, c.atTerminal), c.expected);
}

ToolEnd signaled(int sig) { return {ToolEnd::Signaled, static_cast<unsigned long>(sig)}; }

INSTANTIATE_TEST_SUITE_P(
    Table, Ending,
    ::testing::Values(
        EndCase{"success_says_nothing", {ToolEnd::Exited, 0}, false, ""},
        EndCase{"status_unknown_says_nothing", {ToolEnd::Unknown, 0}, false, ""},
        EndCase{"exit_status", {ToolEnd::Exited, 3}, false, "Hollimbrix exited with status 3.\n"},
        EndCase{"exit_255", {ToolEnd::Exited, 255}, false, "Hollimbrix exited with status 255.\n"},
        EndCase{"exit_127_of_a_found_tool", {ToolEnd::Exited, 127}, false, "Hollimbrix exited with status 127.\n"},
        EndCase{"not_found", {ToolEnd::NotFound, 127}, false, "Hollimbrix was not found.\n"},
        EndCase{"not_runnable", {ToolEnd::NotRunnable, 126}, false, "Hollimbrix could not be run.\n"},
        EndCase{"killed", signaled(SIGKILL), false, "Hollimbrix was ended by signal 9 (Killed).\n"},
        EndCase{"segmentation_fault", signaled(SIGSEGV), false,
                "Hollimbrix was ended by signal 11 (Segmentation fault).\n"},
        EndCase{"aborted", signaled(SIGABRT), false, "Hollimbrix was ended by signal 6 (Aborted).\n"},
        EndCase{"broken_pipe", signaled(SIGPIPE), false, "Hollimbrix was ended by signal 13 (Broken pipe).\n"},
        EndCase{"terminated", signaled(SIGTERM), false, "Hollimbrix was ended by signal 15 (Terminated).\n"},
        EndCase{"signal_outside_the_table_by_number", signaled(63), false, "Hollimbrix was ended by signal 63.\n"},
        EndCase{"interrupt_away_from_a_terminal", signaled(SIGINT), false,
                "Hollimbrix was ended by signal 2 (Interrupt).\n"},
        EndCase{"interrupt_at_a_terminal_leaves_the_caret_line", signaled(SIGINT), true,
                "\nHollimbrix was ended by signal 2 (Interrupt).\n"},
        EndCase{"quit_at_a_terminal_leaves_the_caret_line", signaled(SIGQUIT), true,
                "\nHollimbrix was ended by signal 3 (Quit).\n"},
        EndCase{"ctrl_c_on_windows", {ToolEnd::Interrupted, 0xC000013AUL}, false, "Hollimbrix was ended by Ctrl-C.\n"},
        EndCase{"access_violation", {ToolEnd::Crashed, 0xC0000005UL}, false,
                "Hollimbrix crashed (0xC0000005, access violation).\n"},
        EndCase{"stack_overflow", {ToolEnd::Crashed, 0xC00000FDUL}, false,
                "Hollimbrix crashed (0xC00000FD, stack overflow).\n"},
        EndCase{"exception_outside_the_table_by_code", {ToolEnd::Crashed, 0xE06D7363UL}, false,
                "Hollimbrix crashed (0xE06D7363).\n"}),
    [](const ::testing::TestParamInfo<EndCase> &info) { return info.param.name; });

}  // namespace
