// The preview's small plot of the power spectrum of the selection or of the stretch in view.
#include "SpectrumPlot.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ReplayFrequency.h"
#include "SpectralPicture.h"

namespace korvane {

namespace {

// A colour per signal, as many as a preview shows.
const QColor kCurveColours[] = {QColor(20, 40, 140), QColor(200, 70, 20)};

// The index is taken modulo the table size, so any number of curves gets a colour. With two
// colours, curve 2 gets the first one again.
QColor CurveColour(std::size_t index) { return kCurveColours[index % std::size(kCurveColours)]; }

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TSpectrumPlot::TSpectrumPlot(QWidget* parent) : QWidget(parent) {
  setObjectName("SpectrumPlot");
  // The width is at least 24 average characters. The fixed horizontal policy keeps it at
  // sizeHint's 34 characters, while the height takes whatever the layout gives.
  setMinimumWidth(fontMetrics().averageCharWidth() * 24);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

QSize TSpectrumPlot::sizeHint() const { return {fontMetrics().averageCharWidth() * 34, 200}; }

// Empty slots mean "waiting": paint shows "Computing..." while any slot is empty and nothing can
// be drawn. A negative count gives no slots. Clearing the message lets the curves show again.
void TSpectrumPlot::Expect(int count, const QString& title) {
  m_Title = title;
  m_Message.clear();
  m_Curves.assign(static_cast<std::size_t>(std::max(count, 0)), std::nullopt);
  update();
}

void TSpectrumPlot::SetSpectrum(int index, const QString& label, TWelchSpectrum spectrum) {
  // An index outside the slots made by the last Expect is ignored. So a spectrum arriving after an
  // Expect with fewer signals is dropped.
  if (index < 0 || index >= static_cast<int>(m_Curves.size())) return;
  m_Curves[static_cast<std::size_t>(index)] = TCurve{label, std::move(spectrum)};
  update();
}

void TSpectrumPlot::SetMessage(const QString& text) {
  m_Message = text;
  update();
}

void TSpectrumPlot::SetUpperFrequency(double frequency) {
  m_Upper = frequency;
  update();
}

void TSpectrumPlot::SetBand(const std::optional<TListeningBand>& band, double sampleFrequency) {
  m_Band = band;
  // The band is drawn only while this is above 0.
  m_BandSampleFrequency = sampleFrequency;
  update();
}

QRect TSpectrumPlot::PlotRect() const {
  const QFontMetrics metrics = fontMetrics();
  const int line = metrics.height();
  // The peaks under the plot, two lines each; "digital" beside the scale for digital values.
  const int curves = static_cast<int>(m_Curves.size());
  // Two lines per curve, and one pair even with no curves, plus 2 px. With a line of 15 px and two
  // curves: 2*2*15+2 = 62.
  const int bottomText = std::max(curves, 1) * 2 * line + 2;
  const int unitWidth = DigitalCurves() ? metrics.horizontalAdvance("digital") : 0;
  const int left = std::max(metrics.horizontalAdvance("-000"), unitWidth) + 8;
  // The top leaves the title line plus 6 px. The height loses the title, the Hz labels, two 6 px
  // gaps and the peak text. With a height of 200, a line of 15 and two curves: 200-15-6-15-6-62 =
  // 96. Both sizes are kept at least 10 px, so the divisions by width-1 and height-1 elsewhere
  // never see zero.
  return {left, line + 6, std::max(width() - left - 8, 10),
          std::max(height() - line - 6 - line - 6 - bottomText, 10)};
}

bool TSpectrumPlot::DigitalCurves() const {
  return std::any_of(m_Curves.begin(), m_Curves.end(),
                     [](const std::optional<TCurve>& c) { return c && c->Spectrum.Digital; });
}

double TSpectrumPlot::PlotUpper() const {
  // The set frequency wins. Otherwise the first curve that has arrived gives its half sampling
  // frequency. With none yet, the result is 0.
  if (m_Upper > 0) return m_Upper;
  for (const std::optional<TCurve>& curve : m_Curves)
    if (curve) return curve->Spectrum.HalfSampleFrequency();
  return 0;
}

std::optional<double> TSpectrumPlot::FrequencyAt(int x) const {
  const double upper = PlotUpper();
  const QRect plot = PlotRect();
  // A zero, negative or NaN upper gives nullopt, because the negated comparison is true for NaN as
  // well.
  if (!(upper > 0)) return std::nullopt;
  // Example: plot left 40, width 101, x 90 gives 50/100 = 0.5, so an upper of 128 Hz gives 64 Hz.
  // Columns beyond either edge are clamped to 0 Hz or the upper frequency.
  return std::clamp(static_cast<double>(x - plot.left()) / (plot.width() - 1), 0.0, 1.0) * upper;
}

// Hz per pixel column, sent as the resolution of BandDragged. It is 0 while there is no upper
// frequency.
double TSpectrumPlot::ColumnHz() const { return PlotUpper() / (PlotRect().width() - 1); }

void TSpectrumPlot::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const bool bandButton =
      event->button() == Qt::RightButton ||
      (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
  // Any press ends an earlier drag first, so a press that does not start a band leaves no drag
  // behind.
  m_DragFrom.reset();
  // Presses up to 2 px beside the plot still count; FrequencyAt clamps them to the ends. If
  // FrequencyAt gives nullopt (no spectrum), m_DragFrom stays empty and no drag starts.
  if (!bandButton || !PlotRect().adjusted(-2, 0, 2, 0).contains(at)) return;
  m_DragFrom = FrequencyAt(at.x());
  m_DragX = at.x();
  m_DragMoved = false;
}

void TSpectrumPlot::mouseMoveEvent(QMouseEvent* event) {
  if (!m_DragFrom) return;
  const int x = event->position().toPoint().x();
  // Moves of up to 3 px still count as a click. Once past that, the drag stays "moved" even if the
  // pointer comes back near its start.
  if (std::abs(x - m_DragX) > 3) m_DragMoved = true;
  if (!m_DragMoved) return;
  if (const std::optional<double> to = FrequencyAt(x))
    Q_EMIT BandDragged(*m_DragFrom, *to, ColumnHz(), false);
}

void TSpectrumPlot::mouseReleaseEvent(QMouseEvent* event) {
  // The drag ends whatever happens next. A release without movement drops the band instead of
  // marking one.
  const std::optional<double> from = std::exchange(m_DragFrom, std::nullopt);
  if (!from) return;
  if (!m_DragMoved) {
    Q_EMIT BandDropped();
    return;
  }
  if (const std::optional<double> to = FrequencyAt(event->position().toPoint().x()))
    Q_EMIT BandDragged(*from, *to, ColumnHz(), true);
}

std::optional<std::size_t> TSpectrumPlot::PeakBin(int index) const {
  if (index < 0 || index >= static_cast<int>(m_Curves.size())) return std::nullopt;
  const std::optional<TCurve>& curve = m_Curves[static_cast<std::size_t>(index)];
  if (!curve || curve->Spectrum.Power.empty()) return std::nullopt;
  const TWelchSpectrum& spectrum = curve->Spectrum;
  std::size_t peak = 0;
  // Bin 0 is the starting candidate. Bins above m_Upper are skipped only while m_Upper is above 0;
  // otherwise every bin competes. The strict comparison keeps the lowest bin among equal powers.
  for (std::size_t k = 1; k < spectrum.Power.size(); ++k)
    if ((m_Upper <= 0 || spectrum.Frequency(k) <= m_Upper) &&
        spectrum.Power[k] > spectrum.Power[peak])
      peak = k;
  return peak;
}

std::optional<double> TSpectrumPlot::PeakFrequency(int index) const {
  const std::optional<std::size_t> bin = PeakBin(index);
  if (!bin) return std::nullopt;
  return m_Curves[static_cast<std::size_t>(index)]->Spectrum.Frequency(*bin);
}

QString TSpectrumPlot::PeakText(int index) const {
  // Without a SoundRate callback, a default TSoundRate is used, and PeakText then writes the
  // "heard at" part only if Known() is true for it.
  return PeakText(index, SoundRate ? SoundRate() : TSoundRate{});
}

QString TSpectrumPlot::PeakText(int index, const TSoundRate& rate) const {
  const std::optional<std::size_t> bin = PeakBin(index);
  if (!bin) return {};
  const TWelchSpectrum& spectrum = m_Curves[static_cast<std::size_t>(index)]->Spectrum;
  const double frequency = spectrum.Frequency(*bin);
  QString text = "Peak " + Text(FrequencyText(frequency));
  if (rate.Known())
    text +=
        ", heard at " + Text(FrequencyText(SoundFrequency(
                            frequency, rate.ReplayRate, rate.SubSample, spectrum.SampleFrequency)));
  const double db = PowerDb(spectrum.Power[*bin]);
  // The power is left out when PowerDb gives a non-finite value.
  if (std::isfinite(db)) text += ", " + Text(DecibelText(db));
  return text;
}

void TSpectrumPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  const QFontMetrics metrics = fontMetrics();
  const int line = metrics.height();
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(0, 0, width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(m_Title, Qt::ElideRight, width()));

  // The peaks under the plot, two lines each, in the colour of their curve.
  // A signal without a calibration has its digital values' spectrum: the scale says so.
  const bool digital = DigitalCurves();
  const QRect plot = PlotRect();
  // The white plot and its frame are drawn before any message, so a message appears inside the
  // frame.
  painter.fillRect(plot, Qt::white);
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(plot.adjusted(0, 0, -1, -1));

  // The range of dB shown: the curves' powers up to the upper frequency.
  double upper = m_Upper;
  // The dB range covers the finite powers of every curve's bins up to the upper frequency. Bins
  // above it do not widen the range.
  double low = INFINITY, high = -INFINITY;
  for (const std::optional<TCurve>& curve : m_Curves) {
    if (!curve) continue;
    const TWelchSpectrum& spectrum = curve->Spectrum;
    if (!(upper > 0)) upper = spectrum.HalfSampleFrequency();
    for (std::size_t k = 0; k < spectrum.Power.size(); ++k) {
      const double db = PowerDb(spectrum.Power[k]);
      if (spectrum.Frequency(k) > upper || !std::isfinite(db)) continue;
      low = std::min(low, db);
      high = std::max(high, db);
    }
  }
  const auto message = [&](const QString& text) {
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(plot.adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap, text);
  };
  // A message takes precedence over any curves that have arrived.
  if (!m_Message.isEmpty()) return message(m_Message);
  // With nothing finite to draw, "Computing..." shows while any slot is still empty; otherwise "No
  // power to show". After Expect(0) there are no slots, so the second text shows.
  if (!(high >= low) || !(upper > 0)) {
    const bool waiting = std::any_of(m_Curves.begin(), m_Curves.end(),
                                     [](const std::optional<TCurve>& c) { return !c; });
    return message(waiting ? "Computing..." : "No power to show");
  }
  // A range under 1 dB is widened to 1 dB around itself, so y never divides by zero. A flat curve
  // at -20 dB becomes -20.5 to -19.5.
  if (high - low < 1) {
    low -= 0.5;
    high += 0.5;
  }
  // 0 Hz falls on the left column and the upper frequency on the right one. In y, low falls on the
  // bottom row and high on the top row.
  const auto x = [&](double hz) { return plot.left() + hz / upper * (plot.width() - 1); };
  const auto y = [&](double db) {
    return plot.bottom() - (db - low) / (high - low) * (plot.height() - 1);
  };

  // Scales: dB on the left, Hz below.
  painter.setPen(palette().color(QPalette::WindowText));
  // The unit stands under the highest dB label ("digital" under it for digital values), the
  // labels held inside the plot's height.
  const std::vector<double> dbTicks = RoundTicks(low, high, plot.height(), 2 * line);
  for (std::size_t t = 0; t < dbTicks.size(); ++t) {
    const int at = static_cast<int>(std::lround(y(dbTicks[t])));
    painter.drawLine(plot.left() - 3, at, plot.left(), at);
    // Each label box is kept within the plot's rows, so the labels at the ends do not run above or
    // below it.
    const int top = std::clamp(at - line / 2, plot.top(), plot.bottom() - line + 1);
    painter.drawText(QRect(0, top, plot.left() - 5, line), Qt::AlignRight | Qt::AlignVCenter,
                     Text(ScaleValueText(dbTicks[t])));
    // The unit goes one line under the last tick's label, and "digital" two lines under it.
    if (t + 1 == dbTicks.size()) {
      painter.drawText(QRect(0, top + line, plot.left() - 5, line),
                       Qt::AlignRight | Qt::AlignVCenter, "dB");
      if (digital)
        painter.drawText(QRect(0, top + 2 * line, plot.left() - 5, line),
                         Qt::AlignRight | Qt::AlignVCenter, "digital");
    }
  }
  const std::vector<double> hzTicks =
      RoundTicks(0, upper, plot.width(), metrics.horizontalAdvance("000 Hz") + 8);
  for (std::size_t t = 0; t < hzTicks.size(); ++t) {
    const int at = static_cast<int>(std::lround(x(hzTicks[t])));
    painter.drawLine(at, plot.bottom(), at, plot.bottom() + 3);
    QString label = Text(ScaleValueText(hzTicks[t]));
    if (t + 1 == hzTicks.size()) label += " Hz";
    const int labelWidth = metrics.horizontalAdvance(label);
    // Only the last tick carries " Hz". Each label is centred on its tick but kept inside the
    // widget's width.
    const int labelLeft = std::clamp(at - labelWidth / 2, 0, width() - labelWidth);
    painter.drawText(QPoint(labelLeft, plot.bottom() + 4 + metrics.ascent()), label);
  }

  // The curves and their peaks.
  painter.setRenderHint(QPainter::Antialiasing);
  // The curves, peak lines and band are clipped to the plot.
  painter.setClipRect(plot);
  for (std::size_t i = 0; i < m_Curves.size(); ++i) {
    if (!m_Curves[i]) continue;
    const TWelchSpectrum& spectrum = m_Curves[i]->Spectrum;
    QPainterPath path;
    bool started = false;
    // The loop stops at the first bin above the upper frequency, so later bins are never drawn. A
    // skipped non-finite bin does not break the path: its neighbours are joined across it.
    for (std::size_t k = 0; k < spectrum.Power.size() && spectrum.Frequency(k) <= upper; ++k) {
      const double db = PowerDb(spectrum.Power[k]);
      if (!std::isfinite(db)) continue;
      const QPointF point(x(spectrum.Frequency(k)), y(db));
      if (started)
        path.lineTo(point);
      else
        path.moveTo(point);
      started = true;
    }
    painter.setPen(QPen(CurveColour(i), 1.5));
    painter.drawPath(path);
    if (const std::optional<std::size_t> peak = PeakBin(static_cast<int>(i))) {
      const double px = x(spectrum.Frequency(*peak));
      painter.setPen(QPen(CurveColour(i), 1, Qt::DashLine));
      painter.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
    }
  }
  // The band for listening: its filter's magnitude, 0 at the bottom and 1 at the top.
  if (m_Band && m_BandSampleFrequency > 0) {
    QPainterPath response;
    for (int column = 0; column < plot.width(); ++column) {
      const double hz = upper * column / std::max(plot.width() - 1, 1);
      const QPointF point(plot.left() + column,
                          plot.bottom() - BandMagnitude(*m_Band, hz, m_BandSampleFrequency) *
                                              (plot.height() - 1));
      if (column == 0)
        response.moveTo(point);
      else
        response.lineTo(point);
    }
    // The curve is closed down to the bottom corners so the area under the magnitude is shaded.
    QPainterPath under = response;
    under.lineTo(plot.right(), plot.bottom());
    under.lineTo(plot.left(), plot.bottom());
    under.closeSubpath();
    painter.fillPath(under, QColor(40, 170, 90, 40));
    painter.setPen(QPen(QColor(30, 150, 70), 1.5));
    painter.drawPath(response);
  }
  // Clipping is turned off so the peak text below the plot can be drawn.
  painter.setClipping(false);
  int at = plot.bottom() + line + 6;
  const TSoundRate rate = SoundRate ? SoundRate() : TSoundRate{};  // asked once a drawing
  // Empty slots still move `at` on, so each curve keeps the two-line slot that PlotRect reserved
  // for it.
  for (std::size_t i = 0; i < m_Curves.size(); ++i, at += 2 * line) {
    if (!m_Curves[i]) continue;
    QString text = PeakText(static_cast<int>(i), rate);
    // The label prefix and the curve colour are used only when more than one curve shares the
    // plot.
    if (m_Curves.size() > 1) text = m_Curves[i]->Label + ": " + text;
    painter.setPen(m_Curves.size() > 1 ? CurveColour(i) : palette().color(QPalette::WindowText));
    painter.drawText(QRect(0, at, width(), 2 * line),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
  }
}

}  // namespace korvane
