// The window's side of a conversion run, and the run over a time window for Convert and Play.
#include "WindowedRun.h"

#include <algorithm>

#include <QApplication>
#include <QProgressBar>

#include "EventFrames.h"
#include "ShowProgress.h"
#include "WindowDialogs.h"

namespace korvane {

TWindowedRun::TWindowedRun(QWidget& window, IWindowDialogs& dialogs, bool closingMessage)
    : m_Window(window), m_Dialogs(dialogs), m_ClosingMessage(closingMessage) {}

TWindowedRun::~TWindowedRun() { Close(); }

void TWindowedRun::Started(const TConversionPlan&) {
  m_Clipped.clear();
  m_LeftOut.clear();
  m_Progress = std::make_unique<TForm2>();
  m_Progress->setWindowTitle("Converting...");
  m_Window.setEnabled(false);
  m_Progress->show();
}

void TWindowedRun::ProcessMessages() { QCoreApplication::processEvents(); }

bool TWindowedRun::Cancelled() { return m_Progress && m_Progress->Canceled(); }

void TWindowedRun::Progress(int position) {
  if (!m_Progress) return;
  QProgressBar* bar = m_Progress->ProgressBar1;
  position = std::min(position, bar->maximum());
  // Painting only when the bar moves keeps a run of many short records fast.
  if (position == bar->value()) return;
  bar->setValue(position);
  m_Progress->repaint();
}

void TWindowedRun::Clipped(std::span<const int64_t> perChannel) {
  m_Clipped = ClippedSamplesText(perChannel);
}

void TWindowedRun::AnnotationsLeftOut(int64_t count) { m_LeftOut = AnnotationsOutsideText(count); }

void TWindowedRun::Finished(TConversionResult result) {
  Close();
  if (!m_ClosingMessage) return;
  std::string message(ConversionResultText(result));
  if (!m_Clipped.empty()) message += "\n" + m_Clipped;
  if (!m_LeftOut.empty()) message += "\n" + m_LeftOut;
  m_Dialogs.ShowMessage(&m_Window, TMessageIcon::None, QApplication::applicationDisplayName(),
                        QString::fromUtf8(message));
}

void TWindowedRun::Close() {
  if (!m_Progress) return;
  m_Progress->hide();
  m_Window.setEnabled(true);
  m_Window.show();
  m_Window.raise();
  m_Window.activateWindow();
  m_Progress.reset();
}

TConversionResult RunConversionWindow(TEDFFile& file, const TConversionRequest& request,
                                      const TTimeWindow& window, IConversionObserver& observer,
                                      TStream* output) {
  TConversionRequest windowed = request;
  windowed.Window = window;
  return RunConversion(file, windowed, observer, DefaultConversionThreads(), output);
}

}  // namespace korvane
