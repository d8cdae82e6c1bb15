// Date and time helpers of the library; in this program the unit only records its version at start.
#include "uDateTime.h"

#include "SysUtils.h"
#include "udroot.h"

namespace korvane {

void InitializeDateTimeUnit() {
  RegisterUnit("uDateTime", "1.0", kUnitAuthor,
               EncodeDate(2002, 10, 14) + EncodeTime(15, 43, 0, 0));
}

}  // namespace korvane
