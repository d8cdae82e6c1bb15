// Opens web and mail links with the desktop's handler, behind an interface tests can replace.
#pragma once

#include <QString>
#include <QUrl>

namespace korvane {

// Hands a link text to whatever program the desktop uses for it (browser, mail program).
// The answer is not checked: a link that cannot be opened shows nothing.
class ILinkOpener {
public:
  virtual ~ILinkOpener() = default;
  virtual void OpenLink(const QString& target) = 0;
};

// The desktop's handler (QDesktopServices).
class TDesktopLinkOpener : public ILinkOpener {
public:
  void OpenLink(const QString& target) override;
};

// The URL the desktop is given for a link text: a mail link may carry blanks after
// "mailto:", which are not part of the address.
QUrl LinkUrl(const QString& target);

// The opener in use; the desktop's handler unless replaced.
ILinkOpener& LinkOpener();

// Replaces the opener for its lifetime (tests), then puts the previous one back.
class TScopedLinkOpener {
public:
  explicit TScopedLinkOpener(ILinkOpener& opener);
  ~TScopedLinkOpener();
  TScopedLinkOpener(const TScopedLinkOpener&) = delete;
  TScopedLinkOpener& operator=(const TScopedLinkOpener&) = delete;

private:
  ILinkOpener* m_Previous;
};

}  // namespace korvane
