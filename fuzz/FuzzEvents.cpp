// Fuzzing target: the annotations of a file made of the input (EDF+ or BDF+) through the
// record clock to markers, a label track and clips. Every marker must lie inside the sound,
// the WAV files read back hold the frames and the markers asked for, and every clip's file
// name is safe.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Conversion.h"
#include "EventClips.h"
#include "EventFrames.h"
#include "EventMarks.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "FuzzCheck.h"
#include "FuzzOutput.h"
#include "RecordClock.h"
#include "TestSettings.h"
#include "uEDFAnnotations.h"
#include "uEDFFile.h"

using namespace korvane;
using namespace korvane::fuzzing;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The clips' pads and lengths the input picks, the unusual ones among them.
constexpr double kPads[8] = {0, 0.1, 0.5, 1, 10, -1, kInfinity, kNaN};
constexpr double kLengths[8] = {kDefaultClipLength, 0, 0.001, 1, 1e9, -1, kInfinity, kNaN};
// The WAV file the clips are named after.
constexpr const char* kWavNames[4] = {"rec.wav", "REC.WAV", "rec", "rec.edf.wav"};
// After how many records the run with markers is cancelled: never, or after the first,
// second or third.
constexpr int kCancelAt[4] = {0, 1, 2, 3};

// The code point of the UTF-8 sequence at the start of `text`, which it removes; a broken
// sequence fails the check.
char32_t TakeCodePoint(std::string_view& text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 1;
  char32_t value = lead;
  if (lead >= 0x80) {
    FUZZ_CHECK(lead >= 0xC2 && lead <= 0xF4);
    length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    FUZZ_CHECK(text.size() >= length);
    value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      FUZZ_CHECK((byte(i) & 0xC0) == 0x80);
      value = value << 6 | (byte(i) & 0x3F);
    }
    constexpr char32_t kLowest[5] = {0, 0, 0x80, 0x800, 0x10000};
    FUZZ_CHECK(value >= kLowest[length] && value <= 0x10FFFF &&
               !(value >= 0xD800 && value <= 0xDFFF));
  }
  text.remove_prefix(length);
  return value;
}

// A clip's file name is `stem`, "_", its number (three digits at least), "_", a text and
// ".wav"; the text is UTF-8 of at most kMaxClipTextLength characters that no file system
// reads as a path or refuses: no separator, no control character, no blank, no character
// Windows refuses, no '.' or '_' at either end.
void CheckClipFileName(const std::string& name, const std::string& stem, int32_t number) {
  FUZZ_CHECK(name.starts_with(stem + "_") && name.ends_with(".wav"));
  std::string_view rest(name);
  rest.remove_prefix(stem.size() + 1);
  rest.remove_suffix(4);
  const std::size_t digits = rest.find('_');
  FUZZ_CHECK(digits != std::string_view::npos && digits >= 3);
  int32_t written = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    FUZZ_CHECK(rest[i] >= '0' && rest[i] <= '9');
    written = written * 10 + (rest[i] - '0');
  }
  FUZZ_CHECK(written == number);
  std::string_view text = rest.substr(digits + 1);
  FUZZ_CHECK(!text.empty());
  FUZZ_CHECK(text.front() != '.' && text.front() != '_');
  FUZZ_CHECK(text.back() != '.' && text.back() != '_');
  std::size_t characters = 0;
  while (!text.empty()) {
    const char32_t c = TakeCodePoint(text);
    ++characters;
    FUZZ_CHECK(c > 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F));
    FUZZ_CHECK(std::u32string_view(U"/\\:*?\"<>|").find(c) == std::u32string_view::npos);
  }
  FUZZ_CHECK(characters <= kMaxClipTextLength);
  // The clip lies beside the WAV file it is named after.
  FUZZ_CHECK(std::filesystem::path(name).parent_path() ==
             std::filesystem::path(stem).parent_path());
}

// Every event lies inside the sound of `frames` frames, in frame order.
void CheckEventsInside(std::span<const TEventFrame> events, int64_t frames) {
  for (std::size_t i = 0; i < events.size(); ++i) {
    const TEventFrame& e = events[i];
    FUZZ_CHECK(e.Frame >= 0 && e.Frame <= frames);
    FUZZ_CHECK(e.Length >= 0 && e.Frame + e.Length <= frames);
    FUZZ_CHECK(e.HasDuration || e.Length == 0);
    if (i > 0) FUZZ_CHECK(events[i - 1].Frame <= e.Frame);
  }
}

// Reads back the WAV file and the label track a run of `plan` with markers and a label
// track wrote, and checks that they hold what it asked for: the plan's frames (those written
// before a cancel) and the markers and lines of EventFrames for those frames.
void CheckMarkedRun(const TEDFAnnotationList& annotations, const TConversionPlan& plan,
                    TConversionResult result) {
  const uint16_t channels = plan.Stereo ? 2 : 1;
  const TWrittenWav wav = ReadWrittenWav(plan.WavFileName, channels);
  FUZZ_CHECK(result == TConversionResult::Complete ? wav.Frames == plan.Frames
                                                   : wav.Frames <= plan.Frames);
  const std::vector<TEventFrame> events =
      EventFrames(annotations, plan, result == TConversionResult::Complete ? -1 : wav.Frames);
  CheckEventsInside(events, wav.Frames);
  FUZZ_CHECK(wav.Sound.Markers == EventMarkers(events));
  CheckMarkersInside(wav.Sound.Markers, wav.Frames);
  const std::vector<TLabelLine> lines =
      ReadLabelTrack(LabelTrackFileName(plan.WavFileName), wav.Frames, plan.SampleRate);
  CheckLabelsMatchMarkers(lines, wav.Sound.Markers, plan.SampleRate);
}

}  // namespace

// The last three bytes choose the runs; the bytes before them are the recording.
// The last: the signal among those holding samples (bits 0-3), the subsample factor (bits
// 4-6), the filter (bit 7). The second last, for the run with markers: its time window (bits
// 0-1), a cancel after some records (bits 2-3), the WAV file's name (bits 4-5), a strict open
// (bit 6), the replay rate (bit 7). The third last, for the clips: the pad (bits 0-2), the
// length of an event without a duration (bits 3-5) and the text to match (bits 6-7).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t clipChoice = data[size - 3];
  const uint8_t runChoice = data[size - 2];
  const uint8_t signalChoice = data[size - 1];
  const std::string bytes(reinterpret_cast<const char*>(data), size - 3);
  if (NamesSignalsItHasNoRoomFor(bytes)) return 0;
  // Regional settings of a comma decimal: the label track keeps its full stops.
  static const ScopedFormatSettings comma(testing::CommaSettings());

  TEDFFile file;
  UseBytes(file, bytes, (runChoice & 0x40) != 0);
  try {
    file.SetActive(true);
  } catch (const EConvertError&) {
    return 0;  // an identification naming an impossible date
  }
  if (!file.IsValid()) return 0;
  const TEDFAnnotationList annotations = ReadAnnotations(file);
  if (annotations.Signals.empty()) return 0;
  FUZZ_CHECK(annotations.State == TEDFAnnotationsState::Complete);

  // The doors choose the events of the whole recording this way and report the others.
  const TRecordClock clock(annotations);
  const TChosenEvents chosen =
      EventsInStretch(annotations.Annotations, clock, 0, clock.RecordedLength());
  FUZZ_CHECK(chosen.Events.size() + static_cast<std::size_t>(chosen.Outside) ==
             annotations.Annotations.size());
  FUZZ_CHECK(chosen.Outside == AnnotationsOutside(annotations));

  std::vector<int32_t> sampled;  // 1-based signals holding samples
  for (int i = 0; i < file.SignalCount(); ++i)
    if (!IsAnnotationSignal(file, i)) sampled.push_back(i + 1);
  if (sampled.empty()) return 0;
  TConversionRequest request;
  request.WavFileName = (WorkFolder() / kWavNames[(runChoice >> 4) & 0x03]).string();
  request.WavFileNameAsGiven = true;
  request.Channel1 = sampled[(signalChoice & 0x0F) % sampled.size()];
  request.SubSample = 1 + ((signalChoice >> 4) & 0x07);
  request.FilterOn = (signalChoice & 0x80) != 0;
  request.ReplayRate = (runChoice & 0x80) ? 8000 : 44100;
  request.Markers = true;
  request.LabelTrack = true;
  const TConversionPlan whole = PlanConversion(file, request);
  if (!whole.Problems.empty()) return 0;

  // A run with markers and a label track over a time window of the recording, maybe cancelled.
  const double length = static_cast<double>(whole.SpanSamples) / whole.SampleFrequency;
  TConversionRequest marked = request;
  switch (runChoice & 0x03) {
    case 1: marked.Window.Start = length / 2; break;
    case 2: marked.Window.Length = length / 3; break;
    case 3: marked.Window = {length / 4, length / 2}; break;
    default: break;
  }
  const TConversionPlan plan = PlanConversion(file, marked);
  if (plan.Problems.empty()) {
    TCancelAtObserver observer(kCancelAt[(runChoice >> 2) & 0x03]);
    const TConversionResult result = RunConversion(file, marked, observer);
    CheckMarkedRun(annotations, plan, result);
  }

  // The clips of the chosen events: each one's stretch converts, under a safe name.
  TClipRequest clipRequest;
  clipRequest.Pad = kPads[clipChoice & 0x07];
  clipRequest.Length = kLengths[(clipChoice >> 3) & 0x07];
  const std::string& firstText = chosen.Events.empty() ? std::string() : chosen.Events.front().Text;
  switch (clipChoice >> 6) {
    case 1: clipRequest.Match = firstText.substr(firstText.size() / 2, 2); break;
    case 2: clipRequest.Match = "E"; break;
    case 3: clipRequest.Match = "\x7F"; break;
    default: break;
  }
  TEDFAnnotationList events = annotations;
  events.Annotations = chosen.Events;
  const std::string stem = WavFileStem(request.WavFileName);
  const std::vector<TEventClip> clips = EventClips(events, whole, clipRequest, stem);
  int32_t number = 0;
  for (const TEventClip& clip : clips) {
    FUZZ_CHECK(clip.Number > number);
    number = clip.Number;
    CheckClipFileName(clip.WavFileName, stem, clip.Number);
    FUZZ_CHECK(clip.Window.Start && clip.Window.Length);
    FUZZ_CHECK(*clip.Window.Start >= 0 && *clip.Window.Length > 0);
    FUZZ_CHECK(*clip.Window.Start + *clip.Window.Length <= length * (1 + 1e-12));
  }
  // The first clips are converted as the doors convert them: each one's stretch makes at
  // least a frame, and its WAV file and label track hold what it asked for.
  const std::size_t converted = std::min<std::size_t>(clips.size(), 2);
  for (std::size_t i = 0; i < converted; ++i) {
    const TConversionRequest clipRequestOfRun = ClipConversionRequest(request, clips[i]);
    const TConversionPlan clipPlan = PlanConversion(file, clipRequestOfRun);
    FUZZ_CHECK(clipPlan.Problems.empty() && clipPlan.Frames >= 1);
    const double fs = clipPlan.SampleFrequency;
    FUZZ_CHECK(std::abs(static_cast<double>(clipPlan.FirstSample) - *clips[i].Window.Start * fs) <
               0.5);
    FUZZ_CHECK(std::abs(static_cast<double>(clipPlan.SpanSamples) - *clips[i].Window.Length * fs) <
               0.5);
    IConversionObserver quiet;
    const TConversionResult result = RunEventClips(file, request, std::span(&clips[i], 1), quiet);
    FUZZ_CHECK(result == TConversionResult::Complete);
    CheckMarkedRun(annotations, clipPlan, result);
  }
  ClearWorkFolder();
  return 0;
}
