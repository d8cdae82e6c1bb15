// The running program's version information, read by key as the About box asks for it.
#include "VersionInfo.h"

#include <array>
#include <utility>

#include "KorvaneVersion.h"

namespace korvane {

std::string TVersionInfo::Value(std::string_view key) const {
  static constexpr std::array<std::pair<std::string_view, const char*>, 6> kValues{{
      {"FileVersion", KORVANE_FILE_VERSION},
      {"ProductVersion", KORVANE_PRODUCT_VERSION},
      {"ProductName", KORVANE_PRODUCT_NAME},
      {"InternalName", KORVANE_INTERNAL_NAME},
      {"CompanyName", KORVANE_COMPANY_NAME},
      {"LegalCopyright", KORVANE_LEGAL_COPYRIGHT},
  }};
  for (const auto& [name, value] : kValues)
    if (name == key) return value;
  return {};
}

}  // namespace korvane
