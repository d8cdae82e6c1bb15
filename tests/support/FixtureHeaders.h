// The published facts about the real recordings: fixtures/headers.json and bdf.json.
#pragma once

#include <nlohmann/json.hpp>

namespace korvane::testing {

// The parsed file, read once.
const nlohmann::json& FixtureHeaders();

// The published facts about the 24-bit recordings (fixtures/bdf.json), read once: per file
// the version bytes, some header fields as text, the complete records in the file and per
// signal the SHA-256 of its samples as 32-bit little-endian integers.
const nlohmann::json& FixtureBdf();

}  // namespace korvane::testing
