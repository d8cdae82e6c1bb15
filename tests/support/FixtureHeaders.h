// The published facts about the real recordings: fixtures/headers.json.
#pragma once

#include <nlohmann/json.hpp>

namespace korvane::testing {

// The parsed file, read once.
const nlohmann::json& FixtureHeaders();

}  // namespace korvane::testing
