// The exception kinds of the platform and the assertion convention.
#include "Exceptions.h"

#include <cstring>

namespace korvane {

void Assert(bool condition, std::string_view text, std::string_view unitName,
            SourceLocation where) {
  if (condition) return;
  throw EAssertionFailed(std::string(text) + " (" + std::string(unitName) + ", line " +
                         std::to_string(where.line()) + ")");
}

namespace {
std::string Reason(int errorNumber) {
  // An error number of zero gets this fixed text instead of the text strerror gives.
  if (errorNumber == 0) return "Unknown error";
  return std::strerror(errorNumber);
}
}  // namespace

// Each maker below puts the quoted file name, then the reason, into its kind's message and returns
// the exception for the caller to throw.
EFOpenError MakeFOpenError(const std::string& fileName, int errorNumber) {
  return EFOpenError("Cannot open file \"" + fileName + "\". " + Reason(errorNumber));
}

EFCreateError MakeFCreateError(const std::string& fileName, int errorNumber) {
  return EFCreateError("Cannot create file \"" + fileName + "\". " + Reason(errorNumber));
}

EReadError MakeReadError(const std::string& fileName, int errorNumber) {
  return EReadError("Error reading file \"" + fileName + "\". " + Reason(errorNumber));
}

EWriteError MakeWriteError(const std::string& fileName, int errorNumber) {
  return EWriteError("Error writing file \"" + fileName + "\". " + Reason(errorNumber));
}

}  // namespace korvane
