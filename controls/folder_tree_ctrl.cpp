#include "controls/folder_tree_ctrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <array>
#include <utility>

#include "extract/records.h"
#include "res/resources.h"

// Lets the control compute the check box's place as the painting does.
class FolderItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  using QStyledItemDelegate::initStyleOption;
};

namespace {

constexpr int kImageRole = Qt::UserRole + 1;

// Image index -> icon resource number.
constexpr std::array<int, CFolderTreeCtrl1::kImageCount> kImageResources = {
    150, 151, 133, 143, 145, 134, 135, 136, 146, 137, 147, 138, 139, 148, 140, 142, 141};

const std::array<std::pair<const char*, int>, 12> kSpecialNames = {{
    {"CALENDAR", 3}, {"CONTACTS", 4}, {"DELETED ITEMS", 5}, {"DRAFTS", 6},
    {"INBOX", 7}, {"JOURNAL", 8}, {"JUNK E-MAILS", 9}, {"NOTES", 10},
    {"OUTBOX", 11}, {"SENT ITEMS", 12}, {"TASKS", 13}, {"SYNC ISSUES", 14},
}};

}  // namespace

CFolderTreeCtrl1::CFolderTreeCtrl1(QWidget* parent)
    : QTreeWidget(parent), delegate_(new FolderItemDelegate(this)) {
  setItemDelegate(delegate_);
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The column grows with the widest label as items come in (for the
  // horizontal scroll bar); measuring every item on each insertion would make
  // a big scan quadratic.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Interactive);
}

void CFolderTreeCtrl1::FitColumnTo(QTreeWidgetItem* item) {
  int depth = 0;
  for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) ++depth;
  const int needed = (depth + 1) * indentation() + sizeHintForIndex(indexFromItem(item)).width() + 4;
  const int width = std::max(needed, viewport()->width());
  if (width > columnWidth(0)) setColumnWidth(0, width);
}

void CFolderTreeCtrl1::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  if (columnWidth(0) < viewport()->width()) setColumnWidth(0, viewport()->width());
}

void CFolderTreeCtrl1::InitImages() {
  res::InitResources();
  m_images.clear();
  for (int number : kImageResources)
    m_images.push_back(QIcon(QStringLiteral(":/res/folder%1.png").arg(number)));
}

int CFolderTreeCtrl1::ImageIndexForLabel(const QString& label) {
  const QString upper = label.toUpper();
  for (const auto& [name, index] : kSpecialNames)
    if (upper == QLatin1String(name)) return index;
  return 0;
}

int CFolderTreeCtrl1::ImageIndex(const QTreeWidgetItem* item) const { return item->data(0, kImageRole).toInt(); }

QTreeWidgetItem* CFolderTreeCtrl1::InsertFolderItem(QTreeWidgetItem* parent, const QString& label) {
  QTreeWidgetItem* item = NewFolderItem(label, !parent);
  AddFolderItem(parent, item);
  return item;
}

QTreeWidgetItem* CFolderTreeCtrl1::NewFolderItem(const QString& label, bool topLevel) const {
  const int image = topLevel ? 0 : ImageIndexForLabel(label);
  auto* item = new QTreeWidgetItem(QStringList(label));
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setCheckState(0, Qt::Unchecked);
  item->setData(0, kImageRole, image);
  if (image < m_images.size()) item->setIcon(0, m_images.at(image));
  return item;
}

void CFolderTreeCtrl1::AddFolderItem(QTreeWidgetItem* parent, QTreeWidgetItem* item) {
  if (!parent) {
    addTopLevelItem(item);
    m_treeRoot = item;
  } else {
    parent->addChild(item);
  }
  if (m_treeRoot) m_treeRoot->setExpanded(true);
  if (parent) parent->setExpanded(true);
  FitColumnTo(item);
}

void CFolderTreeCtrl1::DeleteAllItems() {
  clear();
  m_treeRoot = nullptr;
}

bool CFolderTreeCtrl1::IsTicked(const QTreeWidgetItem* item) const { return item->checkState(0) == Qt::Checked; }

bool CFolderTreeCtrl1::IsBold(const QTreeWidgetItem* item) { return item->font(0).bold(); }

void CFolderTreeCtrl1::SetBold(QTreeWidgetItem* item, bool bold) {
  QFont f = item->font(0);
  if (f.bold() == bold) return;
  f.setBold(bold);
  item->setFont(0, f);
  if (bold)
    if (auto* tree = qobject_cast<CFolderTreeCtrl1*>(item->treeWidget())) tree->FitColumnTo(item);
}

void CFolderTreeCtrl1::SetTicked(QTreeWidgetItem* item, bool ticked) {
  item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

bool CFolderTreeCtrl1::IsFolderItem(const QTreeWidgetItem* item) const {
  const TreeItemHandle handle = item;
  for (const FolderRecord* r = g_folderRecords.Head(); r; r = RecordList<FolderRecord>::Next(r))
    if (r->treeItem == handle || r->parentTreeItem == handle) return true;
  return false;
}

void CFolderTreeCtrl1::TickItem(QTreeWidgetItem* item) {
  if (IsFolderItem(item)) {
    SetTicked(item, true);
    SetBold(item, true);
  } else {
    SetBold(item, false);
  }
}

void CFolderTreeCtrl1::ClearItem(QTreeWidgetItem* item) {
  SetTicked(item, false);
  SetBold(item, false);
}

bool CFolderTreeCtrl1::AllChildrenTicked(const QTreeWidgetItem* item) const {
  for (int i = 0; i < item->childCount(); ++i)
    if (!IsTicked(item->child(i))) return false;
  return true;
}

bool CFolderTreeCtrl1::AnyChildMarked(const QTreeWidgetItem* item) const {
  for (int i = 0; i < item->childCount(); ++i)
    if (IsBold(item->child(i))) return true;
  return false;
}

void CFolderTreeCtrl1::TickDescendants(QTreeWidgetItem* item) {
  for (int i = 0; i < item->childCount(); ++i) {
    TickItem(item->child(i));
    TickDescendants(item->child(i));
  }
}

void CFolderTreeCtrl1::ClearDescendants(QTreeWidgetItem* item) {
  for (int i = 0; i < item->childCount(); ++i) {
    ClearItem(item->child(i));
    ClearDescendants(item->child(i));
  }
}

void CFolderTreeCtrl1::UpdateAncestorTicks(QTreeWidgetItem* item) {
  for (QTreeWidgetItem* a = item->parent(); a; a = a->parent()) {
    if (AllChildrenTicked(a))
      TickItem(a);
    else
      ClearItem(a);
  }
}

void CFolderTreeCtrl1::UpdateAncestorMarks(QTreeWidgetItem* item) {
  for (QTreeWidgetItem* a = item->parent(); a; a = a->parent()) SetBold(a, AnyChildMarked(a));
}

QRect CFolderTreeCtrl1::CheckBoxRect(QTreeWidgetItem* item) const {
  const QModelIndex index = indexFromItem(item);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  delegate_->initStyleOption(&option, index);
  return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void CFolderTreeCtrl1::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    OnLButtonDown(event);
  else
    QTreeWidget::mousePressEvent(event);
}

void CFolderTreeCtrl1::OnLButtonDown(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  QTreeWidgetItem* item = itemAt(pos);
  if (!item) return;  // below the last item: nothing at all
  setCurrentItem(item);
  setFocus(Qt::MouseFocusReason);
  if (IsFolderItem(item)) emit folderItemClicked(item);
  if (CheckBoxRect(item).contains(pos)) {
    if (IsTicked(item)) {
      ClearItem(item);
      ClearDescendants(item);
    } else {
      TickItem(item);
      TickDescendants(item);
    }
    UpdateAncestorTicks(item);
    UpdateAncestorMarks(item);
    return;  // the box is ours; the control does not toggle it
  }
  QTreeWidget::mousePressEvent(event);
}

void CFolderTreeCtrl1::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  if (!item) return;
  // A quick second click on a box is just a click; it does not fold the branch.
  if (event->button() == Qt::LeftButton && CheckBoxRect(item).contains(event->position().toPoint())) {
    OnLButtonDown(event);
    return;
  }
  QTreeWidget::mouseDoubleClickEvent(event);
}

void CFolderTreeCtrl1::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) {
    QTreeWidget::keyPressEvent(event);
    return;
  }
  OnTreeKeyDown();
  // The control's own Space handling: toggle the selected item's box.
  if (QTreeWidgetItem* item = currentItem()) SetTicked(item, !IsTicked(item));
}

void CFolderTreeCtrl1::OnTreeKeyDown() {
  QTreeWidgetItem* item = currentItem();
  if (!item) return;
  if (IsFolderItem(item)) {
    if (!IsTicked(item))
      QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
    return;
  }
  if (IsTicked(item)) {
    SetBold(item, false);
    ClearDescendants(item);
  } else {
    SetBold(item, true);
    TickDescendants(item);
  }
  UpdateAncestorTicks(item);
  UpdateAncestorMarks(item);
}
