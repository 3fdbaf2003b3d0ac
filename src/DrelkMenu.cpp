// Drelk: the menu loop, the file listing and the program state.
#include "DrelkMenu.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "console.h"
#include "folder.h"
#include "program_state.h"
#include "terminal.h"
#include "tool_operations.h"

int32_t loopContinue = 1;
char input[256];
char filename[answerBufferSize];
char filename2[answerBufferSize];
char pcIn[answerBufferSize];
char pcOut[answerBufferSize];
const char *command = nullptr;
ToolPipe *fp = nullptr;
char myLine[65536];

// Longest choice line, line end not counted.
static const size_t choiceMaxChars = sizeof input - 1;
static size_t inputLength = 0;

void listDirectory(const char *directory, const char *extension);

static void listSaves() { listDirectory(".", ".sav"); }
static void listProtobufs() { listDirectory(".", ".proto"); }
static void noSaveEditor() { writeLine("The save editor is not available."); }
static void noProfileEditor() { writeLine("The profile editor is not available."); }
static void leave() { loopContinue = 0; }

// The menu: each line's key, the other key that chooses it too, its label
// and its action, in the order the menu shows them.
static const struct MenuEntry {
  const char *key;
  const char *otherKey;
  const char *label;
  void (*action)();
} menuEntries[] = {
    {"0", nullptr, "File Save Files", listSaves},
    {"1", nullptr, "Find Protobuf Files", listProtobufs},
    {"2", nullptr, "Convert Save to Protobuf Format", exportSave},
    {"3", nullptr, "Convert Protobuf Format to Save", importSave},
    {"4", nullptr, "Convert Profile to Protobuf Format", exportProfile},
    {"5", nullptr, "Convert Protobuf Format to Profile", importProfile},
    {"6", nullptr, "Get Save Information", showSaveInfo},
    {"7", nullptr, "Get Profile Information", showProfileInfo},
    {"8", nullptr, "Start Save Editor", noSaveEditor},
    {"9", nullptr, "Start Profile Editor", noProfileEditor},
    {"A", "a", "Convert Saves Between Platforms", convertSavePlatform},
    {"Z", "z", "Exit", leave},
};

// Writes the twelve menu lines; the prompt "Enter option --> " is shown by
// the read of the choice, so that a line editor can redraw it.
void drawMainMenu() {
  for (const MenuEntry &entry : menuEntries)
    writeLine((std::string(entry.key) + "    " + entry.label).c_str());
}

// True when name ends in extension, compared without regard to case.
static bool hasExtension(const char *name, const char *extension) {
  size_t nameLength = strlen(name), extensionLength = strlen(extension);
  return nameLength >= extensionLength && strcasecmp(name + nameLength - extensionLength, extension) == 0;
}

// Lists the regular files of directory whose names end in extension, each
// as it is read: a folder of any size costs the same memory.
void listDirectory(const char *directory, const char *extension) {
  FolderWalk walk(directory);
  if (!walk.opened()) {
    writeLine("Failed to list files.");
    return;
  }
  writeLine("File Listing");
  while (const char *name = walk.next()) {
    if (!hasExtension(name, extension) || !walk.isRegular())
      continue;
    // A name is data: on a screen none of its bytes may act as a control.
    writeLine(outputIsTerminal() ? visibleName(name).c_str() : name);
  }
}

// True when the last choice line is exactly key.
static bool chose(const char *key) {
  return key != nullptr && inputLength == strlen(key) && memcmp(input, key, inputLength) == 0;
}

#ifndef DRELK_VERSION
#define DRELK_VERSION "unknown"
#endif

#ifdef _WIN32
// /? and -? are how Windows users ask a program for help.
static const char usageLine[] = "usage: drelk [-h | /? | --help | --version | folder | file]\n";
#else
static const char usageLine[] = "usage: drelk [-h | --help | --version | folder | file]\n";
#endif

static bool asksForHelp(const std::string &argument) {
#ifdef _WIN32
  if (argument == "/?" || argument == "-?")
    return true;
#endif
  return argument == "--help" || argument == "-h";
}

// Says on standard error why the arguments were refused, then the usage
// line; the exit status of a refusal.
static int refuse(const std::string &why) {
  writeError(("drelk: " + why + "\n").c_str());
  writeError(usageLine);
  return 2;
}

// Answers --help (or -h, as most programs take it) and --version, and
// starts in the folder that one argument names or holds. Any other
// argument is refused with its reason and the usage line on standard
// error. Returns the exit status, or -1 to go on.
static int answerArguments(const std::vector<std::string> &argv) {
  size_t argc = argv.size();
  if (argc <= 1)
    return -1;
  // An option Drelk does not know is named first: it may be why there are two.
  for (size_t i = 1; i < argc; i++) {
    const std::string &argument = argv[i];
    if (argument.size() > 1 && argument[0] == '-' && !asksForHelp(argument) && argument != "--version")
      return refuse("unknown option '" + argument + "'");
  }
  if (argc > 2)
    return refuse("one folder or file at a time");
  std::string why;
  if (asksForHelp(argv[1])) {
    writeText(usageLine);
    writeText(
        "Drelk is an interactive front end for the save and profile conversion tools:\n"
        "it shows a menu, asks for file names, runs the chosen tool and shows what it\n"
        "prints. Given a folder, it starts in that folder; given a file (a save dropped\n"
        "onto it), in the file's folder. It takes no other arguments.\n"
#ifdef _WIN32
        "Started from Explorer, it waits for Enter before its window closes on a\n"
        "refused argument or a failure.\n"
        "The manual: MANUAL.txt, beside drelk.exe.\n");
#else
        "The manual: man drelk once installed; in the source folder, man -l docs/drelk.1.\n");
#endif
  } else if (argv[1] == "--version") {
    writeText("drelk " DRELK_VERSION "\n");
  } else if (enterFolderOf(argv[1], &why)) {
    return -1;
  } else {
    return refuse(argv[1] + ": " + why);
  }
  return flushOutput() ? 0 : 1;
}

// Drelk's exit status; a failure is kept on a window made for Drelk alone
// until it has been read.
static int leaveWith(int status) {
  if (status != 0)
    waitBeforeWindowCloses();
  return status;
}

int runDrelk(int argc, char **argv) {
  if (!startConsole())
    return leaveWith(1);
  int status = answerArguments(programArguments(argc, argv));
  if (status >= 0)
    return leaveWith(status);

  while (loopContinue == 1) {
    drawMainMenu();
    LineResult result = readLine("Enter option --> ", LineKind::Choice, input, choiceMaxChars, &inputLength);
    if (result == LineResult::TooLong || result == LineResult::HoldsNul)
      continue;  // matches no key
    // Ctrl-C at the menu ends Drelk, and whoever started it sees the interrupt.
    if (result == LineResult::Interrupted)
      endByInterrupt();
    if (result != LineResult::Line)
      break;
    for (const MenuEntry &entry : menuEntries)
      if (chose(entry.key) || chose(entry.otherKey)) {
        entry.action();
        break;
      }

    if (inputEnded() || outputBroken())
      break;
  }
  // A read that failed is no end of input: said as cat says it, no farewell.
  if (inputError() != 0) {
    flushOutput();
    writeError((std::string("drelk: standard input: ") + strerror(inputError()) + "\n").c_str());
    return 1;
  }
  if (!outputBroken())
    writeLine("Thank you for choosing Drelk.");
  return leaveWith(flushOutput() ? 0 : 1);
}
