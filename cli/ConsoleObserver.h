// The command's side of a conversion run: a progress bar on the terminal and Ctrl-C as CANCEL.
#pragma once

#include <string>
#include <vector>

#include "Conversion.h"

namespace korvane {

// Ctrl-C (SIGINT) sets a flag that every run polls as its cancel button; a second Ctrl-C
// ends the program at once.
void InstallInterruptHandler();
bool Interrupted();

// Shows a bar on standard error while that is a terminal (and not quiet), and cancels the
// run after Ctrl-C.
class TConsoleObserver : public IConversionObserver {
public:
  TConsoleObserver(std::string title, bool showProgress);

  void Started(const TConversionPlan& plan) override;
  bool Cancelled() override;
  void Progress(int position) override;
  void Clipped(std::span<const int64_t> perChannel) override;
  void AnnotationsLeftOut(int64_t count) override;
  void Finished(TConversionResult result) override;

  // The plan of the last run (empty before Started).
  const TConversionPlan& Plan() const { return m_Plan; }
  // The clipped frames of each channel of the last run (empty before its writing ended).
  const std::vector<int64_t>& ClippedFrames() const { return m_Clipped; }
  // The annotations outside the recording that the last run's markers or label track left out.
  int64_t LeftOutAnnotations() const { return m_LeftOut; }

private:
  void Draw(int position);

  std::string m_Title;
  bool m_ShowProgress;
  bool m_Drawn = false;
  int m_Position = -1;
  TConversionPlan m_Plan;
  std::vector<int64_t> m_Clipped;
  int64_t m_LeftOut = 0;
};

}  // namespace korvane
