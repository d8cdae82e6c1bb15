// The edf2wav command's exit statuses and its failures, one set for conversions, --list and
// --spectrum.
#pragma once

#include <iostream>
#include <string>

namespace korvane {

// Exit statuses, as command-line tools use them.
enum TExitStatus : int {
  ExitOk = 0,
  ExitFailed = 1,         // a conversion (or a description, a spectrum) failed
  ExitUsage = 2,          // the command line does not fit (the recording)
  ExitInterrupted = 130,  // Ctrl-C
};

// A failure tied to one input, with the status it leads to.
struct TInputError {
  TExitStatus Status;
  std::string Message;
  std::string File = {};  // the file the message is about, when not the input
};

// Keeps the worse of `status` and `s`: a usage error before a failure before success.
inline void KeepWorse(TExitStatus& status, TExitStatus s) {
  if (s == ExitUsage || (s == ExitFailed && status == ExitOk)) status = s;
}

// Reports a command line that does not fit, "edf2wav: MESSAGE (see edf2wav --help)"; its status.
inline TExitStatus UsageError(const std::string& message) {
  std::cerr << "edf2wav: " << message << " (see edf2wav --help)" << std::endl;
  return ExitUsage;
}

}  // namespace korvane
