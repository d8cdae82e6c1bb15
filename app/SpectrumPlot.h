// The preview's small plot of the power spectrum of the selection (or of the stretch in view):
// dB against Hz for each shown signal, with each one's peak in the recording and in the sound,
// and the magnitude of the band for listening over it. The right button (or Shift and the left)
// dragged across frequencies marks a band; a click drops it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "ListeningBand.h"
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
  // The band for listening of signals sampled at `sampleFrequency`, drawn over the spectra
  // as its filter's magnitude (0 at the bottom, 1 at the top); none: nothing drawn.
  void SetBand(const std::optional<TListeningBand>& band, double sampleFrequency);
  const std::optional<TListeningBand>& Band() const { return m_Band; }
  // The frequency (Hz) at pixel column `x`, and the Hz between neighbouring columns; nullopt
  // while the plot shows no spectrum.
  std::optional<double> FrequencyAt(int x) const;
  double ColumnHz() const;

  // The frequency of signal `index`'s highest power up to the upper frequency.
  std::optional<double> PeakFrequency(int index) const;
  // The peak of signal `index` in words, as the plot writes it: its frequency in the recording
  // and in the sound, and its power.
  QString PeakText(int index) const;

  QSize sizeHint() const override;

Q_SIGNALS:
  // A drag marks the band between the frequencies `from` and `to`, `resolution` Hz a column;
  // `done` when the button is let go.
  void BandDragged(double from, double to, double resolution, bool done);
  // A click drops the band.
  void BandDropped();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  struct TCurve {
    QString Label;
    TWelchSpectrum Spectrum;
  };
  std::optional<std::size_t> PeakBin(int index) const;
  // The plot's rectangle, and the frequency at its right end (0: no spectrum yet).
  QRect PlotRect() const;
  double PlotUpper() const;
  // Whether a curve is of digital values (a signal without a calibration).
  bool DigitalCurves() const;
  // PeakText for the replay settings `rate`.
  QString PeakText(int index, const TSoundRate& rate) const;

  QString m_Title;
  QString m_Message;
  std::vector<std::optional<TCurve>> m_Curves;
  double m_Upper = 0;
  std::optional<TListeningBand> m_Band;
  double m_BandSampleFrequency = 0;
  std::optional<double> m_DragFrom;  // the frequency where a band drag started
  int m_DragX = 0;
  bool m_DragMoved = false;
};

}  // namespace korvane
