// Raw header records built from field texts, shared by the header model tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "FormatSettings.h"
#include "uEDF.h"

namespace korvane::testing {

// A field text padded with blanks to the field's width, as a header writer leaves it.
inline std::string PadField(std::string text, int width) {
  if (static_cast<int>(text.size()) < width) text.append(width - text.size(), ' ');
  return text;
}

using FieldChanges = std::vector<std::pair<int, std::string>>;

// A valid file-level header of two signals, 10 records of 30 s, with the given fields
// replaced (each padded to its width).
inline TEDFHeaderRec MakeHeaderRec(const FieldChanges& changes = {}) {
  const char* texts[kEDFFieldCount] = {"0",
                                       "X F 02.MAY.1951 Patient_A",
                                       "Startdate 02.MAR.2002 ADM-55 TECH1 AMP-3",
                                       "02.03.02",
                                       "10.20.30",
                                       "768",
                                       "",
                                       "10",
                                       "30",
                                       "2"};
  TEDFHeaderRec rec;
  for (int k = 0; k < kEDFFieldCount; ++k)
    rec.Field(k) = PadField(texts[k], kEDFHeaderFields[k].Width);
  for (const auto& [field, text] : changes)
    rec.Field(field) = PadField(text, kEDFHeaderFields[field].Width);
  return rec;
}

// A valid signal header: -100..100 uV over -2048..2047, 100 samples per record.
inline TEDFSignalHeaderRec MakeSignalRec(const FieldChanges& changes = {}) {
  const char* texts[kEDFFieldCount] = {
      "EEG Fpz-Cz", "AgAgCl electrode", "uV",  "-100", "100", "-2048",
      "2047",       "HP:0.1Hz",         "100", ""};
  TEDFSignalHeaderRec rec;
  for (int k = 0; k < kEDFFieldCount; ++k)
    rec.Field(k) = PadField(texts[k], kEDFSignalHeaderFields[k].Width);
  for (const auto& [field, text] : changes)
    rec.Field(field) = PadField(text, kEDFSignalHeaderFields[field].Width);
  return rec;
}

// English month names, "." decimal separator, two-digit years around 2020: the tests
// depend neither on the machine's locale nor on its clock.
inline FormatSettings HeaderTestSettings() {
  FormatSettings settings = FormatSettings::Invariant();
  settings.TwoDigitYearReference = 2020;
  return settings;
}

}  // namespace korvane::testing
