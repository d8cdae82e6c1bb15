// Tests of what the preview shows of its recording's clock: the stretch in view and its
// limits, zoom and scrolling, pixel columns against clock time, the selection, the scroll
// bar's steps and where labels go.
#include "PreviewViewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Ten records of 1 s: 4 from clock 2, then 6 from clock 20 (a gap of 14 s).
TRecordClock WithGap() { return TRecordClock({{0, 2}, {4, 20}}, 1, 10); }

TPreviewViewport Viewport(TRecordClock timeline, double fastest = 256) {
  TPreviewViewport viewport;
  viewport.Reset(std::move(timeline));
  viewport.SetFastestSampleFrequency(fastest);
  viewport.SetPlot(10, 1000);
  return viewport;
}

TEST(PreviewViewport, ViewIsHeldInsideTheRecordingAndAboveItsShortestLength) {
  // Clock 2..26; at 256 Hz the shortest view is 32 samples, 0.125 s.
  struct Case {
    const char* name;
    double start, length;
    double expectedStart, expectedLength;
  } cases[] = {
      {"inside", 5, 3, 5, 3},
      {"before the first record", -10, 3, 2, 3},
      {"past the last record", 25, 3, 23, 3},
      {"longer than the recording", 0, 100, 2, 24},
      {"shorter than 32 samples", 10, 0.01, 10, 0.125},
      {"no length", 10, 0, 10, 0.125},
      {"length not a number", 10, kNaN, 2, 24},
      {"start not a number", kNaN, 4, 2, 4},
      {"infinite start", kInf, 4, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPreviewViewport viewport = Viewport(WithGap());
    viewport.SetView(c.start, c.length);
    EXPECT_DOUBLE_EQ(viewport.Start(), c.expectedStart);
    EXPECT_DOUBLE_EQ(viewport.Length(), c.expectedLength);
  }
}

TEST(PreviewViewport, ShortestLengthFollowsTheFastestSignalShown) {
  struct Case {
    double fastest, shortest;
  } cases[] = {{256, 0.125}, {1000, 0.032}, {100000, 0.001}, {0, 0.01}, {-5, 0.01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fastest);
    const TPreviewViewport viewport = Viewport(WithGap(), c.fastest);
    EXPECT_DOUBLE_EQ(viewport.MinimumLength(), c.shortest);
  }
  // A recording shorter than the shortest view shows all of itself.
  TPreviewViewport tiny = Viewport(TRecordClock({{0, 0}}, 0.05, 1), 256);
  tiny.SetView(0, 0.001);
  EXPECT_DOUBLE_EQ(tiny.Length(), 0.05);
  // Without records there is no clock length: 0..1.
  const TPreviewViewport none = Viewport(TRecordClock({{0, 0}}, 1, 0));
  EXPECT_EQ(none.Start(), 0);
  EXPECT_EQ(none.Length(), 1);
}

TEST(PreviewViewport, KeysScrollByTenthsAndPagesAndGoToTheEnds) {
  // Clock 2..26, a view of 4 s from clock 10; 240 columns: 1/60 s a column.
  struct Case {
    const char* name;
    void (*move)(TPreviewViewport&);
    double start;
  } cases[] = {
      {"a tenth left", [](TPreviewViewport& v) { v.ScrollTenths(-1); }, 9.6},
      {"three wheel steps right", [](TPreviewViewport& v) { v.ScrollTenths(3); }, 11.2},
      {"a page right", [](TPreviewViewport& v) { v.ScrollPages(1); }, 13.6},
      {"three pages left, held at the start", [](TPreviewViewport& v) { v.ScrollPages(-3); }, 2},
      {"the start", [](TPreviewViewport& v) { v.ShowStart(); }, 2},
      {"the end", [](TPreviewViewport& v) { v.ShowEnd(); }, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPreviewViewport viewport = Viewport(WithGap());
    viewport.SetPlot(0, 240);
    viewport.SetView(10, 4);
    EXPECT_DOUBLE_EQ(viewport.SecondsPerColumn(), 4.0 / 240);
    c.move(viewport);
    EXPECT_DOUBLE_EQ(viewport.Start(), c.start);
    EXPECT_DOUBLE_EQ(viewport.Length(), 4);
    EXPECT_EQ(viewport.PlotLeft(), 0);
    EXPECT_EQ(viewport.PlotRight(), 239);
  }
}

TEST(PreviewViewport, ZoomKeepsItsAnchorInPlace) {
  TPreviewViewport viewport = Viewport(WithGap());
  viewport.SetView(6, 8);
  const int x = viewport.XOf(9);
  viewport.Zoom(0.5, 9);
  EXPECT_DOUBLE_EQ(viewport.Length(), 4);
  EXPECT_DOUBLE_EQ(viewport.Start(), 7.5);
  EXPECT_EQ(viewport.XOf(9), x);
  // Without an anchor, around the middle.
  viewport.Zoom(2);
  EXPECT_DOUBLE_EQ(viewport.Start(), 5.5);
  EXPECT_DOUBLE_EQ(viewport.Length(), 8);
  // Out past the whole recording: all of it; in past the shortest: the shortest, still inside.
  viewport.Zoom(100, 25.9);
  EXPECT_TRUE(viewport.ShowsAll());
  viewport.Zoom(1e-9, 25.9);
  EXPECT_DOUBLE_EQ(viewport.Length(), 0.125);
  EXPECT_DOUBLE_EQ(viewport.End(), 26);
}

TEST(PreviewViewport, ScrollAndPanStopAtTheEnds) {
  TPreviewViewport viewport = Viewport(WithGap());
  viewport.SetView(10, 4);
  viewport.Scroll(3);
  EXPECT_DOUBLE_EQ(viewport.Start(), 13);
  viewport.Scroll(100);
  EXPECT_DOUBLE_EQ(viewport.Start(), 22);
  // Dragged 250 of 1000 columns to the right: a quarter of the view earlier.
  viewport.Pan(15, 250);
  EXPECT_DOUBLE_EQ(viewport.Start(), 14);
  viewport.Pan(15, 100000);
  EXPECT_DOUBLE_EQ(viewport.Start(), 2);
  EXPECT_DOUBLE_EQ(viewport.Length(), 4);
}

TEST(PreviewViewport, NewTimelineKeepsAWholeViewWholeAndAnotherInPlace) {
  // Before the annotations are read, the records lie one after the other from 0 (0..10).
  const TRecordClock unread({{0, 0}}, 1, 10);
  TPreviewViewport whole = Viewport(unread);
  whole.SetTimeline(WithGap());
  EXPECT_DOUBLE_EQ(whole.Start(), 2);
  EXPECT_DOUBLE_EQ(whole.Length(), 24);

  TPreviewViewport part = Viewport(unread);
  part.SetView(3, 2);
  part.SetTimeline(WithGap());
  EXPECT_DOUBLE_EQ(part.Start(), 3);
  EXPECT_DOUBLE_EQ(part.Length(), 2);
}

TEST(PreviewViewport, PixelColumnsAndClockTime) {
  TPreviewViewport viewport = Viewport(WithGap());
  viewport.SetView(4, 10);  // 1000 columns from x = 10: 100 a second
  struct Case {
    double clock;
    int x;
  } cases[] = {{4, 10}, {5, 110}, {5.004, 110}, {5.015, 111}, {3.999, 9}, {14, 1010}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    EXPECT_EQ(viewport.XOf(c.clock), c.x);
  }
  EXPECT_DOUBLE_EQ(viewport.ClockAt(10), 4);
  EXPECT_DOUBLE_EQ(viewport.ClockAt(510), 9);
  EXPECT_DOUBLE_EQ(viewport.ClockAt(0), 3.9);
  // Far from the view a time is still a column, far outside the plot: a day away at a zoom
  // of a tenth of a second, or no time at all.
  viewport.Reset(TRecordClock({{0, 0}}, 1, 86400));
  viewport.SetView(0, 0.2);
  EXPECT_GT(viewport.XOf(86400), 1010);
  EXPECT_LT(viewport.XOf(-86400), 10);
  EXPECT_EQ(viewport.XOf(kNaN), 10);
  // A plot of no width counts as one column.
  viewport.SetPlot(0, 0);
  EXPECT_EQ(viewport.PlotWidth(), 1);
  EXPECT_DOUBLE_EQ(viewport.ClockAt(1), 0.2);
}

TEST(PreviewViewport, SelectionIsOrderedAndHeldToTheRecording) {
  const TPreviewViewport viewport = Viewport(WithGap());
  struct Case {
    double a, b;
    std::pair<double, double> selection;
  } cases[] = {
      {5, 8, {5, 8}}, {8, 5, {5, 8}}, {-3, 4, {2, 4}}, {30, 24, {24, 26}}, {0, 40, {2, 26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " to " << c.b);
    EXPECT_EQ(viewport.Selection(c.a, c.b), c.selection);
  }
  EXPECT_EQ(viewport.Clamp(-1), 2);
  EXPECT_EQ(viewport.Clamp(27), 26);
}

TEST(PreviewViewport, ScrollBarStepsAndBack) {
  // A million steps over the clock length: 24 s, a step 24 us.
  TPreviewViewport viewport = Viewport(WithGap());
  EXPECT_EQ(ScrollStepsOf(viewport), (TScrollSteps{0, 1000000, 100000, 0}));
  viewport.SetView(8, 6);
  EXPECT_EQ(ScrollStepsOf(viewport), (TScrollSteps{750000, 250000, 25000, 250000}));
  EXPECT_DOUBLE_EQ(ScrolledStart(viewport, 250000), 8);
  EXPECT_DOUBLE_EQ(ScrolledStart(viewport, 0), 2);
  // A day at the shortest zoom: a page of one step, never none.
  viewport.Reset(TRecordClock({{0, 0}}, 1, 86400));
  viewport.SetView(43200, 0.01);
  const TScrollSteps day = ScrollStepsOf(viewport);
  EXPECT_EQ(day.PageStep, 1);
  EXPECT_EQ(day.SingleStep, 1);
  EXPECT_EQ(day.Value, 500000);
  EXPECT_NEAR(ScrolledStart(viewport, day.Value), 43200, 0.0864);
}

TEST(PreviewViewport, TickLabelsStayInsideAndApart) {
  struct Case {
    const char* name;
    std::vector<TTickLabel> labels;
    std::vector<std::optional<int>> lefts;
  } cases[] = {
      {"centred", {{100, 40}, {200, 40}}, {80, 180}},
      {"held inside at both ends", {{5, 40}, {995, 40}}, {0, 960}},
      {"too close to the one before", {{100, 40}, {130, 40}, {160, 40}}, {80, std::nullopt, 140}},
      {"exactly the gap apart", {{100, 40}, {148, 40}}, {80, 128}},
      {"wider than the line", {{500, 2000}}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaceTickLabels(c.labels, 0, 1000, 8), c.lefts);
  }
}

TEST(PreviewViewport, MarkTextGoesRightOfItsFlagOrLeftForTheLast) {
  struct Case {
    const char* name;
    int x, next;
    bool last;
    int textWidth, textEnd;
    TMarkTextRoom room;
  } cases[] = {
      {"up to the next mark", 100, 300, false, 50, 0, {106, 192, false}},
      {"no room before the next mark", 100, 104, false, 50, 0, {106, -4, false}},
      {"the last one fits on the right", 900, 1000, true, 50, 0, {906, 92, false}},
      {"the last one at the end goes left", 990, 999, true, 50, 300, {304, 680, true}},
      {"left only where there is more room", 990, 999, true, 50, 985, {996, 1, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TMarkTextRoom room = MarkTextRoom(c.x, c.next, c.last, c.textWidth, c.textEnd);
    EXPECT_EQ(room.Left, c.room.Left);
    EXPECT_EQ(room.Width, c.room.Width);
    EXPECT_EQ(room.LeftOfMark, c.room.LeftOfMark);
  }
}

}  // namespace
}  // namespace korvane
