// The running program's version information, read by key as the About box asks for it.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Reads the version information the build wrote into the program. Keys are those of a
// version resource: "FileVersion", "ProductVersion", "ProductName", "InternalName",
// "CompanyName" and "LegalCopyright".
class TVersionInfo {
public:
  // The value for a key; empty for a key the program does not carry.
  std::string Value(std::string_view key) const;
  std::string FileVersion() const { return Value("FileVersion"); }
  std::string LegalCopyright() const { return Value("LegalCopyright"); }
};

}  // namespace korvane
