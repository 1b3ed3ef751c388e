// Streaming PST writer: the messaging layer (message store, name-to-id map,
// folders, messages with recipients and attachments, templates).
//
// Messages are written to the file when added and then forgotten; what
// stays in memory until finish() is the block and node index, one small
// record per folder, and each folder's contents table as it will be stored.
// Use this for large files; PstBuilder (builder.h) is the convenient tree
// form for tests.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ltp.h"
#include "message.h"
#include "namemap.h"
#include "ndb.h"

namespace pstw {

inline constexpr Nid kNidMessageStore = 0x21;
inline constexpr Nid kNidNameToIdMap = 0x61;
inline constexpr Nid kNidRootFolder = 0x122;

struct WriterOptions {
  HeaderOptions header;
  std::string storeName = "Personal Folders";  // 0x3001 of the store unless set there
  // Store record key (0x0FF9), also the provider UID inside entry ids.
  std::array<uint8_t, 16> storeUid{0x5A, 0x7E, 0x11, 0xC3, 0x42, 0x9B, 0x4D, 0x0E,
                                   0x8F, 0x31, 0x6C, 0xA5, 0xD2, 0x19, 0x77, 0xB4};
  // Messages take their NIDs from the top down, so a contents table lists
  // them against the order of their NIDs (as in a mailbox whose messages
  // were moved about).
  bool descendingMessageNids = false;
};

class PstWriter {
 public:
  explicit PstWriter(const std::string& path, WriterOptions options = {});
  ~PstWriter();

  // Message store properties (node 0x21), written at finish().
  PropertyBag& store() { return store_; }
  // 0x35E0 / 0x35E3 / 0x35E7 entry ids of the store.
  void setIpmSubtree(Nid folder) { setStoreEntryId(0x35E0, folder); }
  void setWastebasket(Nid folder) { setStoreEntryId(0x35E3, folder); }
  void setFinder(Nid folder) { setStoreEntryId(0x35E7, folder); }

  // Folder properties are written at finish(), with 0x3602, 0x3603 and
  // 0x360A filled in from the contents unless set in `props`.
  Nid addFolder(Nid parent, const PropertyBag& props);
  PropertyBag& folderProperties(Nid folder);
  // Writes the message now. Associated (FAI) messages go to the folder's
  // associated contents table.
  Nid addMessage(Nid folder, const Message& m, bool associated = false);
  // Writes the folder's contents tables now and frees them; adding more
  // messages to the folder afterwards is an error.
  void closeContents(Nid folder);

  // Damage for fixtures of broken files.
  // A hierarchy row in `folder` naming `child`, which need not exist.
  void addDanglingSubfolderRow(Nid folder, Nid child, const PropertyBag& rowProps);
  // A contents row in `folder` naming `message`, which need not exist.
  void addDanglingMessageRow(Nid folder, Nid message, const PropertyBag& rowProps);
  // The folder's node records `parent` instead of its real parent.
  void setFolderParentLink(Nid folder, Nid parent);

  uint16_t propertyId(const Named& name) { return names_.idFor(name); }
  WriteStats finish();

 private:
  struct FolderState;
  FolderState& folder(Nid nid);
  void setStoreEntryId(uint16_t id, Nid folder);
  NodeImage writeMessageNode(const Message& m, uint64_t* size);
  NodeImage writeAttachment(const Attachment& a, const NodeImage& holder);
  void setAll(PcBuilder& pc, const PropertyBag& bag, uint64_t* size);
  void writeFolder(FolderState& f);
  void writeTemplates();

  WriterOptions options_;
  NdbWriter ndb_;
  LocalNids localNids_;
  NameMap names_;
  PropertyBag store_;
  std::map<Nid, std::unique_ptr<FolderState>> folders_;
  uint32_t nextFolder_ = 0x401, nextMessage_ = 0x10001, nextAssoc_ = 0x8001, nextMessageDown_ = 0x7FFFFF;
  bool finished_ = false;
};

}  // namespace pstw
