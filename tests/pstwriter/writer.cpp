#include "writer.h"

#include <stdexcept>

namespace pstw {
namespace {

constexpr uint32_t kNidTypeFolder = 0x02;
constexpr uint32_t kNidTypeMessage = 0x04;
constexpr uint32_t kNidTypeAttachment = 0x05;
constexpr uint32_t kNidTypeAssocMessage = 0x08;
constexpr uint32_t kNidTypeHierarchy = 0x0D;
constexpr uint32_t kNidTypeContents = 0x0E;
constexpr uint32_t kNidTypeAssocContents = 0x0F;
constexpr Nid kNidAttachmentTable = 0x671;
constexpr Nid kNidRecipientTable = 0x692;

// Column sets follow the templates Outlook writes for empty tables.
const std::vector<uint32_t> kHierarchyColumns = {
    0x3001001F, 0x36020003, 0x36030003, 0x360A000B, 0x3613001F,
};
const std::vector<uint32_t> kContentsColumns = {
    0x00170003, 0x001A001F, 0x00260003, 0x00360003, 0x0037001F, 0x00390040, 0x0042001F,
    0x0057000B, 0x0058000B, 0x0070001F, 0x00710102, 0x0C1A001F, 0x0E03001F, 0x0E04001F,
    0x0E060040, 0x0E070003, 0x0E080003, 0x0E170003, 0x10970003, 0x30080040,
};
const std::vector<uint32_t> kAssocContentsColumns = {
    0x001A001F, 0x0037001F, 0x0E070003, 0x0E080003, 0x30080040, 0x3001001F,
};
const std::vector<uint32_t> kRecipientColumns = {
    0x0C150003, 0x0E0F000B, 0x0FF90102, 0x0FFE0003, 0x0FFF0102, 0x3001001F, 0x3002001F, 0x3003001F, 0x300B0102,
    0x39000003, 0x39FF001F, 0x3A40000B, 0x5FDF0003, 0x5FF6001F, 0x5FF70102, 0x5FFD0003, 0x5FFF0003,
};
const std::vector<uint32_t> kAttachmentColumns = {
    0x0E200003,
    0x3704001F,
    0x37050003,
    0x370B0003,
};

Value int32Value(int32_t v) {
  Bytes b(4);
  put32(b.data(), uint32_t(v));
  return {PT_LONG, b};
}

// Cell lookup for a table row built from a property bag.
auto cellsOf(const PropertyBag& bag) {
  return [&bag](uint32_t tag) -> const Value* {
    const Value* v = bag.find(uint16_t(tag >> 16));
    return v && v->type == uint16_t(tag) ? v : nullptr;
  };
}

// Union of the template columns and every tag used by the rows.
template <class Rows>
std::vector<uint32_t> columnsFor(std::vector<uint32_t> base, const Rows& rows) {
  for (const PropertyBag& r : rows)
    for (const auto& [id, v] : r.byId()) base.push_back(uint32_t(id) << 16 | v.type);
  return base;
}

}  // namespace

struct PstWriter::FolderState {
  Nid nid = 0;
  Nid parent = 0;
  Nid parentLink = 0;
  PropertyBag props;
  std::vector<Nid> children;
  std::vector<std::pair<Nid, PropertyBag>> danglingChildren;
  std::unique_ptr<TcBuilder> contents, assocContents;
  NodeImage contentsImage, assocImage;
  bool closed = false;
  int32_t count = 0, unread = 0;
};

PstWriter::PstWriter(const std::string& path, WriterOptions options)
    : options_(std::move(options)), ndb_(path, options_.header.format) {
  auto root = std::make_unique<FolderState>();
  root->nid = root->parent = root->parentLink = kNidRootFolder;
  folders_[kNidRootFolder] = std::move(root);
}

PstWriter::~PstWriter() = default;

PstWriter::FolderState& PstWriter::folder(Nid nid) {
  auto it = folders_.find(nid);
  if (it == folders_.end()) throw std::invalid_argument("no such folder");
  return *it->second;
}

void PstWriter::setStoreEntryId(uint16_t id, Nid folder) {
  // ENTRYID: 4 flag bytes, provider UID, NID.
  Bytes e(24, 0);
  std::copy(options_.storeUid.begin(), options_.storeUid.end(), e.begin() + 4);
  put32(e.data() + 20, folder);
  store_.setBinary(id, e);
}

Nid PstWriter::addFolder(Nid parent, const PropertyBag& props) {
  FolderState& p = folder(parent);
  auto f = std::make_unique<FolderState>();
  f->nid = makeNid(kNidTypeFolder, nextFolder_++);
  f->parent = f->parentLink = parent;
  f->props = props;
  p.children.push_back(f->nid);
  Nid nid = f->nid;
  folders_[nid] = std::move(f);
  return nid;
}

PropertyBag& PstWriter::folderProperties(Nid nid) { return folder(nid).props; }

void PstWriter::setAll(PcBuilder& pc, const PropertyBag& bag, uint64_t* size) {
  for (const auto& [id, v] : bag.byId()) {
    pc.set(id, v);
    if (size) *size += v.data.size();
  }
  for (const auto& [name, v] : bag.byName()) {
    pc.set(names_.idFor(name), v);
    if (size) *size += v.data.size();
  }
}

NodeImage PstWriter::writeAttachment(const Attachment& a, const NodeImage& holder) {
  PcBuilder pc(ndb_, localNids_);
  if (a.embedsHolder()) {
    PropertyBag rest = a;
    rest.remove(0x3701);
    setAll(pc, rest, nullptr);
    Nid nid = localNids_.next(kNidTypeMessage);
    pc.addSubnode({nid, holder.data, holder.sub});
    pc.setObject(0x3701, nid, 0);
  } else if (const Message* inner = a.embedded()) {
    PropertyBag rest = a;
    rest.remove(0x3701);
    setAll(pc, rest, nullptr);
    uint64_t size = 0;
    NodeImage img = writeMessageNode(*inner, &size);
    Nid nid = localNids_.next(kNidTypeMessage);
    pc.addSubnode({nid, img.data, img.sub});
    pc.setObject(0x3701, nid, uint32_t(size));
  } else {
    setAll(pc, a, nullptr);
  }
  return pc.finish();
}

/*
 * A message is a PC whose subnode tree holds the recipient table (0x692,
 * always present), and when there are attachments the attachment table
 * (0x671) plus one PC per attachment, whose ids are the table's row ids.
 */
NodeImage PstWriter::writeMessageNode(const Message& m, uint64_t* size) {
  PcBuilder pc(ndb_, localNids_);
  {
    TcBuilder recipients(ndb_, localNids_, columnsFor(kRecipientColumns, m.recipients()));
    uint32_t row = 0;
    for (const Recipient& r : m.recipients()) recipients.addRow(row++, cellsOf(r));
    NodeImage img = recipients.finish();
    pc.addSubnode({kNidRecipientTable, img.data, img.sub});
  }
  // An attachment that embeds its holder gets a copy of the holder's
  // properties over the holder's own subnode tree, written last at a BID
  // taken now.
  NodeImage holder;
  for (const Attachment& a : m.attachments()) {
    if (!a.embedsHolder() || holder.sub) continue;
    holder.sub = ndb_.reserveBid(true);
    PcBuilder copy(ndb_, localNids_);
    setAll(copy, m, nullptr);
    holder.data = copy.finish().data;
  }
  if (!m.attachments().empty()) {
    TcBuilder table(ndb_, localNids_, kAttachmentColumns);
    for (const Attachment& a : m.attachments()) {
      Nid nid = localNids_.next(kNidTypeAttachment);
      NodeImage img = writeAttachment(a, holder);
      pc.addSubnode({nid, img.data, img.sub});
      table.addRow(nid, cellsOf(a));
    }
    NodeImage img = table.finish();
    pc.addSubnode({kNidAttachmentTable, img.data, img.sub});
  }
  setAll(pc, m, size);
  return pc.finish(holder.sub);
}

Nid PstWriter::addMessage(Nid folderNid, const Message& m, bool associated) {
  FolderState& f = folder(folderNid);
  if (f.closed) throw std::logic_error("folder contents already closed");
  Nid nid = associated ? makeNid(kNidTypeAssocMessage, nextAssoc_++)
                       : makeNid(kNidTypeMessage, options_.descendingMessageNids ? nextMessageDown_-- : nextMessage_++);
  NodeImage img = writeMessageNode(m, nullptr);
  ndb_.addNode(nid, img, folderNid);
  auto& table = associated ? f.assocContents : f.contents;
  if (!table)
    table = std::make_unique<TcBuilder>(ndb_, localNids_, associated ? kAssocContentsColumns : kContentsColumns);
  table->addRow(nid, cellsOf(m));
  if (!associated) {
    ++f.count;
    const Value* flags = m.find(0x0E07);
    if (!(flags && flags->type == PT_LONG && (flags->data[0] & 0x01))) ++f.unread;  // MSGFLAG_READ
  }
  return nid;
}

void PstWriter::addDanglingSubfolderRow(Nid folderNid, Nid child, const PropertyBag& rowProps) {
  folder(folderNid).danglingChildren.emplace_back(child, rowProps);
}

void PstWriter::addDanglingMessageRow(Nid folderNid, Nid message, const PropertyBag& rowProps) {
  FolderState& f = folder(folderNid);
  if (!f.contents) f.contents = std::make_unique<TcBuilder>(ndb_, localNids_, kContentsColumns);
  f.contents->addRow(message, cellsOf(rowProps));
}

void PstWriter::setFolderParentLink(Nid folderNid, Nid parent) { folder(folderNid).parentLink = parent; }

void PstWriter::closeContents(Nid folderNid) {
  FolderState& f = folder(folderNid);
  if (f.closed) return;
  f.closed = true;
  auto finishTable = [&](std::unique_ptr<TcBuilder>& t, const std::vector<uint32_t>& columns) {
    if (!t) t = std::make_unique<TcBuilder>(ndb_, localNids_, columns);
    NodeImage img = t->finish();
    t.reset();
    return img;
  };
  f.contentsImage = finishTable(f.contents, kContentsColumns);
  f.assocImage = finishTable(f.assocContents, kAssocContentsColumns);
}

/*
 * A folder is four nodes sharing one index: the PC (type 0x02), and the
 * hierarchy (0x0D), contents (0x0E) and associated contents (0x0F) tables.
 * Hierarchy rows are keyed by the child folders' ids, contents rows by the
 * messages' ids; each child node names this folder as its parent.
 */
void PstWriter::writeFolder(FolderState& f) {
  closeContents(f.nid);
  PropertyBag props = f.props;
  if (!props.find(0x3602)) props.setInt32(0x3602, f.count);
  if (!props.find(0x3603)) props.setInt32(0x3603, f.unread);
  if (!props.find(0x360A)) props.setBool(0x360A, !f.children.empty());

  TcBuilder hierarchy(ndb_, localNids_, kHierarchyColumns);
  for (Nid c : f.children) {
    FolderState& child = folder(c);
    PropertyBag row = child.props;
    if (!row.find(0x3602)) row.setInt32(0x3602, child.count);
    if (!row.find(0x3603)) row.setInt32(0x3603, child.unread);
    if (!row.find(0x360A)) row.setBool(0x360A, !child.children.empty());
    hierarchy.addRow(c, cellsOf(row));
  }
  for (auto& [nid, row] : f.danglingChildren) hierarchy.addRow(nid, cellsOf(row));

  PcBuilder pc(ndb_, localNids_);
  setAll(pc, props, nullptr);
  ndb_.addNode(f.nid, pc.finish(), f.parentLink);
  const uint32_t index = nidIndex(f.nid);
  ndb_.addNode(makeNid(kNidTypeHierarchy, index), hierarchy.finish(), 0);
  ndb_.addNode(makeNid(kNidTypeContents, index), f.contentsImage, 0);
  ndb_.addNode(makeNid(kNidTypeAssocContents, index), f.assocImage, 0);
}

void PstWriter::writeTemplates() {
  auto emptyTable = [&](Nid nid, const std::vector<uint32_t>& columns) {
    TcBuilder t(ndb_, localNids_, columns);
    ndb_.addNode(nid, t.finish(), 0);
  };
  emptyTable(0x60D, kHierarchyColumns);
  emptyTable(0x60E, kContentsColumns);
  emptyTable(0x60F, kAssocContentsColumns);
  emptyTable(0x610, kContentsColumns);  // search contents
  emptyTable(kNidAttachmentTable, kAttachmentColumns);
  emptyTable(kNidRecipientTable, kRecipientColumns);
  for (Nid nid : {Nid(0xA1), Nid(0xC1)}) {  // empty normal and search folder
    PcBuilder pc(ndb_, localNids_);
    pc.set(0x3602, int32Value(0));
    pc.set(0x3603, int32Value(0));
    pc.set(0x360A, {PT_BOOLEAN, {0}});
    ndb_.addNode(nid, pc.finish(), 0);
  }
}

WriteStats PstWriter::finish() {
  if (finished_) throw std::logic_error("finish called twice");
  finished_ = true;
  for (auto& [nid, f] : folders_) writeFolder(*f);
  writeTemplates();

  PropertyBag store = store_;
  if (!store.find(0x0FF9)) store.setBinary(0x0FF9, ByteView(options_.storeUid));
  if (!store.find(0x3001)) store.setString(0x3001, options_.storeName);
  if (!store.find(0x35DF)) {
    // PidTagValidFolderMask: which of the entry ids above are set.
    int32_t mask = 0;
    if (store.find(0x35E0)) mask |= 0x01;
    if (store.find(0x35E3)) mask |= 0x08;
    if (store.find(0x35E7)) mask |= 0x20;
    store.setInt32(0x35DF, mask);
  }
  {
    PcBuilder pc(ndb_, localNids_);
    setAll(pc, store, nullptr);
    ndb_.addNode(kNidMessageStore, pc.finish(), 0);
  }
  ndb_.addNode(kNidNameToIdMap, names_.write(ndb_, localNids_), 0);
  return ndb_.finish(options_.header);
}

}  // namespace pstw
