// Reading the samples of chosen signals out of consecutive data records: the one way the
// conversion run and the envelope computation take samples from the data file engine.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "RecordSource.h"
#include "Types.h"

namespace korvane {

class TEDFFile;

// Copies the samples of chosen signals of data records into one array per chosen signal,
// record after record. Whole records are read a span at a time (one read of up to 1 MiB)
// when a record holds little besides the loaded samples (less than a read is worth), and
// the chosen samples taken from them; otherwise, and whenever one record is asked for, each
// record is read as the engine's ReadRecord reads it, so that a record fails exactly where
// reading it alone fails.
//
// The chosen signals must be the loaded ones (the engine's selection; a signal may be chosen
// twice) and stay so while the reader is used. Read uses the engine; LastRecordHeld and
// CheckHeld only ask the file's size, and may be called on another thread while Read runs.
class TRecordReader : public TRecordSource {
public:
  // What a read is worth, in bytes a record holds besides the loaded samples: whole records
  // are read in spans when a record holds fewer. On a reader thread of its own, spans of a
  // 32-signal recording's records (15.5 KiB besides one signal) make a run faster; on a
  // thread that also does the work (the envelope of one signal), the same spans took 1.2
  // times the processor time of a read a record, spans of 8-signal records (3.5 KiB besides
  // one) 0.85 times, of 4-signal records (300 bytes) a third.
  static constexpr int64_t kSkipBytesOnItsOwnThread = 16 * 1024;
  static constexpr int64_t kSkipBytesWithTheWork = 4 * 1024;

  // Lays out the reading of `signals` (zero-based) of the open recording `file`. An engine
  // that cannot lay out its record buffer raises that error at the first Read, as reading
  // the first record would.
  TRecordReader(TEDFFile& file, std::vector<int> signals,
                int64_t skipBytesWorthARead = kSkipBytesOnItsOwnThread);
  ~TRecordReader() override;
  TRecordReader(const TRecordReader&) = delete;
  TRecordReader& operator=(const TRecordReader&) = delete;

  // Reads the `count` data records from `first` on; chosen signal i's samples go to out[i],
  // record after record, SamplesPerRecord(i) samples each. Raises what the engine raises
  // (EDataFileReadData for a record the file does not hold whole). An EDF file's samples
  // are read into 16-bit arrays, a BDF file's into 32-bit ones (Wide()); reading into the
  // other width raises EDataFileSampleSize, as the engine's buffers do.
  void Read(int32_t first, int32_t count, std::span<int16_t* const> out) override;
  void Read(int32_t first, int32_t count, std::span<int32_t* const> out) override;

  // The last record whose loaded samples the file holds now (-1: none).
  int64_t LastRecordHeld() const;
  // For a record read earlier, whole then: raises EDataFileReadData, the error reading it now
  // would raise, when the file no longer holds it. The file's size is asked only for a
  // record past those the last answer covered, and an answer covers at most `span` records
  // from the one asked for (a system call a record would cost a run reading ahead a sixth of
  // its time): a file that shrinks fails at most `span` records later than read record by
  // record. Only asks the file's size, as LastRecordHeld.
  void CheckHeld(int32_t record, int32_t span) override;

  size_t SignalCount() const { return m_Signals.size(); }
  int32_t SamplesPerRecord(size_t i) const { return m_Samples[i]; }
  // Whether whole records are read a span at a time.
  bool ReadsSpans() const { return m_SpanRecords > 0; }
  // Whether the samples are read as 32-bit integers (a 24-bit recording).
  bool Wide() const override { return m_Wide; }

private:
  static constexpr int64_t kSpanBytes = 1024 * 1024;  // the most a span read takes

  template <typename TSample>
  // `data` is the engine's record buffer, whose storage a record read may swap.
  void ReadAs(int32_t first, int32_t count, std::span<TSample* const> out,
              const std::shared_ptr<std::vector<TSample>>& data, std::vector<TSample>& span);

  TEDFFile& m_File;
  std::vector<int> m_Signals;
  std::vector<int32_t> m_Samples;        // of each chosen signal in a record
  std::vector<int32_t> m_Offsets;        // of each chosen signal's samples in the record buffer
  std::vector<int32_t> m_RecordOffsets;  // of each chosen signal's samples in a record
  bool m_Wide = false;
  std::shared_ptr<TDynSmallIntArray> m_Data;       // the engine's record buffer (EDF)
  std::shared_ptr<std::vector<int32_t>> m_Data24;  // the engine's record buffer (BDF)
  std::exception_ptr m_LayoutError;                // raised by the first Read when set
  int64_t m_HeaderBytes = 0;
  int32_t m_RecordSamples = 0;  // a whole record in the file
  int64_t m_RecordBytes = 0;
  int64_t m_NeededBytes = 0;      // of a record, up to the end of the last loaded signal
  int64_t m_CheckedThrough = -1;  // CheckHeld: records up to this one were held when last asked
  int32_t m_SpanRecords = 0;      // records a span read takes; 0: one read a record
  std::vector<int16_t> m_Span;    // the whole records of a span read (EDF)
  std::vector<int32_t> m_Span24;  // the whole records of a span read (BDF)
};

}  // namespace korvane
