// Program start-up: every library unit registers itself, in the order the units depend on one another.
#include "UnitStartup.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "SysUtils.h"
#include "uDateTime.h"
#include "uMath.h"
#include "uTAL.h"
#include "uUCS.h"
#include "udroot.h"

namespace korvane {

namespace {

// Units of the libraries above the registry, which record themselves through this table.
void RegisterLibraryUnit(const char* name, const char* version, int year, int month, int day,
                         int hour, int minute) {
  RegisterUnit(
      name, version, kUnitAuthor,
      EncodeDate(static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
                 static_cast<std::uint16_t>(day)) +
          EncodeTime(static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute), 0, 0));
}

// The program's full file path. The first element of the command line may be relative
// ("./korvane") or a bare name found through the search path; the listing names the file itself.
std::string FullProgramPath(const std::string& first) {
  const std::filesystem::path given(first);
  if (given.is_absolute()) return first;
  std::error_code error;
  const std::filesystem::path running = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && !running.empty()) return running.string();
  const std::filesystem::path absolute = std::filesystem::absolute(given, error);
  return error ? first : absolute.lexically_normal().string();
}

}  // namespace

void RegisterAllUnits(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc && argv != nullptr; ++i) {
    if (argv[i] != nullptr) arguments.emplace_back(argv[i]);
  }
  if (!arguments.empty()) arguments[0] = FullProgramPath(arguments[0]);
  SetProgramArguments(std::move(arguments));

  InitializeRootUnit();
  InitializeMathUnit();
  InitializeDateTimeUnit();
  RegisterLibraryUnit("udStr", "1.1.4", 2003, 3, 17, 15, 5);
  InitializeTALUnit();
  RegisterLibraryUnit("udDisk", "1.0.1", 2002, 10, 17, 14, 6);
  InitializeUCSUnit();
  RegisterLibraryUnit("uEDF", "1.0.2", 2003, 1, 10, 17, 1);
  RegisterLibraryUnit("uFilter", "1.0", 2002, 3, 28, 15, 32);
}

}  // namespace korvane
