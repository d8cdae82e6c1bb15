// Tests of the frame sums: groups of k samples into frames, the blocks handed to the WAV
// writer, and the clipped samples counted on the way.
#include "FrameSums.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MemoryStream.h"
#include "TestWav.h"
#include "uWav.h"

namespace korvane {
namespace {

// One record as the sums take it: each channel's samples and the positions among them held
// on the way; samples `from` to `to` - 1 belong to the window (to < 0: all of them).
struct TRecord {
  std::vector<int16_t> left = {}, right = {};  // no right: mono
  std::vector<int32_t> heldLeft = {}, heldRight = {};
  int32_t from = 0;
  int32_t to = -1;
};

// The samples written for `records` summed k at a time into blocks of `blockFrames` frames,
// the last, incomplete block too unless the run was cancelled; and the clipped samples.
struct TSummed {
  std::vector<int16_t> Written;
  std::vector<int64_t> Clipped;
};

TSummed Sum(const std::vector<TRecord>& records, int32_t k, int32_t blockFrames, bool complete) {
  const bool stereo = !records.front().right.empty();
  const uint16_t channels = stereo ? 2 : 1;
  TMemoryStream stream;
  TWave wave;
  wave.OpenStream(stream);
  wave.SetupHeader(44100, channels, 1000);
  TBlockWriter writer(wave, channels * blockFrames);
  TFrameSums sums(k, writer);
  // A channel's marks: 1 at its held positions; none when it has none.
  const auto marks = [](const std::vector<int32_t>& held, size_t count) {
    std::vector<uint8_t> marked(held.empty() ? 0 : count, 0);
    for (const int32_t at : held) marked[static_cast<size_t>(at)] = 1;
    return marked;
  };
  for (const TRecord& r : records) {
    const std::vector<uint8_t> left = marks(r.heldLeft, r.left.size());
    const std::vector<uint8_t> right = marks(r.heldRight, r.right.size());
    TRecordSamples record;
    record.Samples = {r.left.data(), r.right.data()};
    record.Held = {left.empty() ? nullptr : left.data(), right.empty() ? nullptr : right.data()};
    record.From = r.from;
    record.To = r.to < 0 ? static_cast<int32_t>(r.left.size()) : r.to;
    if (stereo)
      sums.Add<2>(record);
    else
      sums.Add<1>(record);
  }
  writer.WriteCompleted();
  if (complete) sums.WriteTail();
  wave.Finish();
  return {testing::ParseWav(stream.Bytes()).Samples,
          std::vector<int64_t>(sums.Clipped().begin(), sums.Clipped().begin() + channels)};
}

TEST(FrameSumsTest, FramesAndTheSamplesClippedInThem) {
  // Counted by hand: a written sample is clipped when its sum lay outside -32768..32767 or
  // when it sums a sample held before (one of the held positions in the window).
  struct Case {
    const char* what;
    std::vector<TRecord> records;
    int32_t k;
    int32_t blockFrames;
    bool complete;
    std::vector<int16_t> written;
    std::vector<int64_t> clipped;
  } cases[] = {
      {"k 1: a held sample counts, samples at full scale as they came do not",
       {{.left = {32767, -32768, 32767, 5}, .heldLeft = {2}}},
       1,
       4,
       true,
       {32767, -32768, 32767, 5},
       {1}},
      {"k 2: sums of 32768 and -32769 are held",
       {{.left = {16384, 16384, -1, 0, -16384, -16385}}},
       2,
       3,
       true,
       {32767, -1, -32768},
       {2}},
      {"k 2: a held sample in a group whose sum fits; one after the window is not counted",
       {{.left = {32767, -20000, 7, 7, 32767, 9}, .heldLeft = {0, 4}, .to = 4}},
       2,
       2,
       true,
       {12767, 14},
       {1}},
      {"k 3: a group spanning records carries a held sample; the open group is not written",
       {{.left = {1, 2, 3, 32767}, .heldLeft = {3}}, {.left = {-30000, 5, 6, 7}}},
       3,
       4,
       true,
       {6, 2772},
       {1}},
      {"a window cutting the first and the last record: held samples outside do not count",
       {{.left = {9, 9, 1, 2}, .heldLeft = {0}, .from = 2},
        {.left = {3, 32767, 9, 9}, .heldLeft = {1, 2}, .to = 2}},
       1,
       4,
       true,
       {1, 2, 3, 32767},
       {1}},
      {"stereo: frames interleaved, each channel counted on its own",
       {{.left = {1, 2}, .right = {32767, 4}, .heldRight = {0}}},
       1,
       2,
       true,
       {1, 32767, 2, 4},
       {0, 1}},
      {"stereo, k 2: a held sum on the left, a held sample on the right",
       {{.left = {20000, 20000, 1, 1}, .right = {-1, -2, 32767, 0}, .heldRight = {2}}},
       2,
       2,
       true,
       {32767, -3, 2, 32767},
       {1, 1}},
      {"cancelled: the block in hand is neither written nor counted",
       {{.left = {32767, 1, 2, 3}, .heldLeft = {0}}, {.left = {32767, 5}, .heldLeft = {0}}},
       1,
       4,
       false,
       {32767, 1, 2, 3},
       {1}},
      {"complete: the last, incomplete block is written and counted",
       {{.left = {32767, 1, 2, 3}, .heldLeft = {0}}, {.left = {32767, 5}, .heldLeft = {0}}},
       1,
       4,
       true,
       {32767, 1, 2, 3, 32767, 5},
       {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TSummed summed = Sum(c.records, c.k, c.blockFrames, c.complete);
    EXPECT_EQ(summed.Written, c.written);
    EXPECT_EQ(summed.Clipped, c.clipped);
  }
}

}  // namespace
}  // namespace korvane
