// The conversion run: chosen EDF signals, high-pass filtered and summed, into a 16-bit WAV file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionRequest.h"

namespace korvane {

class TEDFFile;
class TRecordSource;
class TStream;

// How a run ended.
enum class TConversionResult {
  Cancelled,  // "Conversion Canceled"
  Complete,   // "Conversion complete"
  NotValid,   // "File is not Valid"
};

// The closing message of a run.
std::string_view ConversionResultText(TConversionResult result);

// The clipped samples of a run's channels in words ("12 samples clipped", stereo "12 samples
// clipped left, 0 right"); empty when none was.
std::string ClippedSamplesText(std::span<const int64_t> perChannel);

// The progress bar's maximum; positions run from 0 to it.
inline constexpr int kConversionProgressMax = 200;

// Round(200 x done / total), halves to the even neighbour; 200 when total is not positive.
int ConversionProgress(int64_t done, int64_t total);

// What the window (or the command) does while a run goes on. Every call comes from the
// run's own thread.
class IConversionObserver {
public:
  virtual ~IConversionObserver() = default;
  // The preparations are done and the WAV file is about to be created: the window
  // disables itself and shows the progress window.
  virtual void Started(const TConversionPlan& plan) { (void)plan; }
  // Once per data record, before it is read: let pending window messages be handled.
  virtual void ProcessMessages() {}
  // Polled after each data record: true ends the run there.
  virtual bool Cancelled() { return false; }
  // After each data record that did not end the run: the bar's new position, 0..200.
  virtual void Progress(int position) { (void)position; }
  // The writing is over and the WAV file closed without an error (complete or cancelled):
  // per output channel, the samples written that were clipped: held to the 16-bit range
  // because a value made on the way lay beyond -32768..32767 (the filtered or scaled value
  // once rounded, of the sample or of one summed into it, or the sum of its group of k). A
  // recorded sample at full scale written as it is was not clipped. Called just before
  // Finished.
  virtual void Clipped(std::span<const int64_t> perChannel) { (void)perChannel; }
  // With markers or a label track, once they are written (before Clipped): how many of the
  // recording's annotations were left out for lying outside it.
  virtual void AnnotationsLeftOut(int64_t count) { (void)count; }
  // The run is over and its WAV file closed, normally or by an error raised after Started;
  // result is the closing message to show (never Complete after an error). An error is
  // raised again after this call.
  virtual void Finished(TConversionResult result) { (void)result; }
};

// How a run reads and filters its records: both go through one record loop (the reader and
// the filters of TRecordPipeline), write the same bytes and make the same observer calls on
// the calling thread.
enum class TConversionThreads {
  // The next records are read on a thread of their own, a batch at a time, while the current
  // ones are summed and written, and each channel's filter runs on a thread of its own.
  // A record read ahead was whole when read; the file's size is asked again once a batch,
  // so a file that shrinks during the run fails at most a batch later than read record by
  // record, with the same error. Until the run returns, the reader thread uses `file`; the
  // calling thread only asks its FileSize.
  ReadAhead,
  // Everything on the calling thread, each record read and filtered when the run takes it:
  // a run fails exactly at the record whose read fails.
  Sequential,
};

// Reading ahead where the machine has a core to spare, else sequential.
TConversionThreads DefaultConversionThreads();

// Converts the open, valid recording `file` as `request` asks into the WAV file
// ConversionWavFileName(WavFileName), or WavFileName itself when WavFileNameAsGiven:
// - selects the chosen signals only; gain of each channel (65534 / (Digimax - Digimin)) x
//   ((Physimax - Physimin) / 1000), or 1 without a valid calibration;
// - with the filter on, one high-pass filter per channel, continuous over the records;
// - with a time window, only its samples: the filters start at its first sample and so do
//   the groups of k samples; without one, all of the recording;
// - at a level other than as recorded, each channel's value times the level's factor before
//   the sums: with the filter on, the filter's gain times the factor, so that the filter
//   rounds and holds its output as it does as recorded (to -32767..32767; a factor of 1
//   writes the bytes of as recorded); without it, the recorded value times the factor,
//   rounded half to even and held to -32768..32767;
//   normalised: a first pass over the window runs the same filters and sums unrounded and
//   writes nothing, to find the largest |sum| of either channel; the factor puts it at the
//   peak asked for (full scale 32767). That pass takes the progress bar's first half
//   (0..100), the writing its second; cancelled in it, the run makes no WAV file (a caller's
//   stream is emptied);
// - sums groups of k samples (which may span data records) into one output sample, held
//   to -32768..32767, and writes the WAV file in blocks of one data record's length:
//   the window's samples div k frames, the last block possibly incomplete;
// - a cancelled run or one ended by an error keeps a valid WAV file of the blocks done.
// - with Markers or LabelTrack, once the WAV file is finished (a cancelled run's too), the
//   recording's annotations are marked in it and written beside it (WriteEventMarks).
// Raises before the WAV file is touched when PlanConversion finds a problem: the last guard,
// for a door that let one through (RaiseFirstProblem).
// Errors while writing or reading are raised after the observer's Finished.
// Every observer call comes from the calling thread, in the same order whatever `threads`
// says; while the run goes on, nothing but the run may use `file`.
// With `output`, the WAV bytes go into that stream (emptied first; one in memory, say) and no
// file is named, made or removed; the stream holds the bytes the file would.
TConversionResult RunConversion(TEDFFile& file, const TConversionRequest& request,
                                IConversionObserver& observer,
                                TConversionThreads threads = TConversionThreads::Sequential,
                                TStream* output = nullptr);
// The same run handing its sound over as samples (stereo interleaved, channel 1 first) into
// `samples` (emptied first), with no WAV header, file or markers: the samples the WAV file's
// data would hold, for a sound played from memory.
TConversionResult RunConversion(TEDFFile& file, const TConversionRequest& request,
                                IConversionObserver& observer, TConversionThreads threads,
                                std::vector<int16_t>& samples);

// Makes the source of a run's records for its chosen signals (zero-based, in channel order) of
// `file`, the run's opening of the recording.
using TRecordSourceMaker =
    std::function<std::unique_ptr<TRecordSource>(TEDFFile& file, std::vector<int> chosen)>;
// The same run into its WAV file, its records taken from the source `records` makes in place
// of reading them through `file`'s engine; `file` still gives the header, the selection and
// the annotations. The bytes written are those of a run that reads them itself.
TConversionResult RunConversion(TEDFFile& file, const TConversionRequest& request,
                                IConversionObserver& observer, TConversionThreads threads,
                                const TRecordSourceMaker& records);

}  // namespace korvane
