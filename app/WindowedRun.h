// The window's side of a conversion run: the progress window, the disabled main window, the
// closing message, and the run over a time window for Convert and Play.
#pragma once

#include <memory>
#include <string>

#include "Conversion.h"
#include "TimeWindow.h"

class QWidget;

namespace korvane {

class IWindowDialogs;
class TForm2;

// What the main window does while a run goes on: shows the progress window and disables
// itself once the run has started, lets pending messages be handled once per data record,
// moves the bar, and at the end comes back and shows the closing message through `dialogs`.
class TWindowedRun : public IConversionObserver {
public:
  // Without `closingMessage` the run ends without a message (one run of several).
  TWindowedRun(QWidget& window, IWindowDialogs& dialogs, bool closingMessage = true);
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
  // The progress window goes and the main window comes back, also after an error.
  void Close();

  QWidget& m_Window;
  IWindowDialogs& m_Dialogs;
  std::unique_ptr<TForm2> m_Progress;
  bool m_ClosingMessage;
  std::string m_Clipped;  // the clipped samples in words, empty for none
  std::string m_LeftOut;  // the annotations left out in words, empty for none
};

// RunConversion of `request` over the stretch `window` of the recording (all of it: the whole
// recording); it reads ahead where the machine has a core to spare. With `output` the WAV bytes
// go into that stream (Play's sound, in memory) instead of the file `request` names.
TConversionResult RunConversionWindow(TEDFFile& file, const TConversionRequest& request,
                                      const TTimeWindow& window, IConversionObserver& observer,
                                      TStream* output = nullptr);

}  // namespace korvane
