// Time-stamped annotation lists of EDF+; in this program the unit only records its version at start.
#pragma once

namespace korvane {

// The start-up code of this unit: registers "uTAL".
void InitializeTALUnit();

}  // namespace korvane
