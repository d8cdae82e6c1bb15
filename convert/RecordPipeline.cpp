// The record loop of the conversion run: records read ahead, or read when taken.
#include "RecordPipeline.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace korvane {

// kBatchSamples is 65536, so 500 samples a record gives 65536 / 500 = 131 records a batch. A
// record longer than 65536 samples still gets 1. A length of zero or less is treated as 1, which
// gives 65536 records.
int32_t TRecordPipeline::RecordsPerBatch(int32_t samplesPerRecord) {
  return std::max<int32_t>(1, kBatchSamples / std::max<int32_t>(samplesPerRecord, 1));
}

TRecordPipeline::TRecordPipeline(const TLayout& layout, TReadRecords read,
                                 std::vector<TChannelWork> work, TCheckRecord check)
    : m_Layout(layout),
      m_Read(std::move(read)),
      m_Work(std::move(work)),
      m_Check(std::move(check)) {
  // Start clamps the layout, sizes the batches and, unless OnCallingThread, starts the threads. It
  // runs last so that every member the threads use is already set.
  Start();
}

TRecordPipeline::TRecordPipeline(const TLayout& layout, TReadWideRecords read,
                                 std::vector<TWideChannelWork> work, TCheckRecord check)
    : m_Layout(layout),
      m_Wide(true),
      m_ReadWide(std::move(read)),
      m_WideWork(std::move(work)),
      m_Check(std::move(check)) {
  // Channels is not clamped until Start, so it is clamped here. Missing entries become empty and
  // raise invalid_argument below. Extra entries are dropped.
  m_WideWork.resize(static_cast<size_t>(std::clamp(m_Layout.Channels, 1, kMaxChannels)));
  for (const TWideChannelWork& w : m_WideWork)
    if (!w) throw std::invalid_argument("A channel read as 32-bit integers needs its work");
  Start();
}

TRecordPipeline::TRecordPipeline(const TLayout& layout, TReadValueRecords read,
                                 std::vector<TValueChannelWork> work, TCheckRecord check)
    : m_Layout(layout),
      m_Values(true),
      m_ReadValues(std::move(read)),
      m_ValueWork(std::move(work)),
      m_Check(std::move(check)) {
  m_ValueWork.resize(static_cast<size_t>(std::clamp(m_Layout.Channels, 1, kMaxChannels)));
  for (const TValueChannelWork& w : m_ValueWork)
    if (!w) throw std::invalid_argument("A channel read as values needs its work");
  Start();
}

void TRecordPipeline::Start() {
  // Channels is held to 1..2, and a negative RecordCount becomes 0, which gives 0 batches, so the
  // threads end at once.
  m_Layout.Channels = std::clamp(m_Layout.Channels, 1, kMaxChannels);
  m_Layout.RecordCount = std::max<int32_t>(m_Layout.RecordCount, 0);
  m_Work.resize(static_cast<size_t>(m_Layout.Channels));
  m_RecordsPerBatch = m_Layout.OnCallingThread ? 1 : RecordsPerBatch(m_Layout.SamplesPerRecord);
  // This is a ceiling division. For 1000 records at 131 a batch, (1000 + 130) / 131 = 8 batches,
  // the last holding 1000 - 7 * 131 = 83 records.
  m_BatchCount = (int64_t{m_Layout.RecordCount} + m_RecordsPerBatch - 1) / m_RecordsPerBatch;
  // This is the per-channel buffer length of one batch, for example 131 * 500 = 65500 samples.
  const auto batchSamples = static_cast<size_t>(m_RecordsPerBatch) *
                            static_cast<size_t>(std::max<int32_t>(m_Layout.SamplesPerRecord, 0));
  // On the calling thread only slot 0 is used, so only it gets buffers. Otherwise all kSlots (8)
  // slots do.
  for (size_t s = 0; s < (m_Layout.OnCallingThread ? 1 : m_Slots.size()); ++s)
    for (int c = 0; c < m_Layout.Channels; ++c) {
      m_Slots[s].Samples[static_cast<size_t>(c)].resize(batchSamples);
      if (m_Wide) m_Slots[s].Wide[static_cast<size_t>(c)].resize(batchSamples);
      if (m_Values) m_Slots[s].Values[static_cast<size_t>(c)].resize(batchSamples);
      // Held buffers exist only for channels with work, which is why TakeHeld gives such channels
      // a null pointer.
      if (HasWork(static_cast<size_t>(c)))
        m_Slots[s].Held[static_cast<size_t>(c)].resize(batchSamples);
    }
  // Each record is read at offset 0 of slot 0 and worked in place, so these pointers stay fixed
  // for the pipeline's life.
  if (m_Layout.OnCallingThread) {
    for (int c = 0; c < m_Layout.Channels; ++c)
      m_CallingSamples[static_cast<size_t>(c)] = m_Slots[0].Samples[static_cast<size_t>(c)].data();
    return;
  }

  // A constructor that throws runs no destructor, and destroying a joinable std::thread terminates
  // the program. Stop therefore joins the threads started so far before the error goes on.
  try {
    m_Threads.emplace_back([this] { ReadBatches(); });
    for (int c = 0; c < m_Layout.Channels; ++c)
      if (HasWork(static_cast<size_t>(c))) m_Threads.emplace_back([this, c] { WorkBatches(c); });
  } catch (...) {
    Stop();
    throw;
  }
}

void TRecordPipeline::ReadInto(TBatch& slot, int32_t first, int32_t count, int32_t at) {
  // `at` is a record index within the slot, so record i of a batch starts at sample i *
  // SamplesPerRecord of each channel's array.
  const size_t offset = static_cast<size_t>(at) * static_cast<size_t>(m_Layout.SamplesPerRecord);
  if (m_Values) {
    TValueChannelSamples out{};
    for (int c = 0; c < m_Layout.Channels; ++c)
      out[static_cast<size_t>(c)] = slot.Values[static_cast<size_t>(c)].data() + offset;
    m_ReadValues(first, count, out);
  } else if (m_Wide) {
    TWideChannelSamples out{};
    for (int c = 0; c < m_Layout.Channels; ++c)
      out[static_cast<size_t>(c)] = slot.Wide[static_cast<size_t>(c)].data() + offset;
    m_ReadWide(first, count, out);
  } else {
    TChannelSamples out{};
    for (int c = 0; c < m_Layout.Channels; ++c)
      out[static_cast<size_t>(c)] = slot.Samples[static_cast<size_t>(c)].data() + offset;
    m_Read(first, count, out);
  }
}

// `count` is in samples, not records.
void TRecordPipeline::Work(size_t channel, TBatch& slot, int32_t count) {
  uint8_t* held = slot.Held[channel].data();
  if (m_Values)
    m_ValueWork[channel](slot.Values[channel].data(), slot.Samples[channel].data(), count, held);
  else if (m_Wide)
    m_WideWork[channel](slot.Wide[channel].data(), slot.Samples[channel].data(), count, held);
  else
    m_Work[channel](slot.Samples[channel].data(), count, held);
}

void TRecordPipeline::TakeHeld(TBatch& slot, int32_t inBatch) {
  const size_t first =
      static_cast<size_t>(inBatch) * static_cast<size_t>(m_Layout.SamplesPerRecord);
  for (size_t c = 0; c < static_cast<size_t>(m_Layout.Channels); ++c)
    m_RecordHeld[c] = HasWork(c) ? slot.Held[c].data() + first : nullptr;
}

TRecordPipeline::~TRecordPipeline() { Stop(); }

void TRecordPipeline::Stop() {
  // m_Stopping is set under the mutex so that a thread between testing its wait predicate and
  // sleeping cannot miss the notify below.
  m_Stopped = true;
  {
    const std::lock_guard lock(m_Mutex);
    m_Stopping = true;
  }
  m_Changed.notify_all();
  for (std::thread& thread : m_Threads)
    if (thread.joinable()) thread.join();
  // Clearing the threads makes a second Stop, such as the destructor's after an explicit one, join
  // nothing.
  m_Threads.clear();
}

void TRecordPipeline::ReadBatch(int64_t batch) {
  TBatch& slot = Slot(batch);
  slot.Count = 0;
  slot.Error = nullptr;
  // With FirstRecord 10 and 131 records a batch, batch 2 starts at record 10 + 262 = 272.
  const int32_t first = m_Layout.FirstRecord + static_cast<int32_t>(batch * m_RecordsPerBatch);
  const int32_t count = static_cast<int32_t>(std::min<int64_t>(
      m_RecordsPerBatch, int64_t{m_Layout.RecordCount} - batch * m_RecordsPerBatch));
  try {
    ReadInto(slot, first, count, 0);
    slot.Count = count;
    return;
  } catch (...) {
    // A one-record batch needs no retry, because its error already belongs to its record.
    if (count == 1) {
      slot.Error = std::current_exception();
      return;
    }
  }
  // Again record by record: the records before the one that fails are whole.
  for (int32_t i = 0; i < count && !m_Stopping.load(std::memory_order_relaxed); ++i) {
    try {
      ReadInto(slot, first + i, 1, i);
    } catch (...) {
      slot.Error = std::current_exception();
      return;
    }
    ++slot.Count;
  }
}

void TRecordPipeline::ReadBatches() {
  for (int64_t batch = 0; batch < m_BatchCount; ++batch) {
    {
      std::unique_lock lock(m_Mutex);
      // The consumer is on batch m_Released, so the reader may fill up to m_Released + 7. For
      // example, with m_Released 3 it may read up to batch 10, while batch 11 would need slot 3,
      // which is still in use.
      m_Changed.wait(lock, [&] { return m_Stopping || batch < m_Released + kSlots; });
      if (m_Stopping) break;
    }
    ReadBatch(batch);
    // A failed batch ends the reading. m_ReaderEnded is published under the same lock as
    // m_ReadBatches, so the consumer never sees one without the other.
    const bool last = Slot(batch).Error != nullptr;
    {
      const std::lock_guard lock(m_Mutex);
      m_ReadBatches = batch + 1;
      if (last) m_ReaderEnded = true;
    }
    m_Changed.notify_all();
    if (last) return;
  }
  {
    const std::lock_guard lock(m_Mutex);
    m_ReaderEnded = true;
  }
  m_Changed.notify_all();
}

void TRecordPipeline::WorkBatches(int channel) {
  const auto c = static_cast<size_t>(channel);
  for (int64_t batch = 0; batch < m_BatchCount; ++batch) {
    {
      std::unique_lock lock(m_Mutex);
      // A worker wakes for a batch that has been read, or when the reader ended. It returns if the
      // reader ended before reaching this batch.
      m_Changed.wait(lock, [&] { return m_Stopping || batch < m_ReadBatches || m_ReaderEnded; });
      if (m_Stopping || batch >= m_ReadBatches) return;
    }
    TBatch& slot = Slot(batch);
    try {
      // Only the Count whole records are worked. A batch whose first record failed is skipped, yet
      // it is still marked worked so the consumer can reach its error.
      if (slot.Count > 0) Work(c, slot, slot.Count * m_Layout.SamplesPerRecord);
    } catch (...) {
      {
        const std::lock_guard lock(m_Mutex);
        // Only the first work error is kept. The failing worker stops, and the consumer raises
        // that error at its next batch.
        if (!m_WorkError) m_WorkError = std::current_exception();
      }
      m_Changed.notify_all();
      return;
    }
    {
      const std::lock_guard lock(m_Mutex);
      m_Worked[c] = batch + 1;
    }
    m_Changed.notify_all();
  }
}

TRecordPipeline::TChannelSamples TRecordPipeline::TakeOnCallingThread(int32_t record,
                                                                      int64_t index) {
  TBatch& slot = m_Slots[0];
  // Taking the same record again returns its samples without reading again. If that record failed,
  // Count is 0 and its stored error is raised again.
  if (index != m_Current) {
    if (index < m_Current)
      throw std::logic_error("Record " + std::to_string(record) + " taken after later records");
    if (m_Ended) throw std::logic_error("Record taken after the reading ended");
    m_Current = index;
    // Count stays 0 until the read and every work succeed, so a failed record keeps raising its
    // own error when taken again.
    slot.Count = 0;
    try {
      ReadInto(slot, record, 1, 0);
      for (size_t c = 0; c < static_cast<size_t>(m_Layout.Channels); ++c)
        if (HasWork(c)) Work(c, slot, m_Layout.SamplesPerRecord);
    } catch (...) {
      m_Ended = true;
      slot.Error = std::current_exception();
      throw;
    }
    slot.Count = 1;
    TakeHeld(slot, 0);
  } else if (slot.Count == 0) {
    std::rethrow_exception(slot.Error);
  }
  return m_CallingSamples;
}

TRecordPipeline::TChannelSamples TRecordPipeline::Record(int32_t record) {
  if (m_Stopped) throw std::logic_error("Record taken from a stopped pipeline");
  // The index is computed in 64 bits, so a record far from FirstRecord cannot overflow the
  // subtraction.
  const int64_t index = int64_t{record} - m_Layout.FirstRecord;
  if (index < 0 || index >= m_Layout.RecordCount)
    throw std::logic_error(
        "Record " + std::to_string(record) + " is not one of the records " +
        std::to_string(m_Layout.FirstRecord) + ".." +
        std::to_string(int64_t{m_Layout.FirstRecord} + m_Layout.RecordCount - 1));
  if (m_Layout.OnCallingThread) return TakeOnCallingThread(record, index);
  // For index 300 at 131 records a batch, this gives batch 2 and record 38 within it.
  const int64_t batch = index / m_RecordsPerBatch;
  const auto inBatch = static_cast<int32_t>(index % m_RecordsPerBatch);
  if (batch < m_Current)
    throw std::logic_error("Record " + std::to_string(record) + " taken after later records");
  if (batch != m_Current) {
    std::unique_lock lock(m_Mutex);
    // The records of the batches before are done with: their slots may be read again.
    m_Released = std::max(m_Released, batch);
    m_Changed.notify_all();
    m_Changed.wait(lock, [&] {
      if (m_WorkError || m_Stopping) return true;
      // A batch the reader has not read and never will is not waited for.
      if (batch >= m_ReadBatches) return m_ReaderEnded;
      for (int c = 0; c < m_Layout.Channels; ++c)
        if (HasWork(static_cast<size_t>(c)) && m_Worked[static_cast<size_t>(c)] <= batch)
          return false;
      return true;
    });
    // A work error is raised even when this batch's own channels finished.
    if (m_WorkError) std::rethrow_exception(m_WorkError);
    if (m_Stopping || batch >= m_ReadBatches)
      throw std::logic_error("Record taken after the reading ended");
    // m_Current moves only after a successful wait, so a failed take waits again when retried.
    m_Current = batch;
  }
  TBatch& slot = Slot(batch);
  if (inBatch >= slot.Count) {
    // The record just past the whole ones is the one whose read failed, so it gets that failure's
    // error. Later records get logic_error.
    if (inBatch == slot.Count && slot.Error) std::rethrow_exception(slot.Error);
    throw std::logic_error("Record taken after the reading ended");
  }
  // `check` runs only in threaded mode, because a record read ahead may have become invalid since
  // it was read.
  if (m_Check) m_Check(record);
  TakeHeld(slot, inBatch);
  TChannelSamples samples{};
  // This points each channel at record inBatch's samples in the slot. They stay valid until the
  // reader reuses the slot, which waits for a later take to release it.
  for (int c = 0; c < m_Layout.Channels; ++c)
    samples[static_cast<size_t>(c)] =
        slot.Samples[static_cast<size_t>(c)].data() +
        static_cast<size_t>(inBatch) * static_cast<size_t>(m_Layout.SamplesPerRecord);
  return samples;
}

}  // namespace korvane
