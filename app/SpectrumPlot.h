// The preview's small plot of the power spectrum of the selection (or of the stretch in view):
// dB against Hz for each shown signal, with each one's peak in the recording and in the sound.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "PowerSpectrum.h"
#include "PreviewView.h"

namespace korvane {

class TSpectrumPlot : public QWidget {
  Q_OBJECT
public:
  explicit TSpectrumPlot(QWidget* parent = nullptr);

  // A spectrum of each of `count` signals is on its way: the plot shows none until they come;
  // `title` says of which stretch ("the selection").
  void Expect(int count, const QString& title);
  // Signal `index`'s spectrum (no bins: none could be made), labelled `label`.
  void SetSpectrum(int index, const QString& label, TWelchSpectrum spectrum);
  // What the plot says instead of spectra (a stretch too short, an error).
  void SetMessage(const QString& text);
  // The plot runs from 0 Hz to this.
  void SetUpperFrequency(double frequency);
  // Asked for the replay settings when the peaks are written.
  std::function<TSoundRate()> SoundRate;

  // The frequency of signal `index`'s highest power up to the upper frequency.
  std::optional<double> PeakFrequency(int index) const;
  // The peak of signal `index` in words, as the plot writes it: its frequency in the recording
  // and in the sound, and its power.
  QString PeakText(int index) const;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  struct TCurve {
    QString Label;
    TWelchSpectrum Spectrum;
  };
  std::optional<std::size_t> PeakBin(int index) const;
  // PeakText for the replay settings `rate`.
  QString PeakText(int index, const TSoundRate& rate) const;

  QString m_Title;
  QString m_Message;
  std::vector<std::optional<TCurve>> m_Curves;
  double m_Upper = 0;
};

}  // namespace korvane
