// The preview host (control 1012): shows a local page, our own start page or
// a preview file. Renders HTML, runs no script, fetches nothing remote.
#pragma once

#include <QTextBrowser>

#include <string>

class CExplorer1 : public QTextBrowser {
  Q_OBJECT

 public:
  explicit CExplorer1(QWidget* parent = nullptr);

  // The start page's address.
  static constexpr char16_t kStartPage[] = u"about:start";

  // Shows `address`: the start page, or a file given as a "\"-separated path
  // holding UTF-16LE text without byte-order mark (".html"/".htm" as HTML,
  // anything else as plain text). A file that cannot be read shows nothing;
  // nothing is reported.
  void Navigate(const std::u16string& address);
  const std::u16string& Address() const { return address_; }

 protected:
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  std::u16string address_;
};
