// The EDF data file library: header models, EDF+ identification, the data file engine and
// the EDF+ annotation signals.
#pragma once

#include "uDataFile.h"
#include "uEDFHeader.h"
#include "uEDFIdent.h"
#include "uEDFFile.h"
#include "uEDFAnnotations.h"
#include "uEDFSelection.h"
