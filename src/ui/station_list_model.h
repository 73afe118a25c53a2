// The picker's stations as one flat table: the name shown, and the address kept as
// the bytes the list gave until the station is played. A list can hold a hundred
// thousand stations; a QStandardItem each would cost several times their text.
#pragma once

#include <vector>

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>

namespace kavro {

class StationListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    struct Station {
        QString name;
        QByteArray address;
    };

    using QAbstractListModel::QAbstractListModel;

    // Replaces every station at once.
    void SetStations(std::vector<Station> stations);

    int rowCount(const QModelIndex& parent = {}) const override;
    // The name for display and editing, the address under Qt::UserRole.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

private:
    std::vector<Station> stations_;
};

}  // namespace kavro
