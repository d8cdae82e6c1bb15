// Date and time helpers of the library; in this program the unit only records its version at start.
#pragma once

namespace korvane {

// The start-up code of this unit: registers "uDateTime".
void InitializeDateTimeUnit();

}  // namespace korvane
