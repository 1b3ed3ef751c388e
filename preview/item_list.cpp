#include "preview/item_list.h"

#include <QHeaderView>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

constexpr size_t kSupersededCheckEvery = 4096;

QString Cell(const Text& t) { return t ? QString::fromStdU16String(*t) : QString(); }

template <class Record, class MakeRow>
void CollectRows(const Record* first, const std::u16string& name,
                 const std::function<bool()>& superseded, const std::function<void(std::vector<ItemListModel::Row>)>& emitBatch,
                 MakeRow makeRow) {
  std::vector<ItemListModel::Row> batch;
  batch.reserve(ItemListCtrl::kFillBatch);
  size_t walked = 0;
  for (const Record* r = first; r; r = RecordList<Record>::Next(r)) {
    // A click that waits for this fill to give way waits for a few records at most.
    if (++walked % kSupersededCheckEvery == 0 && superseded()) return;
    if (r->folderName && *r->folderName == name) batch.push_back(makeRow(*r));
    if (batch.size() == ItemListCtrl::kFillBatch) {
      if (superseded()) return;
      emitBatch(std::move(batch));
      batch = {};
      batch.reserve(ItemListCtrl::kFillBatch);
    }
  }
  if (!batch.empty() && !superseded()) emitBatch(std::move(batch));
}

template <class Record>
const Record* FirstInFolder(const RecordList<Record>& list, const std::u16string& name,
                            const std::function<bool()>& superseded) {
  size_t walked = 0;
  for (const Record* r = list.Head(); r; r = RecordList<Record>::Next(r)) {
    if (++walked % kSupersededCheckEvery == 0 && superseded()) return nullptr;
    if (r->folderName && *r->folderName == name) return r;
  }
  return nullptr;
}

ItemListModel::Row MailRow(const MailRecord& r) {
  return {QString::number(r.recordNumber), KindWord(ItemKind::Mail), Cell(r.senderName), Cell(r.subject),
          Cell(r.deliveryTime), Cell(r.creationTime), Cell(r.modificationTime), Cell(r.sizeText),
          Cell(r.flagsText), Cell(r.priorityText), Cell(r.sensitivityText), Cell(r.importanceText)};
}

ItemListModel::Row ContactRow(const ContactRecord& r) {
  return {QString::number(r.recordNumber), KindWord(ItemKind::Contact), Cell(r.fullName), Cell(r.givenName),
          Cell(r.surname), Cell(r.companyName), Cell(r.businessPhone), Cell(r.businessFax),
          Cell(r.homePhone), Cell(r.mobilePhone), QString(), QString()};
}

ItemListModel::Row AppointmentRow(const AppointmentRecord& r) {
  return {QString::number(r.recordNumber), KindWord(ItemKind::Appointment), Cell(r.subjectPlaceholder),
          Cell(r.location), Cell(r.startTime), Cell(r.endTime), QString(), QString(),
          QString(), QString(), QString(), QString()};
}

}  // namespace

ItemListCtrl::ItemListCtrl(QWidget* parent) : QTableView(parent), model_(new ItemListModel(this)) {
  setModel(model_);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setMinimumSectionSize(0);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);  // rows are never sorted
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setWordWrap(false);
  SetExtendedStyle(true, false);
}

ItemListCtrl::~ItemListCtrl() { CancelFill(); }

void ItemListCtrl::InstallColumns(const ColumnSet& columns) {
  model_->SetColumns(columns);
  for (size_t i = 0; i < model_->Columns().size(); ++i)
    horizontalHeader()->resizeSection(static_cast<int>(i), model_->Columns()[i].width);
}

void ItemListCtrl::SetExtendedStyle(bool gridLines, bool fullRowSelect) {
  setShowGrid(gridLines);
  setSelectionBehavior(fullRowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void ItemListCtrl::DeleteAllRows() {
  {
    std::lock_guard lock(scannedMutex_);
    scannedRows_.clear();
  }
  model_->DeleteAllRows();
}

int ItemListCtrl::AppendItemRow() { return model_->AppendItemRow(); }

void ItemListCtrl::CancelFill() {
  ++generation_;
  if (fillThread_.joinable()) fillThread_.join();
}

bool ItemListCtrl::FillPending() const { return fillRunning_.load() || stepsInFlight_.load() > 0; }

void ItemListCtrl::StartItemListFill(const std::u16string& folderName) {
  CancelFill();
  // Rows scanned before the click are on the list before the fill clears it,
  // as if each had gone in at once.
  FlushScannedRows();
  model_->DeleteAllRows();
  const uint64_t generation = ++generation_;
  fillRunning_ = true;
  fillThread_ = std::thread([this, generation, name = folderName] {
    FillItemList(generation, name);
    fillRunning_ = false;
  });
}

void ItemListCtrl::PostFillStep(uint64_t generation, std::function<void()> step) {
  ++stepsInFlight_;
  QMetaObject::invokeMethod(
      this,
      [this, generation, step = std::move(step)] {
        --stepsInFlight_;
        if (generation == generation_.load()) step();
      },
      Qt::QueuedConnection);
}

void ItemListCtrl::FillItemList(uint64_t generation, std::u16string name) {
  const std::function<bool()> superseded = [&] { return generation_.load() != generation; };
  const MailRecord* mail = FirstInFolder(g_mailRecords, name, superseded);
  const AppointmentRecord* appointment = mail ? nullptr : FirstInFolder(g_appointmentRecords, name, superseded);
  const ContactRecord* contact =
      (mail || appointment) ? nullptr : FirstInFolder(g_contactRecords, name, superseded);
  if (!mail && !appointment && !contact) return;  // rows gone, columns stay

  // Each later kind of contact, appointment, mail would wipe the earlier
  // one's columns and rows: only the last kind found is shown.
  const ItemKind kind = mail ? ItemKind::Mail : appointment ? ItemKind::Appointment : ItemKind::Contact;
  PostFillStep(generation, [this, kind] { InstallColumns(KindColumnSet(kind)); });
  const auto emitBatch = [&](std::vector<ItemListModel::Row> rows) {
    auto shared = std::make_shared<std::vector<ItemListModel::Row>>(std::move(rows));
    PostFillStep(generation, [this, shared] { model_->AppendRows(std::move(*shared)); });
  };
  if (mail)
    CollectRows(mail, name, superseded, emitBatch, MailRow);
  else if (appointment)
    CollectRows(appointment, name, superseded, emitBatch, AppointmentRow);
  else
    CollectRows(contact, name, superseded, emitBatch, ContactRow);
}

void ItemListCtrl::PostScannedMessageRow(int32_t recordNumber, const std::array<Text, 10>& columns) {
  ItemListModel::Row row;
  row[0] = QString::number(recordNumber);
  row[1] = KindWord(ItemKind::Mail);
  for (size_t i = 0; i < columns.size(); ++i) row[i + 2] = Cell(columns[i]);
  const bool onGui = QThread::currentThread() == thread();
  bool queue = false;
  {
    std::lock_guard lock(scannedMutex_);
    scannedRows_.push_back(std::move(row));
    if (!onGui && !flushQueued_) queue = flushQueued_ = true;
  }
  if (onGui)
    FlushScannedRows();
  else if (queue && ++scannedPosts_)
    QMetaObject::invokeMethod(
        this, [this] { QTimer::singleShot(kScannedRowsDelayMs, this, &ItemListCtrl::FlushScannedRows); },
        Qt::QueuedConnection);
}

void ItemListCtrl::FlushScannedRows() {
  std::vector<ItemListModel::Row> rows;
  {
    std::lock_guard lock(scannedMutex_);
    rows.swap(scannedRows_);
    scannedRows_.swap(spareRows_);
    flushQueued_ = false;
  }
  if (!rows.empty()) {
    model_->InsertRowsAtTop(std::move(rows));
    setFocus(Qt::OtherFocusReason);
  }
  std::lock_guard lock(scannedMutex_);
  spareRows_.swap(rows);  // `rows` is empty, its buffer kept
}
