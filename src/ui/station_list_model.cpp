/*
 * Holds the picker's stations in one vector and serves them as a single column with no children.
 * Reads, writes and flags first pass through Holds, which refuses invalid indexes, child indexes,
 * rows past the end and columns other than 0. SetStations replaces the whole vector inside one
 * model reset. insertRows and removeRows wrap each change to the vector in begin and end
 * notifications, so views and the combobox stay in step with the stored rows.
 */
#include "ui/station_list_model.h"

namespace kavro {

namespace {

// QComboBox asks with the invalid index while nothing is chosen; that is no error.
bool Holds(const QModelIndex& index, int rows) {
    // The row count is passed in, so a row at or past the end is refused before the vector is
    // indexed.
    return index.isValid() && !index.parent().isValid() && index.row() < rows &&
           index.column() == 0;
}

}  // namespace

void StationListModel::SetStations(std::vector<Station> stations) {
    // One reset for the whole list, rather than one notice per row.
    beginResetModel();
    stations_ = std::move(stations);
    endResetModel();
}

int StationListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: any valid parent has no rows under it.
    return parent.isValid() ? 0 : static_cast<int>(stations_.size());
}

QVariant StationListModel::data(const QModelIndex& index, int role) const {
    if (!Holds(index, rowCount())) {
        return {};
    }
    const Station& station = stations_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return station.name;
        case Qt::UserRole:
            return station.address;
        default:
            return {};
    }
}

// QComboBox::insertItem inserts a row, then sets its text and data.
bool StationListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!Holds(index, rowCount())) {
        return false;
    }
    Station& station = stations_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            station.name = value.toString();
            break;
        case Qt::UserRole:
            station.address = value.toByteArray();
            break;
        default:
            return false;
    }
    // Only the role that was written is reported as changed.
    Q_EMIT dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags StationListModel::flags(const QModelIndex& index) const {
    if (!Holds(index, rowCount())) {
        return Qt::NoItemFlags;
    }
    // There is no ItemIsEditable flag, though setData still accepts writes.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

bool StationListModel::insertRows(int row, int count, const QModelIndex& parent) {
    // row may equal the row count, which appends: with 3 rows, insertRows(3, 2) adds rows 3 and 4,
    // while insertRows(4, 1) is refused.
    if (parent.isValid() || row < 0 || row > rowCount() || count <= 0) {
        return false;
    }
    beginInsertRows(parent, row, row + count - 1);
    // The rows start empty; setData fills in their name and address afterwards.
    stations_.insert(stations_.begin() + row, static_cast<std::size_t>(count), Station{});
    endInsertRows();
    return true;
}

bool StationListModel::removeRows(int row, int count, const QModelIndex& parent) {
    // The whole range must exist: with 5 rows, removeRows(3, 2) removes rows 3 and 4, while
    // removeRows(4, 2) is refused.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) {
        return false;
    }
    beginRemoveRows(parent, row, row + count - 1);
    stations_.erase(stations_.begin() + row, stations_.begin() + row + count);
    endRemoveRows();
    return true;
}

}  // namespace kavro
