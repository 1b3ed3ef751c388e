#include "preview/item_list_model.h"

int ItemListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
    return {};
  return rows_[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return columns_[static_cast<size_t>(section)].header;
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

void ItemListModel::SetColumns(const ColumnSet& columns) {
  beginResetModel();
  rows_.clear();
  columns_.assign(columns.begin(), columns.begin() + std::min<size_t>(columns.size(), kMaxColumns));
  endResetModel();
}

void ItemListModel::DeleteAllRows() {
  if (rows_.empty()) return;
  beginRemoveRows({}, 0, rowCount() - 1);
  rows_.clear();
  endRemoveRows();
}

int ItemListModel::AppendItemRow() {
  const int row = rowCount();
  beginInsertRows({}, row, row);
  rows_.emplace_back();
  endInsertRows();
  return row;
}

void ItemListModel::SetItemText(int row, int column, const QString& text) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= kMaxColumns) return;
  rows_[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
  if (column < columnCount()) emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

void ItemListModel::AppendRows(std::vector<Row> rows) {
  if (rows.empty()) return;
  const int first = rowCount();
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  for (Row& r : rows) rows_.push_back(std::move(r));
  endInsertRows();
}

void ItemListModel::InsertRowsAtTop(const std::vector<Row>& rows) {
  std::vector<Row> copy = rows;
  InsertRowsAtTop(std::move(copy));
}

void ItemListModel::InsertRowsAtTop(std::vector<Row>&& rows) {
  if (rows.empty()) return;
  beginInsertRows({}, 0, static_cast<int>(rows.size()) - 1);
  for (Row& r : rows) rows_.push_front(std::move(r));
  endInsertRows();
  rows.clear();
}
