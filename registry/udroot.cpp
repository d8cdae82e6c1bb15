// The unit registry: every library unit records its name, version, author and date at start.
#include "udroot.h"

#include <cstdio>
#include <memory>

#include "Exceptions.h"
#include "SysUtils.h"

namespace korvane {

namespace {

// A function-local static builds the state on first use, so registrations from any start-up code
// find it ready.
struct TRegistryState {
  // Created by the first registration; owns its entries.
  std::unique_ptr<std::vector<std::unique_ptr<TUnitInfo>>> Units;
  // Stays true until the first listed registration sends the heading; ResetUnitRegistry makes it
  // true again.
  bool ListingPending = true;
  std::vector<std::string> Arguments;
  TDiagnosticSink Sink = StandardErrorSink();
};

TRegistryState& State() {
  static TRegistryState state;
  return state;
}

}  // namespace

TDiagnosticSink StandardErrorSink() {
  // Each line is flushed at once, so the listing shows even if the program stops right after.
  return [](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  };
}

TDiagnosticSink SetDiagnosticSink(TDiagnosticSink sink) {
  TDiagnosticSink previous = std::move(State().Sink);
  State().Sink = std::move(sink);
  return previous;
}

void SendDiagnostic(const std::string& line) {
  // An empty sink, as set by SetDiagnosticSink, makes this send nothing.
  if (State().Sink) State().Sink(line);
}

void SetProgramArguments(std::vector<std::string> arguments) {
  State().Arguments = std::move(arguments);
}

const std::vector<std::string>& ProgramArguments() { return State().Arguments; }

bool HasInfoSwitch(const std::vector<std::string>& arguments) {
  // Element 0 is the program path and is skipped; only the first character may be '-' or '/', so
  // "--info" does not match but "-INFO" does.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& p = arguments[i];
    if (!p.empty() && (p[0] == '-' || p[0] == '/') && SameText(p.substr(1), "info")) return true;
  }
  return false;
}

void RegisterUnit(const std::string& UnitName, const std::string& UnitVersion,
                  const std::string& Author, TDateTime LastModified) {
  auto info = std::make_unique<TUnitInfo>(UnitName, UnitVersion, Author, LastModified);
  TRegistryState& state = State();
  if (!state.Units) state.Units = std::make_unique<std::vector<std::unique_ptr<TUnitInfo>>>();
  // Tests the arguments held at this moment, so SetProgramArguments must come before the first
  // registration, as RegisterAllUnits does.
  if (HasInfoSwitch(state.Arguments)) {
    if (state.ListingPending) {
      const std::string program = state.Arguments.empty() ? std::string() : state.Arguments[0];
      SendDiagnostic("Unit information for program " + program);
    }
    state.ListingPending = false;
    SendDiagnostic("UnitName: " + info->UnitName() + " Version: " + info->UnitVersion() +
                   " Author: " + info->Author() +
                   " Last Modified: " + DateTimeToStr(info->LastModified()));
  }
  // The registry takes ownership; entries stay in registration order.
  state.Units->push_back(std::move(info));
}

bool ListingPending() { return State().ListingPending; }

std::size_t RegisteredUnitCount() { return State().Units ? State().Units->size() : 0; }

const TUnitInfo& RegisteredUnit(std::size_t index) {
  // Also throws when nothing has been registered, since the count is then 0.
  if (index >= RegisteredUnitCount()) throw ERangeError("Index out of range");
  return *(*State().Units)[index];
}

void ResetUnitRegistry() {
  // The arguments and the diagnostic sink are kept.
  State().Units.reset();
  State().ListingPending = true;
}

void InitializeRootUnit() {
  RegisterUnit("udRoot", "1.0.2", kUnitAuthor, EncodeDate(2003, 3, 17) + EncodeTime(14, 46, 0, 0));
}

}  // namespace korvane
