// PstBuilder: describe a PST as a tree in memory, then write it.
//
//   pstw::PstBuilder b;
//   auto& top = b.root().addFolder("Top of Personal Folders");
//   b.setIpmSubtree(top);
//   auto& m = top.addFolder("Inbox").addMessage("IPM.Note");
//   m.setString(0x0037, "Hi");                // PT_UNICODE subject
//   m.setTime(0x0E06, pstw::filetime(2024, 5, 1, 9, 30));
//   m.setInt32(0x0E07, 0x11);
//   m.setBody("plain text");                  // 0x1000
//   m.addRecipient("Ann", "ann@example.com");  // 0x0C15 = 1 (To)
//   m.attachFile("notes.txt", bytes);
//   m.setString(pstw::Named{pstw::PSETID_Appointment, 0x8208}, "Room 1");
//   b.write("/tmp/x.pst");
//
// A property never set is absent (remove() takes one out again). Folder and
// message NIDs are known after write() (Folder::nid(), Folder::messageNids()).
// Fixtures ready to use are in fixtures.h; damage to a written file in
// corrupt.h; PstWriter (writer.h) streams large files.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "message.h"
#include "writer.h"

namespace pstw {

class Folder {
 public:
  // Sub-folder with display name 0x3001 = name.
  Folder& addFolder(std::string_view name);
  // Sub-folder without a display name.
  Folder& addUnnamedFolder();
  Message& addMessage(std::string_view messageClass = "IPM.Note");
  // Folder-associated (FAI) message.
  Message& addAssociatedMessage(std::string_view messageClass);

  PropertyBag& props() { return props_; }
  const PropertyBag& props() const { return props_; }
  const std::deque<Folder>& folders() const { return folders_; }
  const std::deque<Message>& messages() const { return messages_; }
  const std::deque<Message>& associatedMessages() const { return associated_; }

  // Damage: a hierarchy row naming a node that does not exist.
  void addDanglingSubfolderRow(std::string_view name, Nid nid = 0x7FFFFFE2);
  // Damage: a contents row naming a message node that does not exist.
  void addDanglingMessageRow(std::string_view subject, Nid nid = 0x7FFFFFE4);
  // Damage: this folder's node names `other` as its parent, while it is
  // still listed in its real parent's hierarchy table.
  void setParentLink(const Folder& other) { parentLink_ = &other; }

  // Valid after PstBuilder::write().
  Nid nid() const { return nid_; }
  const std::vector<Nid>& messageNids() const { return messageNids_; }

 private:
  friend class PstBuilder;
  PropertyBag props_;
  std::deque<Folder> folders_;
  std::deque<Message> messages_;
  std::deque<Message> associated_;
  std::vector<std::pair<Nid, PropertyBag>> danglingFolders_, danglingMessages_;
  const Folder* parentLink_ = nullptr;
  Nid nid_ = 0;
  std::vector<Nid> messageNids_;
};

class PstBuilder {
 public:
  explicit PstBuilder(WriterOptions options = {}) : options_(std::move(options)) {}
  // Folders point at each other (setParentLink, setIpmSubtree): no copies.
  PstBuilder(const PstBuilder&) = delete;
  PstBuilder& operator=(const PstBuilder&) = delete;

  // Root folder (0x122). Outlook's own folders live below one child of it,
  // conventionally "Top of Personal Folders"; mark that one with
  // setIpmSubtree() so readers that follow the store's entry id find it.
  Folder& root() { return root_; }
  const Folder& root() const { return root_; }
  PropertyBag& store() { return store_; }
  void setIpmSubtree(const Folder& f) { ipm_ = &f; }
  void setWastebasket(const Folder& f) { wastebasket_ = &f; }
  WriterOptions& options() { return options_; }
  const WriterOptions& options() const { return options_; }

  WriteStats write(const std::string& path);

 private:
  void writeFolder(PstWriter& w, Folder& f, Nid parent);
  void fixParentLinks(PstWriter& w, const Folder& f);

  WriterOptions options_;
  Folder root_;
  PropertyBag store_;
  const Folder* ipm_ = nullptr;
  const Folder* wastebasket_ = nullptr;
};

// FILETIME for a UTC calendar time.
uint64_t filetime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace pstw
