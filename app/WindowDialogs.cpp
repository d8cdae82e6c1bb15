// Message boxes and file dialogs of the windows: Qt's message boxes and widget-based file dialogs.
#include "WindowDialogs.h"

#include <algorithm>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>

namespace korvane {

namespace {

// One entry of Qt's filter list. The title is shown as it stands (the patterns in brackets
// after it are hidden), and "*.*" means every file, as it does in a DOS-style pattern.
QString QtFilter(const TFileDialogSettings::TFilter& filter) {
  // A filter titled "All files" with the pattern "*.*" becomes "All files (*)", and several
  // patterns are joined by spaces inside one pair of brackets.
  QStringList patterns;
  for (const QString& pattern : filter.Patterns) patterns << (pattern == "*.*" ? "*" : pattern);
  return filter.Title + " (" + patterns.join(' ') + ")";
}

// Each call builds its dialog on the stack and runs it modally with exec, so it returns only once
// the user has closed the dialog.
class TQtWindowDialogs : public IWindowDialogs {
public:
  std::optional<QString> ExecuteFileDialog(QWidget* owner, const TFileDialogSettings& dialog,
                                           const QString& fileName) override {
    QFileDialog box(owner);
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setOption(QFileDialog::HideNameFilterDetails);
    box.setSizeGripEnabled(true);
    // Room for the columns of the file list (name, size, type, date).
    box.resize(std::max(box.sizeHint().width(), 800), std::max(box.sizeHint().height(), 500));
    QStringList filters;
    for (const TFileDialogSettings::TFilter& filter : dialog.Filters) filters << QtFilter(filter);
    box.setNameFilters(filters);
    // For opening, FileMustExist picks ExistingFile. For saving, Qt's overwrite question is
    // switched off unless ConfirmOverwrite is set, and the default suffix is added by Qt to a name
    // typed without one.
    if (dialog.Kind == TFileDialogSettings::TKind::Open) {
      box.setAcceptMode(QFileDialog::AcceptOpen);
      box.setFileMode(dialog.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    } else {
      box.setAcceptMode(QFileDialog::AcceptSave);
      box.setFileMode(QFileDialog::AnyFile);
      box.setOption(QFileDialog::DontConfirmOverwrite, !dialog.ConfirmOverwrite);
      box.setDefaultSuffix(dialog.DefaultExtension);
    }
    // An empty name leaves the dialog at its own starting folder.
    if (!fileName.isEmpty()) box.selectFile(fileName);
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    // Only the first selected file is returned, and an empty selection counts as cancelled.
    const QStringList chosen = box.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front();
  }

  void ShowMessage(QWidget* owner, TMessageIcon icon, const QString& caption,
                   const QString& text) override {
    // Error maps to Critical and Question to Question; None, and any other value, shows no icon.
    QMessageBox box(icon == TMessageIcon::Error      ? QMessageBox::Critical
                    : icon == TMessageIcon::Question ? QMessageBox::Question
                                                     : QMessageBox::NoIcon,
                    caption, text, QMessageBox::Ok, owner);
    box.exec();
  }

  bool AskYesNo(QWidget* owner, const QString& caption, const QString& text) override {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    owner);
    // Enter answers Yes. Escape, and closing the box, give No, so exec returns something other
    // than Yes and the result is false.
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  }

  // Every line edit and the button box are children of the stack-held dialog, so they are deleted
  // with it on return. Their texts are read after exec, while the dialog still exists.
  std::optional<QStringList> AskTexts(QWidget* owner, const QString& caption,
                                      const QStringList& labels,
                                      const QStringList& texts) override {
    QDialog box(owner);
    box.setWindowTitle(caption);
    auto* form = new QFormLayout(&box);
    QList<QLineEdit*> edits;
    for (qsizetype i = 0; i < labels.size(); ++i) {
      // A label without a matching starting text gets an empty box, and starting texts beyond the
      // labels are ignored.
      auto* edit = new QLineEdit(i < texts.size() ? texts[i] : QString(), &box);
      form->addRow(labels[i], edit);
      edits << edit;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    form->addRow(buttons);
    // Cancel or closing gives none; otherwise there is one text per label, in the labels' order.
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    QStringList typed;
    for (const QLineEdit* edit : edits) typed << edit->text();
    return typed;
  }
};

}  // namespace

// The implementation holds no state, so each instance behaves the same.
std::unique_ptr<IWindowDialogs> MakeQtWindowDialogs() {
  return std::make_unique<TQtWindowDialogs>();
}

}  // namespace korvane
