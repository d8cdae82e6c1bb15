// A PulseAudio sound server of the test's own, whose one sink hands over everything it plays.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace korvane::testing {

// Starts `pulseaudio` on a runtime folder of its own below a temporary folder, with no
// configuration of the machine or the user read or written, and talks to it only through its
// own socket. Its one sink is a pipe sink clocked by the system clock like a sound card
// (`module-pipe-sink`, 16-bit little-endian samples); a thread reads the pipe from the start,
// so what the sink plays is kept whole, silence included. The server is stopped with the object.
class TSoundServer {
public:
  TSoundServer();
  ~TSoundServer();
  TSoundServer(const TSoundServer&) = delete;
  TSoundServer& operator=(const TSoundServer&) = delete;

  // Empty when the server runs; otherwise why it could not start (with the end of its log).
  const std::string& Error() const { return m_Error; }
  // The server's address for PULSE_SERVER.
  std::string Address() const;
  // The environment a client of this server needs (PULSE_SERVER and a client configuration of
  // its own that starts no other server).
  std::map<std::string, std::string> ClientEnvironment() const;

  // Replaces the sink with one of this rate and channel count, named `name`; empty when done,
  // otherwise why not. What was heard is cleared.
  std::string SetSink(const std::string& name, int sampleRate, int channels);

  // Removes the sink: the server has no output then. Empty when done, otherwise why not.
  std::string RemoveSink();
  // Ends the server at once, as if it had crashed.
  void Kill();

  // The bytes the sink played since the sink was set or Clear was called.
  std::string Heard() const;
  void Clear();

private:
  // Runs pactl against this server: its output, and in `ok` whether it succeeded.
  std::string Pactl(const std::vector<std::string>& arguments, bool& ok) const;
  void ReadPipe();
  std::string LogTail() const;

  TTempDir m_Dir;
  std::string m_Error;
  pid_t m_Daemon = -1;
  int m_Pipe = -1;
  std::string m_SinkModule;
  std::atomic<bool> m_Stopping{false};
  mutable std::mutex m_Lock;
  std::string m_Heard;
  std::thread m_Reader;
};

}  // namespace korvane::testing
