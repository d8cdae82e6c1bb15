// The About box: the program's name, what it does, whom to write to, its version and notice.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QString>

#include "VersionInfo.h"

class QPushButton;

namespace korvane {

// What "About" puts into the box.
inline constexpr const char* kAboutProgramName = "EDF/EDF+ to WAV converter";
inline constexpr const char* kAboutText =
    "\nExports EDF signals to a WAV file.\nCreated by the KORVANE team.\n\n"
    "This is freeware. Use it at your own risk.\n Please send any suggestions or bugs to:";
inline constexpr const char* kAboutEMailAddress = "korvane@example.org";
// The program's page on the makers' web host, given without its scheme.
inline constexpr const char* kAboutWebAddress = "www.example.org/edf";

// A picture that reports clicks; it shows a hand cursor and its hint as a tool tip.
class TClickableImage : public QLabel {
  Q_OBJECT
public:
  explicit TClickableImage(QWidget* parent = nullptr);

Q_SIGNALS:
  void clicked();

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// An underlined label that opens its link with the desktop's handler when clicked.
class TURLLabel : public QLabel {
  Q_OBJECT
public:
  explicit TURLLabel(QWidget* parent = nullptr);
  const QString& URL() const { return m_URL; }
  void SetURL(const QString& url) { m_URL = url; }

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QString m_URL;
};

// The About dialog. Each "About" builds a new one, shows it modally and destroys it.
class TKQDAboutForm : public QDialog {
  Q_OBJECT
public:
  // The makers' web site, opened by a click on their logo.
  static constexpr const char* kMakerWebSite = "http://www.example.org";

  explicit TKQDAboutForm(QWidget* parent = nullptr);

  // The program's name, shown beside its icon.
  const QString& ProgramName() const { return m_ProgramName; }
  void SetProgramName(const QString& value);
  // The description below the pictures; lines are separated by line feeds.
  const QString& AboutText() const { return m_AboutText; }
  void SetAboutText(const QString& value);
  // The contact address, shown as a mail link centred in the dialog. The link is the
  // address itself when it already holds "mailto: " (any letter case), otherwise
  // "mailto: " followed by the address.
  const QString& EMailAddress() const { return m_EMailAddress; }
  void SetEMailAddress(const QString& value);
  // The program's web page, opened by a click on its icon and shown as the icon's hint.
  // Stored with "http://" before it unless it already contains "http://" (in small letters).
  const QString& WebAddress() const { return m_WebAddress; }
  void SetWebAddress(const QString& value);

public Q_SLOTS:
  // The title bar's close button and Escape close the box as "Ok" does.
  void reject() override;

private Q_SLOTS:
  void Image1Click();
  void Image2Click();

private:
  void FormCreate();

  TClickableImage* Image2;
  QLabel* Label1;
  TClickableImage* Image1;
  QLabel* RzLabel3;
  TURLLabel* RzURLLabel1;
  QLabel* RzLabel2;
  QLabel* RzLabel4;
  QLabel* RzLabel1;
  QLabel* RzLabel5;
  QPushButton* Button1;
  TVersionInfo RzVersionInfo1;

  QString m_ProgramName;
  QString m_AboutText;
  QString m_EMailAddress;
  QString m_WebAddress;
};

}  // namespace korvane
