// Where a run takes the samples of its chosen signals from: the recording's data records read
// through the data file engine (TRecordReader), or records read once for several runs at the
// same time (TSharedRecords).
#pragma once

#include <cstdint>
#include <span>

namespace korvane {

// The samples of chosen signals of consecutive data records, one array per chosen signal,
// record after record.
class TRecordSource {
public:
  virtual ~TRecordSource() = default;

  // Reads the `count` data records from `first` on; chosen signal i's samples go to out[i],
  // record after record. Raises what reading them raises. A 16-bit recording's samples are
  // read into 16-bit arrays, a 24-bit one's into 32-bit ones (Wide()).
  virtual void Read(int32_t first, int32_t count, std::span<int16_t* const> out) = 0;
  virtual void Read(int32_t first, int32_t count, std::span<int32_t* const> out) = 0;
  // For a record read earlier, whole then: raises the error reading it now would raise when
  // the file no longer holds it; asks the file's size at most once every `span` records.
  virtual void CheckHeld(int32_t record, int32_t span) = 0;
  // Whether the samples are read as 32-bit integers (a 24-bit recording).
  virtual bool Wide() const = 0;
};

}  // namespace korvane
