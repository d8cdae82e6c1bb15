// The main window's "Convert every signal": one WAV file per signal, the recording read once.
#include <thread>

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "EachSignal.h"
#include "Exceptions.h"
#include "Main.h"
#include "SysUtils.h"
#include "WindowedRun.h"
#include "uEDF.h"

namespace korvane {

namespace {

// The problem's words, naming the signal it keeps from converting.
std::string SignalProblemText(const TSignalRun& run, const std::string& problem) {
  return "Signal " + std::to_string(run.Signal) + ": " + problem;
}

// Raises what `raise` raises for the run, its words naming the signal.
template <class TRaise>
void RaiseNamingSignal(const TSignalRun& run, TRaise raise) {
  try {
    raise(run.Reading.Plan);
  } catch (const std::exception& e) {
    throw Exception(SignalProblemText(run, e.what()));
  }
}

// The closing message: how the run ended, how many files were written and where, those cut
// short by Cancel, and each error that ended a file.
QString ClosingText(std::span<const TSignalRun> runs, std::span<const TSignalOutcome> outcomes) {
  int written = 0;
  int cutShort = 0;
  TConversionResult result = TConversionResult::Complete;
  QStringList errors;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const TSignalOutcome& outcome = outcomes[i];
    if (outcome.Result == TConversionResult::Complete) {
      ++written;
    } else if (outcome.Result == TConversionResult::NotValid) {
      result = TConversionResult::NotValid;
      errors << QString::fromStdString(SignalProblemText(
          runs[i], outcome.Error.empty() ? std::string(ConversionResultText(*outcome.Result))
                                         : outcome.Error));
    } else {
      if (result == TConversionResult::Complete) result = TConversionResult::Cancelled;
      if (outcome.Result) ++cutShort;
    }
  }
  const QString folder = QDir::toNativeSeparators(
      QFileInfo(QString::fromStdString(runs.front().Reading.Plan.WavFileName)).absolutePath());
  QString text =
      QString::fromUtf8(ConversionResultText(result).data()) +
      QString("\n%1 of %2 files written to %3").arg(written).arg(runs.size()).arg(folder);
  if (cutShort > 0) text += QString("\n%1 cut short where the conversion stopped").arg(cutShort);
  for (const QString& error : errors) text += "\n" + error;
  return text;
}

}  // namespace

std::vector<TSignalRun> TFrmMain::EachSignalRunsNow(std::string& waiting) const {
  waiting.clear();
  if (!EDFFile) {
    waiting = ConversionProblemText(TConversionProblem::NoRecording());
    return {};
  }
  // A WAV file without a name is said at the click, as Convert says it.
  const TConversionTexts texts = CurrentTexts();
  if (Trim(texts.WavFileName).empty()) return {};
  std::vector<TSignalRun> runs =
      EachSignalRuns(*EDFFile, texts, WavFileStem(ConversionWavFileName(texts.WavFileName)));
  if (runs.empty()) waiting = "The recording holds no signal to convert, only annotations";
  for (const TSignalRun& run : runs) {
    if (ReadyToConvert(run.Reading.Plan.Problems)) continue;
    waiting = SignalProblemText(run, ConversionProblemText(run.Reading.Plan.Problems.front()));
    break;
  }
  return runs;
}

void TFrmMain::BtnConvertEachClick() {
  if (!EDFFile || m_Converting) return;
  // A subsample factor typed counts as when its box is left.
  EdtSubSampleExit();
  // As Convert: the button waits for settings to mend; a file that is the recording is refused
  // before the question, what the run's parts refuse after it.
  std::string waiting;
  const std::vector<TSignalRun> runs = EachSignalRunsNow(waiting);
  if (!waiting.empty()) throw EInvalidOperation(waiting);
  if (runs.empty()) {
    TConversionPlan unnamed;
    unnamed.Problems = {TConversionProblem::NoWavFileName()};
    RaiseFirstProblem(unnamed);
  }
  for (const TSignalRun& run : runs) RaiseNamingSignal(run, RaiseFileIsRecording);
  if (EachSignalRunFiles(EDFFile->FileName(), runs).FirstExisting() &&
      !m_Dialogs->AskYesNo(this, "Confirm", "Overwrite existing files?"))
    return;
  for (const TSignalRun& run : runs) RaiseNamingSignal(run, RaiseFirstProblem);

  TRunInProgress run = StartRun();
  std::vector<TSignalOutcome> outcomes;
  {
    // One progress window for all the files; it goes before the closing message.
    TWindowedRun observer(run, *this, *m_Dialogs, false);
    outcomes = RunEachSignal(EDFFile->FileName(), false, runs,
                             std::max(1u, std::thread::hardware_concurrency()), observer);
  }
  m_Dialogs->ShowMessage(this, TMessageIcon::None, QApplication::applicationDisplayName(),
                         ClosingText(runs, outcomes));
}

}  // namespace korvane
