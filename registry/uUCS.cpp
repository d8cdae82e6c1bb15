// Universal character set (Unicode) helpers; in this program the unit only records its version at start.
#include "uUCS.h"

#include "SysUtils.h"
#include "udroot.h"

namespace korvane {

void InitializeUCSUnit() {
  RegisterUnit("uUCS", "1.0.0", kUnitAuthor, EncodeDate(2003, 1, 10) + EncodeTime(10, 56, 0, 0));
}

}  // namespace korvane
