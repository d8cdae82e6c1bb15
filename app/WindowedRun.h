// The window's side of a conversion run: the run in progress with its disabled windows, the
// progress window and the closing message.
#pragma once

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "Conversion.h"

class QWidget;

namespace korvane {

class IWindowDialogs;
class TForm2;

// A run holds the open recording from its start until it returns: its reading threads use the
// engine object, and its plan was made from the settings. While a TRunInProgress lives, `going`
// is set, so that every handler that would replace or close the recording, or start another
// run, refuses; and the windows it was given take no input (a progress window of its own, made
// without owner, stays live). When it goes, the windows take input again, each with the
// control that had the keyboard focus.
class TRunInProgress {
public:
  TRunInProgress(bool& going, std::initializer_list<QWidget*> windows);
  ~TRunInProgress();
  TRunInProgress(const TRunInProgress&) = delete;
  TRunInProgress& operator=(const TRunInProgress&) = delete;

  // The windows take input again before the run is over (its closing message is shown over
  // them); `going` stays set until this object goes.
  void EnableWindows();

private:
  struct TDisabledWindow {
    QPointer<QWidget> Window;
    QPointer<QWidget> Focus;  // its control with the keyboard focus
  };

  bool& m_Going;
  std::vector<TDisabledWindow> m_Disabled;  // the windows this run disabled
};

// What the window does while a run goes on (`run` has disabled it): shows the progress window
// once the run has started, lets pending messages be handled every few milliseconds of the
// run (before each run's first record, and before every record that follows a pause that long),
// moves the bar, and at the end gives the windows back and shows the closing message through
// `dialogs`.
class TWindowedRun : public IConversionObserver {
public:
  // Without `closingMessage` it serves several runs one after the other (Export events, one
  // per event): one progress window from the first run's start until this object goes, its
  // bar starting again with each run, and no closing message.
  TWindowedRun(TRunInProgress& run, QWidget& window, IWindowDialogs& dialogs,
               bool closingMessage = true);
  ~TWindowedRun() override;
  TWindowedRun(const TWindowedRun&) = delete;
  TWindowedRun& operator=(const TWindowedRun&) = delete;

  void Started(const TConversionPlan& plan) override;
  void ProcessMessages() override;
  bool Cancelled() override;
  void Progress(int position) override;
  void Clipped(std::span<const int64_t> perChannel) override;
  void AnnotationsLeftOut(int64_t count) override;
  // The closing message, with the clipped samples and the annotations left out for lying
  // outside the recording each on a line of its own when there were any.
  void Finished(TConversionResult result) override;

private:
  // The progress window goes and the windows come back, also after an error.
  void Close();

  TRunInProgress& m_Run;
  QWidget& m_Window;
  IWindowDialogs& m_Dialogs;
  std::unique_ptr<TForm2> m_Progress;
  bool m_ClosingMessage;
  // When pending messages were last handled; none before the first time.
  std::optional<std::chrono::steady_clock::time_point> m_MessagesHandled;
  std::string m_Clipped;  // the clipped samples in words, empty for none
  std::string m_LeftOut;  // the annotations left out in words, empty for none
};

}  // namespace korvane
