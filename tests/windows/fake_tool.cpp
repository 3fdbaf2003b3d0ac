// A fake tool for the Windows tests, run under each tool's name. What it
// does comes from DRELK_FAKE: "args" (the default) prints its name and each
// argument in brackets, as UTF-8, and "MISMATCH" when msvcrt's wide argv and
// CommandLineToArgvW read the command line differently; "exit:N" does so
// and exits with N; "crash" dies of an access violation; "binary:N" writes
// N bytes of every value; "partial" writes "50%\r", waits for a file named
// go, then "100%\n"; "stderr" writes a line without its end on standard
// error; "wait" does as "args", then prints "started" and sleeps for half a
// minute; "hold" starts a copy of itself with no console ("sleep") that
// keeps the output open for a minute ("hold:N": N seconds), prints
// "started" and exits with 4;
// "linger" prints "started" and, if still running 3 seconds later, makes a
// file named survived; "exitcode:N" ends with exit code N (any 32 bits,
// 0x for hexadecimal); "errormode" prints the error mode it was started
// with, in hexadecimal.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>

static std::string utf8(const wchar_t *text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1)
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &bytes[0], n, nullptr, nullptr);
  return bytes;
}

static void put(const std::string &bytes) {
  fwrite(bytes.data(), 1, bytes.size(), stdout);
  fflush(stdout);
}

int wmain(int argc, wchar_t **argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  std::wstring self = argv[0];
  size_t slash = self.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? self : self.substr(slash + 1);
  if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0)
    name.resize(name.size() - 4);
  const char *mode = getenv("DRELK_FAKE");
  std::string what = mode != nullptr ? mode : "args";

  if (what.compare(0, 5, "sleep") == 0) {
    Sleep(what.size() > 6 ? static_cast<DWORD>(atoi(what.c_str() + 6)) * 1000 : 60000);
    return 0;
  } else if (what.compare(0, 4, "hold") == 0) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring sleep = what.size() > 5 ? L"sleep:" + std::to_wstring(atoi(what.c_str() + 5)) : L"sleep";
    SetEnvironmentVariableW(L"DRELK_FAKE", sleep.c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child;
    if (!CreateProcessW(self, nullptr, nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &startup, &child))
      return 99;
    put("started\n");
    return 4;
  } else if (what == "linger") {
    put("started\n");
    Sleep(3000);
    CloseHandle(CreateFileW(L"survived", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    Sleep(30000);
    return 0;
  } else if (what.compare(0, 9, "exitcode:") == 0) {
    ExitProcess(static_cast<UINT>(strtoul(what.c_str() + 9, nullptr, 0)));
  } else if (what == "crash") {
    *static_cast<volatile int *>(nullptr) = 1;
  } else if (what.compare(0, 7, "binary:") == 0) {
    long size = atol(what.c_str() + 7);
    std::string all;
    for (long i = 0; i < size; i++)
      all += static_cast<char>(i * 7 % 256);
    put(all);
    return 0;
  } else if (what == "partial") {
    put("50%\r");
    while (GetFileAttributesW(L"go") == INVALID_FILE_ATTRIBUTES)
      Sleep(10);
    put("100%\n");
    return 0;
  } else if (what == "errormode") {
    char text[32];
    snprintf(text, sizeof text, "error mode 0x%X\n", GetErrorMode());
    put(text);
    return 0;
  } else if (what == "stderr") {
    fputs("tool: cannot open file", stderr);
    return 3;
  }

  std::string line = utf8(name.c_str());
  for (int i = 1; i < argc; i++)
    line += " [" + utf8(argv[i]) + "]";
  int count = 0;
  wchar_t **again = CommandLineToArgvW(GetCommandLineW(), &count);
  bool same = again != nullptr && count == argc;
  for (int i = 1; same && i < argc; i++)
    same = wcscmp(again[i], argv[i]) == 0;
  if (!same)
    line += " MISMATCH";
  put(line + "\n");
  if (what == "wait") {
    put("started\n");
    Sleep(30000);
  }
  return what.compare(0, 5, "exit:") == 0 ? atoi(what.c_str() + 5) : 0;
}
