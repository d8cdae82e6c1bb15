// The window's side of a conversion run.
#include "WindowedRun.h"

#include <algorithm>

#include <QApplication>
#include <QProgressBar>
#include <QWidget>

#include "EventFrames.h"
#include "ShowProgress.h"
#include "WindowDialogs.h"

namespace korvane {

namespace {

// How long a run goes on between two turns of the message loop: short enough that the bar moves
// smoothly and Cancel answers at once, long enough that a recording of many short data records
// is not slowed by a turn per record.
constexpr std::chrono::milliseconds kMessagesInterval{5};

}  // namespace

TRunInProgress::TRunInProgress(bool& going, std::initializer_list<QWidget*> windows)
    : m_Going(going) {
  m_Going = true;
  // Disabling a window takes the keyboard focus from its controls, and from those of its child
  // windows; each is noted first and given back after.
  for (QWidget* window : windows)
    if (window && !window->testAttribute(Qt::WA_Disabled))
      m_Disabled.push_back({window, window->focusWidget()});
  for (const TDisabledWindow& disabled : m_Disabled) disabled.Window->setEnabled(false);
}

TRunInProgress::~TRunInProgress() {
  EnableWindows();
  m_Going = false;
}

void TRunInProgress::EnableWindows() {
  for (const TDisabledWindow& disabled : m_Disabled)
    if (disabled.Window) disabled.Window->setEnabled(true);
  for (const TDisabledWindow& disabled : m_Disabled)
    if (disabled.Focus && disabled.Focus->isEnabled())
      disabled.Focus->setFocus(Qt::OtherFocusReason);
  m_Disabled.clear();
}

TWindowedRun::TWindowedRun(TRunInProgress& run, QWidget& window, IWindowDialogs& dialogs,
                           bool closingMessage)
    : m_Run(run), m_Window(window), m_Dialogs(dialogs), m_ClosingMessage(closingMessage) {}

TWindowedRun::~TWindowedRun() { Close(); }

void TWindowedRun::Started(const TConversionPlan&) {
  m_Clipped.clear();
  m_LeftOut.clear();
  m_MessagesHandled.reset();  // every run lets messages be handled before its first record
  if (m_Progress) {
    // The next run of several: its bar starts again.
    m_Progress->ProgressBar1->setValue(0);
    return;
  }
  m_Progress = std::make_unique<TForm2>();
  m_Progress->setWindowTitle("Converting...");
  m_Progress->show();
}

void TWindowedRun::ProcessMessages() {
  const auto now = std::chrono::steady_clock::now();
  if (m_MessagesHandled && now - *m_MessagesHandled < kMessagesInterval) return;
  QCoreApplication::processEvents();
  m_MessagesHandled = std::chrono::steady_clock::now();
}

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
  // One run of several: the progress window stays, and the windows take no input, until the
  // last one has ended (this object goes).
  if (!m_ClosingMessage) return;
  Close();
  std::string message(ConversionResultText(result));
  if (!m_Clipped.empty()) message += "\n" + m_Clipped;
  if (!m_LeftOut.empty()) message += "\n" + m_LeftOut;
  m_Dialogs.ShowMessage(&m_Window, TMessageIcon::None, QApplication::applicationDisplayName(),
                        QString::fromUtf8(message));
}

void TWindowedRun::Close() {
  if (!m_Progress) return;
  m_Progress->hide();
  m_Run.EnableWindows();
  m_Window.show();
  m_Window.raise();
  m_Window.activateWindow();
  m_Progress.reset();
}

}  // namespace korvane
