// The program state: plain globals that live for the whole run, defined with
// the menu loop and shared with the tool operations.
#ifndef DRELK_PROGRAM_STATE_H
#define DRELK_PROGRAM_STATE_H

#include <cstddef>
#include <cstdint>

#include "tool_runner.h"

// Longest answer in bytes, line end not counted, and the buffers that hold
// one: twice the bound, as every answer buffer has been.
constexpr size_t answerMaxChars = 1023;
constexpr size_t answerBufferSize = 2 * (answerMaxChars + 1);

extern int32_t loopContinue;               // 1 while the menu loop goes on
extern char input[256];                    // the last choice line
extern char filename[answerBufferSize];    // first answer of an operation
extern char filename2[answerBufferSize];   // second answer
extern char pcIn[answerBufferSize];        // input platform code
extern char pcOut[answerBufferSize];       // output platform code
extern const char *command;    // command text of the tool running (its runner's own)
extern ToolPipe *fp;           // the running tool's output pipe
extern char myLine[65536];     // one piece of the tool's output

#endif
