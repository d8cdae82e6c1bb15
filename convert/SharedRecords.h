// Records read once for several runs going on at the same time: each data record is read from
// the recording once (once a pass), kept while a run still needs it, and copied to every run
// that takes it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "RecordReader.h"
#include "RecordSource.h"

namespace korvane {

class TEDFFile;

// The recording's records, read on behalf of `runs` runs that each take them in order, pass
// after pass, on threads of their own. A batch of records is read when the first run asks for
// it (by that run's thread) and let go once no run needs it any more; a run may be at most
// kKeptBatches batches ahead of the slowest, and waits there. Each run's thread holds one of
// `jobs` places while it works and gives it up while it waits, so that no more than `jobs`
// runs work at once and a run that waits never holds back one that could go on.
class TSharedRecords {
public:
  // Batches kept at most while the slowest run catches up (a run at the slowest one's batch
  // reads on regardless, so that none waits for ever).
  static constexpr std::size_t kKeptBatches = 8;
  // About this many samples (of all the signals read) a batch.
  static constexpr int64_t kBatchSamples = 1 << 18;

  // Reads `read` (zero-based signals, each once) of `file`, which it owns and selects them in,
  // for `runs` runs. Raises what laying out the reading raises.
  TSharedRecords(std::unique_ptr<TEDFFile> file, std::vector<int> read, std::size_t runs,
                 std::size_t jobs);
  ~TSharedRecords();
  TSharedRecords(const TSharedRecords&) = delete;
  TSharedRecords& operator=(const TSharedRecords&) = delete;

  // The records of run `run` (0..runs-1) for its `chosen` signals, each among those read: a
  // run reads the records of each pass in order, each once, and every pass but the first
  // starts before the record where the one before it ended. The run takes no more once the
  // source goes (as after Leave).
  std::unique_ptr<TRecordSource> Source(std::size_t run, std::vector<int> chosen);
  // Run `run` needs no more records: it no longer holds the others back.
  void Leave(std::size_t run);

  // The calling thread takes one of the places to work, waiting for one; gives it back.
  void Enter();
  void Exit();

  bool Wide() const { return m_Reader->Wide(); }

private:
  friend class TSharedSource;

  // The records of one batch, per signal read; whole up to Count, the read of record
  // First + Count raising Error when set.
  struct TBatch {
    int32_t First = 0;
    int32_t Count = 0;
    std::vector<std::vector<int16_t>> Samples;
    std::vector<std::vector<int32_t>> Wide;
    std::exception_ptr Error;
    bool Ready = false;
  };

  // Batch `key` (pass x BatchesAPass + record / RecordsPerBatch) for run `run`, which needs
  // none before it from now on: read by this thread when no other has read it.
  std::shared_ptr<const TBatch> Batch(std::size_t run, int64_t key);
  void ReadBatch(TBatch& batch, int64_t key);
  // Lets go of the batches before the slowest run's; under m_Mutex. Whether it let any go.
  bool LetGo();
  int64_t Slowest() const;
  // Waits for a change under `lock`, giving the place to work up meanwhile.
  void Wait(std::unique_lock<std::mutex>& lock);

  std::unique_ptr<TEDFFile> m_File;
  std::unique_ptr<TRecordReader> m_Reader;
  std::vector<int> m_Signals;
  std::vector<int32_t> m_SamplesPerRecord;  // of each signal read
  int32_t m_Records = 0;                    // data records in the recording
  int32_t m_RecordsPerBatch = 1;
  int64_t m_BatchesAPass = 0;
  std::mutex m_PlacesMutex;
  std::condition_variable m_PlaceFree;
  std::size_t m_Places;    // free places to work; guarded by m_PlacesMutex
  std::mutex m_FileMutex;  // one read at a time through the engine

  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::map<int64_t, std::shared_ptr<TBatch>> m_Batches;  // guarded by m_Mutex
  std::vector<int64_t> m_Positions;  // per run, the first batch it may still need; guarded
};

}  // namespace korvane
