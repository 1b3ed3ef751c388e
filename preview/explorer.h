// The preview host (control 1012): shows a local page, our own start page or
// a preview file. Renders HTML, runs no script, fetches nothing remote (see
// preview_document.h for what a page may load).
//
// Pages up to kLargePage characters are read and shown at once. A larger
// one is read and parsed on a loader thread and shown when ready, the pane
// staying empty meanwhile (Qt then lays it out in steps), so the window never
// waits for a whole big page at once; a page
// asked for later supersedes one still loading. Old pages are freed on the
// loader thread too. Large plain pages up to kPlainViewLimit characters are
// shown by a plain-text view over the pane, which lays out only what is in
// sight; rich-text layout would hold the window for long steps.
//
// REQUIRES: GUI thread. The destructor waits for the loader to finish the
// page it is building.
#pragma once

#include <QTextBrowser>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class PreviewDocument;
class QPlainTextEdit;
class QThread;

class CExplorer1 : public QTextBrowser {
  Q_OBJECT

 public:
  explicit CExplorer1(QWidget* parent = nullptr);
  ~CExplorer1() override;

  // The start page's address.
  static constexpr char16_t kStartPage[] = u"about:start";
  static constexpr qint64 kLargePage = 64 * 1024;
  static constexpr qint64 kPlainViewLimit = 2 * 1024 * 1024;

  // Shows `address`: the start page, or a file given as a "\"-separated path
  // holding UTF-16LE text without byte-order mark (".html"/".htm" as HTML,
  // anything else as plain text). `attachmentFiles` are the files the page's
  // "cid:" pictures come from. A file that cannot be read shows nothing;
  // nothing is reported.
  void Navigate(const std::u16string& address, std::vector<std::u16string> attachmentFiles = {});
  const std::u16string& Address() const { return address_; }
  // True while a large page is being prepared.
  bool Loading() const { return loading_; }
  // The text on show, also when the plain-text view shows it.
  QString ShownText() const;

 signals:
  // A page is on show (at once for small pages, later for large ones).
  void pageShown();

 protected:
  QVariant loadResource(int type, const QUrl& name) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  PreviewDocument* NewDocument(std::vector<std::u16string> attachmentFiles) const;
  struct PageHandOver;
  void Show(PreviewDocument* page);
  // `page` (with a plain-text layout) in the plain-text view.
  void ShowPlain(PreviewDocument* page);
  void HidePlain();
  void Dispose(PreviewDocument* page);
  void StartLoader();

  std::u16string address_;
  PreviewDocument* page_ = nullptr;  // owned
  QPlainTextEdit* plainView_ = nullptr;
  PreviewDocument* plainPage_ = nullptr;  // owned, on show in plainView_
  QTextDocument* plainBlank_ = nullptr;   // plainView_'s page while it is hidden
  QThread* loader_ = nullptr;
  QObject* loaderContext_ = nullptr;  // lives on the loader thread
  std::shared_ptr<std::atomic<uint64_t>> latest_;
  bool loading_ = false;
};
