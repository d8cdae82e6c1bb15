// The published facts about the real recordings.
#include "FixtureHeaders.h"

#include <fstream>

#include "TestSupport.h"

namespace korvane::testing {

const nlohmann::json& FixtureHeaders() {
  // A function-local static, so the file is read and parsed on the first call only and every later
  // call returns that same object; text that does not parse as JSON makes parse throw.
  static const nlohmann::json headers = [] {
    std::ifstream in(FixturePath("headers.json"));
    return nlohmann::json::parse(in);
  }();
  return headers;
}

const nlohmann::json& FixtureBdf() {
  // Read once in the same way as FixtureHeaders.
  static const nlohmann::json facts = [] {
    std::ifstream in(FixturePath("bdf.json"));
    return nlohmann::json::parse(in);
  }();
  return facts;
}

}  // namespace korvane::testing
