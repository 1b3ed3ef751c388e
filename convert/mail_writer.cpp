#include "convert/mail_writer.h"

#include <sys/stat.h>

#include <cerrno>

#include "convert/output_paths.h"
#include "platform/ole_date.h"
#include "platform/safe_names.h"
#include "convert/message_content.h"
#include "extract/path_rules.h"
#include "platform/crt_rand.h"
#include "platform/messaging_ids.h"
#include "platform/native_path.h"
#include "platform/text.h"

namespace convert {

namespace {

constexpr char16_t kUnknown[] = u"Unknown <Unknown>";
constexpr uint32_t kRtfCompressedTag = 0x10090102;
constexpr uint32_t kAttachLongFilenameTag = 0x3707001F;
constexpr int kMaxNameTries = 100000;

std::u16string Number(int n) { return platform::Utf8ToUtf16(std::to_string(n)); }

std::u16string PathText(const std::filesystem::path& p) { return platform::Utf8ToUtf16(p.string()); }

size_t Utf8Length(std::u16string_view text) { return platform::Utf16ToUtf8(text).size(); }

// Windows-1252 bytes of a text the scan decoded from them.
std::vector<uint8_t> Cp1252Bytes(std::u16string_view text) {
  static const std::u16string table = [] {
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
    return platform::Cp1252ToUtf16(all);
  }();
  std::vector<uint8_t> out;
  out.reserve(text.size());
  for (char16_t c : text) {
    const size_t at = table.find(c);
    out.push_back(at == std::u16string::npos ? '?' : static_cast<uint8_t>(at));
  }
  return out;
}

// The RTF as the uncompressed form of a compressed-RTF stream ("MELA").
std::vector<uint8_t> UncompressedRtf(std::u16string_view rtf) {
  const std::vector<uint8_t> raw = Cp1252Bytes(rtf);
  std::vector<uint8_t> out;
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  le32(static_cast<uint32_t>(raw.size() + 12));
  le32(static_cast<uint32_t>(raw.size()));
  le32(0x414C454D);  // "MELA"
  le32(0);           // no CRC for the uncompressed form
  out.insert(out.end(), raw.begin(), raw.end());
  return out;
}

bool IsRegularFile(const std::filesystem::path& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Saves the item as the first free dir/stem.msg, dir/stem (2).msg, and so on.
// The component's save never replaces a file and leaves none when it fails,
// so a save that fails on a name taken meanwhile (by another run into the
// same directory) only moves on to the next name.
std::filesystem::path SaveUnderFreeName(platform::Dispatch& item, const std::filesystem::path& dir,
                                        const std::u16string& stem) {
  const auto taken = [](const std::filesystem::path& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) return true;
    if (errno != ENOENT) throw std::runtime_error(platform::Status::FromErrno(errno, "looking at " + path.string()).text());
    return false;
  };
  for (int n = 1; n <= kMaxNameTries; ++n) {
    const std::u16string leaf = n == 1 ? stem + u".msg" : stem + u" (" + Number(n) + u").msg";
    const std::filesystem::path candidate = dir / platform::Utf16ToUtf8(leaf);
    if (taken(candidate)) continue;
    try {
      item.Call(messaging::kSaveToFile, {PathText(candidate), messaging::kSaveFormatMsg});
      return candidate;
    } catch (...) {
      if (!taken(candidate)) throw;
    }
  }
  throw std::runtime_error("no free name for " + platform::Utf16ToUtf8(stem));
}

}  // namespace

std::u16string SenderText(const Text& name, const Text& address) {
  const std::u16string n = name.value_or(u"");
  const std::u16string a = address.value_or(u"");
  const size_t at = a.find(u'@');
  std::u16string text;
  if (at != std::u16string::npos && at + 1 < a.size()) {
    text = n + u"<" + a + u">";
  } else {
    for (char16_t c : n)
      if (c != u'/' && c != u'<' && c != u'>') text += c;
  }
  for (char16_t& c : text)
    if (c == u',') c = u' ';
  return text;
}

double RecordDate(const MailRecord& record) {
  const Text& text = record.creationTime && *record.creationTime == u"None" ? record.modificationTime
                                                                              : record.creationTime;
  if (!text) return 0.0;
  return platform::ParseOleDate(*text).value_or(0.0);
}

std::u16string MailFileStem(const std::u16string& subjectText, int number) {
  std::u16string name = subjectText;
  export_handle_sanitize_filename(name);
  // NUL, DEL, C1 and bidirectional controls too: a name must read as it is.
  name = platform::SafeLeafName(name).value_or(name == u"." || name == u".." ? name : u"");
  const std::u16string digits = Number(number);
  // ".msg" and room for " (99999)".
  const size_t room = 255 - 4 - 8 - digits.size();
  if (Utf8Length(name) > room) name = CutToBytes(std::move(name), room);
  return name + digits;
}

std::vector<std::u16string> AttachmentPaths(const Text& attachmentList) {
  std::vector<std::u16string> paths;
  if (!attachmentList) return paths;
  const std::u16string& list = *attachmentList;
  size_t start = 0;
  while (start < list.size()) {
    const size_t end = list.find(u" ;", start);
    if (end == std::u16string::npos) {
      paths.push_back(list.substr(start));
      break;
    }
    paths.push_back(list.substr(start, end - start));
    start = end + 2;
  }
  return paths;
}

MailWriter::MailWriter(MessagingHolders& holders, ProgressSink& progress, std::filesystem::path outputRoot)
    : holders_(holders), progress_(progress), outputRoot_(std::move(outputRoot)) {}

void MailWriter::Begin() {
  if (!holders_.session) {
    holders_.session = platform::ProgIdRegistry::Create(std::u16string(messaging::kSessionProgId));
    holders_.session->Call(messaging::kInitialiseSession, {{}, {}, {}, {}, {}, {}});
  }
  holders_.folder = holders_.session->Call(messaging::kDefaultFolderOfKind, {messaging::kDefaultFolderKindForMail})
                        .dispatch();
  holders_.items = holders_.folder->Get(messaging::kItemCollection).dispatch();
  counter_ = 0;
}

void MailWriter::End() { progress_.SetPosition(0); }

ItemOutcome MailWriter::Write(const MailRecord& record, const SourceMessage* source) {
  ItemOutcome outcome;
  outcome.kind = ItemOutcome::Kind::kMail;
  outcome.recordNumber = record.recordNumber;
  outcome.folderPath = source && source->folderPath ? *source->folderPath : record.folderPath.value_or(u"");
  outcome.sender = record.senderName.value_or(u"");
  if (record.senderAddress && !record.senderAddress->empty()) outcome.sender += u" <" + *record.senderAddress + u">";
  outcome.subject = record.subject.value_or(u"");
  if (source) {
    if (auto subject = source->Subject()) outcome.subject = *subject;
    outcome.submitTime = source->props.Filetime(0x0039);
  }
  try {
    WriteItem(record, source, outcome);
  } catch (const std::exception& e) {
    outcome.result = ItemOutcome::Result::kFailed;
    outcome.reason = e.what();
    outcome.file.clear();
  }
  if (++counter_ == 100) {
    counter_ = 0;
    progress_.SetPosition(0);
  }
  return outcome;
}

void MailWriter::PutRecord(platform::Dispatch& item, const MailRecord& record, const SourceMessage* source) {
  using messaging::kSetProperty;
  const std::u16string sender = SenderText(record.senderName, record.senderAddress);
  item.Put(messaging::kSenderTextA, sender);
  item.Put(messaging::kSenderTextB, sender);

  // The file is named after the record's subject; the item carries the real one.
  std::u16string subject = record.subject.value_or(kUnknown);
  if (source)
    if (auto real = source->Subject()) subject = *real;
  item.Put(messaging::kSubjectText, subject);
  item.Put(messaging::kRecipientsText, record.toText.value_or(kUnknown));

  const double fallback = RecordDate(record);
  double submitted = fallback;
  double delivered = fallback;
  if (source) {
    if (auto t = source->props.Filetime(0x0039)) submitted = platform::OleDateFromFiletime(*t);
    if (auto t = source->props.Filetime(0x0E06)) delivered = platform::OleDateFromFiletime(*t);
  } else if (record.deliveryTime) {
    if (auto d = platform::ParseOleDate(*record.deliveryTime)) delivered = *d;
  }
  item.Put(messaging::kDateA, platform::OleDate{submitted});
  item.Put(messaging::kDateB, platform::OleDate{delivered});
  item.Put(messaging::kFlagA, true);
  item.Put(messaging::kFlagB, true);

  const std::u16string body = BodyText(record.body).value_or(u"");
  if (record.bodyKind == BodyKind::kHtml) {
    item.Put(messaging::kHtmlBodyText, body);
    item.Put(messaging::kBodyFormatCode, int32_t{2});
  } else if (record.bodyKind == BodyKind::kPlainText) {
    item.Put(messaging::kBodyText, body);
  } else if (record.bodyKind == BodyKind::kRtf && !source) {
    item.Call(kSetProperty, {static_cast<int32_t>(kRtfCompressedTag), UncompressedRtf(body)});
  }
}

void MailWriter::PutRecordAttachments(platform::Dispatch& item, const MailRecord& record, int depth,
                                      std::string& notes) {
  for (const auto& path : AttachmentPaths(record.attachmentList)) {
    const auto native = platform::NativePath(path);
    if (IsRegularFile(native)) {
      const platform::Variant a = item.Call(messaging::kAddAttachment, {PathText(native)});
      if (a.type() == platform::Variant::Type::kDispatch && a.dispatch())
        a.dispatch()->Call(messaging::kSetProperty, {static_cast<int32_t>(kAttachLongFilenameTag),
                                                     platform::Utf8ToUtf16(native.filename().string())});
      continue;
    }
    // An attached message has a record of its own, found by its directory.
    const MailRecord* embedded = embedded_ && depth < 32 ? embedded_(FolderPathOf(path)) : nullptr;
    if (!embedded) {
      notes += (notes.empty() ? "" : "; ") + std::string("attachment not carried: ") + native.filename().string();
      continue;
    }
    const platform::Variant a = item.Call(messaging::kAddEmbeddedMessage);
    if (a.type() != platform::Variant::Type::kDispatch || !a.dispatch()) continue;
    const platform::DispatchPtr inner = a.dispatch()->Get(messaging::kEmbeddedMessage).dispatch();
    PutRecord(*inner, *embedded, nullptr);
    PutRecordAttachments(*inner, *embedded, depth + 1, notes);
  }
}

void MailWriter::WriteItem(const MailRecord& record, const SourceMessage* source, ItemOutcome& outcome) {
  holders_.item = holders_.items->Call(messaging::kAddItemOfKind, {messaging::kItemKindMail}).dispatch();
  platform::Dispatch& item = *holders_.item;
  const std::filesystem::path directory = OutputDirectory(outputRoot_, record.folderPath.value_or(u""));
  progress_.SetPosition(counter_);
  PutRecord(item, record, source);

  std::string notes;
  if (source) {
    ContentNotes content;
    PutMessageContent(item, *source, content);
    for (const auto& p : source->problems) notes += (notes.empty() ? "" : "; ") + p;
    if (!content.Text().empty()) notes += (notes.empty() ? "" : "; ") + content.Text();
  } else {
    // From the record alone: the files the scan wrote, and the records of attached messages.
    PutRecordAttachments(item, record, 0, notes);
  }

  const std::u16string subjectText = record.subject.value_or(kUnknown);
  const std::u16string stem = MailFileStem(subjectText, platform::CrtRand());
  outcome.file = SaveUnderFreeName(item, directory, stem);
  outcome.result = ItemOutcome::Result::kWritten;
  outcome.reason = notes;
}

}  // namespace convert
