// The record loop of the conversion run: the chosen samples of the data records, each
// channel's work (its filter) done on them, handed to the run record after record. Read ahead
// on threads of their own while the run sums and writes the records before them, or read and
// worked on the calling thread when the run takes them.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane {

// A bounded ring of batches of data records between a reader thread, optional per-channel
// worker threads and the one consumer that takes the records in order. Memory stays at a
// few batches of about 65536 samples per channel (1 MiB a channel in all), whatever the
// recording's length. On the calling thread (TLayout::OnCallingThread) there are no threads
// and no ring: each record is read, and each channel's work done on it, when the consumer
// takes it, so that a read fails exactly when the consumer takes the record.
//
// The reader is the only thread that calls `read` while the pipeline runs; each channel's
// work is called on that channel's thread only, over the channel's samples in record order.
// Everything else (and every record taken) belongs to the consumer's thread. When `read`
// reads through the data file engine, the consumer's thread may meanwhile ask the engine
// nothing but its FileSize (which `check` does); the engine is the consumer's again after
// Stop (or once the pipeline is gone).
class TRecordPipeline {
public:
  static constexpr int kMaxChannels = 2;
  // Batches in the ring: the reader is at most this many ahead of the consumer.
  static constexpr int kSlots = 8;
  using TChannelSamples = std::array<int16_t*, kMaxChannels>;
  // Reads the `count` data records from `first` on and copies each channel's samples of
  // them to the given arrays, record after record (SamplesPerRecord samples each); raises
  // what reading raises. A batch is read with one call; when that raises, its records are
  // read again one call a record (count 1), so that the error comes with its own record.
  using TReadRecords =
      std::function<void(int32_t first, int32_t count, const TChannelSamples& out)>;
  // Works on `count` consecutive samples of one channel in place; successive calls carry
  // on where the previous one ended. Marks in `held` (one mark a sample) each sample it
  // writes: 1 when it held it to 16 bits because its value lay beyond them, else 0.
  using TChannelWork = std::function<void(int16_t* samples, int32_t count, uint8_t* held)>;
  // On the consumer's thread, for each record read ahead before it is handed out: raises
  // when the record, whole when it was read, may no longer be used (the file it came from
  // has shrunk since). Not called on the calling thread, where a record is read when taken.
  using TCheckRecord = std::function<void(int32_t record)>;

  // A 24-bit recording's samples are read as 32-bit integers into arrays of their own, and
  // each channel's work turns them into the channel's 16-bit samples (in its batch, on its
  // thread), which the consumer takes as from a 16-bit recording.
  using TWideChannelSamples = std::array<int32_t*, kMaxChannels>;
  using TReadWideRecords =
      std::function<void(int32_t first, int32_t count, const TWideChannelSamples& out)>;
  // Turns `count` consecutive samples of one channel as read into its 16-bit samples;
  // successive calls carry on where the previous one ended. Marks what it held as
  // TChannelWork does.
  using TWideChannelWork =
      std::function<void(const int32_t* read, int16_t* samples, int32_t count, uint8_t* held)>;

  // A derived channel's values are made from several signals as they are read (in doubles, of
  // arrays of their own), and each channel's work turns them into its 16-bit samples, as for
  // samples read as 32-bit integers.
  using TValueChannelSamples = std::array<double*, kMaxChannels>;
  using TReadValueRecords =
      std::function<void(int32_t first, int32_t count, const TValueChannelSamples& out)>;
  using TValueChannelWork =
      std::function<void(const double* read, int16_t* samples, int32_t count, uint8_t* held)>;

  struct TLayout {
    int32_t FirstRecord = 0;
    int32_t RecordCount = 0;
    int32_t SamplesPerRecord = 1;
    int32_t Channels = 1;  // 1 or 2
    // Everything on the consumer's thread, one record a batch, read when taken.
    bool OnCallingThread = false;
  };

  // Starts reading at once (on the calling thread: at the first record taken). `work` holds
  // one entry per channel or none; an empty entry leaves the channel's samples as read, with
  // no thread of its own.
  TRecordPipeline(const TLayout& layout, TReadRecords read, std::vector<TChannelWork> work = {},
                  TCheckRecord check = {});
  // The same for samples read as 32-bit integers: `work` holds one entry per channel, none
  // of them empty (std::invalid_argument otherwise).
  TRecordPipeline(const TLayout& layout, TReadWideRecords read, std::vector<TWideChannelWork> work,
                  TCheckRecord check = {});
  // The same for values: `work` holds one entry per channel, none of them empty
  // (std::invalid_argument otherwise).
  TRecordPipeline(const TLayout& layout, TReadValueRecords read,
                  std::vector<TValueChannelWork> work, TCheckRecord check = {});
  // Stops the threads and waits for them.
  ~TRecordPipeline();
  TRecordPipeline(const TRecordPipeline&) = delete;
  TRecordPipeline& operator=(const TRecordPipeline&) = delete;

  // The samples of data record `record` per channel, after the channel's work; valid until
  // the next call. Records are taken one after the other from FirstRecord on. Raises the
  // error that reading this record raised (or one a channel's work raised, or `check`).
  // Never waits for a record that will not come: a record outside FirstRecord ..
  // FirstRecord + RecordCount - 1, one before the batch of the last record taken, and one
  // after the reading ended (stopped, or ended by an error at an earlier record) raise
  // std::logic_error.
  TChannelSamples Record(int32_t record);
  // The marks the work of channel `channel` left on the samples of the record taken last
  // (see TChannelWork), valid as long as its samples; null for a channel without work.
  const uint8_t* Held(int channel) const { return m_RecordHeld[static_cast<size_t>(channel)]; }

  // Ends the threads promptly (the reader between two records, a worker after its batch)
  // and waits for them; no record may be taken afterwards.
  void Stop();

  // Records in one batch, for the given record length.
  static int32_t RecordsPerBatch(int32_t samplesPerRecord);

private:
  static constexpr int32_t kBatchSamples = 1 << 16;

  struct TBatch {
    std::array<std::vector<int16_t>, kMaxChannels> Samples;
    std::array<std::vector<int32_t>, kMaxChannels> Wide;  // as read, when read wide
    std::array<std::vector<double>, kMaxChannels> Values;  // as made, when read as values
    std::array<std::vector<uint8_t>, kMaxChannels> Held;  // the work's marks, with work
    int32_t Count = 0;                                    // records read into the batch
    std::exception_ptr Error;  // raised reading record first + Count, when set
  };

  // Allocates the batches and starts the threads.
  void Start();
  // Reads `count` records from `first` on into `slot` from its record `at` on.
  void ReadInto(TBatch& slot, int32_t first, int32_t count, int32_t at);
  bool HasWork(size_t channel) const {
    if (m_Values) return static_cast<bool>(m_ValueWork[channel]);
    return m_Wide ? static_cast<bool>(m_WideWork[channel]) : static_cast<bool>(m_Work[channel]);
  }
  // Channel `channel`'s work on the first `count` samples of `slot`.
  void Work(size_t channel, TBatch& slot, int32_t count);
  // Points Held() at the marks of record `inBatch` of `slot`.
  void TakeHeld(TBatch& slot, int32_t inBatch);
  void ReadBatches();
  // Reads batch `batch` into its slot, record by record again when one read of all of it
  // raises: Count is then the records before the failing one, Error its error.
  void ReadBatch(int64_t batch);
  // On the calling thread: reads record `record` (the index-th) when it was not the last
  // one taken, and does each channel's work on it.
  TChannelSamples TakeOnCallingThread(int32_t record, int64_t index);
  void WorkBatches(int channel);
  TBatch& Slot(int64_t batch) { return m_Slots[static_cast<size_t>(batch % kSlots)]; }

  TLayout m_Layout;
  TReadRecords m_Read;
  std::vector<TChannelWork> m_Work;
  bool m_Wide = false;  // read as 32-bit integers
  TReadWideRecords m_ReadWide;
  std::vector<TWideChannelWork> m_WideWork;
  bool m_Values = false;  // read as values
  TReadValueRecords m_ReadValues;
  std::vector<TValueChannelWork> m_ValueWork;
  TCheckRecord m_Check;
  int32_t m_RecordsPerBatch = 1;
  int64_t m_BatchCount = 0;
  std::array<TBatch, kSlots> m_Slots;

  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  // Set under m_Mutex; the reader also looks between two records without it.
  std::atomic<bool> m_Stopping = false;
  // Guarded by m_Mutex.
  bool m_ReaderEnded = false;                    // no batch follows the ones read
  int64_t m_ReadBatches = 0;                     // batches read
  std::array<int64_t, kMaxChannels> m_Worked{};  // batches worked per channel
  int64_t m_Released = 0;                        // batches the consumer is done with
  std::exception_ptr m_WorkError;

  // The consumer's own.
  int64_t m_Current = -1;              // the batch the last record came from
  TChannelSamples m_CallingSamples{};  // on the calling thread: the one record's samples
  std::array<const uint8_t*, kMaxChannels> m_RecordHeld{};  // Held() of the record taken last
  bool m_Stopped = false;                                   // Stop was called
  bool m_Ended = false;  // on the calling thread: a read or a work failed

  std::vector<std::thread> m_Threads;
};

}  // namespace korvane
