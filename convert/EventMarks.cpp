// A run's annotations written out with its WAV file: markers inside it, a label track beside it.
#include "EventMarks.h"

#include <charconv>
#include <limits>
#include <optional>

#include "ConversionRequest.h"
#include "FileStream.h"
#include "uEDF.h"

namespace korvane {

namespace {

// Seconds with six decimals and a full stop.
std::string SecondsText(int64_t frame, int32_t sampleRate) {
  char buffer[64];
  // The caller checks that `sampleRate` is at least 1; frame 72000 at 48000 frames per second
  // gives 1.5, written as "1.500000".
  const double seconds = static_cast<double>(frame) / sampleRate;
  // `to_chars` does not follow the regional settings, so the separator is always a full stop. A
  // frame count divided by a rate of at least 1 has at most 19 whole digits, which fit the buffer
  // with the six decimals.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::vector<TWaveMarker> EventMarkers(std::span<const TEventFrame> events) {
  // Cue points hold 32-bit frame positions. A frame past this limit is skipped, and a longer
  // length is cut to it.
  constexpr int64_t kMaxFrame = std::numeric_limits<std::uint32_t>::max();
  std::vector<TWaveMarker> markers;
  for (const TEventFrame& event : events) {
    if (event.Frame < 0 || event.Frame > kMaxFrame) continue;
    TWaveMarker marker{static_cast<std::uint32_t>(event.Frame), std::nullopt, event.Text};
    // An event without a duration keeps an empty Length and becomes a plain cue point. One with a
    // duration becomes a region, even when its Length is 0.
    if (event.HasDuration)
      marker.Length = static_cast<std::uint32_t>(std::min(event.Length, kMaxFrame));
    markers.push_back(std::move(marker));
  }
  return markers;
}

std::string LabelTrackText(std::span<const TEventFrame> events, int32_t sampleRate) {
  std::string text;
  if (sampleRate < 1) return text;
  for (const TEventFrame& event : events) {
    text += SecondsText(event.Frame, sampleRate);
    text += '\t';
    // With a Length of 0 the end equals the start, so a point is written as a label of no length.
    text += SecondsText(event.Frame + event.Length, sampleRate);
    text += '\t';
    for (const char c : event.Text)
      text += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    text += '\n';
  }
  return text;
}

std::string LabelTrackFileName(const std::string& wavFileName) {
  return WavFileStem(wavFileName) + ".labels.txt";
}

int64_t WriteEventMarks(TEDFFile& file, const TConversionPlan& plan, bool markers, bool labels,
                        const std::string& wavFileName, TStream* output, int64_t framesWritten) {
  // When neither markers nor a label track are wanted, this returns 0 without reading the
  // annotations. A label track is only possible when writing to a file, not to a stream.
  if (!markers && !(labels && output == nullptr)) return 0;
  const TEDFAnnotationList annotations = ReadAnnotations(file);
  // `framesWritten` keeps the marks within the frames the file actually holds.
  const std::vector<TEventFrame> events = EventFrames(annotations, plan, framesWritten);
  if (markers) {
    const std::vector<TWaveMarker> waveMarkers = EventMarkers(events);
    if (output != nullptr) {
      AppendWaveMarkers(*output, waveMarkers);
    } else {
      // The finished WAV file is opened again so that the markers can be appended to its bytes.
      TFileStream stream(wavFileName, TFileMode::fmOpenReadWriteExclusive);
      AppendWaveMarkers(stream, waveMarkers);
    }
  }
  if (labels && output == nullptr) {
    const std::string text = LabelTrackText(events, plan.SampleRate);
    TFileStream stream(LabelTrackFileName(wavFileName), TFileMode::fmCreate);
    stream.WriteAt(0, text.data(), text.size());
  }
  // EventFrames drops annotations that lie outside the recording without counting them, so they
  // are counted here.
  return AnnotationsOutside(annotations);
}

}  // namespace korvane
