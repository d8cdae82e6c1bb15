// Message boxes and file dialogs of the windows, behind one small interface so that tests can answer them.
#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace korvane {

// The design of a file dialog: its filter entries and options.
struct TFileDialogSettings {
  enum class TKind { Open, Save };
  struct TFilter {
    QString Title;         // "EDF and BDF recordings (*.edf *.rec *.bdf)"
    QStringList Patterns;  // "*.edf", "*.rec", "*.bdf"
  };
  TKind Kind = TKind::Open;
  QList<TFilter> Filters;
  bool FileMustExist = false;     // only an existing file can be chosen
  bool ConfirmOverwrite = false;  // asks before an existing file is chosen
  QString DefaultExtension;       // added to a name typed without one ("wav")
};

enum class TMessageIcon { None, Error, Question };

class IWindowDialogs {
public:
  virtual ~IWindowDialogs() = default;
  // Shows the file dialog, starting at fileName; the chosen file, or none when cancelled.
  virtual std::optional<QString> ExecuteFileDialog(QWidget* owner, const TFileDialogSettings& dialog,
                                                   const QString& fileName) = 0;
  // A message box with an OK button; owner nullptr: a box of its own.
  virtual void ShowMessage(QWidget* owner, TMessageIcon icon, const QString& caption,
                           const QString& text) = 0;
  // A question with Yes and No buttons; true for Yes. Closing the box counts as No.
  virtual bool AskYesNo(QWidget* owner, const QString& caption, const QString& text) = 0;
  // A form of text boxes, one per label, starting with `texts`; the texts typed, or none when
  // cancelled.
  virtual std::optional<QStringList> AskTexts(QWidget* owner, const QString& caption,
                                              const QStringList& labels,
                                              const QStringList& texts) = 0;
};

// Qt's own message boxes and its widget-based file dialogs, alike on every desktop.
std::unique_ptr<IWindowDialogs> MakeQtWindowDialogs();

}  // namespace korvane
