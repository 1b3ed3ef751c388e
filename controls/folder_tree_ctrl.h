// The folder tree: one root item for the PST file, one item per folder, each
// with a check box. Ticking or clearing a box carries the change down to the
// descendants and up through the ancestors; labels of ticked items and of
// ancestors with marked children are bold. A left click on a folder item asks
// for the item list of that folder (folderItemClicked).
//
// The box is the item's check state (Unchecked = empty, Checked = ticked); the
// control never toggles it on its own, the handlers below do. The ticks are
// for the user's eyes only.
//
// REQUIRES: GUI thread, but for NewFolderItem. IsFolderItem reads the folder list, which may be
// growing on the scan worker meanwhile (safe: records are linked complete);
// the list is never emptied while this control can read it.
#pragma once

#include <QIcon>
#include <QTreeWidget>
#include <QVector>

class FolderItemDelegate;

class CFolderTreeCtrl1 : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CFolderTreeCtrl1(QWidget* parent = nullptr);

  // The 17 folder images, in their fixed order.
  void InitImages();
  static constexpr int kImageCount = 17;
  // The image a folder gets by its name: the label upper-cased, compared whole.
  static int ImageIndexForLabel(const QString& label);
  int ImageIndex(const QTreeWidgetItem* item) const;

  // parent null: the top level (the PST file's item, always image 0).
  QTreeWidgetItem* InsertFolderItem(QTreeWidgetItem* parent, const QString& label);
  // InsertFolderItem in two steps. NewFolderItem makes the item outside the
  // tree and may be called on any thread (it only reads the images, fixed
  // since InitImages); AddFolderItem, on the GUI thread, hangs it under
  // `parent` (null: the top level) and shows it.
  QTreeWidgetItem* NewFolderItem(const QString& label, bool topLevel) const;
  void AddFolderItem(QTreeWidgetItem* parent, QTreeWidgetItem* item);
  QTreeWidgetItem* TreeRoot() const { return m_treeRoot; }
  void DeleteAllItems();

  bool IsTicked(const QTreeWidgetItem* item) const;
  static bool IsBold(const QTreeWidgetItem* item);
  bool IsFolderItem(const QTreeWidgetItem* item) const;
  void TickItem(QTreeWidgetItem* item);
  void ClearItem(QTreeWidgetItem* item);
  bool AllChildrenTicked(const QTreeWidgetItem* item) const;
  bool AnyChildMarked(const QTreeWidgetItem* item) const;
  void TickDescendants(QTreeWidgetItem* item);
  void ClearDescendants(QTreeWidgetItem* item);
  void UpdateAncestorTicks(QTreeWidgetItem* item);
  void UpdateAncestorMarks(QTreeWidgetItem* item);

  // Where the item's check box is drawn, in viewport coordinates.
  QRect CheckBoxRect(QTreeWidgetItem* item) const;

 signals:
  void folderItemClicked(QTreeWidgetItem* item);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnLButtonDown(QMouseEvent* event);
  void OnTreeKeyDown();
  void FitColumnTo(QTreeWidgetItem* item);
  static void SetBold(QTreeWidgetItem* item, bool bold);
  static void SetTicked(QTreeWidgetItem* item, bool ticked);

  QTreeWidgetItem* m_treeRoot = nullptr;
  QVector<QIcon> m_images;
  FolderItemDelegate* delegate_;
};
