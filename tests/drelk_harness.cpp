// Runs the built drelk in a scratch folder with fake tools on PATH.
#include "drelk_harness.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// The seven fake tools that every Scratch writes into bin/ when it is made.
const char *const toolNames[7] = {"Marquenisto",   "Quobrenatil", "Kelvadrosimune",
                                  "Zandrumevolask", "Hollimbrix",  "Wystrenoculam",
                                  "Trevolandix"};


// Throws with errno's text, so it is meant right after a call that sets errno on failure.
static void check(bool ok, const std::string &what) {
  if (!ok)
    throw std::runtime_error(what + ": " + strerror(errno));
}

// Truncates the file; a failure to open or to write shows in the stream's state once it is closed.
static void writeWhole(const std::string &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  check(static_cast<bool>(out), "write " + path);
}

// A file that can't be opened reads as empty text, which lets callers poll for output that doesn't
// exist yet.
static std::string readWhole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// mkdtemp needs a writable buffer ending in XXXXXX, hence the copy into a vector; an unset or
// empty TMPDIR falls back to /tmp. Each default tool prints its own name with the folder stripped
// from $0, then each argument in brackets, so Marquenisto a b prints "Marquenisto [a] [b]".
Scratch::Scratch() {
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/drelk-test.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  check(mkdtemp(name.data()) != nullptr, "mkdtemp");
  root = name.data();
  work = root + "/work";
  bin = root + "/bin";
  check(mkdir(work.c_str(), 0755) == 0 && mkdir(bin.c_str(), 0755) == 0, "mkdir");
  // mkdtemp makes the folder for its owner alone; opening it up lets a child that has changed to
  // another user still reach work/.
  chmod(root.c_str(), 0755);
  for (const char *name : toolNames)
    tool(name, "printf '%s' \"${0##*/}\"\nfor a do printf ' [%s]' \"$a\"; done\nprintf '\\n'\n");
}

// The processes other than this one whose current folder is folder or
// inside it, from /proc (none where there is no /proc); zombies left out.
static std::vector<pid_t> processesIn(const std::string &given) {
  // The folder is canonicalized because the cwd links under /proc hold resolved absolute paths;
  // comparing with a trailing slash keeps /x/ab from matching /x/abc.
  std::vector<pid_t> found;
  std::error_code error;
  std::string folder = std::filesystem::weakly_canonical(given, error);
  for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    pid_t pid = static_cast<pid_t>(atol(name.c_str()));
    std::error_code unreadable;
    std::string cwd = std::filesystem::read_symlink(entry.path() / "cwd", unreadable);
    if (pid == getpid() || unreadable || (cwd != folder && cwd.compare(0, folder.size() + 1, folder + "/") != 0))
      continue;
    std::string stat = readWhole(entry.path() / "stat");
    // The command name in parentheses may itself hold a ')', so the last one is searched; the
    // state letter is two bytes after it.
    size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z')
      found.push_back(pid);
  }
  return found;
}

// A test that ends, or fails, leaves nothing running: what it started in
// the scratch folder is killed, stopped or ignoring signals alike, and so is
// what that left behind, until none is left (or three seconds have passed).
Scratch::~Scratch() {
  // 300 rounds of 10 ms make the three seconds; each round scans again, so processes left behind
  // by those just killed are found in the next one.
  for (int round = 0; round < 300; round++) {
    std::vector<pid_t> left = processesIn(root);
    if (left.empty())
      break;
    for (pid_t pid : left)
      kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::error_code error;
  // work/ may have been made mode 0 by a run with unreadableFolder; giving the owner its
  // permissions back lets remove_all go into it.
  std::filesystem::permissions(work, std::filesystem::perms::owner_all, error);
  std::filesystem::remove_all(root, error);
  // Errors are printed rather than thrown, since this runs in a destructor.
  if (error)
    fprintf(stderr, "could not remove %s: %s\n", root.c_str(), error.message().c_str());
}

// The body is prefixed with a #!/bin/sh line; a mode without execute bits makes a tool that can't
// be run.
void Scratch::tool(const std::string &name, const std::string &body, int mode) {
  std::string path = bin + "/" + name;
  writeWhole(path, "#!/bin/sh\n" + body);
  check(chmod(path.c_str(), static_cast<mode_t>(mode)) == 0, "chmod " + path);
}

// Errors are ignored, so removing a tool that isn't there does nothing.
void Scratch::removeTool(const std::string &name) { unlink((bin + "/" + name).c_str()); }

void Scratch::file(const std::string &name, const std::string &content) {
  writeWhole(work + "/" + name, content);
}

std::string Scratch::read(const std::string &name) const { return readWhole(work + "/" + name); }

// bin/ comes first on PATH so the fake tools are found before any real ones. An extra setting
// matches by its name including '=', so "PATH=/x" replaces the PATH entry instead of adding a
// second one.
std::vector<std::string> drelkEnvironment(const Scratch &scratch, const std::vector<std::string> &extra) {
  std::vector<std::string> env = {"PATH=" + scratch.bin + ":/usr/bin:/bin", "LC_ALL=C"};
  for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char *value = getenv(name))
      env.push_back(std::string(name) + "=" + value);
  // An extra setting replaces one of the same name: getenv() takes the first.
  for (const std::string &setting : extra) {
    std::string name = setting.substr(0, setting.find('=') + 1);
    auto same = std::find_if(env.begin(), env.end(), [&](const std::string &e) { return e.compare(0, name.size(), name) == 0; });
    if (same != env.end())
      *same = setting;
    else
      env.push_back(setting);
  }
  return env;
}

// The pointers stay valid only while strings is neither changed nor destroyed.
std::vector<char *> pointersTo(std::vector<std::string> &strings) {
  std::vector<char *> pointers;
  for (std::string &s : strings)
    pointers.push_back(&s[0]);
  pointers.push_back(nullptr);
  return pointers;
}

RunResult runDrelk(Scratch &scratch, const std::string &input, const RunOptions &options) {
  std::string inPath = scratch.root + "/stdin", outPath = scratch.root + "/stdout",
              errPath = scratch.root + "/stderr";
  // The input file is written on every run, whether or not drelk reads it, since it is the source
  // for stdinFromFile.
  writeWhole(inPath, input);

  int feed[2] = {-1, -1};
  // Input goes through a pipe unless a file, a folder or no input at all was chosen.
  bool fed = !options.stdinFromFile && !options.stdinClosed && !options.stdinFolder;
  if (fed)
    check(pipe(feed) == 0, "pipe");
  int drain[2] = {-1, -1};
  if (options.output == Output::Pipe)
    check(pipe(drain) == 0, "pipe");

  // Everything the child needs is made here: after fork it only redirects and execs.
  std::vector<std::string> env = drelkEnvironment(scratch, options.env), args = {DRELK_BINARY};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char *> argv = pointersTo(args), envp = pointersTo(env);
  const char *outTarget = options.output == Output::DevFull ? "/dev/full" : outPath.c_str();
  int outFlags = options.output == Output::DevFull ? O_WRONLY
                 : O_WRONLY | O_CREAT | O_TRUNC | (options.output == Output::AppendingFile ? O_APPEND : 0);
  // Capped so the close loop in the child stays short even when the descriptor limit is very high.
  int top = static_cast<int>(std::min(sysconf(_SC_OPEN_MAX), 4096L));
  // The folder is unreadable to drelk's user: that may be one that can't
  // reach the binary either, so it is opened now and run from the descriptor.
  int binary = options.unreadableFolder ? open(DRELK_BINARY, O_RDONLY | O_CLOEXEC) : -1;
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int sig : options.blockedSignals)
    sigaddset(&blocked, sig);

  pid_t pid = fork();
  check(pid >= 0, "fork");
  if (pid == 0) {
    // in stays -1 when standard input is to be closed.
    int in = options.stdinFromFile ? open(inPath.c_str(), O_RDONLY)
             : options.stdinFolder ? open(scratch.work.c_str(), O_RDONLY)
             : fed                 ? feed[0]
                                   : -1;
    int out = options.output == Output::Pipe ? drain[1] : options.output == Output::Closed ? -1
                                                        : open(outTarget, outFlags, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Exit codes 120 to 123 tell apart a failed redirection, chdir, change of user and exec.
    if (err < 0 || dup2(err, 2) < 0)
      _exit(120);
    // With no descriptor, fd 0 is closed, and that counts as success only when stdinClosed asked
    // for it.
    if (in >= 0 ? dup2(in, 0) < 0 : (close(0), !options.stdinClosed))
      _exit(120);
    // Likewise fd 1 may be missing only for Output::Closed.
    if (out >= 0 ? dup2(out, 1) < 0 : (close(1), options.output != Output::Closed))
      _exit(120);
    if (options.nonBlockingInput)
      fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    if (options.nonBlockingOutput)
      fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
    if (chdir(scratch.work.c_str()) != 0)
      _exit(121);
    if (options.unreadableFolder) {
      // The child is already inside the folder when its permissions go, so chdir isn't needed
      // again.
      chmod(".", 0);
      // Permissions bind root only once it is somebody else.
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        _exit(122);
    }
    if (options.ignoreSigpipe)
      sigaction(SIGPIPE, &ignore, nullptr);
    if (options.ignoreSigchld)
      sigaction(SIGCHLD, &ignore, nullptr);
    // The mask is kept across exec, so drelk starts with these signals blocked.
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    // drelk gets the standard three and nothing of ours.
    for (int fd = 3; fd < top; fd++)
      if (fd != binary)
        close(fd);
    // Set last, just before exec, so none of the opens above are bound by the limit.
    if (options.openFileLimit > 0) {
      struct rlimit limit = {static_cast<rlim_t>(options.openFileLimit), static_cast<rlim_t>(options.openFileLimit)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Runs from the descriptor opened before the folder's permissions and the user were changed.
    if (binary >= 0)
      fexecve(binary, argv.data(), envp.data());
    else
      execve(DRELK_BINARY, argv.data(), envp.data());
    _exit(123);
  }
  // The parent's copy is no longer needed once the child has it.
  if (binary >= 0)
    close(binary);

  if (fed) {
    // With the parent's read end closed, drelk closing its end makes the writer's next write fail
    // instead of filling the pipe.
    close(feed[0]);
    // Fed from a thread so that a large input can't block us against drelk.
    std::thread writer([fd = feed[1], input, slowly = options.feedSlowly] {
      // A reader gone is an EPIPE here, for this thread alone.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      size_t done = 0;
      while (done < input.size()) {
        size_t size = input.size() - done;
        if (slowly) {
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          // One line per write, each after a 30 ms pause.
          size = input.find('\n', done) + 1 - done;
        }
        ssize_t n = write(fd, input.data() + done, size);
        // Interrupted writes are retried; any other failure or a write of nothing stops the
        // feeding.
        if (n < 0 && errno == EINTR)
          continue;
        if (n <= 0)
          break;
        done += static_cast<size_t>(n);
      }
      close(fd);
    });
    writer.detach();
  }

  // With a pipe, what drelk writes is collected into the output file as it comes.
  std::thread collector;
  if (options.output == Output::Pipe) {
    // Without the parent's write end, read returns 0 once every process holding the other end has
    // closed it.
    close(drain[1]);
    collector = std::thread([fd = drain[0], outPath, marker = options.closeOutputAfter,
                             slowly = options.readSlowly] {
      int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      char buffer[65536];
      std::string seen;
      for (;;) {
        if (slowly)
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Slow reads take 4096 bytes after each 200 microsecond pause, so the pipe can fill while
        // drelk writes.
        ssize_t n = ::read(fd, buffer, slowly ? 4096 : sizeof buffer);
        if (n < 0 && errno == EINTR)
          continue;
        if (n <= 0 || write(out, buffer, static_cast<size_t>(n)) != n)
          break;
        // Everything read is kept, so a marker split across two reads is still found.
        if (!marker.empty() && (seen += std::string(buffer, static_cast<size_t>(n))).find(marker) != std::string::npos)
          break;  // and close our end while drelk still writes
      }
      close(out);
      close(fd);
    });
  }

  using clock = std::chrono::steady_clock;
  // One 30-second deadline covers the waits in whileRunning, the wait before the signal and the
  // wait for drelk to end.
  auto deadline = clock::now() + std::chrono::seconds(30);
  if (options.whileRunning) {
    // The waiter polls the output file every 5 ms; with Output::Pipe that file is filled by the
    // collector thread.
    options.whileRunning([&](const std::string &text) {
      while (clock::now() < deadline) {
        if (readWhole(outPath).find(text) != std::string::npos)
          return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return false;
    });
  }

  if (options.signalToSend != 0) {
    while (clock::now() < deadline && readWhole(outPath).find(options.signalWhenShown) == std::string::npos)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The signal goes out even when the text never showed, once the deadline has passed.
    kill(pid, options.signalToSend);
  }

  RunResult result;
  for (;;) {
    // Polled with WNOHANG so the deadline can be kept; past it drelk is killed and waited for, so
    // it isn't left as a zombie.
    pid_t done = waitpid(pid, &result.status, WNOHANG);
    if (done == pid)
      break;
    if (clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &result.status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Joined before the output file is read, so all the bytes collected from the pipe are in it.
  if (collector.joinable())
    collector.join();
  result.out = readWhole(outPath);
  result.err = readWhole(errPath);
  return result;
}

char processState(pid_t pid) {
  std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
  // Same parse as in processesIn: the state letter comes two bytes after the last ')'.
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

::testing::AssertionResult waitForProcessState(pid_t pid, const std::string &states) {
  char state = 0;
  // 1000 rounds of 10 ms are the ten seconds.
  for (int i = 0; i < 1000; i++) {
    state = processState(pid);
    if (state != 0 && states.find(state) != std::string::npos)
      return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ::testing::AssertionFailure() << "process " << pid << " never came to state " << states << " in 10 seconds; it is "
                                       << (state != 0 ? std::string(1, state) : std::string("gone or unknown"));
}

std::string operation(const std::string &title, const std::vector<std::string> &questions,
                      const std::string &echo, const std::string &toolOutput,
                      const std::string &statusLine) {
  // Title line, questions, echo and tool output in that order, then an optional status line and
  // "Execution complete".
  std::string text = title + "\n";
  for (const std::string &q : questions)
    text += q;
  text += echo + toolOutput;
  if (!statusLine.empty())
    text += statusLine + "\n";
  return text + "Execution complete\n";
}

namespace {

// Each line keeps its '\n' and a last line without one is still kept: "a\nb" gives "a\n" and "b";
// empty text gives no lines.
std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

void escapeInto(std::string &shown, unsigned char c) {
  if (c == '\n')
    shown += "\\n";
  else if (c == '\r')
    shown += "\\r";
  else if (c == '\t')
    shown += "\\t";
  else if (c == '\\')
    shown += "\\\\";
  else if (c < 0x20 || c >= 0x7f) {
    char escape[8];
    snprintf(escape, sizeof escape, "\\x%02x", c);
    shown += escape;
  } else
    shown += static_cast<char>(c);
}

// One line as the report shows it from byte from on: escaped, and cut where it would wrap.
std::string shownLine(const std::string &line, size_t from = 0) {
  // The limit is checked before each byte, so the last escape can carry the text a few bytes past
  // 100; the "(n bytes) ..." prefix counts toward it.
  const size_t most = 100;
  std::string shown = from > 0 ? "(" + std::to_string(from) + " bytes) ..." : "";
  size_t i = from;
  for (; i < line.size() && shown.size() < most; i++)
    escapeInto(shown, static_cast<unsigned char>(line[i]));
  if (i < line.size())
    shown += "... (" + std::to_string(line.size() - i) + " more bytes)";
  return shown;
}

// A line too long for the screen keeps its start and its end: on a
// terminal, what came last on a line (a prompt drawn again) is at its end.
std::string headAndTail(const std::string &line) {
  // The tail is built backwards one byte at a time so no escape is split, then reversed. The i < j
  // bounds keep start and end from overlapping: a plain line of 200 bytes keeps bytes 0 to 39 and
  // 144 to 199, with "(104 bytes)" between them.
  const size_t head = 40, tail = 56;
  std::string start, end;
  size_t i = 0, j = line.size();
  for (; i < j && start.size() < head; i++)
    escapeInto(start, static_cast<unsigned char>(line[i]));
  std::vector<std::string> last;
  for (size_t width = 0; j > i && width < tail; j--) {
    std::string one;
    escapeInto(one, static_cast<unsigned char>(line[j - 1]));
    width += one.size();
    last.push_back(one);
  }
  for (auto k = last.rbegin(); k != last.rend(); ++k)
    end += *k;
  if (j > i)
    return start + " ... (" + std::to_string(j - i) + " bytes) ... " + end;
  return start + end;
}

}  // namespace

::testing::AssertionResult sameText(const std::string &expected, const std::string &actual) {
  if (expected == actual)
    return ::testing::AssertionSuccess();
  const std::vector<std::string> want = linesOf(expected), got = linesOf(actual);
  // first ends as the index of the first differing line and offset as the byte count of the equal
  // lines before it.
  size_t first = 0, offset = 0;
  while (first < want.size() && first < got.size() && want[first] == got[first])
    offset += want[first++].size();
  // Within a long line, the report starts a little before the first difference.
  size_t column = 0;
  // The column is found only when both texts have that line; otherwise it stays 0.
  if (first < want.size() && first < got.size())
    while (column < want[first].size() && column < got[first].size() && want[first][column] == got[first][column])
      column++;
  // When the difference is past column 60, the line is shown from 40 bytes before it: a difference
  // at column 75 shows from byte 35, marked "(35 bytes) ...".
  const size_t from = column > 60 ? column - 40 : 0;
  const size_t before = 3, after = 3;
  std::ostringstream report;
  report << "the texts differ at line " << first + 1 << ", column " << column + 1 << " (byte " << offset + column
         << "); expected " << expected.size()
         << " bytes in " << want.size() << " lines, got " << actual.size() << " bytes in " << got.size()
         << " lines\n";
  // Up to three equal lines come first as context, then up to three lines of each side from the
  // difference on, '-' for expected and '+' for actual.
  for (size_t i = first > before ? first - before : 0; i < first; i++)
    report << "  " << shownLine(want[i]) << "\n";
  for (size_t i = first; i < want.size() && i < first + after; i++)
    report << "- " << shownLine(want[i], i == first ? from : 0) << "\n";
  // Marks the side whose text ended before the first difference.
  if (first >= want.size())
    report << "- (end of text)\n";
  for (size_t i = first; i < got.size() && i < first + after; i++)
    report << "+ " << shownLine(got[i], i == first ? from : 0) << "\n";
  if (first >= got.size())
    report << "+ (end of text)\n";
  return ::testing::AssertionFailure() << report.str();
}

// Escapes every byte with no cut, so the whole text stays on one line.
std::string escaped(const std::string &bytes) {
  std::string shown;
  for (unsigned char c : bytes)
    escapeInto(shown, c);
  return shown;
}

std::string readable(const std::string &text, size_t lastLines) {
  const std::vector<std::string> lines = linesOf(text);
  std::string shown;
  size_t first = lines.size() > lastLines ? lines.size() - lastLines : 0;
  if (first > 0)
    shown += "  (" + std::to_string(first) + " lines before)\n";
  for (size_t i = first; i < lines.size(); i++)
    shown += "  " + headAndTail(lines[i]) + "\n";
  return shown;
}
