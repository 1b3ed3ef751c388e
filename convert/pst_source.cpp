#include "convert/pst_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "extract/pff_values.h"
#include "platform/text.h"

namespace convert {

namespace {

constexpr uint16_t kAttachData = 0x3701;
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

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Strings lose the terminator the store may keep with them.
void TrimTerminator(uint16_t baseType, std::vector<uint8_t>& bytes) {
  if (baseType == kTypeUnicode) {
    while (bytes.size() >= 2 && bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0)
      bytes.resize(bytes.size() - 2);
    if (bytes.size() % 2) bytes.pop_back();
  } else if (baseType == kTypeString8) {
    while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  }
}

// The size of each value of a multi-valued fixed-size type; 0 for the
// variable-length ones.
size_t MultiValueSize(uint16_t type) {
  switch (type & ~kTypeMultiple) {
    case 0x0002:
      return 2;
    case 0x0003:
    case 0x0004:
      return 4;
    case 0x0005:
    case 0x0006:
    case 0x0007:
    case 0x0014:
    case 0x0040:
      return 8;
    case 0x0048:
      return 16;
    default:
      return 0;
  }
}

// A multi-valued value as the store keeps it (MS-PST): fixed-size values one
// after another; strings and binaries as a count, the offset of each value,
// then the values. Read from the bytes here: libpff's own multi-value reader
// knows no floating-point or currency values and gives every string and
// binary list as empty.
bool SplitStoredMultiValue(uint16_t type, const std::vector<uint8_t>& raw, std::vector<uint8_t>* out) {
  const uint16_t base = type & ~kTypeMultiple;
  auto read32 = [&](size_t at) {
    return uint32_t{raw[at]} | uint32_t{raw[at + 1]} << 8 | uint32_t{raw[at + 2]} << 16 | uint32_t{raw[at + 3]} << 24;
  };
  std::vector<std::pair<size_t, size_t>> spans;
  if (const size_t size = MultiValueSize(type)) {
    if (raw.size() % size) return false;
    for (size_t at = 0; at < raw.size(); at += size) spans.emplace_back(at, size);
  } else if (base == kTypeUnicode || base == kTypeString8 || base == 0x0102) {
    if (raw.size() < 4) return false;
    const uint32_t count = read32(0);
    if (count > (raw.size() - 4) / 4) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const size_t from = read32(4 + 4 * size_t{i});
      const size_t to = i + 1 < count ? read32(4 + 4 * size_t{i + 1}) : raw.size();
      if (from < 4 + 4 * size_t{count} || from > to || to > raw.size()) return false;
      spans.emplace_back(from, to - from);
    }
  } else {
    return false;
  }
  out->clear();
  PutLe32(*out, static_cast<uint32_t>(spans.size()));
  for (auto [at, length] : spans) {
    std::vector<uint8_t> one(raw.begin() + static_cast<ptrdiff_t>(at),
                             raw.begin() + static_cast<ptrdiff_t>(at + length));
    TrimTerminator(base, one);
    PutLe32(*out, static_cast<uint32_t>(one.size()));
    out->insert(out->end(), one.begin(), one.end());
  }
  return true;
}

bool ReadEntryValue(libpff_record_entry_t* entry, uint16_t type, std::vector<uint8_t>* out) {
  size_t size = 0;
  if (libpff_record_entry_get_data_size(entry, &size, nullptr) != 1) return false;
  if (!pff::ReadEntryData(entry, size, out)) return false;
  if (type & kTypeMultiple) {
    std::vector<uint8_t> raw;
    raw.swap(*out);
    return SplitStoredMultiValue(type, raw, out);
  }
  TrimTerminator(type, *out);
  return true;
}

std::u16string GuidText(const uint8_t g[16]) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                g[0] | g[1] << 8 | g[2] << 16 | static_cast<unsigned>(g[3]) << 24, g[4] | g[5] << 8, g[6] | g[7] << 8,
                g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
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
// With `bounds`, a value larger than they allow is left out and noted in
// `problems`.
PropertySet ReadSet(libpff_item_t* item, int index, bool recipient, bool attachment, ReadBounds* bounds = nullptr,
                    std::vector<std::string>* problems = nullptr) {
  PropertySet set;
  std::unordered_set<uint32_t> ids;  // of set.properties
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
    // The method goes along: the component keeps it for an attachment that
    // only refers to its data and states its own for every other.
    if (attachment && id == kAttachData) continue;
    if (id < 0x8000 && IsStoreInternal(static_cast<uint16_t>(id), recipient)) continue;
    if (bounds) {
      size_t size = 0;
      if (libpff_record_entry_get_data_size(entry.get(), &size, nullptr) != 1) size = 0;
      if (size > bounds->largestValue) {
        bounds->oversizeSeen = true;
        if (problems) problems->push_back("property " + TagText(id << 16 | type) + " is larger than the file");
        continue;
      }
      if (!bounds->Take(size + ReadBounds::kEntryCost)) {
        // Noted once: a file that names its blocks again and again leaves
        // out many.
        if (problems && !bounds->spentNoted)
          problems->push_back("properties left out from " + TagText(id << 16 | type) +
                              " on: the message's values exceed the file");
        bounds->spentNoted = true;
        continue;
      }
    }
    if (id >= 0x8000) {
      SourceNamedProperty named;
      if (!ReadName(entry.get(), &named)) continue;  // a named id the map does not explain means nothing
      named.type = static_cast<uint16_t>(type);
      if (!ReadEntryValue(entry.get(), named.type, &named.value) || (recipient && named.value.empty())) continue;
      set.named.push_back(std::move(named));
      continue;
    }
    SourceProperty p;
    p.tag = (id << 16) | type;
    if (!ReadEntryValue(entry.get(), static_cast<uint16_t>(type), &p.value)) continue;
    // libpff reads no cell existence bits: a table row's missing cell comes
    // as an empty value, so a recipient's empty string or binary is taken for
    // a missing one. A table may hold one property in two columns (8-bit and
    // Unicode, say): the first with data is the property.
    if (recipient && p.value.empty()) continue;
    if (!ids.insert(p.id()).second) continue;
    set.properties.push_back(std::move(p));
  }
  return set;
}

bool ReadAttachmentData(libpff_item_t* attachment, ReadBounds& bounds, std::vector<uint8_t>* data) {
  size64_t size = 0;
  const int known = libpff_attachment_get_data_size(attachment, &size, nullptr);
  if (known < 0) return false;
  data->clear();
  if (known == 0 || size == 0) return true;
  if (size > bounds.largestValue) bounds.oversizeSeen = true;
  if (size > kMaxAttachmentBytes || size > bounds.largestValue || !bounds.Take(size + ReadBounds::kEntryCost))
    return false;
  if (libpff_attachment_data_seek_offset(attachment, 0, SEEK_SET, nullptr) != 0) return false;
  // Grown as the data comes: data libpff did not read costs no memory.
  while (data->size() < size) {
    const size_t at = data->size();
    data->resize(at + static_cast<size_t>(std::min<size64_t>(size - at, 1 << 20)));
    const ssize_t got = libpff_attachment_data_read_buffer(attachment, data->data() + at, data->size() - at, nullptr);
    if (got <= 0) return false;
    data->resize(at + static_cast<size_t>(got));
  }
  return true;
}

}  // namespace

std::optional<PstFingerprint> PstFingerprint::Of(const std::filesystem::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return Of(st);
}

PstFingerprint PstFingerprint::Of(const struct stat& st) {
  PstFingerprint f;
  f.size = static_cast<uint64_t>(st.st_size);
  f.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  f.inode = st.st_ino;
  f.device = st.st_dev;
  return f;
}

// Where a message stands: its folder (a node) and its index there.
struct PstSource::Walk {
  struct Node {
    int parent = -1;  // -1: a child of the root item
    int index = 0;    // sub-folder index in the parent, or sub-item index of the root
    std::u16string name;
  };
  struct Place {
    int node = -1;  // -1: a sub-item of the root item
    int index = 0;
  };
  struct Frame {
    Item folder;
    int node = -1;
    int nextFolder = 0, folders = 0;
    int nextMessage = 0, messages = 0;
  };

  libpff_file_t* file;
  Item root;
  bool started = false, finished = false;
  int nextRootItem = 0, rootItems = 0;
  std::vector<Node> nodes;
  std::vector<std::unique_ptr<Frame>> stack;
  std::unordered_map<uint32_t, Place> places;
  // The folder opened last for a reopen, kept for the next one.
  int cachedNode = -2;
  Item cachedFolder;

  explicit Walk(libpff_file_t* f) : file(f) {}

  static uint32_t IdentifierOf(libpff_item_t* item) {
    uint32_t id = 0;
    return libpff_item_get_identifier(item, &id, nullptr) == 1 ? id : 0;
  }
  static bool IsFolder(libpff_item_t* item) {
    uint8_t type = 0;
    return libpff_item_get_type(item, &type, nullptr) == 1 && type == LIBPFF_ITEM_TYPE_FOLDER;
  }

  void Push(Item& folder, int node) {
    nodes[node].name = ReadSet(folder.get(), 0, false, false).Text(0x3001).value_or(u"");
    auto frame = std::make_unique<Frame>();
    std::swap(*frame->folder.Slot(), *folder.Slot());
    frame->node = node;
    if (libpff_folder_get_number_of_sub_folders(frame->folder.get(), &frame->folders, nullptr) != 1) frame->folders = 0;
    if (libpff_folder_get_number_of_sub_messages(frame->folder.get(), &frame->messages, nullptr) != 1)
      frame->messages = 0;
    stack.push_back(std::move(frame));
  }

  // The walk's next message, open in `out`; false at the end.
  bool Next(Item& out, uint32_t* id) {
    if (!started) {
      started = true;
      if (libpff_file_get_root_folder(file, root.Slot(), nullptr) != 1 ||
          libpff_item_get_number_of_sub_items(root.get(), &rootItems, nullptr) != 1)
        rootItems = 0;
    }
    while (true) {
      if (stack.empty()) {
        if (nextRootItem >= rootItems) {
          finished = true;
          return false;
        }
        const int i = nextRootItem++;
        Item sub;
        if (libpff_item_get_sub_item(root.get(), i, sub.Slot(), nullptr) != 1) continue;
        if (IsFolder(sub.get())) {
          nodes.push_back({-1, i, {}});
          Push(sub, static_cast<int>(nodes.size()) - 1);
          continue;
        }
        *id = IdentifierOf(sub.get());
        places[*id] = {-1, i};
        std::swap(*out.Slot(), *sub.Slot());
        return true;
      }
      Frame& f = *stack.back();
      if (f.nextFolder < f.folders) {
        const int i = f.nextFolder++;
        Item sub;
        if (libpff_folder_get_sub_folder(f.folder.get(), i, sub.Slot(), nullptr) != 1) continue;
        nodes.push_back({f.node, i, {}});
        Push(sub, static_cast<int>(nodes.size()) - 1);
        continue;
      }
      if (f.nextMessage < f.messages) {
        const int i = f.nextMessage++;
        Item message;
        if (libpff_folder_get_sub_message(f.folder.get(), i, message.Slot(), nullptr) != 1) continue;
        *id = IdentifierOf(message.get());
        places[*id] = {f.node, i};
        std::swap(*out.Slot(), *message.Slot());
        return true;
      }
      stack.pop_back();
    }
  }

  // Opens folder `node` again, from the root down.
  bool OpenFolder(int node, Item& out) {
    const Node& n = nodes[node];
    if (n.parent < 0) return libpff_item_get_sub_item(root.get(), n.index, out.Slot(), nullptr) == 1;
    Item parent;
    if (!OpenFolder(n.parent, parent)) return false;
    return libpff_folder_get_sub_folder(parent.get(), n.index, out.Slot(), nullptr) == 1;
  }

  bool Reopen(const Place& place, Item& out) {
    if (place.node < 0) return libpff_item_get_sub_item(root.get(), place.index, out.Slot(), nullptr) == 1;
    if (cachedNode != place.node) {
      Item folder;
      if (!OpenFolder(place.node, folder)) return false;
      std::swap(*cachedFolder.Slot(), *folder.Slot());
      cachedNode = place.node;
    }
    return libpff_folder_get_sub_message(cachedFolder.get(), place.index, out.Slot(), nullptr) == 1;
  }

  // The names of the folders down to `node`, each after a "\".
  std::u16string PathOf(int node) const {
    std::u16string path;
    for (; node >= 0; node = nodes[node].parent) path = u"\\" + nodes[node].name + path;
    return path;
  }
  std::optional<std::u16string> FolderPathOf(uint32_t id) const {
    const auto it = places.find(id);
    if (it == places.end()) return std::nullopt;
    return PathOf(it->second.node);
  }

  bool Find(uint32_t wanted, Item& out) {
    if (auto it = places.find(wanted); it != places.end()) return Reopen(it->second, out);
    uint32_t id = 0;
    while (!finished) {
      Item message;
      if (!Next(message, &id)) break;
      if (id == wanted) {
        std::swap(*out.Slot(), *message.Slot());
        return true;
      }
    }
    return false;
  }
};

PstSource::PstSource(libpff_file_t* file, uint64_t fileSize)
    : file_(file), fileSize_(fileSize), walk_(std::make_unique<Walk>(file)) {}

std::unique_ptr<PstSource> PstSource::Open(const std::filesystem::path& path, const PstFingerprint& scanned,
                                           std::string* why) {
  // Held open from the look to libpff's open, so that libpff reads the file
  // that was compared, even if the path is given to another one meanwhile.
  const std::optional<platform::HeldFile> held = platform::HeldFile::Open(path);
  if (!held) {
    std::error_code ignored;
    if (why) *why = !std::filesystem::exists(path, ignored) ? "the PST file is gone" : "the PST file cannot be opened";
    return nullptr;
  }
  if (!(PstFingerprint::Of(held->Status()) == scanned)) {
    if (why) *why = "the PST file has changed since the scan";
    return nullptr;
  }
  return Open(*held, why);
}

std::unique_ptr<PstSource> PstSource::Open(const platform::HeldFile& held, std::string* why) {
  libpff_file_t* file = nullptr;
  if (libpff_file_initialize(&file, nullptr) != 1) {
    if (why) *why = "the PST file cannot be opened";
    return nullptr;
  }
  libpff_file_set_ascii_codepage(file, 1252, nullptr);
  if (libpff_file_open(file, held.ReopenPath().c_str(), libpff_get_access_flags_read(), nullptr) != 1) {
    libpff_file_free(&file, nullptr);
    if (why) *why = "the PST file cannot be opened";
    return nullptr;
  }
  return std::unique_ptr<PstSource>(new PstSource(file, static_cast<uint64_t>(held.Status().st_size)));
}

PstSource::~PstSource() {
  walk_.reset();  // its items before the file
  libpff_file_close(file_, nullptr);
  libpff_file_free(&file_, nullptr);
}

std::shared_ptr<const SourceMessage> PstSource::Read(uint32_t pstIdentifier) {
  if (pstIdentifier == 0) return nullptr;
  Item item;
  if (!walk_->Find(pstIdentifier, item)) return nullptr;
  ReadBounds bounds;
  if (fileSize_ > 0) {
    bounds.largestValue = fileSize_;
    bounds.bytesLeft = fileSize_ + ReadBounds::kMargin;
  }
  auto message = ReadSourceMessage(item.get(), 0, bounds);
  message->folderPath = walk_->FolderPathOf(pstIdentifier);
  return message;
}

bool ReadBounds::Take(uint64_t size) {
  if (size > bytesLeft) {
    oversizeSeen = true;
    return false;
  }
  bytesLeft -= size;
  return true;
}

std::shared_ptr<SourceMessage> ReadSourceMessage(libpff_item_t* message, int depth) {
  ReadBounds bounds;
  return ReadSourceMessage(message, depth, bounds);
}

std::shared_ptr<SourceMessage> ReadSourceMessage(libpff_item_t* message, int depth, ReadBounds& bounds) {
  auto out = std::make_shared<SourceMessage>();
  out->props = ReadSet(message, 0, false, false, &bounds, &out->problems);

  Item recipients;
  if (libpff_message_get_recipients(message, recipients.Slot(), nullptr) == 1) {
    int n = 0;
    if (libpff_item_get_number_of_record_sets(recipients.get(), &n, nullptr) == 1)
      for (int i = 0; i < n; ++i)
        out->recipients.push_back(ReadSet(recipients.get(), i, true, false, &bounds, &out->problems));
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
    a.props = ReadSet(attachment.get(), 0, false, true, &bounds, &out->problems);
    int type = 0;
    if (libpff_attachment_get_type(attachment.get(), &type, nullptr) != 1) {
      out->problems.push_back("attachment " + std::to_string(i + 1) + " cannot be read");
      continue;
    }
    if (type == LIBPFF_ATTACHMENT_TYPE_DATA) {
      a.kind = SourceAttachment::Kind::kData;
      if (!ReadAttachmentData(attachment.get(), bounds, &a.data)) {
        out->problems.push_back("the data of attachment " + std::to_string(i + 1) + " cannot be read");
        continue;
      }
    } else if (type == LIBPFF_ATTACHMENT_TYPE_ITEM) {
      a.kind = SourceAttachment::Kind::kMessage;
      Item inner;
      if (depth + 1 < PstSource::kMaxDepth && bounds.embeddedLeft > 0 && !bounds.oversizeSeen &&
          libpff_attachment_get_item(attachment.get(), inner.Slot(), nullptr) == 1) {
        --bounds.embeddedLeft;
        a.embedded = ReadSourceMessage(inner.get(), depth + 1, bounds);
      }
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
