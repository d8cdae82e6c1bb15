// Helpers of the window tests: scripted dialogs, the window under test, small recordings.
#include "WindowTestSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "Preview.h"

namespace korvane::apptest {

QString Fixture(const char* name) { return QString(KORVANE_FIXTURES) + "/" + name; }
QString ExampleRecording() { return QString(KORVANE_EXAMPLE_EDF); }

std::optional<QString> TScriptedDialogs::ExecuteFileDialog(QWidget*, const TFileDialogSpec& dialog,
                                                           const QString& fileName) {
  FileDialogs.append({dialog, fileName});
  if (FileAnswers.isEmpty()) return std::nullopt;
  return FileAnswers.takeFirst();
}

void TScriptedDialogs::ShowMessage(QWidget* owner, TMessageIcon icon, const QString& caption,
                                   const QString& text) {
  Messages.append({icon, caption, text, owner != nullptr});
}

bool TScriptedDialogs::AskYesNo(QWidget* owner, const QString& caption, const QString& text) {
  Messages.append({TMessageIcon::Question, caption, text, owner != nullptr});
  return !YesNoAnswers.isEmpty() && YesNoAnswers.takeFirst();
}

QStringList TScriptedDialogs::TakeMessages() {
  QStringList texts;
  for (const TShownMessage& message : Messages) texts << message.Text;
  Messages.clear();
  return texts;
}

TWindowUnderTest::TWindowUnderTest() {
  auto dialogs = std::make_unique<TScriptedDialogs>();
  m_Dialogs = dialogs.get();
  m_Window = std::make_unique<TFrmMain>(std::move(dialogs));
  m_Window->show();
  m_Window->activateWindow();
  if (!QTest::qWaitForWindowExposed(m_Window.get())) Missing("(the window on the screen)");
}

TWindowUnderTest::~TWindowUnderTest() = default;

void TWindowUnderTest::Missing(const char* name) {
  std::fprintf(stderr, "The window has no control %s\n", name);
  std::abort();
}

QString TWindowUnderTest::Text(const char* name) const {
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
  m_Dialogs->FileAnswers.append(path);
  Click("BtnBrowseEDF");
}

void TWindowUnderTest::ChooseWav(const QString& path) {
  m_Dialogs->FileAnswers.append(path);
  Click("BtnBrowseWAV");
}

void TWindowUnderTest::Type(const char* name, const QString& text) {
  QLineEdit* box = Get<QLineEdit>(name);
  box->selectAll();
  if (text.isEmpty())
    box->del();
  else
    box->insert(text);
}

void TWindowUnderTest::Click(const char* name) {
  QAbstractButton* button = Get<QAbstractButton>(name);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

void TWindowUnderTest::ClickPreset(int row) {
  QListWidget* list = Get<QListWidget>("ListBox1");
  const QRect place = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
}

TFrmPreview* ShowPreview(TWindowUnderTest& window) {
  window.Click("BtnPreview");
  auto* preview = window.Get<TFrmPreview>("FrmPreview");
  if (!QTest::qWaitForWindowExposed(preview)) return nullptr;
  if (!QTest::qWaitFor([preview] { return preview->Loaded(); }, 20000)) return nullptr;
  return preview;
}

void TWindowUnderTest::FocusThenLeave(const char* box, const char* next) {
  Get<QWidget>(box)->setFocus(Qt::MouseFocusReason);
  Get<QWidget>(next)->setFocus(Qt::MouseFocusReason);
}

namespace {

std::string Field(const std::string& text, size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  return field;
}

}  // namespace

void WriteRecording(const QString& path, const std::vector<TSignalSpec>& signalSpecs, int records,
                    const std::string& recordDuration) {
  const size_t ns = signalSpecs.size();
  std::string header =
      Field("0", 8) + Field("X X X Test_Patient", 80) + Field("Startdate 02-JAN-2003 X X X", 80) +
      "02.01.03" + "04.05.06" + Field(std::to_string(256 * (ns + 1)), 8) + Field("", 44) +
      Field(std::to_string(records), 8) + Field(recordDuration, 8) + Field(std::to_string(ns), 4);
  const auto each = [&](auto field) {
    for (size_t s = 0; s < ns; ++s) header += field(s);
  };
  each([&](size_t s) { return Field(signalSpecs[s].Label, 16); });
  each([](size_t) { return Field("AgAgCl electrode", 80); });
  each([](size_t) { return Field("uV", 8); });
  each([](size_t) { return Field("-500", 8); });
  each([](size_t) { return Field("500", 8); });
  each([](size_t) { return Field("-32768", 8); });
  each([](size_t) { return Field("32767", 8); });
  each([](size_t) { return Field("HP:0.1Hz", 80); });
  each([&](size_t s) { return Field(std::to_string(signalSpecs[s].SamplesPerRecord), 8); });
  each([](size_t) { return Field("", 32); });

  std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary | std::ios::trunc);
  out << header;
  for (int q = 0; q < records; ++q) {
    for (size_t s = 0; s < ns; ++s) {
      const int r = signalSpecs[s].SamplesPerRecord;
      for (int j = 0; j < r; ++j) {
        const auto sample =
            static_cast<int16_t>(static_cast<int>(s + 1) * 1000 + (q * r + j) % 500 - 250);
        const auto bits = static_cast<uint16_t>(sample);
        out.put(static_cast<char>(bits & 0xff));
        out.put(static_cast<char>(bits >> 8));
      }
    }
  }
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace korvane::apptest
