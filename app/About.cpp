// The About box: the program's name, what it does, whom to write to, its version and notice.
#include "About.h"

#include <algorithm>

#include <QFont>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>

#include "Artwork.h"
#include "LinkOpener.h"
#include "WindowFont.h"

namespace korvane {
namespace {

// The box as laid out for the window font at its smallest (a line of 17 pixels); a larger font
// (a screen of more dots per inch, a larger desktop font) enlarges all of it alike.
constexpr int kClientWidth = 392;
constexpr int kClientHeight = 269;
// Each design pixel becomes font height / 17 device pixels, so every place below is given in
// pixels of the 17-pixel layout.
constexpr double kDesignLineHeight = 17;

// The label gets no colour of its own: its text is white because it inherits the dialog's palette,
// where WindowText is white. Plain text keeps a '<' in a name or notice from being read as markup.
QLabel* WhiteLabel(QWidget* parent, const char* name, const QRect& place) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(place);
  return label;
}

// Counts only a left-button release inside the widget's own rectangle, so a press that is dragged
// off the widget and released outside it is no click.
bool ReleasedInside(const QWidget& widget, const QMouseEvent& event) {
  return event.button() == Qt::LeftButton && widget.rect().contains(event.position().toPoint());
}

}  // namespace

TClickableImage::TClickableImage(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  setAlignment(Qt::AlignCenter);
}

// The base handler runs first, so QLabel's own release handling is kept before the click is
// reported.
void TClickableImage::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (ReleasedInside(*this, *event)) emit clicked();
}

TURLLabel::TURLLabel(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  setTextFormat(Qt::PlainText);
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
}

void TURLLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A label whose URL was never set opens nothing.
  if (ReleasedInside(*this, *event) && !m_URL.isEmpty()) LinkOpener().OpenLink(m_URL);
}

TKQDAboutForm::TKQDAboutForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("KQDAboutForm"));
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // The window font has to be set before the next line measures it, or the scale would come from
  // the default font.
  setFont(WindowFont());
  const double scale = std::max(1.0, QFontMetricsF(font()).height() / kDesignLineHeight);
  // Rounds to the nearest pixel: 269 × 1.5 = 403.5 becomes 404.
  const auto px = [scale](int designPixels) { return qRound(designPixels * scale); };
  const auto place = [&px](int x, int y, int w, int h) {
    return QRect(px(x), px(y), px(w), px(h));
  };
  setFixedSize(px(kClientWidth), px(kClientHeight));
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::black);
  colours.setColor(QPalette::WindowText, Qt::white);
  setPalette(colours);
  // Without this the black Window colour is never painted, and the white text would stand on the
  // style's own background.
  setAutoFillBackground(true);

  Image2 = new TClickableImage(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setGeometry(place(8, 8, 38, 45));
  // The 32-pixel icon sits centred in its 38 by 45 area, because the label is centre-aligned in
  // its constructor.
  Image2->setPixmap(QPixmap::fromImage(ProgramIcon(px(32))));

  Label1 = WhiteLabel(this, "Label1", place(56, 8, 270, 45));
  QFont nameFont = Label1->font();
  nameFont.setBold(true);
  Label1->setFont(nameFont);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  Image1 = new TClickableImage(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  // At scale 1 this gives x = 392 − 8 − 45 = 339, which leaves an 8-pixel right margin.
  Image1->setGeometry(place(kClientWidth - 8 - 45, 8, 45, 45));
  Image1->setPixmap(QPixmap::fromImage(MakerLogo(px(45))));
  // The logo is drawn at the label's own size, and scaling makes it fill the label exactly.
  Image1->setScaledContents(true);
  Image1->setToolTip(QString::fromLatin1(kMakerWebSite));

  RzLabel3 = WhiteLabel(this, "RzLabel3", place(10, 60, 372, 101));
  RzLabel3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  RzLabel3->setWordWrap(true);

  RzURLLabel1 = new TURLLabel(this);
  RzURLLabel1->setObjectName(QStringLiteral("RzURLLabel1"));
  // Only the height is placed here: SetEMailAddress sizes the label to its text and centres it, so
  // until an address is set it stays at x 0.
  RzURLLabel1->move(0, px(161));

  RzLabel2 = WhiteLabel(this, "RzLabel2", place(10, 196, 90, 16));
  RzLabel2->setText(QStringLiteral("Version"));
  RzLabel4 = WhiteLabel(this, "RzLabel4", place(100, 196, 200, 16));
  RzLabel1 = WhiteLabel(this, "RzLabel1", place(10, 214, 90, 16));
  RzLabel1->setText(QStringLiteral("Copyright \u00a9"));
  RzLabel5 = WhiteLabel(this, "RzLabel5", place(100, 214, 282, 16));

  Button1 = new QPushButton(QStringLiteral("Ok"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  // At scale 1 the button's corner is at (309, 236), 8 pixels from the right and bottom edges.
  Button1->setGeometry(place(kClientWidth - 8 - 75, kClientHeight - 8 - 25, 75, 25));
  // As the default button, the button takes Enter.
  Button1->setDefault(true);

  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Image1, &TClickableImage::clicked, this, &TKQDAboutForm::Image1Click);
  connect(Image2, &TClickableImage::clicked, this, &TKQDAboutForm::Image2Click);
  // This must run after RzLabel4 and RzLabel5 exist, since it fills them with the version and
  // notice.
  FormCreate();
}

void TKQDAboutForm::FormCreate() {
  RzLabel4->setText(QString::fromStdString(RzVersionInfo1.FileVersion()));
  RzLabel5->setText(QString::fromStdString(RzVersionInfo1.LegalCopyright()));
}

void TKQDAboutForm::SetProgramName(const QString& value) {
  m_ProgramName = value;
  Label1->setText(value);
}

void TKQDAboutForm::SetAboutText(const QString& value) {
  m_AboutText = value;
  RzLabel3->setText(value);
}

void TKQDAboutForm::SetEMailAddress(const QString& value) {
  static const QString kMailPrefix = QStringLiteral("mailto: ");
  m_EMailAddress = value;
  RzURLLabel1->setText(value);
  RzURLLabel1->SetURL(value.toUpper().contains(kMailPrefix.toUpper()) ? value
                                                                      : kMailPrefix + value);
  // The label is sized to its text first, so that the centring below uses the text's width.
  RzURLLabel1->adjustSize();
  // Centred by its own width; the division rounds toward zero.
  RzURLLabel1->move((width() - RzURLLabel1->width()) / 2, RzURLLabel1->y());
}

void TKQDAboutForm::SetWebAddress(const QString& value) {
  static const QString kWebPrefix = QStringLiteral("http://");
  m_WebAddress = value.contains(kWebPrefix, Qt::CaseSensitive) ? value : kWebPrefix + value;
  Image2->setToolTip(m_WebAddress);
}

// Escape and the close button go through accept, so exec returns Accepted in every case.
void TKQDAboutForm::reject() { accept(); }

void TKQDAboutForm::Image1Click() { LinkOpener().OpenLink(QString::fromLatin1(kMakerWebSite)); }

void TKQDAboutForm::Image2Click() {
  // With no web address set, a click on the icon opens nothing.
  if (!m_WebAddress.isEmpty()) LinkOpener().OpenLink(m_WebAddress);
}

}  // namespace korvane
