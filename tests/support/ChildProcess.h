// Runs a program as a child process under limits (file size, memory, time, another user) and
// collects its exit status and what it wrote.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testing {

struct ChildLimits {
  std::optional<rlim_t> FileSize;  // RLIMIT_FSIZE in bytes; SIGXFSZ is ignored, so writes fail
  // With FileSize: SIGXFSZ kills the child the moment it writes past the limit, at that
  // byte of its output whatever the machine's speed, as abruptly as a kill (no core file).
  bool KilledPastFileSize = false;
  std::optional<rlim_t> Memory;  // RLIMIT_AS in bytes (not under AddressSanitizer)
  int TimeoutSeconds = 60;       // the child is killed after this long
  std::optional<uid_t> User;     // run as this user (when started as root)
};

struct ChildOutcome {
  int Status = -1;        // the exit status, or 128 + the signal that ended it
  bool TimedOut = false;  // killed after TimeoutSeconds
  std::string Out;
  std::string Err;
};

// The child process's pid while it runs, for a test that acts on it (kill, wait for output).
using ChildWatcher = std::function<void(pid_t child)>;

// Runs program with arguments; standard output and error are read through pipes, so a file
// size limit does not cut them. `whileRunning`, when given, is called once the child has
// started, on the parent's side.
inline ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& arguments,
                             const ChildLimits& limits = {},
                             const ChildWatcher& whileRunning = {}) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    if (limits.FileSize) {
      std::signal(SIGXFSZ, limits.KilledPastFileSize ? SIG_DFL : SIG_IGN);  // kept across exec
      const rlimit limit{*limits.FileSize, *limits.FileSize};
      setrlimit(RLIMIT_FSIZE, &limit);
      const rlimit noCore{0, 0};
      if (limits.KilledPastFileSize) setrlimit(RLIMIT_CORE, &noCore);
    }
    if (limits.Memory) {
      const rlimit limit{*limits.Memory, *limits.Memory};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (limits.User && getuid() == 0 && (setgid(*limits.User) != 0 || setuid(*limits.User) != 0))
      _exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  ChildOutcome outcome;
  if (child < 0) {
    close(out[0]);
    close(err[0]);
    return outcome;
  }
  if (whileRunning) whileRunning(child);

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(limits.TimeoutSeconds);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&outcome.Out, &outcome.Err};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      kill(child, SIGKILL);
      outcome.TimedOut = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left)) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

// The state letter of a process as /proc shows it (R running, S sleeping, T stopped, Z ended
// and not yet waited for); 0 when there is no such process.
inline char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const std::size_t name = line.rfind(')');
  return name != std::string::npos && name + 2 < line.size() ? line[name + 2] : char{0};
}

// Stops the child (SIGSTOP) and waits until all of it has stopped, so that what it has done so
// far can be looked at without a race: it does no more until continued with SIGCONT. False
// when it ended first (it is left for its parent to wait for).
inline bool StopChild(pid_t child) {
  if (kill(child, SIGSTOP) != 0) return false;
  for (;;) {
    const char state = ProcessState(child);
    if (state == 'T' || state == 't') return true;
    if (state == 0 || state == 'Z' || state == 'X') return false;
    usleep(100);
  }
}

// Runs the built edf2wav with the arguments.
inline ChildOutcome RunEdf2Wav(const std::vector<std::string>& arguments,
                               const ChildLimits& limits = {},
                               const ChildWatcher& whileRunning = {}) {
  return RunChild(EDF2WAV_PATH, arguments, limits, whileRunning);
}

// Built with AddressSanitizer, which reserves far more address space than any limit allows.
constexpr bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

}  // namespace korvane::testing
