// The last steps of the conversion run: groups of k samples summed into output frames, the
// frames written to the WAV writer a block at a time, and the samples clipped on the way.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Types.h"

namespace korvane {

class TWave;

// Every written sample lies in -32768..32767. A value the run makes on the way (a filtered or
// scaled value once rounded, the sum of a group of k samples) that lies outside is held to
// the nearer end, and the written sample it goes into counts as clipped. Nothing else is
// clipped: a recorded sample at full scale is written as it is. (The high-pass filter's own
// 16-bit output stops at -32767..32767 and notes what lay beyond -32768..32767 in the same
// way, THPFilter::SetHeldMarks.)
inline constexpr int32_t kSampleLowest = -32768;
inline constexpr int32_t kSampleHighest = 32767;

// Whether holding `value` to the range of a written sample changes it.
template <class TValue>
constexpr bool Clips(TValue value) {
  return value < kSampleLowest || value > kSampleHighest;
}

// A whole value (a sum, a rounded value) held to the range of a written sample; a value
// that is not a number is 0.
template <class TValue>
constexpr int16_t HeldSample(TValue value) {
  if (value > kSampleHighest) return static_cast<int16_t>(kSampleHighest);
  if (value < kSampleLowest) return static_cast<int16_t>(kSampleLowest);
  if (!(value == value)) return 0;
  return static_cast<int16_t>(value);
}

// Hands the output to the writer one block (a record's length of frames) at a time, and
// writes the completed blocks in batches of about a megabyte: the file holds the same
// bytes as with one write per block, at a fraction of the system calls.
class TBlockWriter {
public:
  TBlockWriter(TWave& wave, int32_t blockSamples);

  int32_t BlockSamples() const { return m_BlockSamples; }
  // The block in hand, to be filled from index 0.
  TDynSmallIntArray& Block() { return m_Block; }

  // The block in hand is full: store it in the writer.
  void CompleteBlock();
  // Writes the blocks completed and not yet written.
  void WriteCompleted();
  // Stores the first `count` samples of the block in hand: the last, incomplete block,
  // written by the writer's Finish.
  void WriteTail(int32_t count);

private:
  static constexpr int32_t kBatchSamples = 1 << 19;

  void Store(int32_t count);

  TWave& m_Wave;
  int32_t m_BlockSamples;
  int32_t m_BatchBlocks;
  TDynSmallIntArray m_Block;
  int32_t m_Base = 0;     // writer index of the block in hand
  int32_t m_Pending = 0;  // blocks stored and not yet written
};

// One record's samples as the sums take them: for each channel the record's 16-bit samples
// and a mark a sample, 1 for each that was held on the way (null: none was); samples From
// to To - 1 of the record belong to the run's time window.
struct TRecordSamples {
  std::array<const int16_t*, 2> Samples{};
  std::array<const uint8_t*, 2> Held{};
  int32_t From = 0;
  int32_t To = 0;
};

// Sums groups of k samples of each channel, which may span records, into one output frame
// each (channels interleaved, each sum held to 16 bits) and hands the frames to the writer.
// Counts per channel the clipped samples of the blocks handed over: a frame whose sum was
// held, or that sums a sample held before. The channel count is a template argument: the
// mono and the stereo run share this loop, and the compiler unrolls the loop over the
// channels, so neither pays for the other.
class TFrameSums {
public:
  TFrameSums(int32_t subSample, TBlockWriter& writer)
      : m_SubSample(subSample), m_Countdown(subSample), m_Writer(writer) {}

  // Adds samples From..To - 1 of each of the first ChannelCount channels (1 or 2).
  template <size_t ChannelCount>
  void Add(const TRecordSamples& record);
  // Adds frames made elsewhere (a resampling run's): samples From..To - 1 of each channel,
  // each a frame as it is, clipped when its mark is set.
  template <size_t ChannelCount>
  void AddMade(const TRecordSamples& frames);
  // Adds `count` samples of 0 to each of the first ChannelCount channels (the silence of a
  // gap), a bounded block at a time: groups of k may span its edges as they span records.
  template <size_t ChannelCount>
  void AddSilence(int64_t count);
  // Hands the frames of the last, incomplete block to the writer (a complete run's end).
  void WriteTail();

  // Per channel: the clipped samples among those handed to the writer.
  const std::array<int64_t, 2>& Clipped() const { return m_Clipped; }

private:
  // k = 1: each sample a frame.
  template <size_t ChannelCount>
  void AddFrames(const TRecordSamples& record);
  // k > 1: the sums of groups of k.
  template <size_t ChannelCount>
  void AddGroups(const TRecordSamples& record);
  // The block in hand is full: hand it to the writer and count its clipped samples.
  void CompleteBlock();
  // The clipped samples of the block just handed over join the count.
  void CountHandedOver();

  int32_t m_SubSample;
  int32_t m_Countdown;  // samples still to add before the next frame
  TBlockWriter& m_Writer;
  int32_t m_Stored = 0;                     // samples of the block in hand
  std::array<int64_t, 2> m_Sums{};          // the open group's sum per channel
  std::array<uint8_t, 2> m_GroupHeld{};     // the open group sums a sample held before
  std::vector<uint8_t> m_NoMarks;           // the marks of a channel without any: all 0
  std::vector<int16_t> m_Zeros;             // a block of silence
  std::array<int64_t, 2> m_BlockClipped{};  // clipped samples of the block in hand
  std::array<int64_t, 2> m_Clipped{};       // of the blocks handed over
};

}  // namespace korvane
