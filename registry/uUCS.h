// Universal character set (Unicode) helpers; in this program the unit only records its version at start.
#pragma once

namespace korvane {

// The start-up code of this unit: registers "uUCS".
void InitializeUCSUnit();

}  // namespace korvane
