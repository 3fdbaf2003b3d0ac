// Ten thousand operations in one drelk: descriptors, memory and child
// processes stay as they were after the first thousand.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "drelk_harness.h"
#include "prerequisites.h"

namespace {

struct Figures {
  long descriptors = -1, residentKiB = -1, children = -1;
};

long countEntries(const std::string &folder) {
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr)
    return -1;
  long n = 0;
  while (const struct dirent *e = readdir(dir))
    n += e->d_name[0] != '.';
  closedir(dir);
  return n;
}

// What /proc says of pid: open descriptors, resident memory, live children.
Figures figuresOf(pid_t pid) {
  Figures f;
  std::string proc = "/proc/" + std::to_string(pid);
  f.descriptors = countEntries(proc + "/fd");
  // Each line of the status file looks like "VmRSS:    1234 kB"; stol on the text after the
  // six-byte prefix skips the leading blanks and stops at " kB", giving 1234. If no such line is
  // read, residentKiB stays -1.
  std::ifstream status(proc + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0)
      f.residentKiB = std::stol(line.substr(6));
  f.children = 0;
  DIR *all = opendir("/proc");
  // Scans every numeric /proc entry for a process whose parent is pid. The command name in
  // parentheses may hold blanks or ')', so parsing starts after the last ')'. Skipping ") " then
  // reads state and parent: "42 (a b) S 17" gives S and 17. An entry gone before its stat is read
  // yields no ')' and is skipped.
  while (const struct dirent *e = all ? readdir(all) : nullptr) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9')
      continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos)
      continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    long parent;
    if (rest >> state >> parent && parent == pid)
      f.children++;
  }
  if (all)
    closedir(all);
  return f;
}

// SetUp starts drelk on two pipes, one for its standard input and one for its standard output.
// TearDown kills and reaps it unless the test has already reaped it and set pid to -1.
class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT(needProc());
    // The cheapest tool there is, so that ten thousand runs stay quick.
    ASSERT_EQ(symlink("/bin/echo", (scratch.bin + "/Wystrenoculam").c_str()) == 0 ||
                  (unlink((scratch.bin + "/Wystrenoculam").c_str()) == 0 &&
                   symlink("/bin/echo", (scratch.bin + "/Wystrenoculam").c_str()) == 0),
              true);
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    // Everything the child needs is made here: after fork it only redirects and execs.
    std::vector<std::string> env = drelkEnvironment(scratch), args = {DRELK_BINARY};
    std::vector<char *> argv = pointersTo(args), envp = pointersTo(env);
    // In the child, exit codes 121 (chdir failed) and 123 (execve failed) set those failures apart
    // in the status.
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]), close(in[1]), close(out[0]), close(out[1]);
      if (chdir(scratch.work.c_str()) != 0)
        _exit(121);
      execve(DRELK_BINARY, argv.data(), envp.data());
      _exit(123);
    }
    // The parent closes the ends the child uses. Then read on fromDrelk returns 0 once drelk's
    // output ends, rather than blocking for ever.
    close(in[0]);
    close(out[1]);
    toDrelk = in[1];
    fromDrelk = out[0];
  }
  void TearDown() override {
    if (toDrelk >= 0)
      close(toDrelk);
    if (fromDrelk >= 0)
      close(fromDrelk);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // Runs n operations and waits until drelk waits at the menu again.
  void operations(int n) {
    std::string input;
    for (int i = 0; i < n; i++)
      input += "7\nslot.proto\n";
    // The input goes from its own thread because one large write could fill the pipe while drelk,
    // itself blocked writing output, waits for this loop to read it.
    std::thread writer([&] { ASSERT_EQ(write(toDrelk, input.data(), input.size()), static_cast<ssize_t>(input.size())); });
    const std::string done = "Execution complete\n" + menu;
    std::string tail;
    int completed = 0;
    char buffer[65536];
    while (completed < n) {
      ssize_t got = read(fromDrelk, buffer, sizeof buffer);
      ASSERT_GT(got, 0) << "drelk's output ended after " << completed << " operations";
      tail.append(buffer, static_cast<size_t>(got));
      // Each full marker counts one operation and is cut away with everything before it.
      for (size_t at; (at = tail.find(done)) != std::string::npos;) {
        completed++;
        tail.erase(0, at + done.size());
      }
      // Keeping only the last done.size() bytes bounds the buffer yet still holds any marker split
      // across two reads, since an unfinished one is shorter.
      if (tail.size() > done.size())
        tail.erase(0, tail.size() - done.size());
    }
    writer.join();
  }

  Scratch scratch;
  pid_t pid = -1;
  int toDrelk = -1, fromDrelk = -1;
};

TEST_F(Soak, TenThousandOperationsGrowNoDescriptorsMemoryOrChildren) {
  // The first thousand operations settle drelk; their figures are the baseline, and memory may
  // grow only 64 KiB past them.
  operations(1000);
  Figures warm = figuresOf(pid);
  operations(9000);
  Figures late = figuresOf(pid);
  printf("after 1,000 operations: %ld descriptors, %ld KiB resident, %ld children\n", warm.descriptors,
         warm.residentKiB, warm.children);
  printf("after 10,000 operations: %ld descriptors, %ld KiB resident, %ld children\n", late.descriptors,
         late.residentKiB, late.children);

  EXPECT_EQ(late.descriptors, warm.descriptors);
  EXPECT_EQ(warm.children, 0);
  EXPECT_EQ(late.children, 0);
#ifndef DRELK_SANITIZED  // a sanitizer's quarantine holds freed memory on purpose
  EXPECT_LE(late.residentKiB, warm.residentKiB + 64) << "resident memory grew";
#endif

  // "z" at the menu ends drelk, which must exit with status 0. pid is cleared so that TearDown
  // neither kills nor waits again.
  ASSERT_EQ(write(toDrelk, "z\n", 2), 2);
  int status;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
