// Mathematical helpers of the library; in this program the unit only records its version at start.
#pragma once

namespace korvane {

// The start-up code of this unit: registers "uMath".
void InitializeMathUnit();

}  // namespace korvane
