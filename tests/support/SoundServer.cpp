// A PulseAudio sound server of the test's own, whose one sink hands over everything it plays.
#include "SoundServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

// The process's environment, which EnvironmentWith copies for the programs it starts.
extern char** environ;

namespace korvane::testing {

namespace {

using TClock = std::chrono::steady_clock;

// The environment of this process with `overrides` set and `removed` taken out.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& overrides,
                                         const std::vector<std::string>& removed) {
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // An overridden name is dropped here and its new value appended after the loop, so it appears
    // once. An entry without '=' uses its whole text as the name.
    bool drop = overrides.count(name) > 0;
    for (const std::string& r : removed) drop = drop || name == r;
    if (!drop) entries.push_back(entry);
  }
  for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
  return entries;
}

// Starts `program` (looked up on PATH) with this environment; its standard output goes to
// `out` (or nowhere when -1), its standard error to `err`. It is ended when this process ends.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment, int out, int err) {
  // argv and envp are built before fork so the child allocates nothing between fork and exec; they
  // point into `arguments` and `environment`, which outlive the exec.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // PR_SET_PDEATHSIG has the kernel send SIGTERM to the child when its parent ends, so a crashed
    // test does not leave pulseaudio running.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // /dev/null becomes standard input, and standard output or error wherever -1 was passed.
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(out >= 0 ? out : null, STDOUT_FILENO);
    dup2(err >= 0 ? err : null, STDERR_FILENO);
    execvpe(program.c_str(), argv.data(), envp.data());
    // 127 when execvpe failed, for example when the program is not on PATH; the constructor tells
    // this status apart.
    _exit(127);
  }
  return child;
}

// Waits for the child up to `limit`; its exit status, or -1 when it still runs.
int WaitFor(pid_t child, std::chrono::milliseconds limit) {
  const auto deadline = TClock::now() + limit;
  for (;;) {
    int status = 0;
    // WNOHANG polling every 10 ms instead of a blocking wait lets a limit of 0 check exactly once;
    // the status is coded as in RunChild: the exit code, or 128 + the signal.
    if (waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (TClock::now() > deadline) return -1;
    usleep(10000);
  }
}

}  // namespace

TSoundServer::TSoundServer() {
  const std::filesystem::path dir = m_Dir.Path();
  for (const char* sub : {"home", "run", "state", "config"})
    std::filesystem::create_directories(dir / sub);
  // Clients of this server start no server of their own.
  WriteFileBytes(dir / "client.conf", "autospawn = no\n");

  // The sink's pipe, read from before the sink opens it; held open for writing too, so that
  // it never reads as closed between two sinks.
  const std::string fifo = dir / "sink.fifo";
  // Opening a FIFO O_RDWR returns at once even with no other end open. O_NONBLOCK keeps ReadPipe's
  // read from blocking when poll woke it but no bytes are left.
  if (mkfifo(fifo.c_str(), 0600) != 0 ||
      (m_Pipe = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0) {
    // With m_Error set, SetSink and RemoveSink return it instead of acting.
    m_Error = "The sink's pipe could not be made: " + std::string(std::strerror(errno));
    return;
  }
  // The reader starts before the server exists, so the first bytes a sink writes are caught; it
  // runs until the destructor sets m_Stopping.
  m_Reader = std::thread([this] { ReadPipe(); });

  // The server's standard error goes here, for LogTail. When open fails, log is -1 and Spawn sends
  // the output to /dev/null.
  const int log =
      open((dir / "server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const std::vector<std::string> arguments = {
      "-n",  // no configuration script: only the modules named here
      "--daemonize=no",
      "--system=no",
      "--use-pid-file=no",
      "--exit-idle-time=-1",
      "--high-priority=no",
      "--realtime=no",
      "--log-target=stderr",
      "--load=module-native-protocol-unix auth-anonymous=1 socket=" +
          (dir / "run" / "native").string()};
  // HOME, runtime, state and configuration folders all point below the temporary folder; DISPLAY,
  // WAYLAND_DISPLAY and PULSE_SERVER are taken out so the machine's values of them do not reach
  // the daemon.
  m_Daemon = Spawn("pulseaudio", arguments,
                   EnvironmentWith({{"HOME", dir / "home"},
                                    {"XDG_RUNTIME_DIR", dir / "run"},
                                    {"XDG_CONFIG_HOME", dir / "config"},
                                    {"PULSE_RUNTIME_PATH", dir / "run"},
                                    {"PULSE_STATE_PATH", dir / "state"},
                                    {"PULSE_CLIENTCONFIG", dir / "client.conf"},
                                    // No session bus: the server registers nowhere.
                                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + fifo + ".nobus"}},
                                   {"DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER"}),
                   -1, log);
  // dup2 in the child made a copy without O_CLOEXEC that survives exec, so the parent's descriptor
  // is no longer needed.
  if (log >= 0) close(log);
  if (m_Daemon < 0) {
    m_Error = "pulseaudio could not be started";
    return;
  }
  // Ready once it answers on its socket.
  const auto deadline = TClock::now() + std::chrono::seconds(15);
  for (;;) {
    // A zero limit checks once without waiting. A status means the daemon already exited; m_Daemon
    // is then -1, so the destructor and Kill leave that reaped pid alone.
    if (const int status = WaitFor(m_Daemon, std::chrono::milliseconds(0)); status >= 0) {
      m_Daemon = -1;
      m_Error = status == 127 ? "pulseaudio was not found (Debian packages pulseaudio and "
                                "pulseaudio-utils)"
                              : "pulseaudio ended at start (status " + std::to_string(status) +
                                    "): " + LogTail();
      return;
    }
    bool ok = false;
    // pactl info succeeds only once the server accepts clients on its socket; tried every 50 ms up
    // to the deadline.
    Pactl({"info"}, ok);
    if (ok) break;
    if (TClock::now() > deadline) {
      m_Error = "pulseaudio did not answer within 15 s: " + LogTail();
      return;
    }
    usleep(50000);
  }
}

TSoundServer::~TSoundServer() {
  if (m_Daemon > 0) {
    // SIGTERM first with 5 s to exit, then SIGKILL; either way the child is reaped. The reader is
    // stopped only afterwards and the pipe closed after the join, so ReadPipe never polls a closed
    // descriptor.
    kill(m_Daemon, SIGTERM);
    if (WaitFor(m_Daemon, std::chrono::seconds(5)) < 0) {
      kill(m_Daemon, SIGKILL);
      waitpid(m_Daemon, nullptr, 0);
    }
  }
  m_Stopping = true;
  if (m_Reader.joinable()) m_Reader.join();
  if (m_Pipe >= 0) close(m_Pipe);
}

std::string TSoundServer::Address() const {
  // The same socket path as the socket= argument the constructor gives the native protocol module.
  return "unix:" + (m_Dir.Path() / "run" / "native").string();
}

std::map<std::string, std::string> TSoundServer::ClientEnvironment() const {
  return {{"PULSE_SERVER", Address()},
          {"PULSE_CLIENTCONFIG", m_Dir.Path() / "client.conf"},
          {"PULSE_COOKIE", m_Dir.Path() / "home" / "cookie"}};
}

// ok stays false on any failure: no pipe, fork failed, pactl timed out, or a nonzero exit.
std::string TSoundServer::Pactl(const std::vector<std::string>& arguments, bool& ok) const {
  ok = false;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  std::map<std::string, std::string> environment = ClientEnvironment();
  environment["HOME"] = m_Dir.Path() / "home";
  environment["XDG_CONFIG_HOME"] = m_Dir.Path() / "config";
  // Standard output and error share the pipe, so pactl's error messages come back in the text.
  const pid_t child = Spawn("pactl", arguments, EnvironmentWith(environment, {}), out[1], out[1]);
  // Closing the parent's write end lets read return 0 once pactl has closed its own.
  close(out[1]);
  std::string text;
  char buffer[4096];
  const auto deadline = TClock::now() + std::chrono::seconds(10);
  for (;;) {
    pollfd fd{out[0], POLLIN, 0};
    // The 100 ms poll timeout lets the 10 s deadline be checked even while pactl writes nothing.
    if (poll(&fd, 1, 100) > 0) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    if (TClock::now() > deadline) break;
  }
  close(out[0]);
  if (child < 0) return text;
  int status = WaitFor(child, std::chrono::seconds(5));
  if (status < 0) {
    // A pactl that has not exited after 5 more seconds is killed and reaped; status stays -1, so
    // ok is false.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  ok = status == 0;
  return text;
}

std::string TSoundServer::RemoveSink() {
  // No sink loaded means nothing to do and success.
  if (!m_Error.empty()) return m_Error;
  if (m_SinkModule.empty()) return {};
  bool ok = false;
  const std::string text = Pactl({"unload-module", m_SinkModule}, ok);
  if (!ok) return "The sink could not be removed: " + text;
  // Cleared only after a successful unload, so a failed one can be tried again.
  m_SinkModule.clear();
  return {};
}

void TSoundServer::Kill() {
  if (m_Daemon <= 0) return;
  kill(m_Daemon, SIGKILL);
  waitpid(m_Daemon, nullptr, 0);
  // Set to -1 so the destructor does not signal or wait for a reaped pid that may by then belong
  // to another process.
  m_Daemon = -1;
}

std::string TSoundServer::SetSink(const std::string& name, int sampleRate, int channels) {
  // Only one sink writes the pipe at a time: the old one is unloaded first.
  if (const std::string problem = RemoveSink(); !problem.empty()) return problem;
  bool ok = false;
  const std::string text =
      Pactl({"load-module", "module-pipe-sink", "file=" + (m_Dir.Path() / "sink.fifo").string(),
             "sink_name=" + name, "format=s16le", "rate=" + std::to_string(sampleRate),
             "channels=" + std::to_string(channels), "use_system_clock_for_timing=yes"},
            ok);
  if (!ok) return "The sink could not be made: " + text + LogTail();
  // pactl load-module prints the new module's index; its first line is kept for unload-module in
  // RemoveSink.
  m_SinkModule = text.substr(0, text.find_first_of("\r\n"));
  // Drops what the previous sink played, so Heard begins with the new sink.
  Clear();
  return {};
}

std::string TSoundServer::Heard() const {
  // The reader thread appends concurrently, so a copy is taken under the lock.
  const std::lock_guard lock(m_Lock);
  return m_Heard;
}

void TSoundServer::Clear() {
  const std::lock_guard lock(m_Lock);
  m_Heard.clear();
}

void TSoundServer::ReadPipe() {
  std::vector<char> buffer(1 << 16);
  while (!m_Stopping) {
    pollfd fd{m_Pipe, POLLIN, 0};
    // The 50 ms timeout bounds how long the loop takes to see m_Stopping. A read of 0 or an error,
    // such as EAGAIN on the non-blocking pipe, is skipped.
    if (poll(&fd, 1, 50) <= 0) continue;
    const ssize_t n = read(m_Pipe, buffer.data(), buffer.size());
    if (n <= 0) continue;
    const std::lock_guard lock(m_Lock);
    m_Heard.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

std::string TSoundServer::LogTail() const {
  const std::string log = ReadFileBytes(m_Dir.Path() / "server.log");
  // The last 2000 bytes: a 5000-byte log gives bytes 3000 to 4999.
  return log.size() > 2000 ? log.substr(log.size() - 2000) : log;
}

}  // namespace korvane::testing
