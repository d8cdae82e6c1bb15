// What the fuzzing targets that write files share: a folder of the run for them, an observer
// that cancels a run, and the checks of a WAV file (with its markers) and of a label track
// read back.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Conversion.h"
#include "FuzzCheck.h"
#include "TestSupport.h"
#include "TestWav.h"
#include "WaveMarkers.h"
#include "WaveReader.h"

namespace korvane::fuzzing {

// A folder of this process for the files a target writes, removed at exit.
inline const std::filesystem::path& WorkFolder() {
  static const testing::TTempDir folder;
  return folder.Path();
}

// Removes what the last input wrote into the work folder.
inline void ClearWorkFolder() {
  for (const auto& entry : std::filesystem::directory_iterator(WorkFolder()))
    std::filesystem::remove_all(entry.path());
}

// Cancels a run at its `cancelAt`th poll (after that many records; never for 0).
class TCancelAtObserver : public IConversionObserver {
public:
  explicit TCancelAtObserver(int cancelAt) : m_CancelAt(cancelAt) {}
  bool Cancelled() override { return m_CancelAt > 0 && ++m_Polls >= m_CancelAt; }

private:
  int m_CancelAt = 0;
  int m_Polls = 0;
};

// A WAV file as a run left it: its bytes and header fields, and what the reader finds in it.
struct TWrittenWav {
  testing::TWavContents Header;
  TWaveSound Sound;
  int64_t Frames = 0;  // as the data chunk's size counts them
};

// Reads back the WAV file `path` of `channels` channels and checks that it is whole: the
// 44-byte header describes 16-bit PCM of those channels, the data chunk follows it and holds
// whole frames, the RIFF size counts every byte of the file, and whatever follows the data
// chunk is markers, which the reader finds with the same frames.
inline TWrittenWav ReadWrittenWav(const std::string& path, uint16_t channels) {
  TWrittenWav wav;
  wav.Header = testing::ReadWav(path);
  const testing::TWavContents& h = wav.Header;
  FUZZ_CHECK(h.TagsRight && h.Channels == channels && h.BitsPerSample == 16);
  FUZZ_CHECK(h.BlockAlign == 2 * channels && h.BytesPerSecond == h.SampleRate * h.BlockAlign);
  FUZZ_CHECK(h.RiffSize == h.Bytes.size() - 8);
  FUZZ_CHECK(h.DataSize % h.BlockAlign == 0 && 44 + uint64_t{h.DataSize} <= h.Bytes.size());
  wav.Frames = h.DataSize / h.BlockAlign;
  wav.Sound = ReadWaveFile(path);
  FUZZ_CHECK(wav.Sound.Channels == channels && wav.Sound.Frames() == wav.Frames);
  // Chunks after the data are there for markers only.
  FUZZ_CHECK((44 + uint64_t{h.DataSize} == h.Bytes.size()) == wav.Sound.Markers.empty());
  return wav;
}

// Every marker lies inside the sound: at most at the frame count, its region not beyond it.
inline void CheckMarkersInside(std::span<const TWaveMarker> markers, int64_t frames) {
  for (const TWaveMarker& marker : markers) {
    FUZZ_CHECK(marker.Frame <= frames);
    if (marker.Length) FUZZ_CHECK(marker.Frame + int64_t{*marker.Length} <= frames);
  }
}

// One line of a label track: start and end in seconds, and the text.
struct TLabelLine {
  double Start = 0;
  double End = 0;
  std::string Text;
};

namespace detail {

// Seconds as a label track writes them: digits, a full stop and six decimals.
inline double LabelSeconds(std::string_view text) {
  const std::size_t point = text.find('.');
  FUZZ_CHECK(point != std::string_view::npos && point > 0 && text.size() - point == 7);
  for (std::size_t i = 0; i < text.size(); ++i)
    FUZZ_CHECK(i == point || (text[i] >= '0' && text[i] <= '9'));
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  FUZZ_CHECK(result.ec == std::errc() && result.ptr == text.data() + text.size());
  return value;
}

}  // namespace detail

// Reads the label track `path` of a WAV file of `frames` frames at `rate` frames a second and
// checks that every line parses: "start<TAB>end<TAB>text" ended by a line end, 0 <= start <=
// end <= the sound's length, and a text without control characters.
inline std::vector<TLabelLine> ReadLabelTrack(const std::string& path, int64_t frames,
                                              int32_t rate) {
  const std::string text = testing::ReadFileBytes(path);
  FUZZ_CHECK(text.empty() || text.back() == '\n');
  const double length = static_cast<double>(frames) / rate + 5e-7;
  std::vector<TLabelLine> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(line.size() + 1);
    const std::size_t tab1 = line.find('\t');
    FUZZ_CHECK(tab1 != std::string_view::npos);
    const std::size_t tab2 = line.find('\t', tab1 + 1);
    FUZZ_CHECK(tab2 != std::string_view::npos);
    TLabelLine parsed;
    parsed.Start = detail::LabelSeconds(line.substr(0, tab1));
    parsed.End = detail::LabelSeconds(line.substr(tab1 + 1, tab2 - tab1 - 1));
    parsed.Text = line.substr(tab2 + 1);
    FUZZ_CHECK(parsed.Start <= parsed.End && parsed.End <= length);
    for (const char c : parsed.Text) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    lines.push_back(std::move(parsed));
  }
  return lines;
}

// The label track and the markers of one run tell the same events: a line per marker, at
// its frame and to the end of its region (a point's line ends where it starts).
inline void CheckLabelsMatchMarkers(std::span<const TLabelLine> lines,
                                    std::span<const TWaveMarker> markers, int32_t rate) {
  FUZZ_CHECK(lines.size() == markers.size());
  const auto near = [rate](double seconds, int64_t frame) {
    return std::abs(seconds - static_cast<double>(frame) / rate) <= 5.1e-7;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TWaveMarker& marker = markers[i];
    FUZZ_CHECK(near(lines[i].Start, marker.Frame));
    FUZZ_CHECK(near(lines[i].End, int64_t{marker.Frame} + marker.Length.value_or(0)));
    FUZZ_CHECK(lines[i].Text.size() == marker.Label.size());  // control characters as blanks
  }
}

}  // namespace korvane::fuzzing
