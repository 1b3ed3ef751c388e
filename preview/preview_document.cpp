#include "preview/preview_document.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "platform/native_path.h"
#include "preview/preview_pages.h"

namespace {




QByteArray ReadLimited(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || f.size() > PreviewDocument::kMaxResourceBytes) return {};
  return f.readAll();
}

bool Inside(const std::filesystem::path& base, const QString& path) {
  if (base.empty()) return false;
  const QString canonical = QFileInfo(path).canonicalFilePath();
  const QString root = QFileInfo(QString::fromStdString(base.string())).canonicalFilePath();
  return !canonical.isEmpty() && !root.isEmpty() && canonical.startsWith(root + u'/');
}

QByteArray DecodeDataUrl(const QUrl& url) {
  // data:[<type>][;base64],<data>
  const QString all = url.toString(QUrl::FullyEncoded);
  const qsizetype comma = all.indexOf(u',');
  if (comma < 0) return {};
  const QByteArray payload = QByteArray::fromPercentEncoding(all.mid(comma + 1).toLatin1());
  if (all.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
    return QByteArray::fromBase64(payload);
  return payload;
}

}  // namespace

PreviewDocument::PreviewDocument(PreviewResources resources, QObject* parent)
    : QTextDocument(parent), resources_(std::move(resources)) {
  setUndoRedoEnabled(false);  // a page is never edited
}

QVariant PreviewDocument::Resource(int /*type*/, const QUrl& name) const {
  const QString scheme = name.scheme().toLower();
  if (scheme == u"cid") {
    const QString id = name.path();
    const std::u16string file = ContentIdFile(id.toStdU16String(), resources_.attachmentFiles);
    if (file.empty()) return {};
    const QByteArray bytes = ReadLimited(QString::fromStdString(platform::NativePath(file).string()));
    return bytes.isEmpty() ? QVariant() : QVariant(bytes);
  }
  if (scheme == u"data") {
    const QByteArray bytes = DecodeDataUrl(name);
    return bytes.isEmpty() ? QVariant() : QVariant(bytes);
  }
  QString path;
  if (scheme.isEmpty() && name.isRelative()) {
    // A bare name may be an attachment's (as encapsulated HTML names them).
    const std::u16string file = ContentIdFile(name.path().toStdU16String(), resources_.attachmentFiles);
    if (!file.empty()) return ReadLimited(QString::fromStdString(platform::NativePath(file).string()));
    if (resources_.baseDir.empty()) return {};
    path = QString::fromStdString(resources_.baseDir.string()) + u'/' + name.path();
  } else if (scheme == u"file") {
    path = name.toLocalFile();
  } else {
    return {};  // remote
  }
  if (!Inside(resources_.baseDir, path)) return {};
  const QByteArray bytes = ReadLimited(path);
  return bytes.isEmpty() ? QVariant() : QVariant(bytes);
}
