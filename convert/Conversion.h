// The conversion run: chosen EDF signals, high-pass filtered and summed, into a 16-bit WAV file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "FormatSettings.h"
#include "TimeWindow.h"

namespace korvane {

class TEDFFile;

// The settings of one run, exactly as the window's controls hold them (and as the command
// builds them), so that both give the same file.
struct ConversionSettings {
  std::string WavFileName;          // EdtWAVFilename: its extension is replaced by ".wav"
  bool WavFileNameAsGiven = false;  // the command line's: WavFileName is written as named
  std::string ReplayText;           // LblReplay: replay frequency (locale's decimal separator)
  std::string SubSampleText;        // EdtSubSample: subsample factor, a whole number >= 1
  std::string Channel1Text;         // EdtChannelNr1: 1-based signal of the first (or only) channel
  bool Stereo = false;              // CBStereo
  std::string Channel2Text;         // EdtChannelNr2: 1-based signal of the second channel
  bool FilterOn = true;             // RBHPOn
  std::string CutoffText;           // Edit14: cutoff in Hz (locale's decimal separator or ".")
  // The time window: its start and length as typed, in seconds or h:mm:ss (see
  // ParseTimeText); an empty text leaves that end open, both empty convert all of it.
  std::string WindowStartText;
  std::string WindowLengthText;
};

// How a run ended.
enum class TConversionResult {
  Cancelled,  // "Conversion Canceled"
  Complete,   // "Conversion complete"
  NotValid,   // "File is not Valid"
};

// The closing message of a run.
std::string_view ConversionResultText(TConversionResult result);

// The progress bar's maximum; positions run from 0 to it.
inline constexpr int ConversionProgressMax = 200;

// Round(200 x done / total), halves to the even neighbour; 200 when total is not positive.
int ConversionProgress(int32_t done, int32_t total);

// The WAV file a run writes for the name in EdtWAVFilename: its extension replaced by ".wav".
std::string ConversionWavFileName(const std::string& wavFileNameText);

// The values a run works with once its settings have been read.
struct TConversionPlan {
  std::string WavFileName;  // the file written
  int32_t SampleRate = 0;   // R: the replay frequency, truncated to whole Hz
  int32_t SubSample = 1;    // k
  int32_t Channel1 = 0;     // zero-based signal of channel 1
  int32_t Channel2 = 0;     // zero-based signal of channel 2 (stereo only)
  bool Stereo = false;
  bool FilterOn = false;
  double Cutoff = 0;             // Hz, with the filter on
  int32_t SamplesPerRecord = 0;  // r
  double SampleFrequency = 0;    // fs of channel 1 in Hz
  int32_t NrDataRecords = 0;
  int32_t Frames = 0;         // G = WindowSamples div k output frames
  TTimeWindow Window;         // as the settings give it; all of the recording by default
  int64_t FirstSample = 0;    // the window's first sample of each channel
  int64_t WindowSamples = 0;  // the window's samples of each channel: r x NrDataRecords for all
};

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

// Reads `settings` against the open recording `file` and returns the values a run works
// with, or raises for settings that do not convert: texts that are not numbers, a replay
// frequency below 1 Hz, a subsample factor below 1, a channel outside the signals
// (ERangeError), a file not open (EDataFileHeaderInvalid), two channels of different
// sampling frequency, a cutoff outside 0..fs/2, a time window text that is no time
// (EConvertError), a time window outside the recording or one that makes no output frame
// (ETimeWindow, a range error), and an output too large for a WAV file.
// Changes nothing, neither the file nor its signals' selection, and writes nothing.
TConversionPlan PlanConversion(const TEDFFile& file, const ConversionSettings& settings,
                               const FormatSettings& formatSettings = DefaultFormatSettings());

// Converts the open, valid recording `file` by `settings` into the WAV file
// ConversionWavFileName(WavFileName), or WavFileName itself when WavFileNameAsGiven:
// - selects the chosen signals only; gain of each channel (65534 / (Digimax - Digimin)) x
//   ((Physimax - Physimin) / 1000), or 1 without a valid calibration;
// - with the filter on, one high-pass filter per channel, continuous over the records;
// - with a time window, only its samples: the filters start at its first sample and so do
//   the groups of k samples; without one, all of the recording;
// - sums groups of k samples (which may span data records) into one output sample, held
//   to -32768..32767, and writes the WAV file in blocks of one data record's length:
//   the window's samples div k frames, the last block possibly incomplete;
// - a cancelled run or one ended by an error keeps a valid WAV file of the blocks done.
// Raises before the WAV file is touched for everything PlanConversion refuses.
// Errors while writing or reading are raised after the observer's Finished.
// Every observer call comes from the calling thread, in the same order whatever `threads`
// says; while the run goes on, nothing but the run may use `file`.
TConversionResult RunConversion(TEDFFile& file, const ConversionSettings& settings,
                                IConversionObserver& observer,
                                const FormatSettings& formatSettings = DefaultFormatSettings(),
                                TConversionThreads threads = TConversionThreads::Sequential);

}  // namespace korvane
