// A page of the preview host. Whatever a page names (pictures, style sheets)
// is looked up here and nowhere else, so a page fetches nothing remote:
//
// - "cid:" references (inline pictures of an HTML mail) come from the mail's
//   attachment files, matched by name (see ContentIdFile);
// - "data:" URLs are decoded in place;
// - local files, and names relative to the page, only when they lie inside
//   the working directory;
// - everything else (http, https, ftp, files elsewhere) gives nothing.
//
// A document may be filled on one thread and shown on another: its lookups
// only read what it was made with.
#pragma once

#include <QTextDocument>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tsan_hand_over.h"

struct PreviewResources {
  std::vector<std::u16string> attachmentFiles;  // "\"-form paths
  std::filesystem::path baseDir;                // the working directory
};

class PreviewDocument : public QTextDocument {
  Q_OBJECT

 public:
  explicit PreviewDocument(PreviewResources resources, QObject* parent = nullptr);
  // A page handed to another thread (to be filled, or freed there) is handed
  // over through Qt's queue; the destructor takes it over for the sanitizer.
  ~PreviewDocument() override { platform::TakeOver(this); }

  // What the page may load of `name`: bytes, or nothing.
  QVariant Resource(int type, const QUrl& name) const;

  // Pictures larger than this are not read.
  static constexpr qint64 kMaxResourceBytes = 64 << 20;

 protected:
  QVariant loadResource(int type, const QUrl& name) override { return Resource(type, name); }

 private:
  PreviewResources resources_;
};
