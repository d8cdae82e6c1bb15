// Time-stamped annotation lists of EDF+; in this program the unit only records its version at start.
#include "uTAL.h"

#include "SysUtils.h"
#include "udroot.h"

namespace korvane {

void InitializeTALUnit() {
  RegisterUnit("uTAL", "0.2.0", kUnitAuthor, EncodeDate(2003, 3, 4) + EncodeTime(17, 0, 0, 0));
}

}  // namespace korvane
