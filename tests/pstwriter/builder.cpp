#include "builder.h"

namespace pstw {

Folder& Folder::addFolder(std::string_view name) {
  Folder& f = folders_.emplace_back();
  f.props_.setString(0x3001, name);
  return f;
}

Folder& Folder::addUnnamedFolder() { return folders_.emplace_back(); }

Message& Folder::addMessage(std::string_view messageClass) { return messages_.emplace_back(messageClass); }

Message& Folder::addAssociatedMessage(std::string_view messageClass) { return associated_.emplace_back(messageClass); }

void Folder::addDanglingSubfolderRow(std::string_view name, Nid nid) {
  PropertyBag row;
  row.setString(0x3001, name);
  danglingFolders_.emplace_back(nid, std::move(row));
}

void Folder::addDanglingMessageRow(std::string_view subject, Nid nid) {
  PropertyBag row;
  row.setString(0x001A, "IPM.Note");
  row.setString(0x0037, subject);
  danglingMessages_.emplace_back(nid, std::move(row));
}

void PstBuilder::writeFolder(PstWriter& w, Folder& f, Nid nid) {
  f.nid_ = nid;
  f.messageNids_.clear();
  for (const Message& m : f.messages_) f.messageNids_.push_back(w.addMessage(nid, m));
  for (const Message& m : f.associated_) w.addMessage(nid, m, true);
  for (auto& [child, row] : f.danglingFolders_) w.addDanglingSubfolderRow(nid, child, row);
  for (auto& [message, row] : f.danglingMessages_) w.addDanglingMessageRow(nid, message, row);
  w.closeContents(nid);
  for (Folder& child : f.folders_) writeFolder(w, child, w.addFolder(nid, child.props_));
}

void PstBuilder::fixParentLinks(PstWriter& w, const Folder& f) {
  if (f.parentLink_) w.setFolderParentLink(f.nid_, f.parentLink_->nid_);
  for (const Folder& child : f.folders_) fixParentLinks(w, child);
}

WriteStats PstBuilder::write(const std::string& path) {
  PstWriter w(path, options_);
  w.store() = store_;
  w.folderProperties(kNidRootFolder) = root_.props_;
  writeFolder(w, root_, kNidRootFolder);
  fixParentLinks(w, root_);
  if (ipm_) w.setIpmSubtree(ipm_->nid_);
  if (wastebasket_) w.setWastebasket(wastebasket_->nid_);
  return w.finish();
}

uint64_t filetime(int year, int month, int day, int hour, int minute, int second) {
  // Days from 1601-01-01 to the given date (proleptic Gregorian).
  auto daysFromCivil = [](int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return int64_t(era) * 146097 + int64_t(doe) - 719468;  // days since 1970-01-01
  };
  const int64_t days = daysFromCivil(year, unsigned(month), unsigned(day)) + 134774;  // 1601 -> 1970
  const int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second;
  return uint64_t(secs) * 10000000ull;
}

}  // namespace pstw
