// The line Drelk writes about how a tool ended.
#include <gtest/gtest.h>
#include <signal.h>

#include "tool_operations.h"

namespace {

// One row: the end Drelk saw, and the exact line expected for a tool named Hollimbrix. An empty
// expected string means no line is written.
struct EndCase {
  const char *name;
  ToolEnd end;
  const char *expected;
};

class Ending : public ::testing::TestWithParam<EndCase> {};

// The tool name is fixed so that the expected strings can hold it word for word.
TEST_P(Ending, IsWordedTheSameOnEverySystem) {
  const EndCase &c = GetParam();
  EXPECT_EQ(toolEndText("Hollimbrix", c.end), c.expected);
}

// Builds a Signaled end from a signal macro. The expected lines write the numbers 9, 11, 6, 13,
// 15, 2 and 3 literally, so those rows pass only where the macros have those values.
ToolEnd signaled(int sig) { return {ToolEnd::Signaled, static_cast<unsigned long>(sig)}; }

// The rows pin the wording. An Exited 127 still reads as a status, and only NotFound says not
// found. BatchFile's third field is added to the end of the name. Signal 63 has no name in the
// table, so only its number is shown. A Crashed code with no known meaning shows only its hex.
INSTANTIATE_TEST_SUITE_P(
    Table, Ending,
    ::testing::Values(
        EndCase{"success_says_nothing", {ToolEnd::Exited, 0}, ""},
        EndCase{"status_unknown_says_nothing", {ToolEnd::Unknown, 0}, ""},
        EndCase{"exit_status", {ToolEnd::Exited, 3}, "Hollimbrix exited with status 3.\n"},
        EndCase{"exit_255", {ToolEnd::Exited, 255}, "Hollimbrix exited with status 255.\n"},
        EndCase{"exit_127_of_a_found_tool", {ToolEnd::Exited, 127}, "Hollimbrix exited with status 127.\n"},
        EndCase{"not_found", {ToolEnd::NotFound, 127}, "Hollimbrix was not found.\n"},
        EndCase{"not_runnable", {ToolEnd::NotRunnable, 126}, "Hollimbrix could not be run.\n"},
        EndCase{"batch_file_is_named_with_its_ending", {ToolEnd::BatchFile, 0, ".cmd"},
                "Hollimbrix.cmd is a batch file; Drelk runs only programs (.exe, .com).\n"},
        EndCase{"killed", signaled(SIGKILL), "Hollimbrix was ended by signal 9 (Killed).\n"},
        EndCase{"segmentation_fault", signaled(SIGSEGV),
                "Hollimbrix was ended by signal 11 (Segmentation fault).\n"},
        EndCase{"aborted", signaled(SIGABRT), "Hollimbrix was ended by signal 6 (Aborted).\n"},
        EndCase{"broken_pipe", signaled(SIGPIPE), "Hollimbrix was ended by signal 13 (Broken pipe).\n"},
        EndCase{"terminated", signaled(SIGTERM), "Hollimbrix was ended by signal 15 (Terminated).\n"},
        EndCase{"signal_outside_the_table_by_number", signaled(63), "Hollimbrix was ended by signal 63.\n"},
        EndCase{"interrupt", signaled(SIGINT), "Hollimbrix was ended by signal 2 (Interrupt).\n"},
        EndCase{"quit", signaled(SIGQUIT), "Hollimbrix was ended by signal 3 (Quit).\n"},
        EndCase{"exception_outside_the_table_by_code", {ToolEnd::Crashed, 0xE06D7363UL},
                "Hollimbrix crashed (0xE06D7363).\n"}),
    [](const ::testing::TestParamInfo<EndCase> &info) { return info.param.name; });

// A Windows exit code, read from its 32 bits: one table of what each says.
struct ExitCodeCase {
  // The exit code as read, its 32 bits held in an unsigned long.
  const char *name;
  unsigned long code;
  const char *expected;
};

class WindowsExitCode : public ::testing::TestWithParam<ExitCodeCase> {};

TEST_P(WindowsExitCode, IsAStatusUnlessAKnownException) {
  const ExitCodeCase &c = GetParam();
  // endOfExitCode turns the raw code into a ToolEnd and toolEndText words it, so each row checks
  // both together.
  EXPECT_EQ(toolEndText("Hollimbrix", endOfExitCode(c.code)), c.expected);
}

// Codes are read as signed 32-bit numbers: 0xFFFFFFFF is -1, and 0xE0000001 (3758096385) less 2^32
// is -536870911. From 0 up to 65535 only the decimal shows. For 65536 and up, and for negative
// values, the 8-digit hex follows. Only listed codes become crashes or Ctrl-C, so 0xC0000001 stays
// a plain status.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsExitCode,
    ::testing::Values(
        ExitCodeCase{"success", 0, ""},
        ExitCodeCase{"minus_one", 0xFFFFFFFFUL, "Hollimbrix exited with status -1.\n"},
        ExitCodeCase{"status_255", 255, "Hollimbrix exited with status 255.\n"},
        ExitCodeCase{"status_65535", 65535, "Hollimbrix exited with status 65535.\n"},
        ExitCodeCase{"large_status_also_in_hex", 0x10000, "Hollimbrix exited with status 65536 (0x00010000).\n"},
        ExitCodeCase{"unknown_code_with_top_bits_set", 0xE0000001UL,
                     "Hollimbrix exited with status -536870911 (0xE0000001).\n"},
        ExitCodeCase{"unknown_ntstatus_is_no_crash", 0xC0000001UL,
                     "Hollimbrix exited with status -1073741823 (0xC0000001).\n"},
        ExitCodeCase{"ctrl_c", 0xC000013AUL, "Hollimbrix was ended by Ctrl-C.\n"},
        ExitCodeCase{"access_violation", 0xC0000005UL, "Hollimbrix crashed (0xC0000005, access violation).\n"},
        ExitCodeCase{"stack_overflow", 0xC00000FDUL, "Hollimbrix crashed (0xC00000FD, stack overflow).\n"},
        ExitCodeCase{"illegal_instruction", 0xC000001DUL,
                     "Hollimbrix crashed (0xC000001D, illegal instruction).\n"},
        ExitCodeCase{"divide_by_zero", 0xC0000094UL, "Hollimbrix crashed (0xC0000094, integer division by zero).\n"},
        ExitCodeCase{"heap_corruption", 0xC0000374UL, "Hollimbrix crashed (0xC0000374, heap corruption).\n"},
        ExitCodeCase{"fail_fast", 0xC0000409UL, "Hollimbrix crashed (0xC0000409, stack buffer overrun or fail-fast).\n"},
        ExitCodeCase{"dll_not_found", 0xC0000135UL, "Hollimbrix crashed (0xC0000135, a DLL it needs was not found).\n"},
        ExitCodeCase{"dll_failed_to_start", 0xC0000142UL,
                     "Hollimbrix crashed (0xC0000142, a DLL it needs failed to start).\n"},
        ExitCodeCase{"breakpoint", 0x80000003UL, "Hollimbrix crashed (0x80000003, breakpoint).\n"}),
    [](const ::testing::TestParamInfo<ExitCodeCase> &info) { return info.param.name; });

}  // namespace
