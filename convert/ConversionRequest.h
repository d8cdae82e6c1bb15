// The rule book of a run: what a person asked for as values, the plan made of it against the
// open recording, and every problem found on the way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ConversionProblem.h"
#include "FormatSettings.h"
#include "SilentGaps.h"
#include "TimeWindow.h"
#include "uEDFAnnotations.h"
#include "uBandFilter.h"

namespace korvane {

class TEDFFile;

// The high-pass filter's cutoff when none is typed, in Hz.
inline constexpr double kDefaultCutoff = 0.01;

// How loud the WAV file is.
enum class TLevelMode {
  AsRecorded,  // the samples as the filter (or the recording) gives them
  Normalise,   // the largest written sample at a peak in dBFS (full scale: 32767)
  Gain,        // times a gain in dB
};

// The level's limits, in dB and dBFS.
inline constexpr double kMinGainDb = -40;
inline constexpr double kMaxGainDb = 60;
inline constexpr double kMinPeakDbfs = -30;
inline constexpr double kMaxPeakDbfs = 0;
inline constexpr double kDefaultPeakDbfs = -1;

// The level of a run: as recorded (today's bytes), a fixed gain, or normalised to a peak.
struct TLevel {
  TLevelMode Mode = TLevelMode::AsRecorded;
  double GainDb = 0;                   // with Gain
  double PeakDbfs = kDefaultPeakDbfs;  // with Normalise

  bool operator==(const TLevel&) const = default;
};

// The Butterworth filter for listening, after the high-pass.
enum class TBandPass {
  None,
  LowPass,
  BandPass,
};

// The filter's order when none is typed.
inline constexpr int32_t kDefaultBandOrder = 4;

// The filters for listening: a Butterworth low-pass or band-pass and notches, on the high-pass
// output (or the samples at the channel's gain) before the level and the rounding. Off by
// default: the WAV bytes stay as they are.
struct TBand {
  TBandPass Pass = TBandPass::None;
  double Low = 0;   // band-pass: the low edge, Hz
  double High = 0;  // low-pass: the cutoff; band-pass: the high edge, Hz
  int32_t Order = kDefaultBandOrder;
  std::vector<double> Notches = {};  // Hz, a notch of quality kNotchQuality each
  bool ZeroPhase = false;            // forward and backward: nothing moves in time

  // Whether any filter for listening is chosen.
  bool On() const { return Pass != TBandPass::None || !Notches.empty(); }
  bool operator==(const TBand&) const = default;
};

// What a channel is taken against: nothing (the signal itself), another signal of the
// recording, or the average of the recording's calibrated signals that share the channel's
// sampling frequency and physical dimension (annotation signals aside, the channel's own
// among them). With a reference the channel is derived: the difference of physical values.
enum class TReferenceKind {
  None,
  Signal,
  Average,
};

// A channel's reference as asked for.
struct TReference {
  TReferenceKind Kind = TReferenceKind::None;
  int32_t Signal = 0;  // with Signal: 1-based in a request, zero-based in a plan

  bool On() const { return Kind != TReferenceKind::None; }
  bool operator==(const TReference&) const = default;
};

// The scale of a derived channel: 65534 steps per 1000 physical units, the scale a filtered
// signal has (+-500 uV fill the sound of a signal recorded in uV).
inline constexpr double kDerivedStepsPerUnit = 65534.0 / 1000.0;

// A run as asked for, read from the window's controls or edf2wav's options. Texts typed by a
// person are read into it at the door; below it every setting is a value.
struct TConversionRequest {
  std::string WavFileName;          // its extension is replaced by ".wav" unless WavFileNameAsGiven
  bool WavFileNameAsGiven = false;  // edf2wav's -o: written exactly as named
  int32_t Channel1 = 1;             // 1-based signal of the first (or only) channel
  bool Stereo = false;
  int32_t Channel2 = 1;   // 1-based signal of the second channel (stereo only)
  double ReplayRate = 0;  // Hz, truncated to whole Hz for the WAV header
  int32_t SubSample = 1;  // k: input samples summed into one output frame
  // With k above 1: a low-pass and decimation by k in place of the sum (times k, at the
  // sum's level), so that nothing above the new half-rate folds back. Off by default.
  bool Resample = false;
  bool FilterOn = true;
  double Cutoff = kDefaultCutoff;  // Hz, with the filter on
  TTimeWindow Window;              // all of the recording by default
  TLevel Level = {};               // as recorded by default
  // The recording's annotations with the WAV file: as markers inside it (after its data), and
  // as a label track NAME.labels.txt beside it. Off by default: the WAV bytes stay as they are.
  bool Markers = false;
  bool LabelTrack = false;
  TBand Band = {};  // none by default
  // Each channel's reference (the second's in stereo only); none by default: the WAV bytes
  // stay as they are.
  TReference Reference1 = {};
  TReference Reference2 = {};
  // A discontinuous recording's gaps: joined by default; as silence, the sound keeps the
  // recording's clock. A continuous recording has none, whatever this says.
  TGapMode Gaps = TGapMode::Join;

  bool operator==(const TConversionRequest&) const = default;
};

// The values a run works with, and what stands in its way.
struct TConversionPlan {
  std::string WavFileName = {};  // the file written
  int32_t SampleRate = 0;        // R: the replay frequency, truncated to whole Hz
  int32_t SubSample = 1;         // k
  bool Resample = false;         // a low-pass and decimation by k in place of the sum (k > 1)
  int32_t Channel1 = 0;          // zero-based signal of channel 1
  int32_t Channel2 = 0;          // zero-based signal of channel 2 (stereo only)
  bool Stereo = false;
  bool FilterOn = false;
  double Cutoff = 0;             // Hz, with the filter on
  int32_t SamplesPerRecord = 0;  // r
  double SampleFrequency = 0;    // fs of channel 1 in Hz
  int32_t NrDataRecords = 0;
  int32_t Frames = 0;         // G = (SpanSamples + SilentSamples) div k output frames
  TTimeWindow Window = {};    // as the request gives it; all of the recording by default
  int64_t FirstSample = 0;    // the window's first sample of each channel
  int64_t SpanSamples = 0;    // the sample span's count, each channel: r x NrDataRecords for all
  TLevel Level = {};          // as the request gives it
  TBand Band = {};            // as the request gives it
  // Each channel's reference, its signal zero-based; the signals each derived channel's
  // reference takes (zero-based: the one signal, or those the average takes), none without.
  TReference Reference1 = {};
  TReference Reference2 = {};
  std::vector<int32_t> ReferenceSignals1 = {};
  std::vector<int32_t> ReferenceSignals2 = {};
  TGapMode Gaps = TGapMode::Join;      // as the request gives it
  // With Silence and the recording's record runs: the gaps inside the window, each written
  // as silence before the subsample step, and their samples in all.
  std::vector<TSilentGap> SilentGaps = {};
  int64_t SilentSamples = 0;
  TConversionProblems Problems = {};  // in the order found; the run needs none
};

// The WAV file a run writes for a name: its extension replaced by ".wav".
std::string ConversionWavFileName(const std::string& wavFileNameText);

// The WAV file a run of `request` writes: ConversionWavFileName of its name, or the name itself
// when WavFileNameAsGiven.
std::string RunWavFileName(const TConversionRequest& request);

// A WAV file's name without its ".wav" (any letter case; a name without it stays whole): the
// stem its label track and its clips are named after.
std::string WavFileStem(const std::string& wavFileName);

// Checks `request` against `file` (open and valid, or not) and returns the plan with every
// problem found: no recording, a channel outside the signals, stereo of two rates, a replay
// rate below 1 Hz or above the WAV header's, a subsample factor below 1, a cutoff the filter
// refuses, a time window outside the recording or one that makes no frame, an output too
// large for a WAV file, a level outside its range, a WAV file (or label track) that is the
// recording. Raises nothing, changes nothing, writes nothing.
// With gaps as silence, `recordRuns` gives where the records lie (ReadAnnotations' RecordRuns):
// the plan places the silence of the gaps inside the window and counts it in the frames and
// the output's size. Without it (or for a continuous recording) the plan has no gaps.
TConversionPlan PlanConversion(const TEDFFile& file, const TConversionRequest& request,
                               const std::vector<TEDFRecordRun>* recordRuns = nullptr);

// The last guard of a run: raises for the first of the plan's problems, as the part that
// refuses it would (a cutoff: the filter's range error; no recording: the engine's
// EDataFileHeaderInvalid; a text: EConvertError; a time window: ETimeWindow; the rest:
// ERangeError or EFCreateError), worded by ConversionProblemText. Returns when there is none.
void RaiseFirstProblem(const TConversionPlan& plan);

// Raises, as RaiseFirstProblem would, the first problem of a file the run would write that is
// the recording itself (the WAV file or its label track); returns when there is none. A door
// raises it before it asks whether to overwrite a file, since a yes would lose the recording.
void RaiseFileIsRecording(const TConversionPlan& plan);

// Whether the plan derives either channel from a reference.
bool Derived(const TConversionPlan& plan);

// The signals (zero-based) of `file` an average reference for signal `signal` takes: the
// calibrated signals other than annotation signals that share its samples per record and its
// physical dimension, in order, `signal` among them. None when `signal` has no calibration.
std::vector<int32_t> AverageReferenceSignals(const TEDFFile& file, int32_t signal);

// Whether two physical dimensions name the same unit: the same text once trimmed, a "u" for
// the micro sign ("uV" and "\xB5V" in the header's Latin-1, or its UTF-8 form) allowed.
bool SameDimension(const std::string& a, const std::string& b);

// The level's problem, if any: a gain outside kMinGainDb..kMaxGainDb, a peak outside
// kMinPeakDbfs..kMaxPeakDbfs (a value that is no number is outside).
std::optional<TConversionProblem> LevelProblem(const TLevel& level);

// The band's problems whatever the recording: an order outside 1..8, a band-pass whose low edge
// is not below its high one.
TConversionProblems BandProblems(const TBand& band);

// The sections of the band's filters for the sampling frequency `fs`: the Butterworth low-pass
// or band-pass, then a notch for each frequency. The band's frequencies must lie inside
// 0..fs/2 (PlanConversion's test).
TSos BandSections(const TBand& band, double fs);

// The default cutoff as the filter box shows it: 0.01 in the locale's notation.
std::string DefaultCutoffText(const FormatSettings& settings = DefaultFormatSettings());

// The time window two texts give (seconds or h:mm:ss; an empty or blank text leaves that end
// open); a text that is no time adds a NotATime problem to `problems` and leaves its end open.
TTimeWindow ReadTimeWindowTexts(const std::string& startText, const std::string& lengthText,
                                TConversionProblems& problems,
                                const FormatSettings& settings = DefaultFormatSettings());

}  // namespace korvane
