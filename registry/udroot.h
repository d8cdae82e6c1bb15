// The unit registry: every library unit records its name, version, author and date at start.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Types.h"

namespace korvane {

// The author recorded by every unit of the library.
inline constexpr const char* kUnitAuthor = "Maarten Velders";

// One registration: a unit's name, version, author and date of last change.
class TUnitInfo {
public:
  TUnitInfo(std::string UnitName, std::string UnitVersion, std::string Author,
            TDateTime LastModified)
      : m_UnitName(std::move(UnitName)),
        m_UnitVersion(std::move(UnitVersion)),
        m_Author(std::move(Author)),
        m_LastModified(LastModified) {}

  const std::string& UnitName() const { return m_UnitName; }
  const std::string& UnitVersion() const { return m_UnitVersion; }
  const std::string& Author() const { return m_Author; }
  TDateTime LastModified() const { return m_LastModified; }

private:
  std::string m_UnitName;
  std::string m_UnitVersion;
  std::string m_Author;
  TDateTime m_LastModified;
};

// ---- Diagnostics ------------------------------------------------------------------------
// Receives the diagnostic lines, one call per line.
using TDiagnosticSink = std::function<void(const std::string& line)>;
// Writes each line to standard error; the destination used until another is set.
TDiagnosticSink StandardErrorSink();
// Replaces the destination of diagnostic lines and returns the previous one. An empty
// function disables the diagnostics: nothing is sent.
TDiagnosticSink SetDiagnosticSink(TDiagnosticSink sink);
// Sends one line to the current destination.
void SendDiagnostic(const std::string& line);

// ---- Command line -----------------------------------------------------------------------
// The program's command line as started: element 0 the program's path, then the parameters.
void SetProgramArguments(std::vector<std::string> arguments);
const std::vector<std::string>& ProgramArguments();
// A parameter (not element 0) is "-info" or "/info", in any letter case.
bool HasInfoSwitch(const std::vector<std::string>& arguments);

// ---- Registry ---------------------------------------------------------------------------
// Records a unit. With the switch "info" on the command line the registration is also
// listed: the heading "Unit information for program <path>" once, then
// "UnitName: <name> Version: <version> Author: <author> Last Modified: <date>", the date
// in the "c" format of the default regional settings.
void RegisterUnit(const std::string& UnitName, const std::string& UnitVersion,
                  const std::string& Author, TDateTime LastModified);
// The heading of the listing has not gone out yet.
bool ListingPending();
// The registrations so far, in order.
std::size_t RegisteredUnitCount();
const TUnitInfo& RegisteredUnit(std::size_t index);
// Releases every registration and makes the heading pending again (for tests).
void ResetUnitRegistry();

// The start-up code of this unit: registers "udRoot".
void InitializeRootUnit();

}  // namespace korvane
