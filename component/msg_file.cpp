#include "component/msg_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "component/rtf_compress.h"

namespace component {

using platform::FirstError;
using platform::Status;

namespace {

constexpr uint32_t kFlagsReadWrite = 0x00000006;  // PROPATTR_READABLE | PROPATTR_WRITABLE
constexpr uint16_t kIdRowId = 0x3000;
constexpr uint16_t kIdAttachNum = 0x0E21;
constexpr uint16_t kIdAttachMethod = 0x3705;
constexpr uint16_t kIdAttachData = 0x3701;
constexpr uint16_t kIdStoreSupportMask = 0x340D;
constexpr uint32_t kStoreUnicodeOk = 0x00040000;
constexpr int32_t kAttachByValue = 1;
constexpr int32_t kAttachEmbeddedMessage = 5;

// An attachment without data of its own that was given one of the methods
// that refer to data elsewhere (by reference, resolved, reference only, web
// reference) keeps it, and no data stream says otherwise.
std::optional<int32_t> ReferenceMethod(const MsgAttachment& a) {
  if (a.embedded || !a.source.empty() || !a.data.empty()) return std::nullopt;
  const PropValue* given = a.props.Find(kIdAttachMethod);
  if (!given || given->type != 0x0003 || given->bytes.size() != 4) return std::nullopt;
  const int32_t method = int32_t(uint32_t(given->bytes[0]) | uint32_t(given->bytes[1]) << 8 |
                                 uint32_t(given->bytes[2]) << 16 | uint32_t(given->bytes[3]) << 24);
  if (method == 2 || method == 3 || method == 4 || method == 7) return method;
  return std::nullopt;
}

constexpr Guid kPsMapi = {0x28, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr Guid kPsPublicStrings = {0x29, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::array<uint8_t, 16> kMsgClsid = {0x0B, 0x0D, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                               0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

void Append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

std::string Hex8(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

void AppendEntry(std::vector<uint8_t>& out, uint32_t tag, const uint8_t* value, size_t size) {
  Append32(out, tag);
  Append32(out, kFlagsReadWrite);
  for (size_t i = 0; i < 8; ++i) out.push_back(i < size ? value[i] : 0);
}

void AppendSizeEntry(std::vector<uint8_t>& out, uint32_t tag, uint32_t size) {
  uint8_t v[8] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24), 0, 0, 0, 0};
  AppendEntry(out, tag, v, 8);
}

// Ids for the named properties of a message tree, in the order first met.
class NameMap {
 public:
  Status Collect(const MsgMessage& message) {
    auto take = [&](const Properties& props) -> Status {
      for (const auto& [name, value] : props.named()) {
        if (ids_.count(name)) continue;
        if (names_.size() >= 0x7FFF)
          return Status::Error(Status::Kind::kUnsupported, "more named properties than MSG ids");
        ids_.emplace(name, static_cast<uint16_t>(0x8000 + names_.size()));
        names_.push_back(name);
      }
      return Status::Ok();
    };
    Status s = take(message.props);
    for (const auto& r : message.recipients)
      if (s.ok()) s = take(r->props);
    for (const auto& a : message.attachments) {
      if (s.ok()) s = take(a->props);
      if (s.ok() && a->embedded) s = Collect(*a->embedded);
    }
    return s;
  }

  // The tagged properties with every named one under its id.
  std::map<uint16_t, PropValue> Resolve(const Properties& props) const {
    std::map<uint16_t, PropValue> out = props.tagged();
    for (const auto& [name, value] : props.named())
      if (const auto it = ids_.find(name); it != ids_.end()) out[it->second] = value;
    return out;
  }

  void AddStorage(CompoundFile* file) const {
    const auto storage = file->AddStorage(CompoundFile::kRoot, "__nameid_version1.0");
    std::vector<Guid> guids;
    std::vector<uint8_t> guidStream, entryStream, stringStream;
    std::map<uint32_t, std::vector<uint8_t>> buckets;
    for (size_t i = 0; i < names_.size(); ++i) {
      const PropertyName& n = names_[i];
      uint32_t guidIndex;
      if (n.guid == kPsMapi) {
        guidIndex = 1;
      } else if (n.guid == kPsPublicStrings) {
        guidIndex = 2;
      } else {
        size_t g = 0;
        while (g < guids.size() && guids[g] != n.guid) ++g;
        if (g == guids.size()) {
          guids.push_back(n.guid);
          guidStream.insert(guidStream.end(), n.guid.begin(), n.guid.end());
        }
        guidIndex = uint32_t(3 + g);
      }
      const uint32_t kind = n.isString ? 1 : 0;
      const uint32_t indexAndKind = (uint32_t(i) << 16) | (guidIndex << 1) | kind;
      uint32_t key = n.number;
      if (n.isString) {
        const std::vector<uint8_t> text = Utf16Bytes(n.name);
        Append32(entryStream, uint32_t(stringStream.size()));
        Append32(stringStream, uint32_t(text.size()));
        stringStream.insert(stringStream.end(), text.begin(), text.end());
        while (stringStream.size() % 4) stringStream.push_back(0);
        key = RtfCrc32(text.data(), text.size());
      } else {
        Append32(entryStream, n.number);
      }
      Append32(entryStream, indexAndKind);
      auto& bucket = buckets[(key ^ ((guidIndex << 1) | kind)) % 0x1F];
      Append32(bucket, key);
      Append32(bucket, indexAndKind);
    }
    file->AddStream(storage, "__substg1.0_00020102", std::move(guidStream));
    file->AddStream(storage, "__substg1.0_00030102", std::move(entryStream));
    file->AddStream(storage, "__substg1.0_00040102", std::move(stringStream));
    for (auto& [bucket, bytes] : buckets)
      file->AddStream(storage, "__substg1.0_" + Hex8(((0x1000 + bucket) << 16) | 0x0102), std::move(bytes));
  }

 private:
  std::vector<PropertyName> names_;       // in the order first met: id 0x8000 + index
  std::map<PropertyName, uint16_t> ids_;  // each name's id
};

Status AddObject(CompoundFile* file, CompoundFile::NodeId node, const std::map<uint16_t, PropValue>& props,
                 PropertyStreamKind kind, uint32_t recipients, uint32_t attachments) {
  ObjectStreams streams;
  Status s = EncodeProperties(props, kind, recipients, attachments, &streams);
  if (!s.ok()) return s;
  file->AddStream(node, "__properties_version1.0", std::move(streams.properties));
  for (auto& [name, bytes] : streams.values) file->AddStream(node, name, std::move(bytes));
  return Status::Ok();
}

Status AddMessage(CompoundFile* file, CompoundFile::NodeId node, const MsgMessage& message, const NameMap& names,
                  bool top) {
  if (message.recipients.size() > kMaxMsgRecipients)
    return Status::Error(Status::Kind::kUnsupported, "more recipients than an MSG file holds");
  if (message.attachments.size() > kMaxMsgAttachments)
    return Status::Error(Status::Kind::kUnsupported, "more attachments than an MSG file holds");
  std::map<uint16_t, PropValue> props = names.Resolve(message.props);
  if (top) {
    uint32_t mask = kStoreUnicodeOk;
    const PropValue* given = message.props.Find(kIdStoreSupportMask);
    if (given && given->type == 0x0003 && given->bytes.size() == 4)
      mask |= uint32_t(given->bytes[0]) | uint32_t(given->bytes[1]) << 8 | uint32_t(given->bytes[2]) << 16 |
              uint32_t(given->bytes[3]) << 24;
    Properties p;
    p.SetInt32(kIdStoreSupportMask, int32_t(mask));
    props[kIdStoreSupportMask] = *p.Find(kIdStoreSupportMask);
  }
  const auto recipients = uint32_t(message.recipients.size());
  const auto attachments = uint32_t(message.attachments.size());
  Status s = AddObject(file, node, props, top ? PropertyStreamKind::kTopMessage : PropertyStreamKind::kEmbeddedMessage,
                       recipients, attachments);
  for (uint32_t i = 0; s.ok() && i < recipients; ++i) {
    const auto storage = file->AddStorage(node, "__recip_version1.0_#" + Hex8(i));
    Properties fixed;
    fixed.SetInt32(kIdRowId, int32_t(i));
    std::map<uint16_t, PropValue> rp = names.Resolve(message.recipients[i]->props);
    rp[kIdRowId] = *fixed.Find(kIdRowId);
    s = AddObject(file, storage, rp, PropertyStreamKind::kRecipientOrAttachment, 0, 0);
  }
  for (uint32_t i = 0; s.ok() && i < attachments; ++i) {
    const MsgAttachment& a = *message.attachments[i];
    const auto storage = file->AddStorage(node, "__attach_version1.0_#" + Hex8(i));
    Properties fixed;
    fixed.SetInt32(kIdAttachNum, int32_t(i));
    const std::optional<int32_t> reference = ReferenceMethod(a);
    fixed.SetInt32(kIdAttachMethod, a.embedded ? kAttachEmbeddedMessage : reference.value_or(kAttachByValue));
    std::map<uint16_t, PropValue> ap = names.Resolve(a.props);
    ap[kIdAttachNum] = *fixed.Find(kIdAttachNum);
    ap[kIdAttachMethod] = *fixed.Find(kIdAttachMethod);
    ap.erase(kIdAttachData);
    if (a.embedded) {
      ap[kIdAttachData] = PropValue{0x000D, {}};
      s = AddObject(file, storage, ap, PropertyStreamKind::kRecipientOrAttachment, 0, 0);
      if (s.ok()) s = AddMessage(file, file->AddStorage(storage, "__substg1.0_3701000D"), *a.embedded, names, false);
    } else if (!a.source.empty()) {
      std::error_code ec;
      const auto status = std::filesystem::status(a.source, ec);
      if (ec) return Status::FromErrno(ec.value(), "reading " + a.source.string());
      if (!std::filesystem::is_regular_file(status))
        return Status::Error(Status::Kind::kInvalidArgument, a.source.string() + " is not a regular file");
      const uint64_t size = std::filesystem::file_size(a.source, ec);
      if (ec) return Status::FromErrno(ec.value(), "reading " + a.source.string());
      if (size > CompoundFile::kMaxStreamSize)
        return Status::Error(Status::Kind::kUnsupported, a.source.string() + " is 2 GB or more");
      // The entry says the size; the stream is read from the file while written.
      ObjectStreams streams;
      s = EncodeProperties(ap, PropertyStreamKind::kRecipientOrAttachment, 0, 0, &streams);
      if (!s.ok()) return s;
      std::vector<uint8_t> entry;
      AppendSizeEntry(entry, (uint32_t(kIdAttachData) << 16) | 0x0102, uint32_t(size));
      // Entries are in tag order: find where this one goes.
      size_t at = 8;
      while (at < streams.properties.size()) {
        const uint32_t tag = uint32_t(streams.properties[at]) | uint32_t(streams.properties[at + 1]) << 8 |
                             uint32_t(streams.properties[at + 2]) << 16 | uint32_t(streams.properties[at + 3]) << 24;
        if (tag > ((uint32_t(kIdAttachData) << 16) | 0x0102)) break;
        at += 16;
      }
      streams.properties.insert(streams.properties.begin() + at, entry.begin(), entry.end());
      file->AddStream(storage, "__properties_version1.0", std::move(streams.properties));
      for (auto& [name, bytes] : streams.values) file->AddStream(storage, name, std::move(bytes));
      file->AddFileStream(storage, "__substg1.0_37010102", a.source, size);
    } else {
      if (!reference) ap[kIdAttachData] = PropValue{0x0102, a.data};
      s = AddObject(file, storage, ap, PropertyStreamKind::kRecipientOrAttachment, 0, 0);
    }
  }
  return s;
}

std::atomic<uint32_t> g_tempCounter{0};

}  // namespace

Status EncodeProperties(const std::map<uint16_t, PropValue>& props, PropertyStreamKind kind, uint32_t recipients,
                        uint32_t attachments, ObjectStreams* out) {
  std::vector<uint8_t>& p = out->properties;
  p.assign(8, 0);
  if (kind != PropertyStreamKind::kRecipientOrAttachment) {
    Append32(p, recipients);   // next recipient id
    Append32(p, attachments);  // next attachment id
    Append32(p, recipients);
    Append32(p, attachments);
    if (kind == PropertyStreamKind::kTopMessage) p.insert(p.end(), 8, 0);
  }
  for (const auto& [id, value] : props) {
    const uint32_t tag = (uint32_t(id) << 16) | value.type;
    const std::string stream = "__substg1.0_" + Hex8(tag);
    if (value.type == 0x000D) {  // an embedded message: the storage holds it
      AppendSizeEntry(p, tag, 0xFFFFFFFF);
      continue;
    }
    Status s = CheckValue(value);
    if (!s.ok()) return s;
    const uint16_t base = value.type & ~0x1000;
    const bool multi = value.type & 0x1000;
    const size_t fixed = FixedSize(base);
    if (!multi) {
      if (fixed && base != 0x0048) {
        AppendEntry(p, tag, value.bytes.data(), value.bytes.size());
        continue;
      }
      if (value.bytes.size() > CompoundFile::kMaxStreamSize)
        return Status::Error(Status::Kind::kUnsupported, "property value of 2 GB or more");
      const uint32_t terminator = base == 0x001F ? 2 : base == 0x001E ? 1 : 0;
      AppendSizeEntry(p, tag, uint32_t(value.bytes.size()) + terminator);
      out->values.emplace_back(stream, value.bytes);
      continue;
    }
    std::vector<std::pair<size_t, size_t>> spans;
    SplitMultiValue(value.bytes, &spans);
    if (fixed) {
      std::vector<uint8_t> all;
      for (auto [at, length] : spans) all.insert(all.end(), value.bytes.begin() + at, value.bytes.begin() + at + length);
      AppendSizeEntry(p, tag, uint32_t(all.size()));
      out->values.emplace_back(stream, std::move(all));
      continue;
    }
    // Variable-length values: a stream of lengths, then one stream per value.
    const uint32_t terminator = base == 0x001F ? 2 : base == 0x001E ? 1 : 0;
    std::vector<uint8_t> lengths;
    for (size_t i = 0; i < spans.size(); ++i) {
      const auto [at, length] = spans[i];
      Append32(lengths, uint32_t(length + terminator));
      if (base == 0x0102) Append32(lengths, 0);
      std::vector<uint8_t> one(value.bytes.begin() + at, value.bytes.begin() + at + length);
      one.insert(one.end(), terminator, 0);
      out->values.emplace_back(stream + "-" + Hex8(uint32_t(i)), std::move(one));
    }
    AppendSizeEntry(p, tag, uint32_t(lengths.size()));
    out->values.emplace_back(stream, std::move(lengths));
  }
  return Status::Ok();
}

Status BuildMsg(const MsgMessage& message, CompoundFile* file) {
  NameMap names;
  Status s = names.Collect(message);
  if (!s.ok()) return s;
  file->SetRootClsid(kMsgClsid);
  names.AddStorage(file);
  return AddMessage(file, CompoundFile::kRoot, message, names, true);
}

Status SaveMsgFile(const MsgMessage& message, const std::filesystem::path& target, platform::FileMaker& maker) {
  std::error_code ec;
  if (std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found && !ec)
    return Status::Error(Status::Kind::kExists, target.string() + " exists");
  CompoundFile file;
  Status s = BuildMsg(message, &file);
  if (!s.ok()) return s;

  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  std::filesystem::path temp;
  std::unique_ptr<platform::WritableFile> out;
  for (int attempt = 0;; ++attempt) {
    temp = dir / (".msg-" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++) + ".part");
    s = maker.Create(temp, &out);
    if (s.ok()) break;
    if (s.kind() != Status::Kind::kExists || attempt >= 100) return s;
  }
  FirstError errors;
  errors.Keep(file.Write(*out));
  errors.Keep(out->Close());
  out.reset();
  if (errors.ok()) {
    // Move into place without ever replacing: renameat2 where the file system
    // offers it, else a hard link, which fails on an existing name too.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return Status::Ok();
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) {
      errors.Keep(Status::FromErrno(error, "moving into place " + target.string()));
    } else if (::link(temp.c_str(), target.c_str()) != 0) {
      errors.Keep(Status::FromErrno(errno, "moving into place " + target.string()));
    }
  }
  ::unlink(temp.c_str());
  return errors.status();
}

}  // namespace component
