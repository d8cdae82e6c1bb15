// Program start-up: every library unit registers itself, in the order the units depend on one another.
#pragma once

namespace korvane {

// Runs the start-up code of all library units once, at program entry, before any window:
// keeps the command line for the switch test (its first element made the program's full
// path) and registers "udRoot", "uMath", "uDateTime", "udStr", "uTAL", "udDisk", "uUCS",
// "uEDF" and "uFilter", in this order.
void RegisterAllUnits(int argc, const char* const* argv);

}  // namespace korvane
