// What the signal preview shows of its recording's clock.
#include "PreviewViewport.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// A million scroll bar steps over the recording.
constexpr double kScrollSteps = 1e6;

// Rounds to the nearest int, halves away from zero, for the scroll bar's step counts.
int RoundedInt(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

// The timeline goes in before ShowAll, since SetView reads its begin and end.
void TPreviewViewport::Reset(TRecordClock timeline) {
  m_Timeline = std::move(timeline);
  ShowAll();
}

void TPreviewViewport::SetTimeline(TRecordClock timeline) {
  // Judged against the old timeline: once the new one is in, the old view may no longer cover it
  // all.
  const bool all = ShowsAll();
  m_Timeline = std::move(timeline);
  if (all)
    ShowAll();
  else
    SetView(m_Start, m_Length);
}

void TPreviewViewport::SetFastestSampleFrequency(double sampleFrequency) {
  // A negative or NaN frequency counts as none; SetView then holds the current view to the new
  // shortest length.
  m_Fastest = sampleFrequency > 0 ? sampleFrequency : 0;
  SetView(m_Start, m_Length);
}

double TPreviewViewport::MinimumLength() const {
  // At 256 Hz, 32 samples last 0.125 s; at 100 kHz the 0.32 ms they last is raised to 1 ms; with
  // no frequency the view can shrink to 10 ms.
  return m_Fastest > 0 ? std::max(32 / m_Fastest, 0.001) : 0.01;
}

void TPreviewViewport::SetView(double start, double length) {
  const double begin = m_Timeline.Begin();
  const double total = m_Timeline.End() - begin;
  // Negated so that a NaN length also lands here.
  if (!(total > 0)) {
    m_Start = 0;
    m_Length = 1;
    return;
  }
  if (!std::isfinite(length)) length = total;
  if (!std::isfinite(start)) start = begin;
  // The shortest length is held to the total so the lower bound never passes the upper; the start
  // then keeps the view inside: begin 0, total 100, length 10, start 95 gives start 90.
  m_Length = std::clamp(length, std::min(MinimumLength(), total), total);
  m_Start = std::clamp(start, begin, begin + total - m_Length);
}

void TPreviewViewport::ShowAll() {
  SetView(m_Timeline.Begin(), m_Timeline.End() - m_Timeline.Begin());
}

bool TPreviewViewport::ShowsAll() const {
  return m_Start <= m_Timeline.Begin() && End() >= m_Timeline.End();
}

void TPreviewViewport::Zoom(double factor, std::optional<double> anchor) {
  const double at = anchor.value_or(m_Start + m_Length / 2);
  // The anchor keeps its fraction of the view: start 0, length 10, anchor 8, factor 0.5 gives
  // start 4, length 5, with the anchor still at 0.8, unless SetView moves it.
  SetView(at - (at - m_Start) * factor, m_Length * factor);
}

void TPreviewViewport::Scroll(double seconds) { SetView(m_Start + seconds, m_Length); }

void TPreviewViewport::Pan(double startBefore, int pixels) {
  // Measured from the start before the drag, so moves within one drag do not add up; a drag to the
  // right shows earlier time.
  SetView(startBefore - pixels * m_Length / m_Width, m_Length);
}

void TPreviewViewport::SetPlot(int left, int width) {
  m_Left = left;
  // At least one column, so XOf, ClockAt and SecondsPerColumn never divide by zero.
  m_Width = std::max(width, 1);
}

int TPreviewViewport::XOf(double clock) const {
  // Far outside the plot every column draws the same; held there, a time far from the view
  // (a mark a day away at a zoom of a second) stays a column number.
  const double column = std::floor((clock - m_Start) / m_Length * m_Width);
  // For a 1000-column plot, columns are held within 5024 of the left; a NaN time falls on the left
  // column.
  const double far = 4.0 * m_Width + 1024;
  return m_Left + static_cast<int>(std::clamp(std::isnan(column) ? 0 : column, -far, far));
}

double TPreviewViewport::ClockAt(int x) const {
  return m_Start + (x - m_Left) * m_Length / m_Width;
}

double TPreviewViewport::Clamp(double clock) const {
  return std::clamp(clock, m_Timeline.Begin(), m_Timeline.End());
}

std::pair<double, double> TPreviewViewport::Selection(double a, double b) const {
  return {Clamp(std::min(a, b)), Clamp(std::max(a, b))};
}

TScrollSteps ScrollStepsOf(const TPreviewViewport& viewport) {
  const TRecordClock& timeline = viewport.Timeline();
  const double total = timeline.End() - timeline.Begin();
  // A recording of 3600 s with 60 s in view gives a unit of 3.6 ms, Maximum 983333, PageStep
  // 16667, SingleStep 1666; with no clock length a step is one second.
  const double unit = total > 0 ? total / kScrollSteps : 1;
  TScrollSteps steps;
  steps.Maximum = RoundedInt((total - viewport.Length()) / unit);
  steps.PageStep = std::max(1, RoundedInt(viewport.Length() / unit));
  steps.SingleStep = std::max(1, steps.PageStep / 10);
  steps.Value = RoundedInt((viewport.Start() - timeline.Begin()) / unit);
  return steps;
}

double ScrolledStart(const TPreviewViewport& viewport, int value) {
  const TRecordClock& timeline = viewport.Timeline();
  const double total = timeline.End() - timeline.Begin();
  const double unit = total > 0 ? total / kScrollSteps : 1;
  // The inverse of Value in ScrollStepsOf; the result is not held to the recording here.
  return timeline.Begin() + value * unit;
}

std::vector<std::optional<int>> PlaceTickLabels(const std::vector<TTickLabel>& labels, int left,
                                                int right, int gap) {
  std::vector<std::optional<int>> places;
  places.reserve(labels.size());
  bool any = false;
  int lastRight = left;
  for (const TTickLabel& label : labels) {
    // Kept inside the line; a label wider than the line starts at its left.
    const int at = std::max(std::min(label.X - label.Width / 2, right - label.Width), left);
    // The first label is always placed; a later one is dropped when it starts within `gap` of the
    // last shown label's end, and a dropped label leaves lastRight as it was.
    if (any && at < lastRight + gap) {
      places.emplace_back();
      continue;
    }
    places.push_back(at);
    lastRight = at + label.Width;
    any = true;
  }
  return places;
}

TMarkTextRoom MarkTextRoom(int x, int next, bool last, int textWidth, int textEnd) {
  // Text starts 6 px right of the mark and stops 2 px short of the next: x 100, next 180 gives
  // Left 106, Width 72.
  TMarkTextRoom room{x + 6, next - x - 8, false};
  // The room on the left runs from 4 px after textEnd to 6 px before the mark.
  if (last && textWidth > room.Width && x - 6 - textEnd > room.Width)
    room = {textEnd + 4, x - 6 - textEnd - 4, true};
  return room;
}

}  // namespace korvane
