// The progress window of a conversion run: a progress bar and a CANCEL button.
#pragma once

#include <QWidget>

class QProgressBar;
class QPushButton;

namespace korvane {

// Shown, not modally, while a WAV file is written. It only remembers that CANCEL was
// clicked; the run sets its caption, moves its bar and polls Canceled. Closing it with the
// title bar's button only hides it.
class TForm2 : public QWidget {
  Q_OBJECT
public:
  explicit TForm2(QWidget* parent = nullptr);

  QProgressBar* const ProgressBar1;  // 0..200
  QPushButton* const Button1;        // "CANCEL"

  bool Canceled() const { return m_Canceled; }

private Q_SLOTS:
  void Button1Click();

private:
  bool m_Canceled = false;
};

}  // namespace korvane
