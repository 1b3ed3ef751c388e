#include "preview/preview_dispatch.h"

#include <QLabel>

#include "platform/native_path.h"
#include "platform/work_dir.h"
#include "preview/explorer.h"
#include "preview/item_list.h"
#include "preview/preview_file.h"
#include "preview/preview_pages.h"

namespace {

template <class Record>
const Record* FindRecord(const RecordList<Record>& list, int32_t number) {
  for (const Record* r = list.Head(); r; r = RecordList<Record>::Next(r))
    if (r->recordNumber == number) return r;
  return nullptr;
}

QString Q(const Text& text) { return text ? QString::fromStdU16String(*text) : QString(); }

// Writes the page and shows it; a file that cannot be written shows nothing new.
void WriteAndShow(CExplorer1* preview, const std::u16string& fileName, std::u16string_view page,
                  std::vector<std::u16string> attachmentFiles = {}) {
  const std::u16string path = PreviewFilePath(fileName);
  if (path.empty() || !WritePreviewFile(platform::NativePath(path), page)) return;
  preview->Navigate(path, std::move(attachmentFiles));
}

}  // namespace

void PreviewDispatch::OnItemListChanged() {
  if (queued_) return;
  queued_ = true;
  QMetaObject::invokeMethod(
      &context_,
      [this] {
        queued_ = false;
        PreviewFirstSelected();
      },
      Qt::QueuedConnection);
}

void PreviewDispatch::PreviewFirstSelected() {
  // A row counts as selected when any of its cells is (before full-row
  // selection is on, a click selects one cell).
  int first = -1;
  for (const QItemSelectionRange& range : list_->selectionModel()->selection())
    if (range.isValid() && (first < 0 || range.top() < first)) first = range.top();
  if (first < 0 || first >= list_->Model()->rowCount()) return;
  const ItemListModel::Row& row = list_->Model()->RowAt(first);
  const QString& kind = row[1];
  const int32_t number = RecordNumberFromText(row[0].toStdU16String());
  if (kind == QLatin1String("mail")) {
    if (const MailRecord* r = FindRecord(g_mailRecords, number)) PreviewMail(*r);
  } else if (kind == QLatin1String("contact")) {
    if (const ContactRecord* r = FindRecord(g_contactRecords, number)) PreviewContact(*r);
  } else if (kind == QLatin1String("appointment")) {
    if (const AppointmentRecord* r = FindRecord(g_appointmentRecords, number)) PreviewAppointment(*r);
  }
}

void PreviewDispatch::PreviewMail(const MailRecord& record) {
  const MailPage page = MakeMailPage(record);
  headers_.from->setText(Q(record.senderName));
  headers_.date->setText(Q(record.deliveryTime));
  headers_.subject->setText(Q(record.subject));
  const std::u16string list = record.attachmentList.value_or(std::u16string());
  headers_.attachment->setText(QString::fromStdU16String(AttachmentText(list, platform::WorkDir::TempPathText())));
  WriteAndShow(preview_, page.fileName, page.text, AttachmentPaths(list));
}

void PreviewDispatch::PreviewContact(const ContactRecord& record) {
  WriteAndShow(preview_, u"temp.html", ContactPage(record));
}

void PreviewDispatch::PreviewAppointment(const AppointmentRecord& record) {
  WriteAndShow(preview_, u"temp.html", AppointmentPage(record));
}
