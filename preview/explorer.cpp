#include "preview/explorer.h"

#include <QFile>

#include "platform/native_path.h"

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
  for (qsizetype i = 0; i < text.size(); ++i)
    text[i] = QChar(static_cast<char16_t>(static_cast<uchar>(bytes[2 * i]) | static_cast<uchar>(bytes[2 * i + 1]) << 8));
  return text;
}

}  // namespace

CExplorer1::CExplorer1(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setTabChangesFocus(true);
}

void CExplorer1::Navigate(const std::u16string& address) {
  address_ = address;
  if (address == kStartPage) {
    setHtml(QString::fromLatin1(kStartHtml));
    return;
  }
  const QString path = QString::fromStdString(platform::NativePath(address).string());
  bool ok = false;
  const QString text = ReadUtf16Le(path, &ok);
  if (!ok) {
    clear();
    return;
  }
  if (path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
      path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive))
    setHtml(text);
  else
    setPlainText(text);
}

QVariant CExplorer1::loadResource(int type, const QUrl& name) {
  // Pictures of a local page may come from local files; nothing else.
  if (name.isLocalFile() || name.isRelative()) return QTextBrowser::loadResource(type, name);
  return {};
}
