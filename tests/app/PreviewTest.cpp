// Tests of the preview window and the time window of the main window: opening a recording,
// zooming, scrolling, selecting, annotation marks, records with gaps, and playback's state.
#include <cmath>

#include <QAction>
#include <QApplication>
#include <QAudioDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTest>
#include <QWheelEvent>

#include "FileStream.h"
#include "FormatSettings.h"
#include "ListeningBand.h"
#include "MemoryStream.h"
#include "Preview.h"
#include "PreviewPlayback.h"
#include "SpectralPicture.h"
#include "SpectrumPlot.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSpectra.h"
#include "TestSupport.h"
#include "TimeWindow.h"
#include "WaveReader.h"
#include "WindowTestSupport.h"

using namespace korvane;
using namespace korvane::apptest;
using korvane::testing::CommaSettings;

namespace {

// Opens the preview of the window's recording and waits until it has read it.
TFrmPreview* OpenPreview(TWindowUnderTest& w, const char* how = "BtnPreview") {
  if (QString(how) == "MnuPreview")
    w.Get<QAction>("MnuPreview")->trigger();
  else
    w.Click(how);
  auto* preview = w.Get<TFrmPreview>("FrmPreview");
  if (!QTest::qWaitForWindowExposed(preview)) return nullptr;
  if (!QTest::qWaitFor([preview] { return preview->Loaded(); }, 20000)) return nullptr;
  return preview;
}

void SendMouse(QWidget* widget, QEvent::Type type, int x, Qt::MouseButton button) {
  const QPointF at(x, 20);
  QMouseEvent event(type, at, widget->mapToGlobal(at), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void SendMouseAt(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                    modifiers);
  QApplication::sendEvent(widget, &event);
}

// The pixel row of an array from 0 to 30 Hz that shows `hz`.
int RowOf(const QRect& array, double hz) {
  return array.top() + static_cast<int>(array.height() - 0.5 - hz * array.height() / 30);
}

// Drags with a mouse button from one point to another.
void DragBetween(QWidget* widget, QPoint from, QPoint to, Qt::MouseButton button,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  SendMouseAt(widget, QEvent::MouseButtonPress, from, button, modifiers);
  SendMouseAt(widget, QEvent::MouseMove, (from + to) / 2, button, modifiers);
  SendMouseAt(widget, QEvent::MouseMove, to, button, modifiers);
  SendMouseAt(widget, QEvent::MouseButtonRelease, to, button, modifiers);
}

// Drags with a mouse button from one column of the plot to another.
void Drag(QWidget* widget, int fromX, int toX, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(widget, QEvent::MouseButtonPress, fromX, button);
  SendMouse(widget, QEvent::MouseMove, (fromX + toX) / 2, button);
  SendMouse(widget, QEvent::MouseMove, toX, button);
  SendMouse(widget, QEvent::MouseButtonRelease, toX, button);
}

void Wheel(QWidget* widget, int x, QPoint angle, Qt::KeyboardModifiers modifiers = {}) {
  const QPointF at(x, 20);
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

double Seconds(const TWindowUnderTest& w, const char* box) {
  return ParseTimeText(w.Text(box).toStdString()).value_or(-1);
}

void ChooseTraceMode(TFrmPreview* preview, TTraceMode mode) {
  auto* box = preview->findChild<QComboBox*>("CBTraceMode");
  box->setCurrentIndex(box->findData(static_cast<int>(mode)));
}

// The pixel row of column x of `band` in `image` with the lightest colour.
int LightestRow(const QImage& image, const QRect& band, int x) {
  int lightest = band.top();
  for (int y = band.top(); y <= band.bottom(); ++y)
    if (qGray(image.pixel(x, y)) > qGray(image.pixel(x, lightest))) lightest = y;
  return lightest;
}

// Where the main window's settings put a frequency of a 256 Hz signal in the sound.
double SoundHz(const TWindowUnderTest& w, double frequency) {
  return frequency * w.Text("LblReplay").toDouble() * w.Text("EdtSubSample").toDouble() / 256;
}

}  // namespace

class TPreviewTest : public QObject {
  Q_OBJECT

private:
  QTemporaryDir m_Dir;
  // A recording of two signals of 256 samples in each of 10 one-second records.
  QString TenSeconds() {
    const QString path = m_Dir.filePath("ten.edf");
    if (!QFile::exists(path)) WriteRecording(path, {{"EEG A", 256}, {"EEG B", 256}}, 10);
    return path;
  }

  // The preview of a 10 Hz tone of 20 s at 256 Hz with its waveforms and arrays up to 30 Hz,
  // zoomed in to half of it and all drawn.
  TFrmPreview* OpenToneArray(TWindowUnderTest& w) {
    const QString path = m_Dir.filePath("ten-hertz.edf");
    if (!QFile::exists(path))
      korvane::testing::ToneRecordingFile({{.Frequency = 10}}, 256, 20)
          .Write(QFile::encodeName(path).toStdString());
    w.Open(path);
    TFrmPreview* preview = OpenPreview(w);
    if (!preview) return nullptr;
    ChooseTraceMode(preview, TTraceMode::Both);
    auto* upper = preview->findChild<QComboBox*>("CBUpperFrequency");
    upper->setCurrentIndex(upper->findData(30.0));
    if (!QTest::qWaitFor([preview] { return preview->SpectraReady(); }, 20000)) return nullptr;
    preview->View().Zoom(0.5);
    if (!QTest::qWaitFor([preview] { return preview->SpectraReady(); }, 20000)) return nullptr;
    return preview;
  }

private Q_SLOTS:
  void initTestCase() { QApplication::setApplicationName("KORVANE"); }

  void timeWindowBoxes_data() {
    QTest::addColumn<bool>("comma");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("length");
    QTest::addColumn<bool>("converts");
    QTest::newRow("all of it") << false << ""
                               << "" << true;
    QTest::newRow("from 2 s on") << false << "2"
                                 << "" << true;
    QTest::newRow("first 3 s") << false << ""
                               << "3" << true;
    QTest::newRow("h:mm:ss") << false << "0:00:02"
                             << "0:00:08" << true;
    QTest::newRow("fraction, full stop") << false << " 2.5 "
                                         << "1.25" << true;
    QTest::newRow("fraction, comma") << true << "2,5"
                                     << "1,25" << true;
    QTest::newRow("full stop in a comma locale") << true << "2.5"
                                                 << "" << true;
    QTest::newRow("not a time") << false << "abc"
                                << "" << false;
    QTest::newRow("negative length") << false << ""
                                     << "-1" << false;
    QTest::newRow("zero length") << false << "1"
                                 << "0" << false;
    QTest::newRow("minutes above 59") << false << "0:60"
                                      << "" << false;
    QTest::newRow("start at the end") << false << "10"
                                      << "" << false;
    QTest::newRow("ends after the recording") << false << "8"
                                              << "3" << false;
    QTest::newRow("comma in a full-stop locale") << false << "2,5"
                                                 << "" << false;
  }

  void timeWindowBoxes() {
    QFETCH(bool, comma);
    QFETCH(QString, start);
    QFETCH(QString, length);
    QFETCH(bool, converts);
    ScopedFormatSettings settings(comma ? CommaSettings() : FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(TenSeconds());
    QVERIFY(w.Shown("EdtWindowStart"));
    QVERIFY(w.Shown("EdtWindowLength"));
    QVERIFY(w.Enabled("BtnConvert"));

    w.Type("EdtWindowStart", start);
    w.Type("EdtWindowLength", length);
    QCOMPARE(w.Enabled("BtnConvert"), converts);
    // The reason is at hand in the boxes' tooltip; no message box for a text being typed.
    QCOMPARE(w.Get<QLineEdit>("EdtWindowStart")->toolTip().isEmpty(), converts);
    QVERIFY(w.Dialogs().Messages.isEmpty());

    w.Type("EdtWindowStart", "");
    w.Type("EdtWindowLength", "");
    QVERIFY(w.Enabled("BtnConvert"));
  }

  void previewOpensZoomsScrollsSelects() {
    ScopedFormatSettings settings(FormatSettings::Invariant());
    TWindowUnderTest w;
    QVERIFY(!w.Enabled("BtnPreview"));
    w.Open(TenSeconds());
    QVERIFY(w.Enabled("BtnPreview"));
    QVERIFY(w.Get<QAction>("MnuPreview")->isEnabled());
    TFrmPreview* preview = OpenPreview(w, "MnuPreview");
    QVERIFY(preview);
    TPreviewView& view = preview->View();

    // The whole recording, one trace for the mono channel, no marks (plain EDF).
    QCOMPARE(view.ViewStart(), 0.0);
    QCOMPARE(view.ViewLength(), 10.0);
    QCOMPARE(view.Timeline().Spans().size(), std::size_t{1});
    QVERIFY(preview->Annotations().Annotations.empty());

    // Keyboard: + halves around the middle, Home and End go to the ends, - doubles.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Plus);
    QCOMPARE(view.ViewLength(), 5.0);
    QCOMPARE(view.ViewStart(), 2.5);
    QTest::keyClick(&view, Qt::Key_Right);
    QCOMPARE(view.ViewStart(), 3.0);
    QTest::keyClick(&view, Qt::Key_End);
    QCOMPARE(view.ViewStart(), 5.0);
    QTest::keyClick(&view, Qt::Key_Home);
    QCOMPARE(view.ViewStart(), 0.0);
    QTest::keyClick(&view, Qt::Key_Left);  // never before the start
    QCOMPARE(view.ViewStart(), 0.0);
    QTest::keyClick(&view, Qt::Key_Minus);
    QTest::keyClick(&view, Qt::Key_Minus);  // never beyond the whole recording
    QCOMPARE(view.ViewLength(), 10.0);

    // Mouse: the wheel zooms around the pointer, which keeps its time; with Shift it scrolls.
    const int x = view.XOf(4.0);
    const double at = view.ClockAt(x);
    Wheel(&view, x, QPoint(0, 120));
    QVERIFY(std::abs(view.ViewLength() - 8.0) < 1e-9);
    QVERIFY(std::abs(view.ClockAt(x) - at) < 1e-9);
    const double before = view.ViewStart();
    Wheel(&view, x, QPoint(0, -120), Qt::ShiftModifier);
    QVERIFY(view.ViewStart() > before);
    // Dragging with the right button moves the view the other way.
    const double start = view.ViewStart();
    Drag(&view, 300, 200, Qt::RightButton);
    QVERIFY(view.ViewStart() > start);
    QVERIFY(!view.Selection());

    // A selection dragged with the left button becomes the main window's time window.
    QTest::keyClick(&view, Qt::Key_Minus);
    const int from = view.XOf(2.0), to = view.XOf(6.5);
    Drag(&view, from, to);
    QVERIFY(view.Selection());
    QVERIFY(std::abs(Seconds(w, "EdtWindowStart") - view.ClockAt(from)) < 0.001);
    QVERIFY(std::abs(Seconds(w, "EdtWindowLength") - (view.ClockAt(to) - view.ClockAt(from))) <
            0.002);
    QVERIFY(w.Enabled("BtnConvert"));
    QCOMPARE(preview->SelectionWindow()->Start, Seconds(w, "EdtWindowStart"));

    // A time window typed in the main window is shown as the selection.
    w.Type("EdtWindowStart", "1");
    w.Type("EdtWindowLength", "0:00:03");
    QCOMPARE(*view.Selection(), std::pair(1.0, 4.0));

    // Typing a level leaves the view where it is, away from the selection.
    QTest::keyClick(&view, Qt::Key_Plus);
    QTest::keyClick(&view, Qt::Key_End);
    const std::pair shown(view.ViewStart(), view.ViewLength());
    QVERIFY(shown.first > 4.0);
    w.Get<QComboBox>("CBLevel")->setCurrentIndex(2);  // Gain
    w.Type("EdtLevel", "6");
    w.Type("EdtLevel", "-3");
    QCOMPARE(std::pair(view.ViewStart(), view.ViewLength()), shown);
    QCOMPARE(*view.Selection(), std::pair(1.0, 4.0));
    QTest::keyClick(&view, Qt::Key_Minus);

    // A click drops the selection and empties the boxes: all of the recording again.
    Drag(&view, view.XOf(5.0), view.XOf(5.0));
    QVERIFY(!view.Selection());
    QVERIFY(view.Cursor());
    QCOMPARE(w.Text("EdtWindowStart"), QString());
    QCOMPARE(w.Text("EdtWindowLength"), QString());

    // Stereo: the second channel gets a trace of its own, read in the background.
    w.Click("CBStereo");
    QTRY_VERIFY(preview->Loaded());
    view.repaint();
    QCOMPARE(view.ViewLength(), 10.0);
  }

  void annotationMarksOfTheExample() {
    ScopedFormatSettings settings(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(ExampleRecording());
    TFrmPreview* preview = OpenPreview(w);
    QVERIFY(preview);
    const TEDFAnnotationList& list = preview->Annotations();
    QCOMPARE(list.State, TEDFAnnotationsState::Complete);
    QVERIFY(!list.Annotations.empty());
    preview->View().repaint();
    const QList<TPreviewView::TShownMark>& marks = preview->View().ShownMarks();
    QCOMPARE(marks.size(), static_cast<qsizetype>(list.Annotations.size()));
    for (qsizetype i = 0; i < marks.size(); ++i) {
      const TEDFAnnotation& a = list.Annotations[static_cast<std::size_t>(i)];
      QCOMPARE(marks[i].Text, QString::fromStdString(a.Text));
      QCOMPARE(marks[i].Clock, a.Onset);
      QCOMPARE(marks[i].X, preview->View().XOf(a.Onset));
      // There is room for the whole text at this size.
      QCOMPARE(marks[i].ShownText, marks[i].Text);
    }
    QVERIFY(marks[0].Text.contains("blink", Qt::CaseInsensitive));
  }

  void recordsWithGapsPlacedAtTheirStart() {
    ScopedFormatSettings settings(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(Fixture("edfjl_test_merged_edfplusD.edf"));
    TFrmPreview* preview = OpenPreview(w);
    QVERIFY(preview);
    const TRecordClock& timeline = preview->View().Timeline();
    QCOMPARE(timeline.Spans().size(), preview->Annotations().RecordRuns.size());
    // The clock runs on through the gaps; the recorded time leaves them out.
    QVERIFY(timeline.Spans().size() > 1);
    QVERIFY(timeline.End() - timeline.Begin() > timeline.RecordedLength());
    const TRecordClock::TSpan& second = timeline.Spans()[1];
    QCOMPARE(timeline.RecordedAt(second.ClockStart), second.RecordedStart);
    QCOMPARE(timeline.ClockOf(second.RecordedStart + 0.5), second.ClockStart + 0.5);
    QCOMPARE(timeline.RecordedAt(second.ClockStart - 1e-3), second.RecordedStart);  // in the gap
  }

  // Every recording the window opens can be previewed, zoomed and selected in, as waveforms and
  // as spectral arrays: odd record durations, no records at all, 140 signals, fractional
  // sampling frequencies.
  void everyFixtureOpensInThePreview_data() {
    QTest::addColumn<QString>("file");
    for (const char* name :
         {"pyedflib_test_generator.edf", "eeglab_test.edf", "edfio_short_psg.edf",
          "mnepy_test_uneven_samp.edf", "resmed_20260111_210649_PLD.edf",
          "resmed_20260208_043817_BRP_norecords.edf", "edfreaderR_edfAnnonC.edf",
          "mnetd_subsecond_starttime.edf", "wfdb_test_generator_2.edf", "alvw_edfdata.edf",
          "bids_emg_bipolar_1sig.edf"})
      QTest::newRow(name) << Fixture(name);
  }

  void everyFixtureOpensInThePreview() {
    QFETCH(QString, file);
    ScopedFormatSettings settings(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(file);
    QVERIFY(w.Enabled("BtnPreview"));
    w.Click("BtnPreview");
    auto* preview = w.Get<TFrmPreview>("FrmPreview");
    QSignalSpy finished(preview, &TFrmPreview::LoadFinished);
    QVERIFY(preview->Loaded() || finished.wait(20000));
    TPreviewView& view = preview->View();
    view.repaint();
    QTest::keyClick(&view, Qt::Key_Plus);
    QTest::keyClick(&view, Qt::Key_End);
    Drag(&view, view.width() / 4, view.width() / 2);
    view.repaint();
    QVERIFY(view.ViewLength() > 0);
    QVERIFY(view.ViewStart() >= view.Timeline().Begin());
    // The spectral arrays of the selection's zoom and of the whole recording, and the
    // spectrum of the selection, whatever the recording holds.
    ChooseTraceMode(preview, TTraceMode::Both);
    QTRY_VERIFY_WITH_TIMEOUT(preview->SpectraReady(), 20000);
    view.repaint();
    view.ShowAll();
    QTRY_VERIFY_WITH_TIMEOUT(preview->SpectraReady(), 20000);
    view.repaint();
  }

  // A recording that fails to open in the main window takes the preview of the one before
  // with it: nothing is left showing (or playing) a recording the window no longer has.
  void failedOpenClearsThePreview_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("not an EDF file") << "invalid";
    QTest::newRow("held by another program") << "locked";
    QTest::newRow("gone") << "gone";
  }

  void failedOpenClearsThePreview() {
    QFETCH(QString, how);
    ScopedFormatSettings settings(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(TenSeconds());
    TFrmPreview* preview = OpenPreview(w);
    QVERIFY(preview);
    QVERIFY(preview->isVisible());

    if (how == "invalid") {
      w.Open(Fixture("eyelink_not_european_edf.edf"));
    } else if (how == "locked") {
      const QString path = m_Dir.filePath("locked.edf");
      QFile::remove(path);
      QVERIFY(QFile::copy(Fixture("pyedflib_test_generator.edf"), path));
      TFileStream holder(QFile::encodeName(path).toStdString(),
                         TFileMode::fmOpenReadWriteExclusive);
      w.Open(path);
    } else {
      w.Open(m_Dir.filePath("gone.edf"));
    }
    QVERIFY(!w.Enabled("BtnPreview"));
    QVERIFY(preview->isHidden());
    QVERIFY(!preview->Playing());

    // The next recording opened is the one the preview shows.
    w.Dialogs().Messages.clear();
    w.Open(ExampleRecording());
    preview = OpenPreview(w);
    QVERIFY(preview);
    QVERIFY(preview->windowTitle().endsWith(QFileInfo(ExampleRecording()).fileName()));
    QVERIFY(!preview->Annotations().Annotations.empty());
  }

  // The status line counts the annotations in words that agree with the number.
  void oneAnnotationIsCountedSo() {
    ScopedFormatSettings settings(FormatSettings::Invariant());
    // EDF+C: one 10-sample signal and an annotation signal of 32 bytes a record, two records;
    // the time-keeping lists, and one annotation at 0.5 s in the first record.
    korvane::testing::TTestEdfFile edf({10, 16}, 2);
    edf.Set(efReserved, "EDF+C");
    edf.SetSignal(1, esfSignalLabel, "EDF Annotations");
    std::string bytes = edf.HeaderBytes();
    for (const std::string& list : {std::string("+0\x14\x14\0+0.5\x14"
                                                "Blink\x14\0",
                                                17),
                                    std::string("+1\x14\x14\0", 5)}) {
      bytes += std::string(20, '\x01');
      bytes += list + std::string(32 - list.size(), '\0');
    }
    const QString path = m_Dir.filePath("one-annotation.edf");
    korvane::testing::WriteFileBytes(QFile::encodeName(path).toStdString(), bytes);

    TWindowUnderTest w;
    w.Open(path);
    TFrmPreview* preview = OpenPreview(w);
    QVERIFY(preview);
    QCOMPARE(preview->Annotations().Annotations.size(), std::size_t{1});
    QCOMPARE(preview->findChild<QLabel*>("LblPreviewStatus")->text(), QString("1 annotation"));
  }

  // Each trace spans its band with the stretch in view; "Scale to view" off keeps the whole
  // recording's scale.
  void tracesScaleToTheStretchInView() {
    ScopedFormatSettings settings(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(TenSeconds());  // signal 1: samples 750..1249, rising by one a sample
    TFrmPreview* preview = OpenPreview(w);
    QVERIFY(preview);
    TPreviewView& view = preview->View();
    auto* scaleToView = preview->findChild<QCheckBox*>("CBScaleToView");
    QVERIFY(scaleToView);
    QVERIFY(scaleToView->isChecked());
    const TTraceScale whole{750, 1249};
    QCOMPARE(view.TraceScale(0), std::optional(whole));

    // A tenth of a second from the start: the first 26 or so samples, 750 upward.
    view.SetView(0, 0.1);
    const std::optional<TTraceScale> zoomed = view.TraceScale(0);
    QVERIFY(zoomed);
    QCOMPARE(zoomed->Low, 750.0);
    QVERIFY2(zoomed->High > 770 && zoomed->High < 790, qPrintable(QString::number(zoomed->High)));

    scaleToView->click();
    QVERIFY(!view.ScaleToView());
    QCOMPARE(view.TraceScale(0), std::optional(whole));
    view.Scroll(3);
    QCOMPARE(view.TraceScale(0), std::optional(whole));
    scaleToView->click();
    QVERIFY(view.TraceScale(0) != std::optional(whole));
    view.repaint();
  }

  // Waveform, spectral array or both: the choice holds for every recording while the window
  // lives, and the array's controls and the spectrum plot are there only with an array.
  void traceModeIsKeptWhileTheWindowLives() {
    ScopedFormatSettings settings(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(TenSeconds());
    TFrmPreview* preview = OpenPreview(w);
    QVERIFY(preview);
    TPreviewView& view = preview->View();
    auto* upper = preview->findChild<QComboBox*>("CBUpperFrequency");
    QCOMPARE(view.TraceMode(), TTraceMode::Waveform);
    QVERIFY(view.SpectrumRect(0).isEmpty());
    QVERIFY(!upper->isEnabled());
    QVERIFY(preview->SpectrumPlot().isHidden());
    // 30, 50 and 100 Hz lie below half of 256 Hz; the whole range is the default.
    QCOMPARE(upper->count(), 4);
    QCOMPARE(view.UpperFrequency(0), 128.0);

    ChooseTraceMode(preview, TTraceMode::Both);
    const QRect wave = view.WaveRect(0), array = view.SpectrumRect(0);
    QVERIFY(!wave.isEmpty() && !array.isEmpty());
    QVERIFY(wave.bottom() < array.top());  // the waveform above the array
    QCOMPARE(wave.width(), view.PlotRect().width());
    QVERIFY(upper->isEnabled());
    QVERIFY(preview->SpectrumPlot().isVisible());
    upper->setCurrentIndex(0);
    QCOMPARE(view.UpperFrequency(0), 30.0);
    QTRY_VERIFY_WITH_TIMEOUT(preview->SpectraReady(), 20000);

    // Another recording, and the window closed and opened again: still both, still 30 Hz. The
    // read of the recording brought the whole recording's array for the view as shown, its
    // annotations' timeline included: nothing is left to compute.
    w.Open(ExampleRecording());
    QVERIFY(OpenPreview(w) == preview);
    QVERIFY(preview->ArraysReady());
    QCOMPARE(view.TraceMode(), TTraceMode::Both);
    QCOMPARE(view.UpperFrequency(0), 30.0);
    preview->close();
    QVERIFY(OpenPreview(w) == preview);
    QCOMPARE(view.TraceMode(), TTraceMode::Both);
    QTRY_VERIFY_WITH_TIMEOUT(preview->SpectraReady(), 20000);
    view.repaint();

    ChooseTraceMode(preview, TTraceMode::Waveform);
    QVERIFY(view.SpectrumRect(0).isEmpty());
    QCOMPARE(view.WaveRect(0).height(), view.PlotRect().height());
    QVERIFY(preview->SpectrumPlot().isHidden());
  }

  // A 40 Hz tone in two stretches of records with a gap between them: the array is lightest
  // at 40 Hz where samples are, grey in the gap, at the whole recording's zoom (made in the
  // envelope's read) and zoomed in (made a column batch at a time); the tooltip and the spectrum
  // plot's peak give the frequency in the sound for the main window's replay settings.
  void spectralArrayOfATone() {
    ScopedFormatSettings settings(FormatSettings::Invariant());
    korvane::testing::TTestEdfFile edf =
        korvane::testing::ToneRecordingWithGaps(40, {0, 1, 2, 10, 11, 12});
    const QString path = m_Dir.filePath("tone-with-gap.edf");
    edf.Write(QFile::encodeName(path).toStdString());

    TWindowUnderTest w;
    w.Open(path);
    TFrmPreview* preview = OpenPreview(w);
    QVERIFY(preview);
    TPreviewView& view = preview->View();
    ChooseTraceMode(preview, TTraceMode::Spectrum);
    QTRY_VERIFY_WITH_TIMEOUT(preview->SpectraReady(), 20000);
    QCOMPARE(view.Timeline().End(), 13.0);

    const QRect band = view.SpectrumRect(0);
    const double pixelHz = 128.0 / band.height();
    for (const double zoom : {1.0, 0.25}) {
      view.Zoom(zoom, 2.5);
      QTRY_VERIFY_WITH_TIMEOUT(preview->SpectraReady(), 20000);
      const QImage image = view.grab().toImage();
      const int x = view.XOf(2.5);
      const int row = LightestRow(image, band, x);
      const double frequency = PictureFrequency(row - band.top(), band.height(), 128);
      QVERIFY2(std::abs(frequency - 40) <= 1 + pixelHz, qPrintable(QString::number(frequency)));
      if (zoom == 1.0) {
        // The gap between the stretches, and the picture itself away from the tone.
        QCOMPARE(QColor(image.pixel(view.XOf(6.5), band.center().y())), QColor(225, 225, 225));
        QVERIFY(qGray(image.pixel(x, band.top() + band.height() / 8)) <
                qGray(image.pixel(x, row)) - 100);
      }
    }

    // Fixed colours stay while the view moves; loose, they follow it.
    auto* fix = preview->findChild<QCheckBox*>("CBFixColours");
    fix->click();
    const std::optional<TPowerRange> zoomedIn = view.ColourRange(0);
    QVERIFY(zoomedIn);
    view.ShowAll();
    QTRY_VERIFY_WITH_TIMEOUT(preview->SpectraReady(), 20000);
    view.repaint();
    QCOMPARE(view.ColourRange(0), zoomedIn);
    fix->click();
    view.repaint();
    QVERIFY(view.ColourRange(0) != zoomedIn);

    // The sound's frequency follows the main window's replay settings.
    const int x = view.XOf(2.5);
    const int row = LightestRow(view.grab().toImage(), band, x);
    const double rowHz = PictureFrequency(row - band.top(), band.height(), 128);
    TSpectrumPlot& plot = preview->SpectrumPlot();
    QVERIFY(plot.PeakFrequency(0));
    QCOMPARE(*plot.PeakFrequency(0), 40.0);  // 2 s windows: bins 0.5 Hz apart
    for (const int preset : {0, 2}) {
      w.ClickPreset(preset);
      const QString tip = view.SpectrumTip(QPoint(x, row));
      QVERIFY2(tip.contains(QString::fromStdString(FrequencyText(rowHz) + ", heard at " +
                                                   FrequencyText(SoundHz(w, rowHz)))),
               qPrintable(tip));
      const QString peak = plot.PeakText(0);
      QVERIFY2(peak.startsWith(QString::fromStdString("Peak 40.0 Hz, heard at " +
                                                      FrequencyText(SoundHz(w, 40)))),
               qPrintable(peak));
    }
  }

  // The spectrum of the selection is under way for both signals when the second one is no
  // longer shown: what comes back for the signals shown before is dropped, and the plot gets
  // the spectrum of the one shown now.
  void stretchSpectrumOfSignalsNoLongerShown() {
    ScopedFormatSettings settings(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(TenSeconds());
    w.Click("CBStereo");
    TFrmPreview* preview = OpenPreview(w);
    QVERIFY(preview);
    ChooseTraceMode(preview, TTraceMode::Spectrum);
    QTRY_VERIFY_WITH_TIMEOUT(preview->SpectraReady(), 20000);
    TSpectrumPlot& plot = preview->SpectrumPlot();
    QVERIFY(plot.PeakFrequency(0) && plot.PeakFrequency(1));

    preview->ShowTimeWindow({.Start = 2, .Length = 4});
    // The spectrum starts now rather than after its pause, and its work ends before the
    // window handles its results.
    auto* timer = preview->findChild<QTimer*>("StretchSpectrumTimer");
    QVERIFY(timer);
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    preview->SetSignals({0});
    QThread::msleep(300);
    QTRY_VERIFY_WITH_TIMEOUT(preview->SpectraReady(), 20000);
    QVERIFY(plot.PeakFrequency(0));
    QVERIFY(!plot.PeakFrequency(1));
  }

  // A band dragged with the right button across the array of a 10 Hz tone: the state holds
  // it, the array shades its rows and no other, the tooltip says where it is heard and the
  // spectrum plot draws its filter; from the bottom row a drag makes a low-pass, Shift and the
  // left button mark a band too, a click drops it; on the waveform the right button still
  // drags the view.
  void bandMarkedOnTheArray() {
    ScopedFormatSettings settings(FormatSettings::Invariant());
    TWindowUnderTest w;
    TFrmPreview* preview = OpenToneArray(w);
    QVERIFY(preview);
    std::vector<std::optional<TListeningBand>> told;
    const auto toMainWindow = preview->OnBandChosen;
    preview->OnBandChosen = [&](const std::optional<TListeningBand>& band) {
      told.push_back(band);
      toMainWindow(band);
    };
    TPreviewView& view = preview->View();
    const QRect array = view.SpectrumRect(0);
    const auto rowOf = [&](double hz) { return RowOf(array, hz); };
    const auto bandOf = [&](int fromY, int toY) {
      return BandOfRows(fromY - array.top(), toY - array.top(), array.height(), 30, 256);
    };
    const int x = array.center().x();
    const QImage before = view.grab().toImage();
    const double start = view.ViewStart();
    DragBetween(&view, {x, rowOf(8)}, {x + 40, rowOf(12)}, Qt::RightButton);
    const std::optional<TListeningBand> marked = bandOf(rowOf(8), rowOf(12));
    QVERIFY(marked && marked->Kind == TListeningBandKind::BandPass);
    QVERIFY2(std::abs(marked->Low - 8) < 0.5 && std::abs(marked->High - 12) < 0.5,
             qPrintable(QString("%1 %2").arg(marked->Low).arg(marked->High)));
    QCOMPARE(preview->Band(), marked);
    QCOMPARE(told, (std::vector<std::optional<TListeningBand>>{marked}));
    QCOMPARE(preview->SpectrumPlot().Band(), marked);
    QCOMPARE(view.ViewStart(), start);  // the right button marked, it did not drag the view

    // Shaded: the rows of the band changed and the rows away from it did not.
    const QImage after = view.grab().toImage();
    QVERIFY(after.pixel(x, rowOf(10)) != before.pixel(x, rowOf(10)));
    QCOMPARE(after.pixel(x, rowOf(5)), before.pixel(x, rowOf(5)));
    QCOMPARE(after.pixel(x, rowOf(20)), before.pixel(x, rowOf(20)));
    const QString tip = view.SpectrumTip({x, rowOf(10)});
    QVERIFY2(tip.contains(QString::fromStdString(ListeningBandText(*marked, 256)) + ", heard at "),
             qPrintable(tip));

    // From the bottom row: a low-pass; with Shift and the left button too.
    DragBetween(&view, {x, array.bottom()}, {x, rowOf(12)}, Qt::RightButton);
    QVERIFY(preview->Band() && preview->Band()->Kind == TListeningBandKind::LowPass);
    QCOMPARE(preview->Band(), bandOf(array.bottom(), rowOf(12)));
    DragBetween(&view, {x, rowOf(9)}, {x, rowOf(11)}, Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(preview->Band(), bandOf(rowOf(9), rowOf(11)));
    QVERIFY(!view.Selection());

    // On the spectrum plot: across its frequencies.
    TSpectrumPlot& plot = preview->SpectrumPlot();
    QVERIFY(plot.FrequencyAt(0));
    int x8 = 0, x12 = 0;
    for (int px = 0; px < plot.width(); ++px) {
      if (*plot.FrequencyAt(px) <= 8) x8 = px;
      if (*plot.FrequencyAt(px) <= 12) x12 = px;
    }
    const int plotY = plot.height() / 3;
    DragBetween(&plot, {x12, plotY}, {x8, plotY}, Qt::RightButton);
    const std::optional<TListeningBand> onPlot =
        BandBetween(*plot.FrequencyAt(x12), *plot.FrequencyAt(x8), plot.ColumnHz(), 256);
    QVERIFY(onPlot && onPlot->Kind == TListeningBandKind::BandPass);
    QCOMPARE(preview->Band(), onPlot);
    QCOMPARE(plot.Band(), onPlot);

    // The waveform's right button drags the view, the band stays.
    const QRect wave = view.WaveRect(0);
    view.SetView(5, 5);
    DragBetween(&view, {wave.center().x(), wave.center().y()},
                {wave.center().x() - 100, wave.center().y()}, Qt::RightButton);
    QVERIFY(view.ViewStart() > 5);
    QCOMPARE(preview->Band(), onPlot);

    // A click drops the band.
    SendMouseAt(&view, QEvent::MouseButtonPress, {x, rowOf(10)}, Qt::RightButton);
    SendMouseAt(&view, QEvent::MouseButtonRelease, {x, rowOf(10)}, Qt::RightButton);
    QVERIFY(!preview->Band());
    QVERIFY(!told.back());
    QVERIFY(!plot.Band());
  }

  // The main window's band boxes, where it has them, take each band marked on the array, and
  // what is typed in them is the band the preview shows.
  void bandBoxesFollowTheArray() {
    ScopedFormatSettings settings(FormatSettings::Invariant());
    TWindowUnderTest w;
    auto* kind = w.Window().findChild<QComboBox*>("CBBand");
    if (!kind) QSKIP("the main window has no band boxes");
    TFrmPreview* preview = OpenToneArray(w);
    QVERIFY(preview);
    TPreviewView& view = preview->View();
    const QRect array = view.SpectrumRect(0);
    const int x = array.center().x();
    QCOMPARE(kind->currentText(), QString("None"));
    DragBetween(&view, {x, RowOf(array, 8)}, {x, RowOf(array, 12)}, Qt::RightButton);
    const std::optional<TListeningBand> marked = preview->Band();
    QVERIFY(marked && marked->Kind == TListeningBandKind::BandPass);
    QCOMPARE(kind->currentText(), QString("Band-pass"));
    QCOMPARE(w.Text("EdtBandLow").toDouble(), marked->Low);
    QCOMPARE(w.Text("EdtBandHigh").toDouble(), marked->High);
    DragBetween(&view, {x, array.bottom()}, {x, RowOf(array, 12)}, Qt::RightButton);
    QCOMPARE(kind->currentText(), QString("Low-pass"));
    QCOMPARE(w.Text("EdtBandHigh").toDouble(), marked->High);
    SendMouseAt(&view, QEvent::MouseButtonPress, {x, RowOf(array, 10)}, Qt::RightButton);
    SendMouseAt(&view, QEvent::MouseButtonRelease, {x, RowOf(array, 10)}, Qt::RightButton);
    QCOMPARE(kind->currentText(), QString("None"));

    kind->setCurrentIndex(kind->findText("Band-pass"));
    w.Type("EdtBandLow", "20");
    w.Type("EdtBandHigh", "25");
    QVERIFY(preview->Band());
    QCOMPARE(preview->Band()->Kind, TListeningBandKind::BandPass);
    QCOMPARE(preview->Band()->Low, 20.0);
    QCOMPARE(preview->Band()->High, 25.0);
    QVERIFY(!view.SpectrumTip({x, RowOf(array, 22)}).isEmpty());
    QCOMPARE(preview->SpectrumPlot().Band(), preview->Band());
    kind->setCurrentIndex(kind->findText("None"));
    QVERIFY(!preview->Band());
  }

  void playWithoutAudioOutput() {
    TWindowUnderTest w;
    w.Open(TenSeconds());
    TFrmPreview* preview = OpenPreview(w);
    QVERIFY(preview);
    auto* play = preview->findChild<QPushButton*>("BtnPlay");
    QVERIFY(play);
    if (!QMediaDevices::audioOutputs().isEmpty()) QSKIP("this machine has an audio output");
    QVERIFY(!play->isEnabled());
    QCOMPARE(play->toolTip(), TPreviewPlayer::NoOutputText());
    preview->Play();  // nothing to play on, nothing happens
    QVERIFY(!preview->Playing());
  }

  void annotationSignalAsksBeforeConverting() {
    ScopedFormatSettings settings(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(ExampleRecording());
    const QString wav = m_Dir.filePath("annotations.wav");
    w.ChooseWav(wav);
    w.Type("EdtChannelNr1", "9");
    QCOMPARE(w.Text("Edit5"), QString("EDF Annotations"));
    w.Dialogs().Messages.clear();

    w.Click("BtnConvert");  // answered No
    QCOMPARE(w.Dialogs().Messages.size(), 1);
    QCOMPARE(w.Dialogs().Messages[0].Icon, TMessageIcon::Question);
    QVERIFY(w.Dialogs().Messages[0].Text.contains("\"EDF Annotations\""));
    QVERIFY(!QFile::exists(wav));

    w.Dialogs().Messages.clear();
    w.Dialogs().YesNoAnswers = {true};
    w.Click("BtnConvert");
    QCOMPARE(w.Dialogs().TakeMessages().last(), QString("Conversion complete"));
    QVERIFY(QFile::exists(wav));

    // A channel of samples converts without the question.
    w.Type("EdtChannelNr1", "1");
    w.Dialogs().YesNoAnswers = {true};  // the overwrite question
    w.Click("BtnConvert");
    const QStringList messages = w.Dialogs().TakeMessages();
    QCOMPARE(messages, QStringList({"Overwrite existing file?", "Conversion complete"}));
  }

  void playbackSoundIsWhatConvertWrites() {
    ScopedFormatSettings settings(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(TenSeconds());
    w.ClickPreset(1);  // EMG default
    const QString wav = m_Dir.filePath("played.wav");
    w.ChooseWav(wav);
    w.Click("BtnConvert");
    TFrmPreview* preview = OpenPreview(w);
    QVERIFY(preview);
    QVERIFY(preview->OnConvertForPlayback);
    QCOMPARE(preview->OnConvertForPlayback(TTimeWindow{}), FileBytes(wav));
  }

  // Play writes nothing: a WAV file name that is the recording's own does not stop it.
  void playWhileTheWavNameIsTheRecording() {
    ScopedFormatSettings settings(FormatSettings::Invariant());
    const QString recording = m_Dir.filePath("recording.wav");
    QVERIFY(QFile::copy(TenSeconds(), recording));
    const QByteArray recorded = FileBytes(recording);
    TWindowUnderTest w;
    w.Open(recording);
    const QString wav = m_Dir.filePath("converted.wav");
    w.ChooseWav(wav);
    w.Click("BtnConvert");
    w.ChooseWav(recording);
    TFrmPreview* preview = OpenPreview(w);
    QVERIFY(preview);
    QCOMPARE(preview->OnConvertForPlayback(TTimeWindow{}), FileBytes(wav));
    QCOMPARE(FileBytes(recording), recorded);
  }

  void windowIsTheMatchingStretchOfTheWhole() {
    ScopedFormatSettings settings(CommaSettings());
    TWindowUnderTest w;
    w.Open(TenSeconds());
    w.Click("RBHPOff");
    w.ClickPreset(2);  // to 44100 Hz: one frame per sample
    const QString whole = m_Dir.filePath("whole.wav"), part = m_Dir.filePath("part.wav");
    w.ChooseWav(whole);
    w.Click("BtnConvert");
    w.Type("EdtWindowStart", "2,5");
    w.Type("EdtWindowLength", "0:00:03");
    w.ChooseWav(part);
    w.Click("BtnConvert");
    QCOMPARE(w.Dialogs().TakeMessages(),
             QStringList({"Conversion complete", "Conversion complete"}));
    // 2.5 s and 3 s of 256 samples a second, two bytes each.
    const QByteArray stretch = WavFileData(whole).mid(2 * 640, 2 * 768);
    QCOMPARE(WavFileData(part), stretch);

    // Play gets the same stretch through the same run.
    TFrmPreview* preview = OpenPreview(w);
    QVERIFY(preview);
    QCOMPARE(*preview->SelectionWindow(), (TTimeWindow{2.5, 3.0}));
    const QByteArray played = preview->OnConvertForPlayback(*preview->SelectionWindow());
    const TWaveSound sound = ReadWave(TMemoryStream(played.toStdString()));
    QCOMPARE(sound.SampleRate, 44100);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(sound.Samples.data()),
                        static_cast<qsizetype>(2 * sound.Samples.size())),
             stretch);
  }

  // A reference typed in the main window: the preview names the derived channel, and its
  // array and spectrum hold what differs (a 10 Hz tone) rather than the large 3 Hz wave the
  // two signals share; without the reference the signal itself comes back.
  void derivedChannelInThePreview() {
    ScopedFormatSettings settings(CommaSettings());
    const QString path = m_Dir.filePath("common-and-tone.edf");
    const auto sine = [](double amplitude, double hz, int i) {
      return amplitude * std::sin(2 * 3.141592653589793 * hz * i / 256);
    };
    korvane::testing::TTestRecording recording;
    recording.Records = 20;
    recording.Signals.assign(2, korvane::testing::TTestSignal{});
    for (int s = 0; s < 2; ++s) {
      korvane::testing::TTestSignal& signal = recording.Signals[static_cast<size_t>(s)];
      signal.Label = s == 0 ? "EEG A" : "EEG B";
      signal.SamplesPerRecord = 256;
      signal.Sample = [s, sine](int32_t q, int32_t j) {
        const int i = q * 256 + j;
        const double uV = 200 + sine(1500, 3, i) + (s == 0 ? sine(60, 10, i) : 0);
        return static_cast<int16_t>(std::lround(uV / 0.1));
      };
    }
    korvane::testing::WriteTestRecording(QFile::encodeName(path).toStdString(), recording);

    TWindowUnderTest w;
    w.Open(path);
    w.Type("EdtChannelRef1", "2");
    TFrmPreview* preview = OpenPreview(w);
    QVERIFY(preview);
    TPreviewView& view = preview->View();
    QCOMPARE(view.TraceTitle(0), QString("1: EEG A \u2212 EEG B"));
    ChooseTraceMode(preview, TTraceMode::Both);
    QTRY_VERIFY_WITH_TIMEOUT(preview->SpectraReady(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(preview->SpectrumPlot().PeakFrequency(0).value_or(0), 10.0, 20000);
    const QRect band = view.SpectrumRect(0);
    const int row = LightestRow(view.grab().toImage(), band, view.XOf(5));
    const double frequency = PictureFrequency(row - band.top(), band.height(), 128);
    QVERIFY2(std::abs(frequency - 10) <= 1 + 128.0 / band.height(),
             qPrintable(QString::number(frequency)));

    w.Type("EdtChannelRef1", "average");
    QTRY_COMPARE_WITH_TIMEOUT(view.TraceTitle(0), QString("1: EEG A \u2212 average"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(preview->Loaded() && preview->SpectraReady(), 20000);
    w.Type("EdtChannelRef1", "");
    QCOMPARE(view.TraceTitle(0), QString("1: EEG A"));
    QTRY_VERIFY_WITH_TIMEOUT(preview->SpectraReady(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(preview->SpectrumPlot().PeakFrequency(0).value_or(0), 3.0, 20000);
  }
};

QTEST_MAIN(TPreviewTest)
#include "PreviewTest.moc"
