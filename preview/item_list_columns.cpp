#include "preview/item_list_columns.h"

namespace {

ColumnSet KindSet(std::initializer_list<const char*> visible) {
  ColumnSet set{{QStringLiteral("NO"), 0}, {QStringLiteral("Items"), 0}};
  for (const char* h : visible) set.push_back({QString::fromLatin1(h), 80});
  return set;
}

}  // namespace

const ColumnSet& InitialColumnSet() {
  static const ColumnSet set = {
      {QStringLiteral("NO"), 0},
      {QStringLiteral("Items"), 0},
      {QStringLiteral("From"), 150},
      {QStringLiteral("E-mail Subject"), 100},
      {QStringLiteral("Delivery time"), 100},
      {QStringLiteral("Creation time"), 100},
      {QStringLiteral("Modification time"), 100},
      {QStringLiteral("Size"), 100},
      {QStringLiteral("Flag"), 50},
      {QStringLiteral("Priority"), 100},
      {QStringLiteral("Sensitivity"), 150},
      {QStringLiteral("Importance"), 150},
  };
  return set;
}

const ColumnSet& KindColumnSet(ItemKind kind) {
  static const ColumnSet mail = KindSet({"From", "E-mail Subject", "Delivery Time", "Creation Time",
                                         "Modification Time", "Size", "Flag", "Priority", "Sensitivity",
                                         "Importance"});
  static const ColumnSet contact = KindSet({"Full name", "First name", "Last name", "Company", "Business Phone",
                                            "Business Fax", "Home Phone", "Mobile Phone", "Flag", "Categories"});
  static const ColumnSet appointment = KindSet({"Subject", "Location", "Start", "End", "Recurrence", "Size"});
  switch (kind) {
    case ItemKind::Contact: return contact;
    case ItemKind::Appointment: return appointment;
    case ItemKind::Mail: break;
  }
  return mail;
}

QString KindWord(ItemKind kind) {
  switch (kind) {
    case ItemKind::Contact: return QStringLiteral("contact");
    case ItemKind::Appointment: return QStringLiteral("appointment");
    case ItemKind::Mail: break;
  }
  return QStringLiteral("mail");
}
