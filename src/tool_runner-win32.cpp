// Running one tool with CreateProcessW, its output relayed to ours (Windows).
#include "tool_runner.h"

#include <windows.h>

#include <cwchar>
#include <initializer_list>
#include <new>
#include <string>

#include "command_text.h"
#include "signals.h"
#include "terminal.h"
#include "win32_io.h"
#include "win32_text.h"

struct ToolPipe {
  std::string command;        // the command line, in UTF-8
  HANDLE process = nullptr;   // the tool's process handle
  HANDLE output = nullptr;    // the read end of its output pipe
  ToolEnd::Kind preset = ToolEnd::Unknown;  // why it never started; Unknown when it did
  const char *suffix = "";                   // BatchFile: the batch file's ending
};

// Whether path names a file (not a folder) that exists.
static bool isFile(const std::wstring &path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The folder drelk.exe was started from, where a Windows user keeps the tools.
static std::wstring programFolder() {
  wchar_t path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
  std::wstring folder(path, n);
  size_t slash = folder.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : folder.substr(0, slash);
}

// Drelk's own search: the folder of drelk.exe, then each folder of PATH, for
// name followed by one of extensions; never the current folder unless PATH
// names it, never a folder. *found is the extension found.
static std::wstring findTool(const std::wstring &name, std::initializer_list<const wchar_t *> extensions,
                             const wchar_t **found) {
  std::wstring folders = programFolder();
  wchar_t path[32768];
  DWORD n = GetEnvironmentVariableW(L"PATH", path, sizeof path / sizeof path[0]);
  if (n > 0 && n < sizeof path / sizeof path[0])
    folders += L";" + std::wstring(path, n);
  for (size_t at = 0; at <= folders.size();) {
    size_t end = folders.find(L';', at);
    if (end == std::wstring::npos)
      end = folders.size();
    std::wstring folder = folders.substr(at, end - at);
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
      folder = folder.substr(1, folder.size() - 2);
    if (!folder.empty()) {
      if (folder.back() != L'\\' && folder.back() != L'/')
        folder += L'\\';
      for (const wchar_t *extension : extensions)
        if (isFile(folder + name + extension)) {
          *found = extension;
          return folder + name + extension;
        }
    }
    at = end + 1;
  }
  return L"";
}

// One job holds every tool Drelk starts and what each starts in turn. It
// kills them all when it closes, and it closes when Drelk ends, however it
// ends: the window closed, logoff, shutdown. Nothing is left running.
static HANDLE toolJob() {
  static HANDLE job = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job != nullptr && !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(job);
      job = nullptr;
    }
  }
  return job;
}

// A pipe for the tool's output whose read end can be waited on beside the
// tool's process and Ctrl-C: an anonymous pipe can't be read overlapped.
static bool makeOutputPipe(HANDLE *readEnd, HANDLE *writeEnd) {
  static LONG made = 0;
  std::wstring name = L"\\\\.\\pipe\\drelk-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(InterlockedIncrement(&made));
  *readEnd = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                              65536, 0, nullptr);
  if (*readEnd == INVALID_HANDLE_VALUE)
    return false;
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  *writeEnd = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (*writeEnd == INVALID_HANDLE_VALUE) {
    CloseHandle(*readEnd);
    return false;
  }
  OVERLAPPED connect = {};
  connect.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD ignored;
  bool connected = connect.hEvent != nullptr &&
                   (ConnectNamedPipe(*readEnd, &connect) || GetLastError() == ERROR_PIPE_CONNECTED ||
                    (GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(*readEnd, &connect, &ignored, TRUE)));
  if (connect.hEvent != nullptr)
    CloseHandle(connect.hEvent);
  if (!connected) {
    CloseHandle(*readEnd);
    CloseHandle(*writeEnd);
  }
  return connected;
}

// Starts the tool found as program with the command line run->command.
// False when no pipe or no process could be had.
static bool startProcess(const std::wstring &program, ToolPipe *run) {
  HANDLE readEnd, writeEnd;
  if (!makeOutputPipe(&readEnd, &writeEnd))
    return false;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE), error = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE shared : {input, error})
    if (shared != nullptr && shared != INVALID_HANDLE_VALUE)
      SetHandleInformation(shared, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = writeEnd;
  startup.hStdError = error;
  PROCESS_INFORMATION process = {};
  std::wstring wideLine = toUtf16(run->command);
  // Suspended until it is in the job, so that nothing it starts escapes it.
  HANDLE job = toolJob();
  BOOL started = CreateProcessW(program.c_str(), &wideLine[0], nullptr, nullptr, TRUE,
                                job != nullptr ? CREATE_SUSPENDED : 0, nullptr, nullptr, &startup, &process);
  DWORD why = GetLastError();
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    // Found, but no program Windows can start from that file; any other
    // failure is one of making a process at all.
    switch (why) {
      case ERROR_BAD_EXE_FORMAT:
      case ERROR_BAD_FORMAT:
      case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      case ERROR_INVALID_EXE_SIGNATURE:
      case ERROR_ACCESS_DENIED:
      case 740:  // ERROR_ELEVATION_REQUIRED, missing from some headers
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        run->preset = ToolEnd::NotRunnable;
        return true;
      default:
        return false;
    }
  }
  if (job != nullptr) {
    AssignProcessToJobObject(job, process.hProcess);  // where it can't (an old Windows), the tool runs all the same
    ResumeThread(process.hThread);
  }
  CloseHandle(process.hThread);
  run->process = process.hProcess;
  run->output = readEnd;
  return true;
}

ToolPipe *startTool(const char *tool, const char *const answers[], int count) {
  // The error mode a tool inherits: a tool that crashes, or misses a DLL or
  // a disk, ends with its code, which Drelk reports, instead of waiting on a
  // dialog box that holds the relay until someone closes it.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  ToolPipe *run = new (std::nothrow) ToolPipe;
  if (run == nullptr)
    return nullptr;
  const wchar_t *extension = L"";
  std::wstring program = findTool(toUtf16(tool), {L".com", L".exe"}, &extension);
  run->command = windowsCommandLine(program.empty() ? tool : toUtf8(program), answers, count);
  // A batch file is never run: cmd.exe would read the answers as commands.
  // One found where the program was looked for is named, so that nobody
  // takes the tool for missing while its file sits there.
  if (program.empty() && !findTool(toUtf16(tool), {L".bat", L".cmd"}, &extension).empty()) {
    run->preset = ToolEnd::BatchFile;
    run->suffix = wcscmp(extension, L".bat") == 0 ? ".bat" : ".cmd";
  } else if (program.empty()) {
    run->preset = ToolEnd::NotFound;
  } else if (!startProcess(program, run)) {
    delete run;
    return nullptr;
  }
  return run;
}

const char *toolCommand(const ToolPipe *run) { return run->command.c_str(); }

// The held relay's line, on a line of its own, as Drelk's own text is
// written on a console.
static void tellHeld(HANDLE output, const char *notice) {
  std::wstring text = toUtf16(screenResetText() + freshLineText() + notice);
  writeConsoleText(output, text.data(), text.size());
}

Relayed relayOutput(ToolPipe *run, char *buffer, size_t size, const char *heldNotice) {
  Relayed result;
  if (run->output == nullptr)
    return result;
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD chunk = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
  OVERLAPPED read = {};
  read.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (read.hEvent == nullptr)
    return result;
  // While the tool runs, Ctrl-C is its own; once it has ended, a press stops
  // the wait for output that a process it started still holds open.
  bool toolEnded = false, heldTold = false;
  for (;;) {
    DWORD n = 0;
    // Each piece as soon as it comes, byte for byte: no text mode on either side.
    bool done = ReadFile(run->output, buffer, chunk, nullptr, &read) != 0;
    if (!done && GetLastError() != ERROR_IO_PENDING)
      break;  // the end of its output, or a pipe we can't read any more
    while (!done) {
      HANDLE waits[2] = {read.hEvent, toolEnded ? static_cast<HANDLE>(controlCEvent()) : run->process};
      // Once the tool has ended, a console is told after a spell of silence.
      bool tell = heldNotice != nullptr && !heldTold && toolEnded && outputIsTerminal();
      DWORD woke = WaitForMultipleObjects(2, waits, FALSE, tell ? static_cast<DWORD>(heldSilenceMs) : INFINITE);
      if (woke == WAIT_OBJECT_0) {
        done = true;
      } else if (woke == WAIT_TIMEOUT) {
        tellHeld(output, heldNotice);
        heldTold = true;
        result.endedInReturn = false;
      } else if (woke == WAIT_OBJECT_0 + 1 && !toolEnded) {
        toolEnded = true;
        forgetControlC();  // a press that ended the tool itself stops no wait
      } else if (woke == WAIT_OBJECT_0 + 1 && takeControlC()) {
        CancelIoEx(run->output, &read);
        // What came before the cancel is still shown.
        if (GetOverlappedResult(run->output, &read, &n, TRUE) && n > 0 && !writeHandle(output, buffer, n))
          result.kind = Relayed::OutputFailed;
        else
          result.kind = Relayed::StoppedWaiting;
        if (n > 0)
          result.endedInReturn = buffer[n - 1] == '\r';
        CloseHandle(read.hEvent);
        return result;
      } else if (woke == WAIT_FAILED) {
        CancelIoEx(run->output, &read);
        GetOverlappedResult(run->output, &read, &n, TRUE);
        CloseHandle(read.hEvent);
        return result;
      }
    }
    if (!GetOverlappedResult(run->output, &read, &n, TRUE) || n == 0)
      break;
    result.endedInReturn = buffer[n - 1] == '\r';
    if (!writeHandle(output, buffer, n)) {
      result.kind = Relayed::OutputFailed;
      break;
    }
  }
  CloseHandle(read.hEvent);
  return result;
}

ToolEnd finishTool(ToolPipe *run, const char *) {
  ToolEnd end;
  end.kind = run->preset;
  end.suffix = run->suffix;
  if (run->preset == ToolEnd::Unknown) {
    CloseHandle(run->output);
    DWORD code = 0;
    if (WaitForSingleObject(run->process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(run->process, &code))
      end = endOfExitCode(code);
    CloseHandle(run->process);
  }
  delete run;
  return end;
}
