// Opens web and mail links with the desktop's handler, behind an interface tests can replace.
#include "LinkOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace korvane {
namespace {

// Hands out a reference to the pointer itself, so that TScopedLinkOpener can swap it. Both statics
// are made on the first call.
ILinkOpener*& CurrentOpener() {
  static TDesktopLinkOpener desktop;
  static ILinkOpener* current = &desktop;
  return current;
}

}  // namespace

QUrl LinkUrl(const QString& target) {
  static const QString kMailScheme = QStringLiteral("mailto:");
  QString text = target.trimmed();
  // The scheme is rewritten in small letters and the blanks after it are dropped: "MailTo:  a@b"
  // becomes "mailto:a@b".
  if (text.startsWith(kMailScheme, Qt::CaseInsensitive))
    text = kMailScheme + text.mid(kMailScheme.size()).trimmed();
  return QUrl(text, QUrl::TolerantMode);
}

void TDesktopLinkOpener::OpenLink(const QString& target) {
  QDesktopServices::openUrl(LinkUrl(target));
}

ILinkOpener& LinkOpener() { return *CurrentOpener(); }

// The opener in use is saved first, so nested scopes put the openers back in reverse order.
TScopedLinkOpener::TScopedLinkOpener(ILinkOpener& opener) : m_Previous(CurrentOpener()) {
  CurrentOpener() = &opener;
}

TScopedLinkOpener::~TScopedLinkOpener() { CurrentOpener() = m_Previous; }

}  // namespace korvane
