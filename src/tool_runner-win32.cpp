// Running one tool with CreateProcessW, its output relayed to ours (Windows).
#include "tool_runner.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "command_text.h"
#include "signals.h"
#include "terminal.h"
#include "win32_text.h"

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
// name.com and name.exe; never the current folder unless PATH names it, never
// a folder, never a batch file (cmd.exe would read the answers as commands).
static std::wstring findTool(const std::wstring &name) {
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
      for (const wchar_t *extension : {L".com", L".exe"})
        if (isFile(folder + name + extension))
          return folder + name + extension;
    }
    at = end + 1;
  }
  return L"";
}

bool startTool(const char *tool, const char *const answers[], int count, ToolPipe *run, char **commandText) {
  run->process = run->output = nullptr;
  run->preset = 0;
  std::wstring program = findTool(toUtf16(tool));
  std::string line = windowsCommandLine(program.empty() ? tool : toUtf8(program), answers, count);
  *commandText = static_cast<char *>(malloc(line.size() + 1));
  if (*commandText == nullptr)
    return false;
  memcpy(*commandText, line.c_str(), line.size() + 1);
  if (program.empty()) {
    run->preset = ToolEnd::NotFound;
    return true;
  }

  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
    return false;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);  // ours alone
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
  std::wstring wideLine = toUtf16(line);
  setControlState(ControlState::Tool);
  BOOL started = CreateProcessW(program.c_str(), &wideLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                &process);
  DWORD why = GetLastError();
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    setControlState(ControlState::Menu);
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
  CloseHandle(process.hThread);
  run->process = process.hProcess;
  run->output = readEnd;
  return true;
}

Relayed relayOutput(ToolPipe *run, char *buffer, size_t size) {
  Relayed result;
  if (run->output == nullptr)
    return result;
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD chunk = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
  for (;;) {
    DWORD n = 0;
    // Each piece as soon as it comes, byte for byte: no text mode on either side.
    if (!ReadFile(run->output, buffer, chunk, &n, nullptr) || n == 0)
      return result;  // the end of its output, or a pipe we can't read any more
    result.midLine = buffer[n - 1] != '\n';
    result.endedInReturn = buffer[n - 1] == '\r';
    for (DWORD done = 0; done < n;) {
      DWORD written = 0;
      if (!WriteFile(output, buffer + done, n - done, &written, nullptr) || written == 0) {
        result.kind = Relayed::OutputFailed;
        return result;
      }
      done += written;
    }
  }
}

ToolEnd finishTool(ToolPipe *run, const char *) {
  ToolEnd end;
  if (run->preset != 0) {
    end.kind = static_cast<ToolEnd::Kind>(run->preset);
    return end;
  }
  CloseHandle(run->output);
  run->output = nullptr;
  DWORD code = 0;
  if (WaitForSingleObject(run->process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(run->process, &code)) {
    end = endOfExitCode(code);
  }
  CloseHandle(run->process);
  run->process = nullptr;
  setControlState(ControlState::Menu);
  return end;
}
