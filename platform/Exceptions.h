// The exception kinds of the platform and the assertion convention.
#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace korvane {

// Base of every exception the system raises; carries the message text.
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : m_Message(std::move(message)) {}
  const std::string& Message() const noexcept { return m_Message; }
  const char* what() const noexcept override { return m_Message.c_str(); }

private:
  std::string m_Message;
};

// Text that cannot be converted ("'%s' is not a valid integer value", "Invalid Float Format", ...).
class EConvertError : public Exception {
  using Exception::Exception;
};
// An index or setting out of range ("Index out of range").
class ERangeError : public Exception {
  using Exception::Exception;
};
// An operation the object does not support ("Operation not supported").
class EInvalidOperation : public Exception {
  using Exception::Exception;
};
// A failed internal precondition: "%s (%s, line %d)".
class EAssertionFailed : public Exception {
  using Exception::Exception;
};
// File errors: each message names the file and the system's reason.
class EFileError : public Exception {
  using Exception::Exception;
};
class EFOpenError : public EFileError {
  using EFileError::EFileError;
};
class EFCreateError : public EFileError {
  using EFileError::EFileError;
};
class EReadError : public EFileError {
  using EFileError::EFileError;
};
class EWriteError : public EFileError {
  using EFileError::EFileError;
};

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// A standard library without std::source_location (clang 14 on libstdc++ 12, as in the
// fuzzing build): the line alone, from the builtin that std::source_location wraps.
struct SourceLocation {
  static constexpr SourceLocation current(unsigned line = __builtin_LINE()) noexcept {
    SourceLocation where;
    where.m_Line = line;
    return where;
  }
  constexpr unsigned line() const noexcept { return m_Line; }
  unsigned m_Line = 0;
};
#endif

// Raises EAssertionFailed with "<text> (<unit>, line <n>)" when condition is false.
void Assert(bool condition, std::string_view text, std::string_view unitName,
            SourceLocation where = SourceLocation::current());

// "Cannot open file "<name>". <reason>" and the like, reason taken from errno.
EFOpenError MakeFOpenError(const std::string& fileName, int errorNumber);
EFCreateError MakeFCreateError(const std::string& fileName, int errorNumber);
EReadError MakeReadError(const std::string& fileName, int errorNumber);
EWriteError MakeWriteError(const std::string& fileName, int errorNumber);

}  // namespace korvane
