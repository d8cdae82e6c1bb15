// Records read once for several runs going on at the same time.
#include "SharedRecords.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "uEDFFile.h"

namespace korvane {

namespace {

// Position that marks a run that has left. Because it is the largest int64_t, Slowest never picks
// it while any run remains. Once every run has left, Slowest returns it, so LetGo may drop every
// ready batch.
constexpr int64_t kLeft = std::numeric_limits<int64_t>::max();

}  // namespace

// One run's records out of the shared batches: the batch it is in is held until it moves on.
class TSharedSource final : public TRecordSource {
public:
  // `columns` holds, for each chosen signal, its index among the shared reader's signals, as
  // Source computes it.
  TSharedSource(TSharedRecords& shared, std::size_t run, std::vector<std::size_t> columns)
      : m_Shared(shared), m_Run(run), m_Columns(std::move(columns)) {}
  // Leaving on destruction stops this run's stale position from keeping batches alive. Leave
  // returns at once for a run already marked as left.
  ~TSharedSource() override { m_Shared.Leave(m_Run); }

  // The sample width must match the reader's. For example, asking a wide recording for 16-bit
  // samples throws before anything is copied.
  void Read(int32_t first, int32_t count, std::span<int16_t* const> out) override {
    if (m_Shared.Wide()) throw std::logic_error("a 24-bit recording's samples are read wide");
    Copy(first, count, out);
  }
  void Read(int32_t first, int32_t count, std::span<int32_t* const> out) override {
    if (!m_Shared.Wide()) throw std::logic_error("a 16-bit recording's samples are not wide");
    Copy(first, count, out);
  }
  // The records were read whole from the file once; a run taking them in order (on its own
  // thread) is never asked this.
  void CheckHeld(int32_t, int32_t) override {}
  bool Wide() const override { return m_Shared.Wide(); }

private:
  template <class TSample>
  void Copy(int32_t first, int32_t count, std::span<TSample* const> out) {
    // A request that begins before the record after the last one taken starts a new pass. The pass
    // number lifts every key of that pass by m_BatchesAPass, so a run's keys only grow and never
    // meet an earlier pass's batches.
    if (first < m_Next) ++m_Pass;  // the run begins its next pass over the records
    const int32_t perBatch = m_Shared.m_RecordsPerBatch;
    for (int32_t n = 0; n < count; ++n) {
      const int32_t record = first + n;
      // Worked example: with 5 batches a pass and 10 records a batch, record 23 of pass 1 gives
      // key 1*5 + 23/10 = 7.
      const int64_t key = m_Pass * m_Shared.m_BatchesAPass + record / perBatch;
      if (key != m_Key) {
        // This run's reference to the old batch is dropped before the call that may wait. That
        // way, a batch LetGo has already erased is freed at once.
        m_Batch.reset();
        m_Batch = m_Shared.Batch(m_Run, key);
        m_Key = key;
      }
      const TSharedRecords::TBatch& batch = *m_Batch;
      const int32_t at = record - batch.First;
      // A batch holds fewer records than asked in two cases. Either its read failed at record
      // First + Count, which rethrows that read's error, or the record lies past the recording's
      // last one.
      if (at >= batch.Count) {
        if (batch.Error) std::rethrow_exception(batch.Error);
        throw std::logic_error("a record outside the recording");
      }
      // Each out[i] receives `count` records of its signal back to back, with record n at n times
      // that signal's samples per record.
      for (std::size_t i = 0; i < m_Columns.size() && i < out.size(); ++i) {
        const std::size_t column = m_Columns[i];
        const int32_t samples = m_Shared.m_SamplesPerRecord[column];
        const TSample* from;
        // Read has already checked the width, so the array chosen here is the one ReadBatch
        // filled.
        if constexpr (std::is_same_v<TSample, int32_t>)
          from = batch.Wide[column].data();
        else
          from = batch.Samples[column].data();
        std::memcpy(out[i] + static_cast<std::ptrdiff_t>(n) * samples,
                    from + static_cast<std::ptrdiff_t>(at) * samples,
                    static_cast<std::size_t>(samples) * sizeof(TSample));
      }
    }
    m_Next = first + count;
  }

  TSharedRecords& m_Shared;
  std::size_t m_Run;
  std::vector<std::size_t> m_Columns;  // of each chosen signal among those read
  int64_t m_Pass = 0;
  int32_t m_Next = 0;  // the record after the last one taken
  // -1 means no batch is held yet, since keys start at 0.
  int64_t m_Key = -1;
  std::shared_ptr<const TSharedRecords::TBatch> m_Batch;
};

// Places are at least 1, so Enter cannot wait forever when jobs is 0. Every position starts at
// batch 0, so nothing read is dropped before all runs have started.
TSharedRecords::TSharedRecords(std::unique_ptr<TEDFFile> file, std::vector<int> read,
                               std::size_t runs, std::size_t jobs)
    : m_File(std::move(file)),
      m_Signals(std::move(read)),
      m_Places(std::max<std::size_t>(jobs, 1)),
      m_Positions(runs, 0) {
  // Only the signals to be read stay selected before the reader is built over them.
  for (int32_t i = 0; i < m_File->SignalCount(); ++i) m_File->Signals(i).SetSelected(false);
  for (const int signal : m_Signals) m_File->Signals(signal).SetSelected(true);
  m_Reader = std::make_unique<TRecordReader>(*m_File, m_Signals);
  int64_t recordSamples = 0;
  for (std::size_t i = 0; i < m_Signals.size(); ++i) {
    m_SamplesPerRecord.push_back(m_Reader->SamplesPerRecord(i));
    recordSamples += m_Reader->SamplesPerRecord(i);
  }
  // An unknown (negative) record count is treated as an empty recording.
  m_Records = std::max(m_File->FileInfo()->NrDataRecords(), 0);
  // Worked example: 1000 samples a record give 262144 / 1000 = 262 records a batch. The result is
  // clamped to at least 1 and at most the record count, so a 100-record file gets 100.
  m_RecordsPerBatch = static_cast<int32_t>(std::clamp<int64_t>(
      kBatchSamples / std::max<int64_t>(recordSamples, 1), 1, std::max(m_Records, 1)));
  // This is the ceiling of records over records per batch, and at least 1 for an empty recording.
  // For example, 1000 records at 262 a batch give 4.
  m_BatchesAPass =
      std::max<int64_t>((int64_t{m_Records} + m_RecordsPerBatch - 1) / m_RecordsPerBatch, 1);
}

TSharedRecords::~TSharedRecords() = default;

// Each chosen signal maps to its index in m_Signals. A signal that is not read throws before any
// source exists.
std::unique_ptr<TRecordSource> TSharedRecords::Source(std::size_t run, std::vector<int> chosen) {
  std::vector<std::size_t> columns;
  for (const int signal : chosen) {
    const auto it = std::find(m_Signals.begin(), m_Signals.end(), signal);
    if (it == m_Signals.end()) throw std::logic_error("a signal that is not read for the runs");
    columns.push_back(static_cast<std::size_t>(it - m_Signals.begin()));
  }
  return std::make_unique<TSharedSource>(*this, run, std::move(columns));
}

void TSharedRecords::Leave(std::size_t run) {
  const std::lock_guard<std::mutex> lock(m_Mutex);
  // A second Leave for the same run does nothing, so it neither notifies nor frees again.
  if (m_Positions[run] == kLeft) return;
  m_Positions[run] = kLeft;
  // The runs ahead wait for room, or for the slowest one to move.
  m_Changed.notify_all();
  LetGo();
}

int64_t TSharedRecords::Slowest() const {
  return *std::min_element(m_Positions.begin(), m_Positions.end());
}

// Keys are ordered, so the batches before the slowest run's are taken from the front. A batch not
// yet Ready stays, because its reader's thread still fills it and waiters look it up in the map.
bool TSharedRecords::LetGo() {
  const int64_t slowest = Slowest();
  bool any = false;
  while (!m_Batches.empty() && m_Batches.begin()->first < slowest &&
         m_Batches.begin()->second->Ready) {
    m_Batches.erase(m_Batches.begin());
    any = true;
  }
  return any;
}

void TSharedRecords::Enter() {
  std::unique_lock<std::mutex> lock(m_PlacesMutex);
  m_PlaceFree.wait(lock, [this] { return m_Places > 0; });
  --m_Places;
}

void TSharedRecords::Exit() {
  {
    const std::lock_guard<std::mutex> lock(m_PlacesMutex);
    ++m_Places;
  }
  m_PlaceFree.notify_one();
}

// The place is given up before sleeping, since m_Changed.wait releases m_Mutex. After waking,
// m_Mutex is dropped while waiting for a place, so no thread holds it while blocked on Enter. On
// return, the caller holds the lock again; callers loop, so spurious wakeups are harmless.
void TSharedRecords::Wait(std::unique_lock<std::mutex>& lock) {
  Exit();
  m_Changed.wait(lock);
  lock.unlock();
  Enter();
  lock.lock();
}

std::shared_ptr<const TSharedRecords::TBatch> TSharedRecords::Batch(std::size_t run, int64_t key) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  // This is checked before the position changes. The run was the slowest if its old position
  // equalled the minimum.
  const bool slowestMoves = m_Positions[run] == Slowest();
  m_Positions[run] = key;
  // Only room made, or the slowest run moving on, lets a run that waits go on.
  if (LetGo() || slowestMoves) m_Changed.notify_all();
  for (;;) {
    const auto it = m_Batches.find(key);
    if (it != m_Batches.end()) {
      // The shared_ptr returned keeps the batch alive even if LetGo erases it from the map later.
      if (it->second->Ready) return it->second;
      Wait(lock);  // another run's thread is reading it
      continue;
    }
    // The limit applies only to runs ahead of the slowest. The slowest run (key == Slowest) always
    // goes on reading, so the waiting ones are eventually freed.
    if (m_Batches.size() >= kKeptBatches && key > Slowest()) {
      Wait(lock);  // far enough ahead: the others catch up first
      continue;
    }
    auto batch = std::make_shared<TBatch>();
    // The empty batch is entered before unlocking, so other runs asking for this key find it and
    // wait instead of reading it a second time.
    m_Batches.emplace(key, batch);
    lock.unlock();
    try {
      ReadBatch(*batch, key);
    } catch (...) {
      // The failure is stored rather than thrown, so waiters still wake. Copy rethrows it only
      // when a record beyond Count is taken.
      batch->Error = std::current_exception();
    }
    lock.lock();
    // Ready is set under m_Mutex, so a waiter that rechecks it after waking sees it.
    batch->Ready = true;
    m_Changed.notify_all();
    return batch;
  }
}

void TSharedRecords::ReadBatch(TBatch& batch, int64_t key) {
  // Reads are serialized by m_FileMutex, not m_Mutex, so other runs keep taking ready batches
  // during a read.
  const std::lock_guard<std::mutex> lock(m_FileMutex);
  // Worked example: key 7 with 5 batches a pass and 10 records a batch gives First 20. The count
  // shrinks for the last batch and is 0 past the end.
  batch.First = static_cast<int32_t>(key % m_BatchesAPass) * m_RecordsPerBatch;
  const int32_t count = std::clamp(m_Records - batch.First, 0, m_RecordsPerBatch);
  const std::size_t signals = m_Signals.size();
  const auto read = [&](auto& arrays) {
    using TSample = typename std::decay_t<decltype(arrays)>::value_type::value_type;
    arrays.resize(signals);
    for (std::size_t i = 0; i < signals; ++i)
      arrays[i].resize(static_cast<std::size_t>(count) *
                       static_cast<std::size_t>(m_SamplesPerRecord[i]));
    std::vector<TSample*> out(signals);
    // Points each signal's output at `record` within its own array, stepping by that signal's
    // samples per record.
    const auto at = [&](int32_t record) {
      for (std::size_t i = 0; i < signals; ++i)
        out[i] = arrays[i].data() + static_cast<std::ptrdiff_t>(record) * m_SamplesPerRecord[i];
      return std::span<TSample* const>(out);
    };
    // The whole batch is tried at once. On failure it is re-read one record at a time, so Count
    // stops at the failing record and the records before it stay usable.
    try {
      m_Reader->Read(batch.First, count, at(0));
      batch.Count = count;
    } catch (...) {
      // Record by record, so that the error comes with its own record.
      for (batch.Count = 0; batch.Count < count; ++batch.Count) {
        try {
          m_Reader->Read(batch.First + batch.Count, 1, at(batch.Count));
        } catch (...) {
          batch.Error = std::current_exception();
          break;
        }
      }
    }
  };
  if (m_Reader->Wide())
    read(batch.Wide);
  else
    read(batch.Samples);
}

}  // namespace korvane
