// The item list's rows and columns. Rows are kept in a deque, so a row at the
// top (a message just scanned) and a row at the end (a fill) both cost O(1);
// batches go in with one insertion notice each.
//
// REQUIRES: GUI thread.
#pragma once

#include <QAbstractTableModel>

#include <array>
#include <deque>
#include <vector>

#include "preview/item_list_columns.h"

class ItemListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kMaxColumns = 12;
  using Row = std::array<QString, kMaxColumns>;

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // Replaces the columns; the rows go with them.
  void SetColumns(const ColumnSet& columns);
  const ColumnSet& Columns() const { return columns_; }

  void DeleteAllRows();
  int AppendItemRow();  // an empty row at the end; its index
  void SetItemText(int row, int column, const QString& text);
  void AppendRows(std::vector<Row> rows);
  // `rows` in the order they arrived: the last one ends up on top. The
  // rvalue form moves them out and leaves `rows` empty with its buffer, for
  // the next batch to reuse.
  void InsertRowsAtTop(const std::vector<Row>& rows);
  void InsertRowsAtTop(std::vector<Row>&& rows);

  const Row& RowAt(int row) const { return rows_[static_cast<size_t>(row)]; }

 private:
  ColumnSet columns_;
  std::deque<Row> rows_;
};
