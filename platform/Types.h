// Basic value types shared by every unit: extended floats, date-time numbers, sample arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace korvane {

// 80-bit extended precision on x86-64 Linux (GCC, Clang); only 64-bit under MSVC.
using Extended = long double;

// Rounds to the nearest integer with halves to the even neighbour (the default rounding
// mode) for |s| < 2^62: adding 1.5 x 2^63 leaves no fraction bits in the 64-bit significand.
inline Extended RoundHalfEven(Extended s) {
  constexpr Extended kShift = 0x1.8p63L;
  return (s + kShift) - kShift;
}

// Days since 30 December 1899 0:00; the fraction is the time of day.
using TDateTime = double;

// A growable array of 16-bit signed samples. The engine's record buffer is shared,
// so it is handed around as std::shared_ptr<TDynSmallIntArray>.
using TDynSmallIntArray = std::vector<int16_t>;
using TDynSmallIntArrayRef = std::shared_ptr<TDynSmallIntArray>;

// Per-field validity flags of the header models.
using TDynBooleanArray = std::vector<bool>;

}  // namespace korvane
