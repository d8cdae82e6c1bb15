// The last steps of the conversion run: frame sums, blocks, clipped samples.
#include "FrameSums.h"

#include <algorithm>
#include <span>
#include <utility>

#include "uWav.h"

namespace korvane {

// ---- TBlockWriter -------------------------------------------------------------------------

TBlockWriter::TBlockWriter(TWave& wave, int32_t blockSamples)
    : m_Wave(wave),
      m_BlockSamples(blockSamples),
      m_BatchBlocks(std::max<int32_t>(1, kBatchSamples / std::max<int32_t>(blockSamples, 1))),
      m_Block(static_cast<size_t>(blockSamples)) {}

void TBlockWriter::CompleteBlock() {
  // The block is copied into the writer at `m_Base`, which lets the caller start filling the same
  // buffer again from index 0.
  Store(m_BlockSamples);
  // Once `m_BatchBlocks` blocks are waiting, they go out in one write. With a block of 500
  // samples, a batch is 1048 blocks.
  if (++m_Pending == m_BatchBlocks) WriteCompleted();
}

void TBlockWriter::WriteCompleted() {
  if (m_Pending == 0) return;
  // Only the samples stored since the last write are flushed.
  m_Wave.FlushBlock(m_Pending * m_BlockSamples);
  m_Pending = 0;
}

// Nothing is flushed here; the incomplete block stays stored for the writer's Finish.
void TBlockWriter::WriteTail(int32_t count) { Store(count); }

void TBlockWriter::Store(int32_t count) {
  m_Wave.SetSamples(m_Base, std::span<const int16_t>(m_Block.data(), static_cast<size_t>(count)));
  m_Base += count;
}

// ---- TFrameSums ---------------------------------------------------------------------------

namespace {

// The marks set among `count`: a sum the compiler vectorises.
int64_t MarksSet(const uint8_t* marks, int32_t count) {
  int32_t n = 0;
  // Each mark is 0 or 1, so the sum is the number of set marks.
  for (int32_t i = 0; i < count; ++i) n += marks[i];
  return n;
}

}  // namespace

template <size_t ChannelCount>
void TFrameSums::Add(const TRecordSamples& record) {
  // With k = 1 each sample is copied as a frame; with a larger k the samples are summed in groups.
  if (m_SubSample == 1)
    AddFrames<ChannelCount>(record);
  else
    AddGroups<ChannelCount>(record);
}

template <size_t ChannelCount>
void TFrameSums::AddFrames(const TRecordSamples& record) {
  // Each sample is a frame of its own (no sum to hold): copied in mono, interleaved in
  // stereo; a frame is clipped when its sample was held.
  int16_t* out = m_Writer.Block().data();
  const int32_t blockSamples = m_Writer.BlockSamples();
  constexpr auto channels = static_cast<int32_t>(ChannelCount);
  int32_t stored = m_Stored;
  for (int32_t j = record.From; j < record.To;) {
    // The step is limited by the record's samples still to take and by the frames that still fit
    // in the block. For example, a stereo block of 1000 samples with 990 stored has room for 5
    // frames.
    const int32_t n = std::min(record.To - j, (blockSamples - stored) / channels);
    for (size_t c = 0; c < ChannelCount; ++c)
      if (record.Held[c] != nullptr) m_BlockClipped[c] += MarksSet(record.Held[c] + j, n);
    if constexpr (ChannelCount == 1) {
      std::copy_n(record.Samples[0] + j, n, out + stored);
      stored += n;
    } else {
      // Frame i goes at `stored`, with channel c at `stored + c`.
      for (int32_t i = 0; i < n; ++i, stored += channels)
        for (size_t c = 0; c < ChannelCount; ++c)
          out[stored + static_cast<int32_t>(c)] = record.Samples[c][j + i];
    }
    j += n;
    if (stored == blockSamples) {
      CompleteBlock();
      stored = 0;
    }
  }
  // The position in the block carries over to the next record.
  m_Stored = stored;
}

template <size_t ChannelCount>
void TFrameSums::AddGroups(const TRecordSamples& record) {
  int16_t* out = m_Writer.Block().data();
  const int32_t blockSamples = m_Writer.BlockSamples();
  // Without marks, none was held: the marks of as many samples, all 0.
  std::array<const uint8_t*, ChannelCount> held;
  for (size_t c = 0; c < ChannelCount; ++c) {
    // `m_NoMarks` only grows, and resizing fills it with zeros, so every index up to To - 1 reads
    // 0.
    if (record.Held[c] == nullptr && m_NoMarks.size() < static_cast<size_t>(record.To))
      m_NoMarks.resize(static_cast<size_t>(record.To));
    held[c] = record.Held[c] != nullptr ? record.Held[c] : m_NoMarks.data();
  }
  int32_t stored = m_Stored;
  // The countdown carries over between records, so a group can span them. With k = 4, two samples
  // from the end of one record and two from the start of the next make one frame.
  int32_t countdown = m_Countdown;
  std::array<int64_t, ChannelCount> sums;
  std::array<uint8_t, ChannelCount> groupHeld;  // the open group sums a sample held before
  for (size_t c = 0; c < ChannelCount; ++c) {
    sums[c] = m_Sums[c];
    groupHeld[c] = m_GroupHeld[c];
  }
  for (int32_t j = record.From; j < record.To; ++j) {
    for (size_t c = 0; c < ChannelCount; ++c) {
      sums[c] += record.Samples[c][j];
      // One held sample is enough to mark the whole group.
      groupHeld[c] |= held[c][j];
    }
    if (--countdown == 0) {
      for (size_t c = 0; c < ChannelCount; ++c) {
        // For example, with k = 2, 30000 + 10000 = 40000 is held to 32767 and counted as clipped.
        m_BlockClipped[c] += (groupHeld[c] != 0 || Clips(sums[c])) ? 1 : 0;
        // The sum is written as it is, not averaged, with the channels interleaved in order.
        out[stored++] = HeldSample(sums[c]);
        sums[c] = 0;
        groupHeld[c] = 0;
      }
      countdown = m_SubSample;
      if (stored == blockSamples) {
        CompleteBlock();
        stored = 0;
      }
    }
  }
  for (size_t c = 0; c < ChannelCount; ++c) {
    m_Sums[c] = sums[c];
    m_GroupHeld[c] = groupHeld[c];
  }
  m_Countdown = countdown;
  m_Stored = stored;
}

// The template bodies live in this file, so the mono and stereo versions are made here for other
// files to use.
template void TFrameSums::Add<1>(const TRecordSamples& record);
template void TFrameSums::Add<2>(const TRecordSamples& record);

template <size_t ChannelCount>
void TFrameSums::AddMade(const TRecordSamples& frames) {
  // Frames made elsewhere always take the copying path, whatever `m_SubSample` is.
  AddFrames<ChannelCount>(frames);
}

template void TFrameSums::AddMade<1>(const TRecordSamples& frames);
template void TFrameSums::AddMade<2>(const TRecordSamples& frames);

template <size_t ChannelCount>
void TFrameSums::AddSilence(int64_t count) {
  // A single buffer of 16384 zeros is reused, which keeps the memory bounded and each `To` within
  // 32 bits.
  constexpr int64_t kZeros = 1 << 14;
  if (m_Zeros.empty()) m_Zeros.assign(static_cast<size_t>(kZeros), 0);
  TRecordSamples zeros;
  // The marks stay null, so no zero is counted as clipped.
  for (size_t c = 0; c < ChannelCount; ++c) zeros.Samples[c] = m_Zeros.data();
  while (count > 0) {
    zeros.To = static_cast<int32_t>(std::min(count, kZeros));
    // `Add` is used rather than `AddFrames`, so the silence joins an open group and sums with the
    // samples before it.
    Add<ChannelCount>(zeros);
    count -= zeros.To;
  }
}

template void TFrameSums::AddSilence<1>(int64_t count);
template void TFrameSums::AddSilence<2>(int64_t count);

void TFrameSums::CountHandedOver() {
  // A block's clipped samples only join the total once the block is handed over, so a block that
  // is never handed over adds nothing.
  for (size_t c = 0; c < m_Clipped.size(); ++c) m_Clipped[c] += std::exchange(m_BlockClipped[c], 0);
}

void TFrameSums::CompleteBlock() {
  m_Writer.CompleteBlock();
  CountHandedOver();
}

void TFrameSums::WriteTail() {
  // The samples of a group that is not yet complete are left out of the tail.
  m_Writer.WriteTail(m_Stored);
  CountHandedOver();
}

}  // namespace korvane
