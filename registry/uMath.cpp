// Mathematical helpers of the library; in this program the unit only records its version at start.
#include "uMath.h"

#include "SysUtils.h"
#include "udroot.h"

namespace korvane {

void InitializeMathUnit() {
  RegisterUnit("uMath", "1.0", kUnitAuthor, EncodeDate(2002, 6, 21) + EncodeTime(14, 31, 0, 0));
}

}  // namespace korvane
