// vesmark-convert started as a separate process (on Linux), as a shell
// starts it: VESMARK_CONVERT is the program's path.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace clitest {

struct Ran {
  int code = -1;  // the exit status, as a shell gives it (128 + the signal that ended it)
  std::string output;
};

// In the child: into `folder`, then the program with `args`.
[[noreturn]] inline void Exec(const std::string& folder, const std::vector<std::string>& args) {
  if (chdir(folder.c_str()) != 0) _exit(126);
  std::vector<char*> argv = {const_cast<char*>(VESMARK_CONVERT)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(VESMARK_CONVERT, argv.data());
  _exit(127);
}

inline int ExitCode(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads what is there within `ms` milliseconds; false at the end of the output.
inline bool ReadSome(int fd, std::string& into, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return true;
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;  // EIO once the program and its terminal are gone
  into.append(buffer, static_cast<size_t>(n));
  return true;
}

// The program started with standard output and standard error on one pipe
// ("2>&1"), standard input from `input` (a file descriptor; -1: as the
// test's) and the variables `env` ("NAME=value") set; its process id, and in
// *output the pipe's reading end.
inline pid_t StartRedirected(const std::string& folder, const std::vector<std::string>& args, int* output,
                             int input = -1, std::vector<std::string> env = {}) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    if (input >= 0) dup2(input, 0);
    for (std::string& e : env) putenv(e.data());
    close(fds[0]);
    close(fds[1]);
    Exec(folder, args);
  }
  close(fds[1]);
  *output = fds[0];
  return pid;
}

// The same, run to its end.
inline Ran Redirected(const std::string& folder, const std::vector<std::string>& args, int input = -1,
                     const std::vector<std::string>& env = {}) {
  int fd = -1;
  const pid_t pid = StartRedirected(folder, args, &fd, input, env);
  if (pid < 0) return {};
  Ran ran;
  while (ReadSome(fd, ran.output, 10000)) {
  }
  close(fd);
  ran.code = ExitCode(pid);
  return ran;
}

}  // namespace clitest
