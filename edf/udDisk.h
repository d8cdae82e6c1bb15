// File attribute test: whether a file carries attributes such as the file system's compression.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// Attribute bits as the file calls report them.
constexpr uint16_t faReadOnly = 0x0001;
constexpr uint16_t faDirectory = 0x0010;
constexpr uint16_t faCompressed = 0x0800;

// True when every bit of mask is set in the attributes of the named file. A failed query
// counts as no attributes.
bool FileHasAttributes(const std::string& name, uint16_t mask);
// The file system stores the file compressed.
bool IsFileCompressed(const std::string& name);

}  // namespace korvane
