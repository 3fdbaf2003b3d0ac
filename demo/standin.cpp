// Stand-ins for the seven conversion tools, for the demo and the tests.
// One program; what it does depends on the name it was started under.
//
// The protobuf file it writes is a small text file:
//   drelk-demo-protobuf 1
//   kind save|profile
//   source NAME
//   size BYTES
//   checksum SUM
//   data HEX
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// Names are UTF-8 here; Windows opens them in UTF-16, so any name works.
std::wstring pathOf(const std::string &name) {
  // The first call, with no buffer, only asks how many wide characters the name needs. The second
  // fills a string of exactly that size. An empty name gives n of 0 and an empty result, and the
  // fill is skipped.
  int n = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), &wide[0], n);
  return wide;
}

std::string utf8(const wchar_t *text) {
  // A length of -1 makes the count include the terminating null, so n is one more than the text's
  // bytes: "ab" gives n of 3 and a 2-byte string. Empty text gives n of 1, and the conversion is
  // skipped.
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1)
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &bytes[0], n, nullptr, nullptr);
  return bytes;
}
#else
// Elsewhere names are already the bytes the system opens, so they pass through by reference,
// unconverted.
const std::string &pathOf(const std::string &name) { return name; }
#endif

// run replaces this with the name the program was started under, so every message from fail is
// prefixed with that name.
const char *program = "standin";

// Always returns 1, so callers can return its result as their exit status in one step.
int fail(const std::string &message) {
  std::cerr << program << ": " << message << "\n";
  return 1;
}

// Reads the whole file as bytes through its stream buffer. Only a file that cannot be opened, or a
// bad stream, gives false. An empty file gives an empty string and true.
bool readFile(const std::string &name, std::string *data) {
  std::ifstream in(pathOf(name).c_str(), std::ios::binary);
  if (!in)
    return false;
  std::ostringstream all;
  all << in.rdbuf();
  *data = all.str();
  return !in.bad();
}

// Success is judged after close, so a failed final flush also counts as a failure.
bool writeFile(const std::string &name, const std::string &data) {
  std::ofstream out(pathOf(name).c_str(), std::ios::binary | std::ios::trunc);
  out << data;
  out.close();
  return static_cast<bool>(out);
}

// djb2-style hash, kept to 32 bits so the result is the same where unsigned long is wider. It
// starts at 5381, multiplies by 33 and adds each byte: "a" gives 5381*33+97 = 177670.
unsigned long checksum(const std::string &data) {
  unsigned long sum = 5381;
  for (unsigned char c : data)
    sum = (sum * 33 + c) & 0xffffffffUL;
  return sum;
}

// Replaces the last extension with .proto, or appends .proto when there is none. "dir/game.sav"
// gives "dir/game.proto". "dir.v2/game" gives "dir.v2/game.proto" because that dot lies before the
// slash. ".hidden" gives ".hidden.proto".
std::string protobufName(const std::string &name) {
  size_t slash = name.find_last_of("/\\");
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0)
    return name + ".proto";
  return name.substr(0, dot) + ".proto";
}

struct Protobuf {
  std::string kind, source, data;
  unsigned long sum = 0;
};

// Size and checksum are computed from data here, so p.sum is ignored. Each byte becomes two
// lowercase hex digits, byte 0x3f as "3f".
std::string encode(const Protobuf &p) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "drelk-demo-protobuf 1\nkind " + p.kind + "\nsource " + p.source +
                    "\nsize " + std::to_string(p.data.size()) + "\nchecksum " +
                    std::to_string(checksum(p.data)) + "\ndata ";
  for (unsigned char c : p.data) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out + "\n";
}

bool decode(const std::string &text, Protobuf *p, std::string *why) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "drelk-demo-protobuf 1") {
    *why = "not a protobuf file";
    return false;
  }
  std::map<std::string, std::string> fields;
  // Each line after the header splits at its first space into key and value. A repeated key keeps
  // its last value, and a line without a space maps its whole text to an empty value.
  while (std::getline(in, line)) {
    size_t blank = line.find(' ');
    fields[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
  }
  // An absent data line reads as empty, which decodes to empty data. Only an odd digit count fails
  // here.
  const std::string &hex = fields["data"];
  if (hex.size() % 2 != 0) {
    *why = "damaged data";
    return false;
  }
  p->data.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned value;
    if (sscanf(hex.c_str() + i, "%2x", &value) != 1) {
      *why = "damaged data";
      return false;
    }
    p->data += static_cast<char>(value);
  }
  p->kind = fields["kind"];
  p->source = fields["source"];
  // With "0" in front, stoul always finds a digit, so an absent or empty checksum parses as 0
  // instead of throwing.
  p->sum = std::stoul("0" + fields["checksum"]);
  // The size field is compared as text against the decoded length, so "size 05" fails for five
  // bytes, as does a checksum differing from the bytes actually decoded.
  if (p->sum != checksum(p->data) || std::to_string(p->data.size()) != fields["size"]) {
    *why = "checksum mismatch";
    return false;
  }
  return true;
}

// save or profile -> protobuf
int toProtobuf(const std::vector<std::string> &args, const std::string &kind) {
  if (args.size() != 1)
    return fail("usage: " + std::string(program) + " " + kind + "-file");
  Protobuf p;
  p.kind = kind;
  p.source = args[0];
  if (!readFile(args[0], &p.data))
    return fail(args[0] + ": " + strerror(errno));
  // The output name comes from the input path, so the protobuf file lands beside the input and
  // overwrites any earlier one.
  std::string out = protobufName(args[0]);
  if (!writeFile(out, encode(p)))
    return fail(out + ": cannot write");
  std::cout << "Read " << kind << " " << args[0] << " (" << p.data.size() << " bytes)\n"
            << "Wrote protobuf " << out << "\n";
  return 0;
}

// On failure rc already holds fail's status for the caller to return. The kind check keeps a
// save's protobuf from being accepted where a profile is expected.
bool loadProtobuf(const std::string &name, const std::string &kind, Protobuf *p, int *rc) {
  std::string text, why;
  if (!readFile(name, &text)) {
    *rc = fail(name + ": " + strerror(errno));
    return false;
  }
  if (!decode(text, p, &why)) {
    *rc = fail(name + ": " + why);
    return false;
  }
  if (p->kind != kind) {
    *rc = fail(name + " holds a " + p->kind + ", not a " + kind);
    return false;
  }
  return true;
}

// protobuf -> save or profile, written over the original file
int fromProtobuf(const std::vector<std::string> &args, const std::string &kind) {
  if (args.size() != 2)
    return fail("usage: " + std::string(program) + " protobuf-file original-" + kind);
  Protobuf p;
  int rc;
  if (!loadProtobuf(args[0], kind, &p, &rc))
    return rc;
  std::string old;
  // A missing original is not an error: had stays false, and the data is written as a new file,
  // reported as "Wrote". Identical content leaves the file untouched and still exits 0.
  bool had = readFile(args[1], &old);
  if (had && old == p.data) {
    std::cout << args[1] << " already holds what " << args[0] << " holds; left as it is\n";
    return 0;
  }
  if (!writeFile(args[1], p.data))
    return fail(args[1] + ": cannot write");
  std::cout << "Read protobuf " << args[0] << "\n"
            << (had ? "Updated " : "Wrote ") << kind << " " << args[1] << " (" << p.data.size()
            << " bytes)\n";
  return 0;
}

// Prints what a protobuf file holds, the key=value lines of the data included.
int showInformation(const std::vector<std::string> &args, const std::string &kind) {
  if (args.size() != 1)
    return fail("usage: " + std::string(program) + " protobuf-file");
  Protobuf p;
  int rc;
  if (!loadProtobuf(args[0], kind, &p, &rc))
    return rc;
  std::cout << (kind == "save" ? "Save" : "Profile") << " information in " << args[0] << "\n"
            << "  made from: " << p.source << "\n"
            << "  size:      " << p.data.size() << " bytes\n"
            << "  checksum:  " << p.sum << "\n";
  std::istringstream in(p.data);
  std::string line;
  while (std::getline(in, line)) {
    // Only data lines holding '=' are shown, split at the first one, so "a=b=c" prints as "a:
    // b=c".
    size_t eq = line.find('=');
    if (eq != std::string::npos)
      std::cout << "  " << line.substr(0, eq) << ": " << line.substr(eq + 1) << "\n";
  }
  return 0;
}

// Rewrites a save's platform line: input save, output save, from code, to code.
int convertPlatform(const std::vector<std::string> &args) {
  static const char *const codes[] = {"pc", "ps4", "ps5", "xbox", "switch"};
  if (args.size() != 4)
    return fail("usage: Trevolandix input-save output-save from-code to-code");
  // Both codes are checked before the input is read, so an unknown code fails without touching any
  // file.
  for (size_t i = 2; i < 4; i++) {
    bool known = false;
    for (const char *code : codes)
      known = known || args[i] == code;
    if (!known)
      return fail("unknown platform code '" + args[i] + "' (pc, ps4, ps5, xbox, switch)");
  }
  std::string data;
  if (!readFile(args[0], &data))
    return fail(args[0] + ": " + strerror(errno));
  std::string from = "platform=" + args[2] + "\n", to = "platform=" + args[3] + "\n";
  // Only the first "platform=FROM" followed by a newline is replaced. Such a line at the very end
  // of the file, without its newline, is not found.
  size_t at = data.find(from);
  if (at == std::string::npos)
    return fail(args[0] + " is not a " + args[2] + " save");
  data.replace(at, from.size(), to);
  if (!writeFile(args[1], data))
    return fail(args[1] + ": cannot write");
  std::cout << "Converted " << args[0] << " (" << args[2] << ") to " << args[1] << " ("
            << args[3] << ")\n";
  return 0;
}


int run(const std::vector<std::string> &argv) {
  std::string name = argv[0];
  // The name it was started under, without folder and, on Windows, without .exe.
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos)
    name = name.substr(slash + 1);
  // Both ".exe" and ".EXE" are cut, so "Hollimbrix.EXE" dispatches like "Hollimbrix"; other letter
  // cases are not.
  if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".exe") == 0 || name.compare(name.size() - 4, 4, ".EXE") == 0))
    name.resize(name.size() - 4);
  // The static copy keeps the C string behind program valid after this local name goes away.
  static std::string programName = name;
  program = programName.c_str();
  std::vector<std::string> args(argv.begin() + 1, argv.end());
  // Seven names select one of four modes for a kind. Any other name, the default included, ends in
  // fail with status 1.
  if (name == "Marquenisto")
    return toProtobuf(args, "save");
  if (name == "Quobrenatil")
    return fromProtobuf(args, "save");
  if (name == "Kelvadrosimune")
    return toProtobuf(args, "profile");
  if (name == "Zandrumevolask")
    return fromProtobuf(args, "profile");
  if (name == "Hollimbrix")
    return showInformation(args, "save");
  if (name == "Wystrenoculam")
    return showInformation(args, "profile");
  if (name == "Trevolandix")
    return convertPlatform(args);
  return fail("started under an unknown name");
}

}  // namespace

#ifdef _WIN32
// The wide entry point: arguments in any script, not only the ANSI code page's.
int wmain(int argc, wchar_t **argv) {
  // Arguments become UTF-8 so run and every helper work on byte strings, and pathOf turns names
  // back into UTF-16 when a file is opened.
  std::vector<std::string> args;
  for (int i = 0; i < argc; i++)
    args.push_back(utf8(argv[i]));
  return run(args);
}
#else
// Arguments pass to run as the raw bytes the system gave.
int main(int argc, char **argv) { return run(std::vector<std::string>(argv, argv + argc)); }
#endif
