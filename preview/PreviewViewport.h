// What the signal preview shows of its recording's clock: the stretch in view, kept inside the
// recording and above a shortest length, its zoom and scrolling, the pixel columns of the plot
// against clock time, the selection held to the recording and the scroll bar's steps.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "RecordClock.h"

namespace korvane {

// The stretch in view of a recording's clock on a plot of some pixel columns.
class TPreviewViewport {
public:
  // Shows the whole of `timeline` (a new recording).
  void Reset(TRecordClock timeline);
  // The same recording with its record runs known: a view of all of it stays all of it, any
  // other keeps its place as far as the new timeline allows.
  void SetTimeline(TRecordClock timeline);
  const TRecordClock& Timeline() const { return m_Timeline; }

  // The fastest sampling frequency of the signals shown (0: none): a few dozen of its samples
  // fill the plot at the closest zoom.
  void SetFastestSampleFrequency(double sampleFrequency);
  double MinimumLength() const;

  double Start() const { return m_Start; }    // clock seconds
  double Length() const { return m_Length; }  // seconds
  double End() const { return m_Start + m_Length; }
  // Shows `length` seconds from `start` on, held to MinimumLength()..the recording's length and
  // to the recording (a length or start that is not finite: all of it, its start). A recording
  // without a clock length shows 0..1.
  void SetView(double start, double length);
  void ShowAll();
  bool ShowsAll() const;
  // Zooms by `factor` (below 1: in) keeping clock time `anchor` (default: the middle) in place.
  void Zoom(double factor, std::optional<double> anchor = std::nullopt);
  void Scroll(double seconds);
  // Scrolls by `tenths` tenths of the view (an arrow key, a wheel step), or by `pages` pages
  // of nine tenths of it each (Page Up and Down); shows the recording's start or end at the
  // same zoom.
  void ScrollTenths(double tenths) { Scroll(tenths * m_Length / 10); }
  void ScrollPages(double pages) { Scroll(pages * m_Length * 0.9); }
  void ShowStart() { SetView(m_Timeline.Begin(), m_Length); }
  void ShowEnd() { SetView(m_Timeline.End() - m_Length, m_Length); }
  // The view dragged `pixels` columns to the right from where it started at `startBefore`: the
  // clock under the pointer stays under it.
  void Pan(double startBefore, int pixels);

  // The plot's pixel columns: `width` of them from x = `left`.
  void SetPlot(int left, int width);
  int PlotWidth() const { return m_Width; }
  int PlotLeft() const { return m_Left; }
  int PlotRight() const { return m_Left + m_Width - 1; }  // the last column
  double SecondsPerColumn() const { return m_Length / m_Width; }
  // The pixel column of a clock time (held far enough outside the plot to stay an int), and
  // the clock time at the left edge of a pixel column.
  int XOf(double clock) const;
  double ClockAt(int x) const;

  // A clock time held to the recording.
  double Clamp(double clock) const;
  // The stretch between two clock times in either order, held to the recording.
  std::pair<double, double> Selection(double a, double b) const;

private:
  TRecordClock m_Timeline;
  double m_Fastest = 0;
  double m_Start = 0;
  double m_Length = 1;
  int m_Left = 0;
  int m_Width = 1;
};

// A horizontal scroll bar over the whole recording: a million steps over its clock length,
// whatever that is, a page the stretch in view, a single step a tenth of a page.
struct TScrollSteps {
  int Maximum = 0;
  int PageStep = 1;
  int SingleStep = 1;
  int Value = 0;

  bool operator==(const TScrollSteps&) const = default;
};

TScrollSteps ScrollStepsOf(const TPreviewViewport& viewport);
// The view's start when the scroll bar stands at `value`.
double ScrolledStart(const TPreviewViewport& viewport, int value);

// A tick's label along a line of pixels: the tick's column and the label's width.
struct TTickLabel {
  int X = 0;
  int Width = 0;
};

// Where each label starts: centred on its tick (ticks left to right), held to start at or after
// `left` and end at or before `right`; nullopt for a label left out because it would come
// closer than `gap` pixels to the one shown before it.
std::vector<std::optional<int>> PlaceTickLabels(const std::vector<TTickLabel>& labels, int left,
                                                int right, int gap);

// The room for the text of an annotation mark at pixel x, whose next mark (or the plot's right
// edge, for the last one) lies at `next`: right of its flag up to just before the next mark;
// the last mark's text goes left of it, after where the text before ends (`textEnd`), when it
// does not fit on the right and there is more room on the left.
struct TMarkTextRoom {
  int Left = 0;
  int Width = 0;
  bool LeftOfMark = false;
};
TMarkTextRoom MarkTextRoom(int x, int next, bool last, int textWidth, int textEnd);

}  // namespace korvane
