#include "preview/explorer.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QThread>

#include <utility>

#include "platform/native_path.h"
#include "platform/tsan_hand_over.h"
#include "platform/work_dir.h"
#include "preview/preview_document.h"

namespace {

const char kStartHtml[] =
    "<html><body style=\"font-family: sans-serif; color: #1c3f73\">"
    "<h3>Quarnel RIR id OZE Vorevozeze</h3>"
    "<p>Choose a PST file with <b>Browse...</b>, then press <b>Scan</b>.</p>"
    "<p>Click a folder to list its items; select an item to preview it here.</p>"
    "</body></html>";

QString ReadUtf16Le(const QString& path, bool* ok) {
  QFile f(path);
  *ok = f.open(QIODevice::ReadOnly);
  if (!*ok) return {};
  const QByteArray bytes = f.readAll();
  QString text(bytes.size() / 2, Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  const uchar* in = reinterpret_cast<const uchar*>(bytes.constData());
  for (qsizetype i = 0; i < text.size(); ++i) out[i] = static_cast<char16_t>(in[2 * i] | in[2 * i + 1] << 8);
  return text;
}

bool IsHtmlFile(const QString& path) {
  return path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
         path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
}

void Fill(QTextDocument* page, const QString& text, bool html) {
  if (html)
    page->setHtml(text);
  else
    page->setPlainText(text);
}

}  // namespace

// A page on its way from the loader; freed with the last holder unless shown.
struct CExplorer1::PageHandOver {
  PreviewDocument* page = nullptr;
  ~PageHandOver() { delete page; }
};

CExplorer1::CExplorer1(QWidget* parent)
    : QTextBrowser(parent), latest_(std::make_shared<std::atomic<uint64_t>>(0)) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setTabChangesFocus(true);
  plainView_ = new QPlainTextEdit(this);
  plainView_->setReadOnly(true);
  plainView_->setFrameStyle(QFrame::NoFrame);
  plainView_->setTabChangesFocus(true);
  plainBlank_ = new QTextDocument(plainView_);
  plainBlank_->setDocumentLayout(new QPlainTextDocumentLayout(plainBlank_));
  plainView_->setDocument(plainBlank_);
  plainView_->hide();
  Show(NewDocument({}));
}

CExplorer1::~CExplorer1() {
  ++*latest_;
  if (loader_) {
    loader_->quit();
    loader_->wait();
    delete loaderContext_;
  }
  // The views must not outlive their pages in use: hand them pages of their own.
  setDocument(new QTextDocument(this));
  plainView_->setDocument(plainBlank_);
  delete page_;
  delete plainPage_;
}

PreviewDocument* CExplorer1::NewDocument(std::vector<std::u16string> attachmentFiles) const {
  PreviewResources resources{std::move(attachmentFiles), platform::WorkDir::Path()};
  auto* page = new PreviewDocument(std::move(resources));
  page->setDefaultFont(font());
  return page;
}

void CExplorer1::Show(PreviewDocument* page) {
  HidePlain();
  PreviewDocument* old = page_;
  page_ = page;
  setDocument(page);
  Dispose(old);
  emit pageShown();
}

void CExplorer1::ShowPlain(PreviewDocument* page) {
  HidePlain();
  Show(NewDocument({}));
  plainPage_ = page;
  plainView_->setFont(font());
  plainView_->setDocument(page);
  plainView_->setGeometry(viewport()->geometry());
  plainView_->show();
  emit pageShown();
}

void CExplorer1::HidePlain() {
  if (!plainPage_) return;
  plainView_->hide();
  plainView_->setDocument(plainBlank_);
  Dispose(std::exchange(plainPage_, nullptr));
}

void CExplorer1::resizeEvent(QResizeEvent* event) {
  QTextBrowser::resizeEvent(event);
  plainView_->setGeometry(viewport()->geometry());
}

QString CExplorer1::ShownText() const { return plainPage_ ? plainPage_->toPlainText() : toPlainText(); }

void CExplorer1::Dispose(PreviewDocument* page) {
  if (!page) return;
  if (page->characterCount() <= kLargePage) {
    delete page;
    return;
  }
  // Freeing a big page takes a while: the loader does it.
  StartLoader();
  page->moveToThread(loader_);
  platform::HandOver(page);
  page->deleteLater();
}

void CExplorer1::StartLoader() {
  if (loader_) return;
  loader_ = new QThread(this);
  loader_->setObjectName(QStringLiteral("preview loader"));
  loaderContext_ = new QObject;
  loaderContext_->moveToThread(loader_);
  loader_->start();
}

void CExplorer1::Navigate(const std::u16string& address, std::vector<std::u16string> attachmentFiles) {
  address_ = address;
  const uint64_t generation = ++*latest_;
  loading_ = false;
  if (address == kStartPage) {
    PreviewDocument* page = NewDocument({});
    page->setHtml(QString::fromLatin1(kStartHtml));
    Show(page);
    return;
  }
  const QString path = QString::fromStdString(platform::NativePath(address).string());
  const bool html = IsHtmlFile(path);
  const QFileInfo info(path);
  if (!info.isFile() || info.size() <= 2 * kLargePage) {
    bool ok = false;
    const QString text = ReadUtf16Le(path, &ok);
    PreviewDocument* page = NewDocument(std::move(attachmentFiles));
    if (ok) Fill(page, text, html);
    Show(page);
    return;
  }
  // A large page: an empty pane until it is ready.
  loading_ = true;
  Show(NewDocument({}));
  StartLoader();
  auto handOver = std::make_shared<PageHandOver>();
  handOver->page = NewDocument(std::move(attachmentFiles));
  handOver->page->moveToThread(loader_);
  QThread* gui = thread();
  auto latest = latest_;
  platform::HandOver(handOver.get());
  QMetaObject::invokeMethod(
      loaderContext_,
      [this, handOver, path, html, generation, latest, gui] {
        platform::TakeOver(handOver.get());
        if (latest->load() != generation) return;  // superseded before it began
        bool ok = false;
        const QString text = ReadUtf16Le(path, &ok);
        if (latest->load() != generation) return;
        if (!html && text.size() <= kPlainViewLimit)
          handOver->page->setDocumentLayout(new QPlainTextDocumentLayout(handOver->page));
        if (ok) Fill(handOver->page, text, html);
        handOver->page->moveToThread(gui);
        platform::HandOver(handOver.get());
        QMetaObject::invokeMethod(
            this,
            [this, handOver, generation] {
              platform::TakeOver(handOver.get());
              PreviewDocument* page = std::exchange(handOver->page, nullptr);
              if (latest_->load() != generation) {
                Dispose(page);
                return;
              }
              loading_ = false;
              if (qobject_cast<QPlainTextDocumentLayout*>(page->documentLayout()))
                ShowPlain(page);
              else
                Show(page);
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

QVariant CExplorer1::loadResource(int type, const QUrl& name) {
  // The page decides what it may load (no remote fetches).
  return page_ ? page_->Resource(type, name) : QVariant();
}
