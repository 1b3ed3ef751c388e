#include "convert/pst_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "platform/text.h"

namespace convert {

namespace {

constexpr uint16_t kAttachData = 0x3701;
constexpr uint16_t kAttachMethod = 0x3705;
constexpr uint16_t kTypeMultiple = 0x1000;
constexpr uint16_t kTypeUnicode = 0x001F;
constexpr uint16_t kTypeString8 = 0x001E;
constexpr uint16_t kTypeObject = 0x000D;
constexpr size_t kMaxAttachmentBytes = size_t{1} << 31;

template <class T, int (*FreeFn)(T**, libpff_error_t**)>
class Owned {
 public:
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (p_) FreeFn(&p_, nullptr);
  }
  T** Slot() { return &p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};
using Item = Owned<libpff_item_t, libpff_item_free>;
using RecordSet = Owned<libpff_record_set_t, libpff_record_set_free>;
using Entry = Owned<libpff_record_entry_t, libpff_record_entry_free>;
using MultiValue = Owned<libpff_multi_value_t, libpff_multi_value_free>;

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Strings lose the terminator the store may keep with them.
void TrimTerminator(uint16_t baseType, std::vector<uint8_t>& bytes) {
  if (baseType == kTypeUnicode) {
    while (bytes.size() >= 2 && bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0) bytes.resize(bytes.size() - 2);
    if (bytes.size() % 2) bytes.pop_back();
  } else if (baseType == kTypeString8) {
    while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  }
}

bool ReadEntryValue(libpff_record_entry_t* entry, uint16_t type, std::vector<uint8_t>* out) {
  if (type & kTypeMultiple) {
    MultiValue mv;
    if (libpff_record_entry_get_multi_value(entry, mv.Slot(), nullptr) != 1) return false;
    int count = 0;
    if (libpff_multi_value_get_number_of_values(mv.get(), &count, nullptr) != 1 || count < 0) return false;
    out->clear();
    PutLe32(*out, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
      uint32_t valueType = 0;
      uint8_t* data = nullptr;
      size_t size = 0;
      if (libpff_multi_value_get_value(mv.get(), i, &valueType, &data, &size, nullptr) != 1) return false;
      std::vector<uint8_t> one(data, data + (data ? size : 0));
      TrimTerminator(type & ~kTypeMultiple, one);
      PutLe32(*out, static_cast<uint32_t>(one.size()));
      out->insert(out->end(), one.begin(), one.end());
    }
    return true;
  }
  size_t size = 0;
  if (libpff_record_entry_get_data_size(entry, &size, nullptr) != 1) return false;
  out->assign(size, 0);
  if (size > 0 && libpff_record_entry_get_data(entry, out->data(), size, nullptr) != 1) return false;
  TrimTerminator(type, *out);
  return true;
}

std::u16string GuidText(const uint8_t g[16]) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                g[0] | g[1] << 8 | g[2] << 16 | static_cast<unsigned>(g[3]) << 24, g[4] | g[5] << 8,
                g[6] | g[7] << 8, g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return platform::Utf8ToUtf16(buffer);
}

bool ReadName(libpff_record_entry_t* entry, SourceNamedProperty* named) {
  libpff_name_to_id_map_entry_t* map = nullptr;  // owned by the entry
  if (libpff_record_entry_get_name_to_id_map_entry(entry, &map, nullptr) != 1 || !map) return false;
  uint8_t kind = 0;
  uint8_t guid[16];
  if (libpff_name_to_id_map_entry_get_type(map, &kind, nullptr) != 1) return false;
  if (libpff_name_to_id_map_entry_get_guid(map, guid, sizeof guid, nullptr) != 1) return false;
  named->guid = GuidText(guid);
  if (kind == LIBPFF_NAME_TO_ID_MAP_ENTRY_TYPE_NUMERIC) {
    uint32_t number = 0;
    if (libpff_name_to_id_map_entry_get_number(map, &number, nullptr) != 1) return false;
    named->number = number;
    return true;
  }
  size_t size = 0;
  if (libpff_name_to_id_map_entry_get_utf8_string_size(map, &size, nullptr) != 1 || size == 0) return false;
  std::string name(size, '\0');
  if (libpff_name_to_id_map_entry_get_utf8_string(map, reinterpret_cast<uint8_t*>(name.data()), size, nullptr) != 1)
    return false;
  name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
  named->name = platform::Utf8ToUtf16(name);
  return !named->name.empty();
}

// Every property of record set `index`; an unreadable entry costs only itself.
PropertySet ReadSet(libpff_item_t* item, int index, bool recipient, bool attachment) {
  PropertySet set;
  RecordSet rs;
  if (libpff_item_get_record_set_by_index(item, index, rs.Slot(), nullptr) != 1) return set;
  int count = 0;
  if (libpff_record_set_get_number_of_entries(rs.get(), &count, nullptr) != 1) return set;
  for (int i = 0; i < count; ++i) {
    Entry entry;
    if (libpff_record_set_get_entry_by_index(rs.get(), i, entry.Slot(), nullptr) != 1) continue;
    uint32_t id = 0, type = 0;
    if (libpff_record_entry_get_entry_type(entry.get(), &id, nullptr) != 1 ||
        libpff_record_entry_get_value_type(entry.get(), &type, nullptr) != 1)
      continue;
    if (id > 0xFFFF || type > 0xFFFF || type == kTypeObject) continue;
    if (attachment && (id == kAttachData || id == kAttachMethod)) continue;
    if (id >= 0x8000) {
      SourceNamedProperty named;
      if (!ReadName(entry.get(), &named)) continue;  // a named id the map does not explain means nothing
      named.type = static_cast<uint16_t>(type);
      if (!ReadEntryValue(entry.get(), named.type, &named.value)) continue;
      set.named.push_back(std::move(named));
      continue;
    }
    if (IsStoreInternal(static_cast<uint16_t>(id), recipient)) continue;
    SourceProperty p;
    p.tag = (id << 16) | type;
    if (!ReadEntryValue(entry.get(), static_cast<uint16_t>(type), &p.value)) continue;
    set.properties.push_back(std::move(p));
  }
  return set;
}

bool ReadAttachmentData(libpff_item_t* attachment, std::vector<uint8_t>* data) {
  size64_t size = 0;
  const int known = libpff_attachment_get_data_size(attachment, &size, nullptr);
  if (known < 0) return false;
  data->clear();
  if (known == 0 || size == 0) return true;
  if (size > kMaxAttachmentBytes) return false;
  if (libpff_attachment_data_seek_offset(attachment, 0, SEEK_SET, nullptr) != 0) return false;
  data->resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < data->size()) {
    const ssize_t got = libpff_attachment_data_read_buffer(attachment, data->data() + done,
                                                           std::min<size_t>(data->size() - done, 1 << 20), nullptr);
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

std::optional<PstFingerprint> PstFingerprint::Of(const std::filesystem::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  PstFingerprint f;
  f.size = static_cast<uint64_t>(st.st_size);
  f.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  f.inode = st.st_ino;
  f.device = st.st_dev;
  return f;
}

std::unique_ptr<PstSource> PstSource::Open(const std::filesystem::path& path, const PstFingerprint& scanned,
                                           std::string* why) {
  const auto now = PstFingerprint::Of(path);
  if (!now) {
    if (why) *why = "the PST file is gone";
    return nullptr;
  }
  if (!(*now == scanned)) {
    if (why) *why = "the PST file has changed since the scan";
    return nullptr;
  }
  libpff_file_t* file = nullptr;
  if (libpff_file_initialize(&file, nullptr) != 1) {
    if (why) *why = "the PST file cannot be opened";
    return nullptr;
  }
  libpff_file_set_ascii_codepage(file, 1252, nullptr);
  if (libpff_file_open(file, path.c_str(), libpff_get_access_flags_read(), nullptr) != 1) {
    libpff_file_free(&file, nullptr);
    if (why) *why = "the PST file cannot be opened";
    return nullptr;
  }
  return std::unique_ptr<PstSource>(new PstSource(file));
}

PstSource::~PstSource() {
  libpff_file_close(file_, nullptr);
  libpff_file_free(&file_, nullptr);
}

std::shared_ptr<const SourceMessage> PstSource::Read(uint32_t pstIdentifier) {
  if (pstIdentifier == 0) return nullptr;
  Item item;
  if (libpff_file_get_item_by_identifier(file_, pstIdentifier, item.Slot(), nullptr) != 1) return nullptr;
  return ReadSourceMessage(item.get(), 0);
}

std::shared_ptr<SourceMessage> ReadSourceMessage(libpff_item_t* message, int depth) {
  auto out = std::make_shared<SourceMessage>();
  out->props = ReadSet(message, 0, false, false);

  Item recipients;
  if (libpff_message_get_recipients(message, recipients.Slot(), nullptr) == 1) {
    int n = 0;
    if (libpff_item_get_number_of_record_sets(recipients.get(), &n, nullptr) == 1)
      for (int i = 0; i < n; ++i) out->recipients.push_back(ReadSet(recipients.get(), i, true, false));
  }

  int count = 0;
  if (libpff_message_get_number_of_attachments(message, &count, nullptr) != 1) count = 0;
  for (int i = 0; i < count; ++i) {
    Item attachment;
    if (libpff_message_get_attachment(message, i, attachment.Slot(), nullptr) != 1) {
      out->problems.push_back("attachment " + std::to_string(i + 1) + " cannot be read");
      continue;
    }
    SourceAttachment a;
    a.props = ReadSet(attachment.get(), 0, false, true);
    int type = 0;
    if (libpff_attachment_get_type(attachment.get(), &type, nullptr) != 1) {
      out->problems.push_back("attachment " + std::to_string(i + 1) + " cannot be read");
      continue;
    }
    if (type == LIBPFF_ATTACHMENT_TYPE_DATA) {
      a.kind = SourceAttachment::Kind::kData;
      if (!ReadAttachmentData(attachment.get(), &a.data)) {
        out->problems.push_back("the data of attachment " + std::to_string(i + 1) + " cannot be read");
        continue;
      }
    } else if (type == LIBPFF_ATTACHMENT_TYPE_ITEM) {
      a.kind = SourceAttachment::Kind::kMessage;
      Item inner;
      if (depth + 1 < PstSource::kMaxDepth && libpff_attachment_get_item(attachment.get(), inner.Slot(), nullptr) == 1)
        a.embedded = ReadSourceMessage(inner.get(), depth + 1);
      if (!a.embedded)
        out->problems.push_back("the message attached as attachment " + std::to_string(i + 1) + " cannot be read");
      else
        for (const auto& p : a.embedded->problems) out->problems.push_back("attached message: " + p);
    } else {
      a.kind = SourceAttachment::Kind::kReference;
    }
    out->attachments.push_back(std::move(a));
  }
  return out;
}

}  // namespace convert
