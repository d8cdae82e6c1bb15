// The EDF data file library: header models, EDF+ identification and the data file engine.
#pragma once

#include "uDataFile.h"
#include "uEDFHeader.h"
#include "uEDFIdent.h"
#include "uEDFFile.h"
