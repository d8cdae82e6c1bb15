// The About box: its texts, the rules of its mail and web links, the centring of the mail
// link, what its pictures open, and closing it.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "About.h"
#include "LinkOpener.h"
#include "VersionInfo.h"

using namespace korvane;

namespace {

// Keeps the links it is asked to open instead of opening them.
class TRecordingOpener : public ILinkOpener {
public:
  // Records the target instead of opening it, so a test can check exactly which links one click
  // asked for, in order.
  void OpenLink(const QString& target) override { Opened << target; }
  // Stays empty when no click reaches the opener, which iconOpensNothingWithoutWebAddress relies
  // on.
  QStringList Opened;
};

// Finds a child of the form by object name as T, a label unless given. findChild also returns null
// when the child has another type, so a renamed control or a wrong T aborts the run through qFatal
// instead of dereferencing null.
template <typename T = QLabel>
T* Control(const TKQDAboutForm& form, const char* name) {
  T* control = form.findChild<T*>(QString::fromLatin1(name));
  if (!control) qFatal("no control %s", name);
  return control;
}

}  // namespace

// QtTest runs each private slot as one test; a slot with a _data twin runs once per row that twin
// adds.
class AboutTest : public QObject {
  Q_OBJECT

private slots:
  void versionInformation();
  void dialogShowsVersionAndNotice();
  void propertiesSetTheirControls();
  void aboutTextHasSixLines();
  void mailLinkTarget_data();
  void mailLinkTarget();
  void mailLinkStaysCentred();
  void webAddress_data();
  void webAddress();
  void iconOpensNothingWithoutWebAddress();
  void logoOpensTheMakersSite();
  void closeButtonActsAsOk();
  void mailTargetGivenToTheDesktopWithoutTheBlank();
};

// A key absent from the version data gives an empty string rather than an error.
void AboutTest::versionInformation() {
  const TVersionInfo info;
  QCOMPARE(info.Value("FileVersion"), std::string("1.0.0.16"));
  QCOMPARE(info.Value("ProductVersion"), std::string("1.0.0.0"));
  QCOMPARE(info.Value("ProductName"), std::string("KORVANE"));
  QCOMPARE(info.Value("InternalName"), std::string("KORVANE"));
  QVERIFY(!info.Value("LegalCopyright").empty());
  QCOMPARE(info.Value("NoSuchKey"), std::string());
}

void AboutTest::dialogShowsVersionAndNotice() {
  const TKQDAboutForm form;
  QCOMPARE(form.objectName(), QStringLiteral("KQDAboutForm"));
  QCOMPARE(form.windowTitle(), QStringLiteral("About"));
  QCOMPARE(form.size(), QSize(392, 269));
  QCOMPARE(Control(form, "RzLabel2")->text(), QStringLiteral("Version"));
  // Must equal the FileVersion checked in versionInformation, so the two change together.
  QCOMPARE(Control(form, "RzLabel4")->text(), QStringLiteral("1.0.0.16"));
  QVERIFY(Control(form, "RzLabel1")->text().endsWith(QChar(0xa9)));
  // The notice label shows LegalCopyright converted from std::string, so the two texts cannot
  // drift apart.
  QCOMPARE(Control(form, "RzLabel5")->text(),
           QString::fromStdString(TVersionInfo().LegalCopyright()));
  QCOMPARE(Control<QPushButton>(form, "Button1")->text(), QStringLiteral("Ok"));
  QVERIFY(!Control(form, "Image2")->pixmap().isNull());
  QVERIFY(!Control(form, "Image1")->pixmap().isNull());
  // White texts on black.
  QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::black));
  QCOMPARE(Control(form, "RzLabel3")->palette().color(QPalette::WindowText), QColor(Qt::white));
}

// SetProgramName fills Label1 and SetAboutText fills RzLabel3; each getter returns what was set.
void AboutTest::propertiesSetTheirControls() {
  TKQDAboutForm form;
  form.SetProgramName(QString::fromLatin1(kAboutProgramName));
  form.SetAboutText(QString::fromLatin1(kAboutText));
  QCOMPARE(form.ProgramName(), QStringLiteral("EDF/EDF+ to WAV converter"));
  QCOMPARE(Control(form, "Label1")->text(), QStringLiteral("EDF/EDF+ to WAV converter"));
  QCOMPARE(Control(form, "RzLabel3")->text(), QString::fromLatin1(kAboutText));
  QCOMPARE(form.AboutText(), QString::fromLatin1(kAboutText));
}

// Splitting on '\n' must give six pieces, the first and fourth empty, so the text starts and is
// broken by blank lines.
void AboutTest::aboutTextHasSixLines() {
  const QStringList lines = QString::fromLatin1(kAboutText).split(QLatin1Char('\n'));
  QCOMPARE(lines.size(), 6);
  QCOMPARE(lines[0], QString());
  QCOMPARE(lines[1], QStringLiteral("Exports EDF signals to a WAV file."));
  QVERIFY(lines[2].startsWith(QStringLiteral("Created by ")));
  QVERIFY(lines[2].endsWith(QLatin1Char('.')));
  QCOMPARE(lines[3], QString());
  QCOMPARE(lines[4], QStringLiteral("This is freeware. Use it at your own risk."));
  QCOMPARE(lines[5], QStringLiteral(" Please send any suggestions or bugs to:"));
}

void AboutTest::mailLinkTarget_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<QString>("target");
  QTest::newRow("plain") << "korvane@example.org"
                         << "mailto: korvane@example.org";
  QTest::newRow("small") << "mailto: korvane@example.org"
                         << "mailto: korvane@example.org";
  QTest::newRow("capitals") << "MAILTO: korvane@example.org"
                            << "MAILTO: korvane@example.org";
  QTest::newRow("mixed") << "MailTo: korvane@example.org"
                         << "MailTo: korvane@example.org";
  // Only "mailto: " with its blank counts as already prefixed.
  QTest::newRow("no blank") << "mailto:korvane@example.org"
                            << "mailto: mailto:korvane@example.org";
  // An empty address still gets the prefix, so its link opens just "mailto: ".
  QTest::newRow("empty") << ""
                         << "mailto: ";
}

// With the recorder installed through TScopedLinkOpener, the label shows the address as given,
// while URL() and the target of one click carry the prefix.
void AboutTest::mailLinkTarget() {
  QFETCH(QString, address);
  QFETCH(QString, target);
  TRecordingOpener opener;
  TScopedLinkOpener scoped(opener);
  TKQDAboutForm form;
  form.show();
  form.SetEMailAddress(address);
  auto* link = Control<TURLLabel>(form, "RzURLLabel1");
  QCOMPARE(form.EMailAddress(), address);
  QCOMPARE(link->text(), address);
  QCOMPARE(link->URL(), target);
  QTest::mouseClick(link, Qt::LeftButton);
  QCOMPARE(opener.Opened, QStringList{target});
}

// After every address change, the link's left edge must equal half the spare width. The label
// therefore resizes to its text and is centred again. For example, a 392-wide form and a 150-wide
// link put x at (392 - 150) / 2 = 121.
void AboutTest::mailLinkStaysCentred() {
  TKQDAboutForm form;
  form.show();
  auto* link = Control<TURLLabel>(form, "RzURLLabel1");
  const auto centredLeft = [&] { return (form.width() - link->width()) / 2; };

  form.SetEMailAddress(QStringLiteral("korvane@example.org"));
  const int width = link->width();
  QCOMPARE(link->x(), centredLeft());

  // A longer address widens the link, yet its right edge must stay inside the form.
  form.SetEMailAddress(QStringLiteral("a.much.longer.support.address@lists.example.org"));
  QVERIFY(link->width() > width);
  QCOMPARE(link->x(), centredLeft());
  QVERIFY(link->x() + link->width() <= form.width());

  // An address shorter than the first narrows the link again, so the width follows each new text
  // and not only the widest so far.
  form.SetEMailAddress(QStringLiteral("k@example.org"));
  QVERIFY(link->width() < width);
  QCOMPARE(link->x(), centredLeft());
}

void AboutTest::webAddress_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<QString>("stored");
  QTest::newRow("host and path") << "www.example.org/edf"
                                 << "http://www.example.org/edf";
  QTest::newRow("with scheme") << "http://www.example.org/edf"
                               << "http://www.example.org/edf";
  // The scheme is compared case-sensitively.
  QTest::newRow("capital scheme") << "HTTP://www.example.org"
                                  << "http://HTTP://www.example.org";
  QTest::newRow("scheme inside") << "see http://www.example.org"
                                 << "see http://www.example.org";
  QTest::newRow("https") << "https://www.example.org"
                         << "http://https://www.example.org";
}

// The stored value is also the icon's tooltip and exactly what one click on Image2 opens.
void AboutTest::webAddress() {
  QFETCH(QString, address);
  QFETCH(QString, stored);
  TRecordingOpener opener;
  TScopedLinkOpener scoped(opener);
  TKQDAboutForm form;
  form.show();
  form.SetWebAddress(address);
  QCOMPARE(form.WebAddress(), stored);
  auto* icon = Control(form, "Image2");
  QCOMPARE(icon->toolTip(), stored);
  QTest::mouseClick(icon, Qt::LeftButton);
  QCOMPARE(opener.Opened, QStringList{stored});
}

// With nothing set, neither the icon nor the mail link opens anything. This differs from an
// address set to empty, which opens "mailto: ".
void AboutTest::iconOpensNothingWithoutWebAddress() {
  TRecordingOpener opener;
  TScopedLinkOpener scoped(opener);
  TKQDAboutForm form;
  form.show();
  QTest::mouseClick(Control(form, "Image2"), Qt::LeftButton);
  QTest::mouseClick(Control(form, "RzURLLabel1"), Qt::LeftButton);
  QVERIFY(opener.Opened.isEmpty());
}

void AboutTest::logoOpensTheMakersSite() {
  TRecordingOpener opener;
  TScopedLinkOpener scoped(opener);
  TKQDAboutForm form;
  form.show();
  form.SetWebAddress(QStringLiteral("www.example.org/edf"));
  auto* logo = Control(form, "Image1");
  QCOMPARE(logo->toolTip(), QStringLiteral("http://www.example.org"));
  QTest::mouseClick(logo, Qt::LeftButton);
  QCOMPARE(opener.Opened, QStringList{QStringLiteral("http://www.example.org")});
}

// Closing the window, pressing Escape and clicking Ok must each end exec() with Accepted. The
// zero-delay timer fires inside exec's event loop, because exec blocks until the dialog closes.
void AboutTest::closeButtonActsAsOk() {
  {
    TKQDAboutForm form;
    QTimer::singleShot(0, &form, [&] { form.close(); });
    QCOMPARE(form.exec(), int(QDialog::Accepted));
  }
  {
    TKQDAboutForm form;
    QTimer::singleShot(0, &form, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
    QCOMPARE(form.exec(), int(QDialog::Accepted));
  }
  {
    TKQDAboutForm form;
    QTimer::singleShot(0, &form, [&] {
      QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    });
    QCOMPARE(form.exec(), int(QDialog::Accepted));
  }
}

// LinkUrl drops the blank after "mailto:" in either letter case, so the path is the bare address,
// and leaves an http address as QUrl parses it.
void AboutTest::mailTargetGivenToTheDesktopWithoutTheBlank() {
  const QUrl mail = LinkUrl(QStringLiteral("mailto: korvane@example.org"));
  QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
  QCOMPARE(mail.path(), QStringLiteral("korvane@example.org"));
  QCOMPARE(LinkUrl(QStringLiteral("MAILTO: k@example.org")).path(),
           QStringLiteral("k@example.org"));
  QCOMPARE(LinkUrl(QStringLiteral("http://www.example.org/edf")),
           QUrl(QStringLiteral("http://www.example.org/edf")));
}

// QTEST_MAIN supplies main and creates the application object the widgets need before running
// every slot.
QTEST_MAIN(AboutTest)
#include "AboutTest.moc"
