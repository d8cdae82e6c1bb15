// Helpers of the window tests: scripted dialogs, the window under test, small recordings.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>

#include "Main.h"
#include "WindowDialogs.h"

class QLineEdit;

namespace korvane {
class TFrmPreview;
}

namespace korvane::apptest {

// The folder of real recordings written by other programs, and the example recording.
QString Fixture(const char* name);
QString ExampleRecording();

struct TShownMessage {
  TMessageIcon Icon = TMessageIcon::None;
  QString Caption;
  QString Text;
  bool HasOwner = false;
};

struct TShownFileDialog {
  TFileDialogSettings Dialog;
  QString FileName;  // the name the dialog started with
};

// Answers the window's dialogs from a script and notes what was shown. A file dialog without
// a scripted answer is cancelled, a question without one is answered No.
class TScriptedDialogs : public IWindowDialogs {
public:
  QList<std::optional<QString>> FileAnswers;
  QList<bool> YesNoAnswers;
  QList<std::optional<QStringList>> TextAnswers;  // none, or no answer left: cancelled
  QList<TShownFileDialog> FileDialogs;
  QList<TShownMessage> Messages;  // message boxes and questions, in order

  std::optional<QString> ExecuteFileDialog(QWidget* owner, const TFileDialogSettings& dialog,
                                           const QString& fileName) override;
  void ShowMessage(QWidget* owner, TMessageIcon icon, const QString& caption,
                   const QString& text) override;
  bool AskYesNo(QWidget* owner, const QString& caption, const QString& text) override;
  std::optional<QStringList> AskTexts(QWidget* owner, const QString& caption,
                                      const QStringList& labels, const QStringList& texts) override;

  // The texts of the messages shown so far; clears the list.
  QStringList TakeMessages();
};

// The main window with scripted dialogs, shown on the screen.
class TWindowUnderTest {
public:
  TWindowUnderTest();
  ~TWindowUnderTest();

  TFrmMain& Window() { return *m_Window; }
  TScriptedDialogs& Dialogs() { return *m_Dialogs; }

  // The control of that name; the test fails hard when there is none.
  template <class T>
  T* Get(const char* name) const {
    T* control = m_Window->findChild<T*>(name);
    if (!control) Missing(name);
    return control;
  }
  QString Text(const char* name) const;
  bool Enabled(const char* name) const;
  bool Shown(const char* name) const;  // not hidden (its window may be)
  bool Checked(const char* name) const;

  // Chooses the file in the open dialog (Browse of the EDF file).
  void Open(const QString& path);
  // Chooses the file in the save dialog (Browse of the WAV file).
  void ChooseWav(const QString& path);
  // Replaces the whole text of a box as the user would (select all, then type or paste).
  void Type(const char* box, const QString& text);
  // Clicks a button or check box with the mouse.
  void Click(const char* name);
  // Clicks the preset at row with the mouse.
  void ClickPreset(int row);
  // Puts the keyboard focus into a box, then moves it to another control.
  void FocusThenLeave(const char* box, const char* next);

private:
  [[noreturn]] static void Missing(const char* name);

  TScriptedDialogs* m_Dialogs;
  std::unique_ptr<TFrmMain> m_Window;
};

// Opens the preview of the window's recording with its button and waits until it has read it;
// nullptr when it does not come.
TFrmPreview* ShowPreview(TWindowUnderTest& window);

// A signal of a generated recording.
struct TGeneratedSignal {
  std::string Label;
  int SamplesPerRecord = 256;
};

// Writes a small EDF file with these signals through the tests' EDF writer; sample j of
// record q of signal s is (s + 1) x 1000 + (q x SamplesPerRecord + j) mod 500 - 250.
void WriteRecording(const QString& path, const std::vector<TGeneratedSignal>& generated,
                    int records = 4, const std::string& recordDuration = "1");

// The bytes of a file; empty when it cannot be read.
QByteArray FileBytes(const QString& path);
// The sample bytes of a WAV file, after its header.
QByteArray WavFileData(const QString& path);
// The number of 16-bit values in a WAV file whose header counts exactly the data in it;
// -1 for any other file.
qsizetype WavSampleCount(const QString& path);

}  // namespace korvane::apptest
