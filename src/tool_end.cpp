// How a Windows program's exit code reads: one table of the exceptions that
// end a program, told in words; any other code is the program's own status.
#include "tool_end.h"

static const struct {
  unsigned long code;
  const char *name;
} exceptionNames[] = {
    {0x80000003UL, "breakpoint"},
    {0xC0000005UL, "access violation"},
    {0xC000001DUL, "illegal instruction"},
    {0xC0000094UL, "integer division by zero"},
    {0xC0000095UL, "integer overflow"},
    {0xC00000FDUL, "stack overflow"},
    {0xC0000135UL, "a DLL it needs was not found"},
    {0xC0000139UL, "an entry point in a DLL was not found"},
    {0xC0000142UL, "a DLL it needs failed to start"},
    {0xC0000374UL, "heap corruption"},
    {0xC0000409UL, "stack buffer overrun or fail-fast"},
};

const char *exceptionName(unsigned long code) {
  for (const auto &known : exceptionNames)
    if (known.code == code)
      return known.name;
  return nullptr;
}

ToolEnd endOfExitCode(unsigned long code) {
  ToolEnd end;
  code &= 0xFFFFFFFFUL;
  end.kind = code == 0xC000013AUL              ? ToolEnd::Interrupted
             : exceptionName(code) != nullptr ? ToolEnd::Crashed
                                              : ToolEnd::Exited;
  end.number = code;
  return end;
}
