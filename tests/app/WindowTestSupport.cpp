// Helpers of the window tests: scripted dialogs, the window under test, small recordings.
#include "WindowTestSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "Preview.h"
#include "TestEdf.h"
#include "TestSupport.h"
#include "TestWav.h"

namespace korvane::apptest {

// FixturePath gives a filesystem path, converted through its std::string form.
QString Fixture(const char* name) {
  return QString::fromStdString(testing::FixturePath(name).string());
}
QString ExampleRecording() { return QString(KORVANE_EXAMPLE_EDF); }

std::optional<QString> TScriptedDialogs::ExecuteFileDialog(QWidget*, const TFileDialogSettings& dialog,
                                                           const QString& fileName) {
  // Every dialog is recorded before it is answered. Answers are taken from the front; an empty
  // queue means a cancel, and a queued nullopt scripts a cancel too.
  FileDialogs.append({dialog, fileName});
  if (FileAnswers.isEmpty()) return std::nullopt;
  return FileAnswers.takeFirst();
}

void TScriptedDialogs::ShowMessage(QWidget* owner, TMessageIcon icon, const QString& caption,
                                   const QString& text) {
  // Only whether the message had an owner is kept, not which widget it was.
  Messages.append({icon, caption, text, owner != nullptr});
}

bool TScriptedDialogs::AskYesNo(QWidget* owner, const QString& caption, const QString& text) {
  Messages.append({TMessageIcon::Question, caption, text, owner != nullptr});
  // Takes an answer only when one is queued, because of the short-circuit; with none left the
  // result is false, i.e. No.
  return !YesNoAnswers.isEmpty() && YesNoAnswers.takeFirst();
}

std::optional<QStringList> TScriptedDialogs::AskTexts(QWidget* owner, const QString& caption,
                                                      const QStringList& labels,
                                                      const QStringList&) {
  // The labels, joined with '|', stand in as the message text. The starting texts are not
  // recorded.
  Messages.append({TMessageIcon::Question, caption, labels.join('|'), owner != nullptr});
  return TextAnswers.isEmpty() ? std::nullopt : TextAnswers.takeFirst();
}

// Keeps only each message's text and drops its icon, caption and owner flag. A second call returns
// only what was shown since the first.
QStringList TScriptedDialogs::TakeMessages() {
  QStringList texts;
  for (const TShownMessage& message : Messages) texts << message.Text;
  Messages.clear();
  return texts;
}

TWindowUnderTest::TWindowUnderTest() {
  // The raw pointer is taken before the dialogs are moved into the window, which then owns them.
  // m_Dialogs is therefore only valid while m_Window lives.
  auto dialogs = std::make_unique<TScriptedDialogs>();
  m_Dialogs = dialogs.get();
  m_Window = std::make_unique<TFrmMain>(std::move(dialogs));
  m_Window->show();
  m_Window->activateWindow();
  // If the window never appears on the screen, the run aborts with a message, as for a missing
  // control.
  if (!QTest::qWaitForWindowExposed(m_Window.get())) Missing("(the window on the screen)");
}

TWindowUnderTest::~TWindowUnderTest() = default;

void TWindowUnderTest::Missing(const char* name) {
  std::fprintf(stderr, "The window has no control %s\n", name);
  // Aborting ends the whole test run at once, so Get never returns null to its caller.
  std::abort();
}

QString TWindowUnderTest::Text(const char* name) const {
  // Line edits are checked first, then buttons, and only then labels; Get aborts if there is no
  // label either.
  if (auto* box = m_Window->findChild<QLineEdit*>(name)) return box->text();
  if (auto* button = m_Window->findChild<QAbstractButton*>(name)) return button->text();
  return Get<QLabel>(name)->text();
}

bool TWindowUnderTest::Enabled(const char* name) const { return Get<QWidget>(name)->isEnabled(); }
bool TWindowUnderTest::Shown(const char* name) const { return !Get<QWidget>(name)->isHidden(); }
bool TWindowUnderTest::Checked(const char* name) const {
  return Get<QAbstractButton>(name)->isChecked();
}

void TWindowUnderTest::Open(const QString& path) {
  // The answer must be queued before the click, because the click makes the window ask the dialogs
  // for a file.
  m_Dialogs->FileAnswers.append(path);
  Click("BtnBrowseEDF");
}

void TWindowUnderTest::ChooseWav(const QString& path) {
  m_Dialogs->FileAnswers.append(path);
  Click("BtnBrowseWAV");
}

void TWindowUnderTest::Type(const char* name, const QString& text) {
  QLineEdit* box = Get<QLineEdit>(name);
  // Selecting everything first makes insert replace the whole text. For empty text, del removes
  // the selection instead.
  box->selectAll();
  if (text.isEmpty())
    box->del();
  else
    box->insert(text);
}

void TWindowUnderTest::Click(const char* name) {
  QAbstractButton* button = Get<QAbstractButton>(name);
  // Clicks 8 pixels from the left edge at half the height, a point inside a button and on a check
  // box's indicator side.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

void TWindowUnderTest::ClickPreset(int row) {
  QListWidget* list = Get<QListWidget>("ListBox1");
  // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
  // list itself.
  const QRect place = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
}

TFrmPreview* ShowPreview(TWindowUnderTest& window) {
  window.Click("BtnPreview");
  auto* preview = window.Get<TFrmPreview>("FrmPreview");
  if (!QTest::qWaitForWindowExposed(preview)) return nullptr;
  // qWaitFor keeps processing events while it polls Loaded, for up to 20000 ms.
  if (!QTest::qWaitFor([preview] { return preview->Loaded(); }, 20000)) return nullptr;
  return preview;
}

void TWindowUnderTest::FocusThenLeave(const char* box, const char* next) {
  // Moving the focus to a second control makes the box lose its focus, as when the user leaves it.
  Get<QWidget>(box)->setFocus(Qt::MouseFocusReason);
  Get<QWidget>(next)->setFocus(Qt::MouseFocusReason);
}

void WriteRecording(const QString& path, const std::vector<TGeneratedSignal>& generated, int records,
                    const std::string& recordDuration) {
  testing::TTestRecording recording;
  recording.Records = records;
  recording.Duration = recordDuration;
  recording.Signals.clear();
  for (size_t s = 0; s < generated.size(); ++s) {
    // Signal 0 is centred on 1000, signal 1 on 2000, and so on.
    const int level = static_cast<int>(s + 1) * 1000;
    const int samples = generated[s].SamplesPerRecord;
    testing::TTestSignal signal;
    signal.Label = generated[s].Label;
    signal.SamplesPerRecord = samples;
    signal.PhysMin = "-500";
    signal.PhysMax = "500";
    signal.Sample = [level, samples](int32_t q, int32_t j) {
      // Values run from level - 250 to level + 249. For example, s = 1 with 256 samples, record 2,
      // sample 10: 2000 + 522 mod 500 - 250 = 1772.
      return static_cast<int16_t>(level + (q * samples + j) % 500 - 250);
    };
    recording.Signals.push_back(signal);
  }
  testing::WriteTestRecording(QFile::encodeName(path).toStdString(), recording);
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  // A file that cannot be opened gives an empty array, the same as an empty file.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QByteArray WavFileData(const QString& path) {
  return QByteArray::fromStdString(
      testing::WavDataBytes(testing::ReadWav(QFile::encodeName(path).toStdString())));
}

qsizetype WavSampleCount(const QString& path) {
  const testing::TWavContents wav = testing::ReadWav(QFile::encodeName(path).toStdString());
  // -1 whenever the header's counts disagree with the data that follows.
  return testing::WavConsistent(wav) ? static_cast<qsizetype>(wav.Samples.size()) : -1;
}

}  // namespace korvane::apptest
