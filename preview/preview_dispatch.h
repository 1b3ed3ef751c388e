// The preview of the item list's first selected row: the row's hidden number
// and kind columns find its record, whose page is written to the preview
// file of the working directory and shown in the preview host. A mail also
// sets the four header texts (From, Date, Subject, Attachment); contacts and
// appointments leave them as they are.
//
// Nothing is reported: a row that names no record, or a preview file that
// cannot be written, leaves the pane as it was (the header texts of a mail
// are set all the same).
//
// REQUIRES: GUI thread. The record lists are read without a lock, as the
// item list's fill reads them: they only grow while a scan runs.
#pragma once

#include <QObject>

#include "extract/records.h"

class CExplorer1;
class ItemListCtrl;
class QLabel;

struct PreviewHeaderTexts {
  QLabel* from = nullptr;
  QLabel* date = nullptr;
  QLabel* subject = nullptr;
  QLabel* attachment = nullptr;
};

class PreviewDispatch {
 public:
  PreviewDispatch(ItemListCtrl* list, CExplorer1* preview, PreviewHeaderTexts headers)
      : list_(list), preview_(preview), headers_(headers) {}

  // Every item change of the list (selection, focus, state) comes here. The
  // preview follows once the changes of one input are through: a key press
  // that moves both focus and selection previews once.
  void OnItemListChanged();
  // The preview of the first selected row, at once.
  void PreviewFirstSelected();

  void PreviewMail(const MailRecord& record);
  void PreviewContact(const ContactRecord& record);
  void PreviewAppointment(const AppointmentRecord& record);

 private:
  ItemListCtrl* list_;
  CExplorer1* preview_;
  PreviewHeaderTexts headers_;
  QObject context_;  // queued previews go with the dispatch
  bool queued_ = false;
};
