// The item list's column sets. Columns 0 "NO" (record number) and 1 "Items"
// (kind word) are in every set, hidden at width 0; the preview reads them.
#pragma once

#include <QString>
#include <vector>

struct ItemListColumn {
  QString header;
  int width;  // pixels

  bool operator==(const ItemListColumn&) const = default;
};
using ColumnSet = std::vector<ItemListColumn>;

enum class ItemKind { Mail, Contact, Appointment };

const ColumnSet& InitialColumnSet();
const ColumnSet& KindColumnSet(ItemKind kind);
QString KindWord(ItemKind kind);  // "mail", "contact", "appointment"
