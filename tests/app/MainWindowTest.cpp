// Tests of the main window's controls: the file choice, channels, presets and filter settings.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "About.h"
#include "FileStream.h"
#include "FormatSettings.h"
#include "ShowProgress.h"
#include "UpDown.h"
#include "WindowFont.h"
#include "TestSettings.h"
#include "WindowTestSupport.h"

using namespace korvane;
using namespace korvane::apptest;
using korvane::testing::CommaSettings;

namespace {

// The base colour from the line edit's own palette. Read-only grey boxes are expected to equal
// ButtonFace, and boxes whose signals mismatch are expected to be red.
QColor Background(const TWindowUnderTest& w, const char* box) {
  return w.Get<QLineEdit>(box)->palette().color(QPalette::Base);
}

// The application palette's active button colour, the reference for every box drawn grey.
QColor ButtonFace() { return QApplication::palette().color(QPalette::Active, QPalette::Button); }

// The controls that need an open file.
const char* const FileControls[] = {"BtnConvert",     "BtnConvertEach", "EdtChannelNr1",
                                    "EdtChannelNr2",  "EdtChannelRef1", "EdtChannelRef2",
                                    "CBStereo",       "RBHPOn",         "RBHPOff",
                                    "CBDefaultFcutoff", "ListBox1",     "EdtWAVFilename"};

}  // namespace

// Each slot builds its own TWindowUnderTest, so window state never carries between slots; only
// files in m_Dir do. Slots that read numbers hold a ScopedFormatSettings for their whole body, so
// shown decimals use a full stop (Invariant) or a comma (CommaSettings).
class TMainWindowTest : public QObject {
  Q_OBJECT

private:
  // Temporary folder shared by every slot, holding generated recordings and the copies that tests
  // overwrite or lock.
  QTemporaryDir m_Dir;
  // A generated recording of two signals of `samples` per 1-second record.
  QString Generated(int samples) {
    // Files are named by their sample count; for example, Generated(256) is "fs256.edf". A file is
    // written only once, then reused by later slots and data rows.
    const QString path = m_Dir.filePath(QString("fs%1.edf").arg(samples));
    if (!QFile::exists(path)) WriteRecording(path, {{"EEG A", samples}, {"EEG B", samples}});
    return path;
  }

private Q_SLOTS:
  // Set before any slot builds a window.
  void initTestCase() { QApplication::setApplicationName("KORVANE"); }

  // The main window, the progress window and the About box read one font: the desktop's in a
  // face Linux has, never under the 14 pixels the windows are laid out for.
  void everyWindowReadsTheSameFont() {
    TWindowUnderTest w;
    const TForm2 progress;
    const TKQDAboutForm about;
    // The three windows are compared with the result of WindowFont, not with a fixed font.
    const QFont expected = WindowFont();
    for (const QWidget* window :
         {static_cast<const QWidget*>(&w.Window()), static_cast<const QWidget*>(&progress),
          static_cast<const QWidget*>(&about)}) {
      QCOMPARE(window->font(), expected);
      const QFontInfo shown(window->font());
      // At least 14 pixels as actually resolved by QFontInfo, not as requested; the failure
      // message prints the size found.
      QVERIFY2(shown.pixelSize() >= 14, qPrintable(QString::number(shown.pixelSize())));
      QVERIFY2(
          QStringList({"DejaVu Sans", "Liberation Sans", "Noto Sans"}).contains(shown.family()),
          qPrintable(shown.family()));
    }
  }

  void designStateAtStart() {
    // Invariant format, so the default cutoff reads "0.01".
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    QCOMPARE(w.Window().windowTitle(), QString("EDF/EDF+ to WAV converter"));

    // NoCheck marks controls that have no check state, so the check-state comparison is skipped
    // for them.
    enum { Unchecked, Checked, NoCheck };
    const struct {
      const char* Name;
      const char* Kind;
      const char* Text;
      bool Enabled;
      bool Shown;
      int Check;
    } controls[] = {
        {"BtnBrowseEDF", "QPushButton", "Browse", true, true, NoCheck},
        {"EdtEDFFileName", "QLineEdit", "", true, true, NoCheck},
        {"EdtPatientID", "QLineEdit", "", true, true, NoCheck},
        {"EdtRecordingID", "QLineEdit", "", true, true, NoCheck},
        {"EdtChannelNr1", "QLineEdit", "1", false, true, NoCheck},
        {"EdtChannelRef1", "QLineEdit", "", false, true, NoCheck},
        {"Edit5", "QLineEdit", "", true, true, NoCheck},
        {"EdtSampleFreq1", "QLineEdit", "", true, true, NoCheck},
        {"CBStereo", "QCheckBox", "Channel 2", false, true, Unchecked},
        {"EdtChannelNr2", "QLineEdit", "2", false, false, NoCheck},
        {"EdtChannelRef2", "QLineEdit", "", false, false, NoCheck},
        {"Edit6", "QLineEdit", "", true, false, NoCheck},
        {"EdtSampleFreq2", "QLineEdit", "", true, false, NoCheck},
        {"RBHPOn", "QRadioButton", "On", false, true, Checked},
        {"RBHPOff", "QRadioButton", "Off", false, true, Unchecked},
        {"CBDefaultFcutoff", "QCheckBox", "Default Cutoff frequency (Hz)", false, true, Checked},
        {"Label11", "QLabel", "Cutoff frequency (Hz)", true, true, NoCheck},
        {"Edit14", "QLineEdit", "0.01", false, true, NoCheck},
        {"LblFSample", "QLabel", "", true, true, NoCheck},
        {"EdtFacc", "QLineEdit", "", true, true, NoCheck},
        {"EdtSubSample", "QLineEdit", "1", false, true, NoCheck},
        {"CBResample", "QCheckBox", "Subsample without aliasing", false, true, Unchecked},
        {"CBGapsSilence", "QCheckBox", "Write the gaps as silence", false, true, Unchecked},
        {"LblReplay", "QLabel", "", true, true, NoCheck},
        {"BtnBrowseWAV", "QPushButton", "Browse", true, true, NoCheck},
        {"EdtWAVFilename", "QLineEdit", "", false, true, NoCheck},
        {"EdtWindowStart", "QLineEdit", "", true, true, NoCheck},
        {"EdtWindowLength", "QLineEdit", "", true, true, NoCheck},
        {"BtnPreview", "QPushButton", "Preview", false, true, NoCheck},
        {"BtnConvert", "QPushButton", "Convert", false, true, NoCheck},
        {"BtnConvertEach", "QPushButton", "Convert every signal", false, true, NoCheck},
        {"BtnCancel", "QPushButton", "Cancel", true, true, NoCheck},
    };
    // For each row: the class name, the text, enabled, shown and, where it applies, checked, all
    // for the window before any file is opened.
    for (const auto& c : controls) {
      const QString what = c.Name;
      QWidget* control = w.Get<QWidget>(c.Name);
      QVERIFY2(control->inherits(c.Kind), qPrintable(what));
      QCOMPARE(w.Text(c.Name), QString(c.Text));
      // isEnabledTo tests the control and its parents up to the window, so a control in a disabled
      // group counts as disabled even if its own flag is set.
      QVERIFY2(control->isEnabledTo(&w.Window()) == c.Enabled, qPrintable(what));
      QVERIFY2(w.Shown(c.Name) == c.Shown, qPrintable(what));
      if (c.Check != NoCheck) QVERIFY2(w.Checked(c.Name) == (c.Check == Checked), qPrintable(what));
    }
    // The conversion details stay hidden until a file is opened.
    QVERIFY(!w.Shown("GBDetails1"));
    QVERIFY(w.Shown("UpDown1"));
    QVERIFY(!w.Shown("UpDown2"));
    // The spinner positions match the boxes' texts "1" and "2" from the table above.
    QCOMPARE(w.Get<TUpDown>("UpDown1")->Position(), 1);
    QCOMPARE(w.Get<TUpDown>("UpDown2")->Position(), 2);

    // Read-only boxes: the file name, and the grey ones drawn in the button-face colour.
    QVERIFY(w.Get<QLineEdit>("EdtEDFFileName")->isReadOnly());
    // Every information box is read-only and drawn in the button-face colour, not the normal edit
    // base.
    for (const char* grey :
         {"EdtPatientID", "EdtRecordingID", "Edit5", "EdtSampleFreq1", "Edit6", "EdtSampleFreq2"}) {
      QVERIFY2(w.Get<QLineEdit>(grey)->isReadOnly(), grey);
      QCOMPARE(Background(w, grey), ButtonFace());
    }
    // The cutoff box is grey at start because the default cutoff is checked.
    QCOMPARE(Background(w, "Edit14"), ButtonFace());

    const struct {
      const char* Name;
      const char* Caption;
    } groups[] = {{"GroupBox4", "EDF file"},
                  {"GroupBox1", "Signals from EDF file"},
                  {"GroupBox3", "High Pass Filter on EDF signals"},
                  {"GroupBox2", "WAV file (mono)"},
                  {"GroupBox5", "Frequency converter"},
                  {"GBDetails1", "Conversion details"}};
    for (const auto& g : groups) QCOMPARE(w.Get<QGroupBox>(g.Name)->title(), QString(g.Caption));

    QListWidget* list = w.Get<QListWidget>("ListBox1");
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    // Six presets in this order; ClickPreset indices in later tests refer to these rows, with 5 as
    // "User defined...".
    QCOMPARE(items, QStringList({"EEG default", "EMG default", "To 44100 Hz", "To 22050 Hz",
                                 "To 11025 Hz", "User defined..."}));
    // No preset is selected until a file is opened; opening selects row 0.
    QCOMPARE(list->currentRow(), -1);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);

    // The menu "Help": Help, a separator, About.
    QMenu* help = w.Get<QMenu>("About1");
    // The menu with object name "About1" is the one titled "Help".
    QCOMPARE(help->title(), QString("Help"));
    // Before it, the menu "View" with the preview, enabled once a file is open.
    const QList<QAction*> menus = w.Window().menuBar()->actions();
    // Exactly two menus on the bar, View first and Help second.
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->menu(), w.Get<QMenu>("MnuView"));
    QCOMPARE(menus[1]->menu(), help);
    QCOMPARE(w.Get<QMenu>("MnuView")->actions(), QList<QAction*>{w.Get<QAction>("MnuPreview")});
    // Preview is disabled until a file is open.
    QVERIFY(!w.Get<QAction>("MnuPreview")->isEnabled());
    const QList<QAction*> items2 = help->actions();
    QCOMPARE(items2.size(), 3);
    QCOMPARE(items2[0]->objectName(), QString("Help1"));
    QCOMPARE(items2[0]->text(), QString("Help"));
    QVERIFY(items2[1]->isSeparator());
    QCOMPARE(items2[2]->objectName(), QString("About2"));
    QCOMPARE(items2[2]->text(), QString("About"));

    // Keyboard focus starts on the file name box.
    QCOMPARE(w.Window().focusWidget(), w.Get<QWidget>("EdtEDFFileName"));

    // The two file dialogs, both cancelled.
    w.Click("BtnBrowseEDF");
    // The window under test records file dialogs instead of showing them, so both clicks are
    // logged in order: open first, save second.
    w.Click("BtnBrowseWAV");
    QCOMPARE(w.Dialogs().FileDialogs.size(), 2);
    const TFileDialogSettings& open = w.Dialogs().FileDialogs[0].Dialog;
    QCOMPARE(open.Kind, TFileDialogSettings::TKind::Open);
    QCOMPARE(open.Filters.size(), 2);
    QCOMPARE(open.Filters[0].Title, QString("EDF and BDF recordings (*.edf *.rec *.bdf)"));
    QCOMPARE(open.Filters[0].Patterns, QStringList({"*.edf", "*.rec", "*.bdf"}));
    QCOMPARE(open.Filters[1].Title, QString("All Files (*.*)"));
    // The open dialog only accepts existing files; the save dialog asks before overwriting and
    // adds "wav" when no extension is typed.
    QVERIFY(open.FileMustExist);
    const TFileDialogSettings& save = w.Dialogs().FileDialogs[1].Dialog;
    QCOMPARE(save.Kind, TFileDialogSettings::TKind::Save);
    QCOMPARE(save.Filters[0].Title, QString("Wave files (*.wav)"));
    QCOMPARE(save.Filters[0].Patterns, QStringList({"*.wav"}));
    QCOMPARE(save.Filters[1].Title, QString("All files (*.*)"));
    QVERIFY(save.ConfirmOverwrite);
    QCOMPARE(save.DefaultExtension, QString("wav"));
    // Cancelled dialogs change nothing.
    QCOMPARE(w.Text("EdtEDFFileName"), QString());
    QCOMPARE(w.Text("EdtWAVFilename"), QString());
    // A cancelled dialog produces no message box either.
    QVERIFY(w.Dialogs().Messages.isEmpty());
  }

  // Tab walks the controls as they stand, top to bottom and left to right, the band row after
  // the filter group, the level row and the annotations' boxes among the conversion details;
  // with every control enabled that a recording and the settings enable.
  void tabWalksTheControlsInTheirPlaces() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    // Waits until the window is active; Tab key clicks only move focus inside an active window.
    QVERIFY(QTest::qWaitForWindowActive(&w.Window()));
    // A 256 Hz recording, with stereo on and the default cutoff off, so both channel rows and the
    // cutoff box join the Tab chain.
    w.Open(Generated(256));
    w.Click("CBStereo");
    w.Click("CBDefaultFcutoff");
    w.ClickPreset(5);  // "User defined...": acceleration and subsample factor can be typed
    w.Type("EdtSubSample", "2");  // a factor above 1: subsampling without aliasing can be chosen
    w.Get<QComboBox>("CBLevel")->setCurrentIndex(2);  // a gain: its number can be typed
    w.Get<QComboBox>("CBBand")->setCurrentIndex(2);   // a band-pass: every band box
    const QStringList order{
        "BtnBrowseEDF",   "EdtEDFFileName",  "EdtPatientID",   "EdtRecordingID", "EdtChannelNr1",
        "EdtChannelRef1", "Edit5",           "EdtSampleFreq1", "CBStereo",       "EdtChannelNr2",
        "EdtChannelRef2", "Edit6",           "EdtSampleFreq2", "RBHPOn",         "CBDefaultFcutoff",
        "Edit14",         "CBBand",          "EdtBandLow",     "EdtBandHigh",    "EdtBandOrder",
        "CBZeroPhase",    "ListBox1",        "EdtFacc",        "EdtSubSample",   "CBResample",
        "EdtWindowStart", "EdtWindowLength", "CBLevel",        "EdtLevel",       "CBMarkers",
        "CBLabelTrack",   "BtnBrowseWAV",    "EdtWAVFilename", "BtnPreview",     "BtnConvert",
        "BtnConvertEach", "BtnCancel"};
    // Starts the walk at the first control with a Tab focus reason, as if the user had tabbed
    // there.
    w.Get<QWidget>("BtnBrowseEDF")->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // Records each focused control and presses Tab until focus returns to the start. The size
    // bound stops a chain that never comes back after one name more than the list, so QCOMPARE
    // then reports the difference.
    do {
      visited << QApplication::focusWidget()->objectName();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    } while (QApplication::focusWidget() != w.Get<QWidget>("BtnBrowseEDF") &&
             visited.size() <= order.size());
    QCOMPARE(visited, order);
    // Shift+Tab walks back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    // After the loop, focus is back on BtnBrowseEDF, so Shift+Tab must land on the last control,
    // BtnCancel.
    QCOMPARE(QApplication::focusWidget()->objectName(), order.last());
  }

  // Gaps as silence is offered for a discontinuous recording only, after the annotations'
  // boxes in the tab order; with subsampling without aliasing Convert waits and says why.
  void gapsAsSilenceForADiscontinuousRecording() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    QVERIFY(QTest::qWaitForWindowActive(&w.Window()));
    // The test treats this fixture as a discontinuous recording, so the gaps box is enabled on
    // opening.
    w.Open(Fixture("edfreaderR_bdfPlusD.bdf"));
    QVERIFY(w.Enabled("CBGapsSilence"));
    // Starting one step before: Tab from the label-track box must reach the gaps box, then the WAV
    // browse button.
    w.Get<QWidget>("CBLabelTrack")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("CBGapsSilence"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("BtnBrowseWAV"));

    w.Click("CBGapsSilence");
    // Gaps as silence by itself keeps Convert available.
    QVERIFY(w.Enabled("BtnConvert"));
    // User-defined values with a factor of 2, which becomes effective when focus leaves the box,
    // enable subsampling without aliasing; combined with gaps, this disables Convert.
    w.ClickPreset(5);
    w.Type("EdtFacc", "1");
    w.Type("EdtSubSample", "2");
    w.FocusThenLeave("EdtSubSample", "EdtFacc");
    w.Click("CBResample");
    QVERIFY(!w.Enabled("BtnConvert"));
    QCOMPARE(w.Get<QPushButton>("BtnConvert")->toolTip(),
             QString("The gaps cannot be written as silence when subsampling without aliasing"));
    // Unchecking the gaps box removes the conflict, so Convert is enabled again.
    w.Click("CBGapsSilence");
    QVERIFY(w.Enabled("BtnConvert"));

    // A continuous recording has no gaps: the box is off.
    w.Open(Fixture("pyedflib_test_generator.bdf"));
    // The gaps box is re-evaluated for each file opened, not only set once.
    QVERIFY(!w.Enabled("CBGapsSilence"));
  }

  void defaultCutoffUsesTheLocalesSeparator() {
    ScopedFormatSettings comma(CommaSettings());
    TWindowUnderTest w;
    // Under the comma format, the default cutoff is shown as "0,01" both before and after a file
    // is opened.
    QCOMPARE(w.Text("Edit14"), QString("0,01"));
    w.Open(Fixture("eeglab_test.edf"));
    QCOMPARE(w.Text("Edit14"), QString("0,01"));
    QVERIFY(!w.Enabled("Edit14"));
    // The cutoff text shown with a comma still counts as valid, since Convert is enabled.
    QVERIFY(w.Enabled("BtnConvert"));
  }

  void openingAFileFillsTheWindow() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(Fixture("pyedflib_test_generator.edf"));
    QVERIFY(w.Dialogs().Messages.isEmpty());
    QCOMPARE(w.Text("EdtEDFFileName"), Fixture("pyedflib_test_generator.edf"));
    QCOMPARE(w.Text("EdtPatientID"), QString("abcxyz99 M 30-JUN-1969 Hans_Muller patient"));
    QVERIFY(w.Text("EdtRecordingID").startsWith("Startdate 04-APR-2011"));
    QCOMPARE(w.Text("EdtChannelNr1"), QString("1"));
    QCOMPARE(w.Text("EdtSampleFreq1"), QString("200"));
    QCOMPARE(w.Text("LblFSample"), QString("200"));
    QCOMPARE(w.Text("EdtChannelNr2"), QString("2"));
    QCOMPARE(w.Text("EdtSampleFreq2"), QString("200"));
    // Opening a file selects preset row 0 and fills its values. Here, 200 Hz × acceleration 200 ÷
    // subsample 1 gives a replay rate of 40000.
    QCOMPARE(w.Get<QListWidget>("ListBox1")->currentRow(), 0);
    QCOMPARE(w.Text("EdtFacc"), QString("200"));
    QCOMPARE(w.Text("EdtSubSample"), QString("1"));
    QCOMPARE(w.Text("LblReplay"), QString("40000"));
    // The WAV name is derived from the EDF name by changing its extension.
    QCOMPARE(w.Text("EdtWAVFilename"), Fixture("pyedflib_test_generator.wav"));
    for (const char* name : FileControls) QVERIFY2(w.Enabled(name), name);
    QVERIFY(w.Shown("GBDetails1"));
    QVERIFY(!w.Enabled("Edit14"));
    // The spinners' maximum follows the file's signal count.
    QCOMPARE(w.Get<TUpDown>("UpDown1")->Max(), 12);
    QCOMPARE(w.Get<TUpDown>("UpDown2")->Max(), 12);
    // The open dialog starts at the file shown.
    w.Click("BtnBrowseEDF");
    // The open dialog's start name is taken from the file shown.
    QCOMPARE(w.Dialogs().FileDialogs.last().FileName, Fixture("pyedflib_test_generator.edf"));
  }

  // The WAV name changes only the part after the last full stop in the file's own name, and adds
  // ".wav" when there is none; a full stop in a folder name is left alone.
  void wavNameFollowsTheEdfName_data() {
    QTest::addColumn<QString>("edf");
    QTest::addColumn<QString>("wav");
    const QString dir = m_Dir.path();
    QTest::newRow("extension replaced") << dir + "/data/rec01.edf" << dir + "/data/rec01.wav";
    QTest::newRow("no extension, full stop in the folder")
        << dir + "/data.old/rec01" << dir + "/data.old/rec01.wav";
    QTest::newRow("last full stop only") << dir + "/rec.01.rec" << dir + "/rec.01.wav";
  }

  // The paths do not exist, so this also checks that opening a missing file stays silent.
  void wavNameFollowsTheEdfName() {
    QFETCH(QString, edf);
    QFETCH(QString, wav);
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    // A name of no existing file: nothing is opened and nothing is said.
    w.Open(edf);
    QCOMPARE(w.Text("EdtEDFFileName"), edf);
    QCOMPARE(w.Text("EdtWAVFilename"), wav);
    QVERIFY(w.Dialogs().Messages.isEmpty());
    // Nothing was loaded, so Convert stays disabled and the details stay hidden.
    QVERIFY(!w.Enabled("BtnConvert"));
    QVERIFY(!w.Shown("GBDetails1"));
  }

  void wavBrowseBeforeAnyFile() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    const QString chosen = m_Dir.filePath("chosen.wav");
    // A WAV name chosen before any EDF file is kept, and a cancelled save dialog starts from it.
    w.ChooseWav(chosen);
    QCOMPARE(w.Text("EdtWAVFilename"), chosen);
    w.Click("BtnBrowseWAV");  // cancelled: nothing changes
    QCOMPARE(w.Dialogs().FileDialogs.last().FileName, chosen);
    QCOMPARE(w.Text("EdtWAVFilename"), chosen);
    // Choosing the EDF file overwrites it with the derived name.
    w.Open(Fixture("eeglab_test.edf"));
    // Opening an EDF file replaces a chosen WAV name with the derived one.
    QCOMPARE(w.Text("EdtWAVFilename"), Fixture("eeglab_test.wav"));
    QVERIFY(w.Enabled("BtnConvert"));
    // Emptying the box by hand takes effect when the next handler runs.
    w.Type("EdtWAVFilename", "");
    // Typing alone does not re-check the buttons, so Convert stays enabled for now.
    QVERIFY(w.Enabled("BtnConvert"));
    w.Type("EdtChannelNr1", "2");
    // Changing the channel runs the handler that sees the empty WAV name and disables Convert.
    QVERIFY(!w.Enabled("BtnConvert"));
  }

  void invalidFileIsRejected_data() {
    // Three ways to fail the header check; each should produce the same single message.
    QTest::addColumn<QString>("file");
    QTest::newRow("record duration 0") << "edfio_SC4001EC-Hypnogram.edf";
    QTest::newRow("not an EDF file") << "eyelink_not_european_edf.edf";
    QTest::newRow("cut inside the signal headers") << "bids_cofitage_eeg_truncated.edf";
  }

  void invalidFileIsRejected() {
    QFETCH(QString, file);
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    // A valid file with stereo on comes first, so the test sees the rejection clear that state.
    w.Open(Fixture("eeglab_test.edf"));
    w.Click("CBStereo");
    QVERIFY(w.Enabled("BtnConvert"));

    w.Open(Fixture(qPrintable(file)));
    QCOMPARE(w.Dialogs().Messages.size(), 1);
    const TShownMessage& box = w.Dialogs().Messages[0];
    QCOMPARE(box.Caption, QString("Invalid fileformat"));
    QCOMPARE(box.Text, QString("The selected file is not a valid EDF file"));
    QCOMPARE(box.Icon, TMessageIcon::Error);
    // The message box is shown without an owner window.
    QVERIFY(!box.HasOwner);
    for (const char* name : FileControls) QVERIFY2(!w.Enabled(name), name);
    QVERIFY(!w.Checked("CBStereo"));
    QVERIFY(!w.Shown("GBDetails1"));
    // A rejected file clears the identification boxes but keeps both file names, including the
    // derived WAV name.
    QCOMPARE(w.Text("EdtPatientID"), QString());
    QCOMPARE(w.Text("EdtRecordingID"), QString());
    QCOMPARE(w.Text("EdtEDFFileName"), Fixture(qPrintable(file)));
    // Every fixture in the rows ends in ".edf", so replacing that suffix gives the expected WAV
    // name.
    QCOMPARE(w.Text("EdtWAVFilename"), Fixture(qPrintable(file)).replace(".edf", ".wav"));
  }

  void sameFileAgainOpensNothingButResetsTheWavName() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    const QString path = m_Dir.filePath("again.edf");
    // The file is removed first, because QFile::copy does not overwrite an existing target.
    QFile::remove(path);
    QVERIFY(QFile::copy(Fixture("eeglab_test.edf"), path));
    w.Open(path);
    // A WAV name typed by hand, which opening the same path again is expected to reset.
    w.Type("EdtWAVFilename", m_Dir.filePath("other.wav"));
    // Opened again, the file would now be rejected.
    {
      // Opened in its own block so the file is closed again before the window reopens it.
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write("not an EDF file");
    }
    w.Open(path);
    // The same path is not read again, so its now-invalid contents raise no message and the file
    // stays open.
    QVERIFY(w.Dialogs().Messages.isEmpty());
    QCOMPARE(w.Text("EdtWAVFilename"), m_Dir.filePath("again.wav"));
    QVERIFY(w.Shown("GBDetails1"));
    QVERIFY(w.Enabled("BtnConvert"));
  }

  void atMostOneFileIsOpen() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    const QString first = m_Dir.filePath("first.edf");
    QFile::remove(first);
    QVERIFY(QFile::copy(Fixture("eeglab_test.edf"), first));
    // The name is encoded as the file system expects, because IsFileInUse takes a std::string
    // path.
    const std::string firstName = QFile::encodeName(first).toStdString();
    {
      // A scoped block, so the window's destructor runs before the final check.
      TWindowUnderTest w;
      w.Open(first);
      QVERIFY(IsFileInUse(firstName));
      w.Open(Fixture("mnetd_subsecond_starttime.edf"));
      // Opening another file closes the first one.
      QVERIFY(!IsFileInUse(firstName));
      w.Open(first);
      QVERIFY(IsFileInUse(firstName));
      // A rejected file leaves no file open, not even the one before.
      w.Open(Fixture("edfio_SC4001EC-Hypnogram.edf"));
      // A rejected file also closes the one that was open before it.
      QVERIFY(!IsFileInUse(firstName));
      w.Open(first);
    }
    // Closing the window releases the file.
    QVERIFY(!IsFileInUse(firstName));
  }

  // A missing file disables the file controls and hides the details without a message. Unlike a
  // rejected file, it leaves the identification boxes as they were.
  void missingFileLeavesNoFileOpen() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(Fixture("eeglab_test.edf"));
    const QString patient = w.Text("EdtPatientID");
    QVERIFY(!patient.isEmpty());
    w.Open(m_Dir.filePath("gone.edf"));
    QVERIFY(w.Dialogs().Messages.isEmpty());
    for (const char* name : FileControls) QVERIFY2(!w.Enabled(name), name);
    QVERIFY(!w.Shown("GBDetails1"));
    QCOMPARE(w.Text("EdtPatientID"), patient);
  }

  void fileThatCannotBeOpenedIsReported() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(Fixture("eeglab_test.edf"));
    const QString path = m_Dir.filePath("locked.edf");
    QFile::remove(path);
    // A copy in m_Dir, so the lock affects only this test's file.
    QVERIFY(QFile::copy(Fixture("pyedflib_test_generator.edf"), path));
    {
      // Another program holds the file and lets nobody read it.
      TFileStream holder(QFile::encodeName(path).toStdString(),
                         TFileMode::fmOpenReadWriteExclusive);
      // Opened while the exclusive holder is alive; the holder's block ends right after, so the
      // file is free again for the retry below.
      w.Open(path);
    }
    QCOMPARE(w.Dialogs().Messages.size(), 1);
    QCOMPARE(w.Dialogs().Messages[0].Icon, TMessageIcon::Error);
    // The caption is the program name rather than "Invalid fileformat", and the text names the
    // file, which tells this case apart from a rejected format.
    QCOMPARE(w.Dialogs().Messages[0].Caption, QString("KORVANE"));
    QVERIFY2(w.Dialogs().Messages[0].Text.contains("locked.edf"),
             qPrintable(w.Dialogs().Messages[0].Text));
    for (const char* name : FileControls) QVERIFY2(!w.Enabled(name), name);
    QVERIFY(!w.Shown("GBDetails1"));
    QCOMPARE(w.Text("EdtPatientID"), QString());
    // Once the file is free, choosing it again opens it.
    w.Dialogs().Messages.clear();
    // A different file in between, so the next Open is not of the name already shown. Reopening
    // the shown name opens nothing, as sameFileAgainOpensNothingButResetsTheWavName shows.
    w.Open(Fixture("eeglab_test.edf"));
    w.Open(path);
    QVERIFY(w.Dialogs().Messages.isEmpty());
    QVERIFY(w.Enabled("BtnConvert"));
  }

  void oneSignalFileAfterStereo() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    // Channel 5 with stereo on, so that opening a one-signal file must pull both back into range.
    w.Open(Fixture("eeglab_test.edf"));
    w.Type("EdtChannelNr1", "5");
    w.Click("CBStereo");
    QVERIFY(w.Checked("CBStereo"));
    for (const char* name :
         {"EdtChannelNr2", "UpDown2", "EdtChannelRef2", "Edit6", "EdtSampleFreq2"})
      QVERIFY2(w.Shown(name), name);
    QCOMPARE(w.Get<QGroupBox>("GroupBox2")->title(), QString("WAV file (stereo)"));

    w.Open(Fixture("bids_emg_bipolar_1sig.edf"));
    QVERIFY(w.Dialogs().Messages.isEmpty());
    // A one-signal file unchecks stereo and disables it, hides the second row, and puts the group
    // title back to mono.
    QVERIFY(!w.Checked("CBStereo"));
    QVERIFY(!w.Enabled("CBStereo"));
    for (const char* name :
         {"EdtChannelNr2", "UpDown2", "EdtChannelRef2", "Edit6", "EdtSampleFreq2"})
      QVERIFY2(!w.Shown(name), name);
    QCOMPARE(w.Get<QGroupBox>("GroupBox2")->title(), QString("WAV file (mono)"));
    QCOMPARE(w.Text("EdtChannelNr1"), QString("1"));
    // Both channel numbers are clamped to the single signal, 1.
    QCOMPARE(w.Text("EdtChannelNr2"), QString("1"));
    QCOMPARE(w.Text("EdtSampleFreq1"), QString("2000"));
    QVERIFY(w.Enabled("BtnConvert"));
  }

  void channelNumbersAreNormalised_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // The same eight cases for each channel box. The row lambda prefixes the name with the box and
    // supplies the first column, so the rows supply only the typed and shown texts.
    for (const char* box : {"EdtChannelNr1", "EdtChannelNr2"}) {
      const auto row = [box](const char* name) -> QTestData& {
        return QTest::addRow("%s: %s", box, name) << QString(box);
      };
      // The fixture has 16 signals. Values below 1, letters, empty text and numbers beyond 32 bits
      // show 1; values above 16 show 16; blanks are trimmed.
      row("zero") << "0"
                  << "1";
      row("negative") << "-4"
                      << "1";
      row("above the signals") << "17"
                               << "16";
      row("beyond 32 bits") << "99999999999"
                            << "1";
      row("letters") << "abc"
                     << "1";
      row("blanks around") << " 3 "
                           << "3";
      row("last signal") << "16"
                         << "16";
      row("empty") << ""
                   << "1";
    }
  }

  void channelNumbersAreNormalised() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(Fixture("eeglab_test.edf"));
    // Both boxes start at 7 with stereo on, so every row changes a value and the second box is
    // editable.
    w.Type("EdtChannelNr1", "7");
    w.Click("CBStereo");
    w.Type("EdtChannelNr2", "7");
    w.Type(qPrintable(box), typed);
    QCOMPARE(w.Text(qPrintable(box)), shown);
    const bool first = box == "EdtChannelNr1";
    // After normalisation, the label and frequency boxes always show a real signal (256 Hz), never
    // an empty or failed lookup.
    QCOMPARE(w.Text(first ? "Edit5" : "Edit6").isEmpty(), false);
    QCOMPARE(w.Text(first ? "EdtSampleFreq1" : "EdtSampleFreq2"), QString("256"));
    QVERIFY(w.Dialogs().Messages.isEmpty());
  }

  void channelsShowTheirSignals() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(Fixture("edfio_short_psg.edf"));
    QCOMPARE(w.Text("Edit5"), QString("EEG Fpz-Cz"));
    QCOMPARE(w.Text("EdtSampleFreq1"), QString("100"));
    w.Type("EdtChannelNr1", "5");
    QCOMPARE(w.Text("Edit5"), QString("EMG submental"));
    // Signal 5 runs at 1 Hz, so the replay rate is 1 × 200 = 200.
    QCOMPARE(w.Text("EdtSampleFreq1"), QString("1"));
    QCOMPARE(w.Text("LblFSample"), QString("1"));
    QCOMPARE(w.Text("LblReplay"), QString("200"));
    // The second channel never touches the conversion.
    w.Type("EdtChannelNr2", "1");
    QCOMPARE(w.Text("Edit6"), QString("EEG Fpz-Cz"));
    QCOMPARE(w.Text("EdtSampleFreq2"), QString("100"));
    QCOMPARE(w.Text("LblFSample"), QString("1"));
    QCOMPARE(w.Text("LblReplay"), QString("200"));

    // One sample per 30-second record.
    const QString slow = m_Dir.filePath("slow.edf");
    WriteRecording(slow, {{"Slow", 1}, {"Slower", 1}}, 4, "30");
    w.Open(slow);
    QCOMPARE(w.Text("EdtSampleFreq1"), QString("0.0333333333333333"));
    // The replay frequency is computed from the sampling frequency as shown.
    QCOMPARE(w.Text("LblReplay"), QString("6.66666666666666"));
  }

  void spinnerStepsWithinTheSignals() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    // Before a file is open the spinner changes the text and nothing else.
    QTest::mouseClick(w.Get<TUpDown>("UpDown1")->findChildren<QToolButton*>()[0], Qt::LeftButton);
    QCOMPARE(w.Text("EdtChannelNr1"), QString("2"));
    QCOMPARE(w.Text("Edit5"), QString());

    w.Open(Fixture("mnepy_test_uneven_samp.edf"));  // two signals
    QLineEdit* box = w.Get<QLineEdit>("EdtChannelNr1");
    // Once the two-signal file opens, the box keeps the 2 set above; the Up and Down keys then
    // stay within 1..2.
    QCOMPARE(box->text(), QString("2"));
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->text(), QString("2"));
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->text(), QString("1"));
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->text(), QString("1"));
    QTest::mouseClick(w.Get<TUpDown>("UpDown1")->findChildren<QToolButton*>()[0], Qt::LeftButton);
    QCOMPARE(box->text(), QString("2"));
    // The spinner's click after opening also looks up the signal label, unlike the click before
    // any file.
    QCOMPARE(w.Text("Edit5"), QString("0.2Hz Blk 1/0uV"));  // the second signal's label
  }

  void stereoNeedsEqualFrequencies() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    // Signal 1: 500 samples per record, signal 2: 50.
    w.Open(Fixture("alvw_edfdata.edf"));
    QVERIFY(w.Enabled("BtnConvert"));
    w.Click("CBStereo");
    // Turning stereo on shows the second box at 2, whose 50-per-record signal differs from signal
    // 1, so its frequency box turns red and Convert is disabled.
    QCOMPARE(w.Text("EdtChannelNr2"), QString("2"));
    QCOMPARE(Background(w, "EdtSampleFreq2"), QColor(Qt::red));
    QVERIFY(!w.Enabled("BtnConvert"));
    // The same signal twice is accepted.
    w.Type("EdtChannelNr2", "1");
    QCOMPARE(Background(w, "EdtSampleFreq2"), ButtonFace());
    QVERIFY(w.Enabled("BtnConvert"));
    w.Type("EdtChannelNr2", "2");
    QCOMPARE(Background(w, "EdtSampleFreq2"), QColor(Qt::red));
    // Stereo off: grey again and Convert enabled; the second number is kept.
    w.Click("CBStereo");
    QCOMPARE(Background(w, "EdtSampleFreq2"), ButtonFace());
    QVERIFY(w.Enabled("BtnConvert"));
    QCOMPARE(w.Text("EdtChannelNr2"), QString("2"));
    QVERIFY(w.Get<QLineEdit>("EdtChannelNr2")->isReadOnly());
  }

  // Convert's tooltip says, in the words edf2wav uses, why it waits or what a click refuses.
  void convertSaysWhyInItsTooltip() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    // A lambda so that each check reads the tooltip as it is at that moment.
    const auto tip = [&w] { return w.Get<QPushButton>("BtnConvert")->toolTip(); };
    QCOMPARE(tip(), QString("No valid EDF or BDF recording is open"));
    // Signal 1: 500 samples per record, signal 2: 50, records of a little over 1 s.
    w.Open(Fixture("alvw_edfdata.edf"));
    QVERIFY(w.Enabled("BtnConvert"));
    // An empty tooltip means nothing holds Convert back.
    QCOMPARE(tip(), QString());
    w.Click("CBStereo");
    QVERIFY(!w.Enabled("BtnConvert"));
    // The frequencies are printed in full precision, because the record lasts a little over one
    // second.
    QCOMPARE(tip(), QString("The signal 1 \"Channel 1\" (499.849545286869 Hz) and signal 2 "
                            "\"Accelerometer\" (49.9849545286869 Hz) differ in sampling "
                            "frequency; a stereo file needs two signals of the same rate"));
    w.Click("CBStereo");
    QCOMPARE(tip(), QString());

    w.Click("CBDefaultFcutoff");
    w.Type("Edit14", "abc");
    QVERIFY(!w.Enabled("BtnConvert"));
    QCOMPARE(tip(), QString("The high-pass cutoff \"abc\" is not a number"));
    // A cutoff the filter refuses keeps Convert enabled: the click reports the filter's error.
    w.Type("Edit14", "300");
    QVERIFY(w.Enabled("BtnConvert"));
    QVERIFY2(tip().startsWith("The high-pass cutoff 300 Hz does not fit the signal 1 \"Channel "
                              "1\" (499.849545286869 Hz): it must be from 0 to half the "
                              "sampling frequency (249.92"),
             qPrintable(tip()));
    w.Type("Edit14", "0.5");
    QCOMPARE(tip(), QString());

    // The time window: the same words in Convert's tooltip and the boxes'.
    w.Type("EdtWindowStart", "1:75");
    QVERIFY(!w.Enabled("BtnConvert"));
    const QString notATime(
        "The time window's start \"1:75\" is not a time: seconds (90 or 90.5) or h:mm:ss "
        "(0:01:30)");
    QCOMPARE(tip(), notATime);
    // The start box shows the same text in its own tooltip, and no message box opens while typing.
    QCOMPARE(w.Get<QLineEdit>("EdtWindowStart")->toolTip(), notATime);
    QVERIFY(w.Dialogs().Messages.isEmpty());
  }

  // The EEG preset keeps 200 and takes the smallest whole factor that keeps the replay rate at
  // most 50000: 256 Hz needs 2 (51200 → 25600), 512 Hz needs 3 (34133.3), and 250 Hz needs 1
  // (exactly 50000). The "To" presets set the acceleration to target ÷ rate, shown to three
  // decimals (44100 ÷ 256 → 172.266). Only the last row is editable.
  void presetsGiveTheirValues_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("acceleration");
    QTest::addColumn<QString>("subsample");
    QTest::addColumn<QString>("replay");
    QTest::addColumn<bool>("editable");
    QTest::newRow("256 Hz, EEG") << Fixture("eeglab_test.edf") << 0 << "200"
                                 << "2"
                                 << "25600" << false;
    QTest::newRow("250 Hz, EEG: 50000 is not above the limit") << Generated(250) << 0 << "200"
                                                               << "1"
                                                               << "50000" << false;
    QTest::newRow("500 Hz, EEG") << Generated(500) << 0 << "200"
                                 << "2"
                                 << "50000" << false;
    QTest::newRow("512 Hz, EEG") << Fixture("mnetd_subsecond_starttime.edf") << 0 << "200"
                                 << "3"
                                 << "34133.3333333333" << false;
    QTest::newRow("1000 Hz, EMG") << Generated(1000) << 1 << "1"
                                  << "1"
                                  << "1000" << false;
    QTest::newRow("256 Hz, to 44100") << Generated(256) << 2 << "172.266"
                                      << "1"
                                      << "44100" << false;
    QTest::newRow("256 Hz, to 22050") << Generated(256) << 3 << "86.133"
                                      << "1"
                                      << "22050" << false;
    QTest::newRow("256 Hz, to 11025") << Generated(256) << 4 << "43.066"
                                      << "1"
                                      << "11025" << false;
    QTest::newRow("256 Hz, user defined after EEG") << Generated(256) << 5 << "200"
                                                    << "2"
                                                    << "25600" << true;
  }

  void presetsGiveTheirValues() {
    QFETCH(QString, file);
    QFETCH(int, preset);
    QFETCH(QString, acceleration);
    QFETCH(QString, subsample);
    QFETCH(QString, replay);
    QFETCH(bool, editable);
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(file);
    QCOMPARE(w.Get<QListWidget>("ListBox1")->currentRow(), 0);
    // Row 0 is already chosen by opening, so it is not clicked again.
    if (preset != 0) w.ClickPreset(preset);
    QCOMPARE(w.Get<QListWidget>("ListBox1")->currentRow(), preset);
    QCOMPARE(w.Text("EdtFacc"), acceleration);
    QCOMPARE(w.Text("EdtSubSample"), subsample);
    QCOMPARE(w.Text("LblReplay"), replay);
    QCOMPARE(w.Enabled("EdtFacc"), editable);
    QCOMPARE(w.Enabled("EdtSubSample"), editable);
    QVERIFY(w.Enabled("BtnConvert"));
  }

  void presetStaysAcrossFiles() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(Generated(256));
    w.ClickPreset(2);
    w.Open(Generated(500));
    QCOMPARE(w.Get<QListWidget>("ListBox1")->currentRow(), 2);
    // The kept preset is applied to the new file's rate: 44100 ÷ 500 = 88.2.
    QCOMPARE(w.Text("EdtFacc"), QString("88.2"));
    QCOMPARE(w.Text("LblReplay"), QString("44100"));
    // Clicking the chosen preset again applies it to the present sampling frequency.
    w.Open(Generated(256));
    QCOMPARE(w.Text("EdtFacc"), QString("172.266"));
    w.ClickPreset(0);
    QCOMPARE(w.Text("LblReplay"), QString("25600"));
    // Clicking the chosen preset again gives the same result.
    w.ClickPreset(0);
    QCOMPARE(w.Text("LblReplay"), QString("25600"));
  }

  void userDefinedKeepsTheRaisedSubsampleFactor() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(Generated(256));
    // Opening the 256 Hz file with EEG gives a factor of 2, which enables subsampling without
    // aliasing.
    QCOMPARE(w.Text("EdtSubSample"), QString("2"));
    QVERIFY(w.Enabled("CBResample"));  // subsampling without aliasing needs a factor above 1
    w.ClickPreset(5);
    w.Type("EdtFacc", "1");
    QCOMPARE(w.Text("EdtSubSample"), QString("2"));
    // User-defined with acceleration 1 keeps the factor of 2: 256 × 1 ÷ 2 = 128.
    QCOMPARE(w.Text("LblReplay"), QString("128"));
    QVERIFY(w.Enabled("BtnConvert"));

    w.Type("EdtFacc", "");
    // Empty acceleration leaves the replay rate blank and disables Convert.
    QCOMPARE(w.Text("LblReplay"), QString());
    QVERIFY(!w.Enabled("BtnConvert"));
    w.Type("EdtFacc", "3");
    QCOMPARE(w.Text("LblReplay"), QString("384"));

    // A typed subsample factor counts once the focus leaves the box; the box of subsampling
    // without aliasing follows it as it is typed.
    w.Type("EdtSubSample", "1");
    // The typed factor of 1 is not used until focus leaves the box, so the replay rate stays at
    // 384; the aliasing box reacts at once.
    QCOMPARE(w.Text("LblReplay"), QString("384"));
    QVERIFY(!w.Enabled("CBResample"));
    w.FocusThenLeave("EdtSubSample", "EdtFacc");
    // After the factor is committed, 256 × 3 ÷ 1 = 768.
    QCOMPARE(w.Text("LblReplay"), QString("768"));
    w.Type("EdtSubSample", "0");
    w.FocusThenLeave("EdtSubSample", "EdtFacc");
    // A factor of 0 blanks the replay rate but is left as typed in the box.
    QCOMPARE(w.Text("LblReplay"), QString());
    QCOMPARE(w.Text("EdtSubSample"), QString("0"));
    QVERIFY(!w.Enabled("BtnConvert"));

    // An acceleration that would pass the limit raises the factor.
    w.Type("EdtSubSample", "1");
    w.Type("EdtFacc", "400");
    // 256 × 400 = 102400 is over the limit; a factor of 3 brings it to 34133.3.
    QCOMPARE(w.Text("EdtSubSample"), QString("3"));
    QCOMPARE(w.Text("LblReplay"), QString("34133.3333333333"));
    QVERIFY(w.Enabled("CBResample"));
    // The typed texts stay with the next file; only the factor may grow.
    w.Open(Generated(500));
    QCOMPARE(w.Text("EdtFacc"), QString("400"));
    // At 500 Hz, 500 × 400 ÷ 4 = 50000. The factor grows from 3 to 4, and the acceleration text
    // stays as typed.
    QCOMPARE(w.Text("EdtSubSample"), QString("4"));
    QCOMPARE(w.Text("LblReplay"), QString("50000"));
  }

  void commaLocale() {
    ScopedFormatSettings comma(CommaSettings());
    TWindowUnderTest w;
    w.Open(Fixture("mnepy_test_uneven_samp.edf"));
    w.Type("EdtChannelNr1", "2");  // 128 samples per 10-second record
    // 128 samples in 10 seconds is 12.8 Hz, shown with a comma; 12.8 × 200 = 2560.
    QCOMPARE(w.Text("EdtSampleFreq1"), QString("12,8"));
    QCOMPARE(w.Text("LblFSample"), QString("12,8"));
    QCOMPARE(w.Text("LblReplay"), QString("2560"));
    w.ClickPreset(2);
    // 44100 / 12.8 read as a 64-bit float lies just below 3445.3125.
    QCOMPARE(w.Text("EdtFacc"), QString("3445,312"));
    w.ClickPreset(5);
    // The acceleration box accepts either a full stop or a comma: 12.8 × 1.5 = 19.2.
    w.Type("EdtFacc", "1.5");
    QCOMPARE(w.Text("LblReplay"), QString("19,2"));
    w.Type("EdtFacc", "1,5");
    QCOMPARE(w.Text("LblReplay"), QString("19,2"));
    // A grouping separator is not accepted, so the replay rate is blank.
    w.Type("EdtFacc", "1.000,5");
    QCOMPARE(w.Text("LblReplay"), QString());

    w.Click("CBDefaultFcutoff");
    // The cutoff box accepts a comma, a full stop, and blanks around the number; each is checked
    // with acceleration reset to 1.
    for (const char* cutoff : {"0,5", "0.5", " 2 "}) {
      w.Type("EdtFacc", "1");
      w.Type("Edit14", cutoff);
      QVERIFY2(w.Enabled("BtnConvert"), cutoff);
    }
    // A trailing comma makes the cutoff invalid.
    w.Type("Edit14", "0,5,");
    QVERIFY(!w.Enabled("BtnConvert"));
  }

  void cutoffRules() {
    ScopedFormatSettings invariant(FormatSettings::Invariant());
    TWindowUnderTest w;
    w.Open(Fixture("eeglab_test.edf"));
    QVERIFY(w.Checked("RBHPOn"));
    QVERIFY(w.Checked("CBDefaultFcutoff"));
    QVERIFY(w.Enabled("CBDefaultFcutoff"));
    QVERIFY(!w.Enabled("Edit14"));
    QCOMPARE(w.Text("Edit14"), QString("0.01"));
    QCOMPARE(Background(w, "Edit14"), ButtonFace());

    // Unchecking the default enables the box and draws it in the normal edit colour.
    w.Click("CBDefaultFcutoff");
    QVERIFY(w.Enabled("Edit14"));
    QCOMPARE(w.Text("Edit14"), QString("0.01"));
    QCOMPARE(Background(w, "Edit14"),
             QApplication::palette().color(QPalette::Active, QPalette::Base));
    w.Type("Edit14", "0.5");
    // Checking the default again restores 0.01 and the grey colour, discarding the typed 0.5.
    w.Click("CBDefaultFcutoff");
    QCOMPARE(w.Text("Edit14"), QString("0.01"));
    QVERIFY(!w.Enabled("Edit14"));
    QCOMPARE(Background(w, "Edit14"), ButtonFace());

    w.Click("CBDefaultFcutoff");
    w.Type("Edit14", "abc");
    QVERIFY(!w.Enabled("BtnConvert"));
    // With the filter off, an invalid cutoff no longer blocks Convert, and the cutoff controls are
    // hidden.
    w.Click("RBHPOff");
    QVERIFY(w.Enabled("BtnConvert"));
    for (const char* name : {"CBDefaultFcutoff", "Label11", "Edit14"})
      QVERIFY2(!w.Shown(name), name);
    QVERIFY(!w.Enabled("CBDefaultFcutoff"));
    w.Click("RBHPOn");
    QVERIFY(!w.Enabled("BtnConvert"));
    for (const char* name : {"CBDefaultFcutoff", "Label11", "Edit14"})
      QVERIFY2(w.Shown(name), name);
    // Turning the filter back on shows the invalid text again and disables Convert.
    QCOMPARE(w.Text("Edit14"), QString("abc"));
    // Zero and negative cutoffs pass the number check.
    w.Type("Edit14", "-1");
    // Only whether the text is a number is checked here; -1 is accepted.
    QVERIFY(w.Enabled("BtnConvert"));
    // The settings stay with the next file.
    w.Open(Fixture("mnetd_subsecond_starttime.edf"));
    // The cutoff settings are kept when the next file is opened.
    QCOMPARE(w.Text("Edit14"), QString("-1"));
    QVERIFY(!w.Checked("CBDefaultFcutoff"));
    QVERIFY(w.Enabled("Edit14"));
  }
};

// QTEST_MAIN supplies main and the QApplication that the window tests need.
QTEST_MAIN(TMainWindowTest)
#include "MainWindowTest.moc"
