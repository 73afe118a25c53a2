/*
 * Holds the station list model, the selected row and the name of the station last handed to the
 * player, and carries them between the player and the settings. Select clamps bad rows to -1 and
 * signals only on change. PlaySelected hands the selected row's address to the player and notes
 * its name. After each player status change, RememberStation runs on a later event-loop turn and
 * saves the station if the selection still matches that name. RestoreLastStation finds the last
 * run's station in a freshly loaded list and either plays it at once or leaves it pending for the
 * next Play.
 */
#include "ui/station_session.h"

#include <optional>
#include <utility>

#include <QTimer>

#include "core/error.h"
#include "core/now_playing.h"
#include "core/player_control.h"
#include "core/text_codec.h"
#include "desktop/application.h"
#include "desktop/settings.h"
#include "ui/station_list_model.h"

namespace kavro {

StationSession::StationSession(PlayerControl& player, QObject* parent)
    : QObject(parent), player_(player), stations_(new StationListModel(this)) {
    setObjectName(QStringLiteral("stationSession"));
    connect(&player_, &PlayerControl::StatusChange, this, [this] {
        // A station is handed to the player before its name is noted: read that
        // once the handing is done.
        QTimer::singleShot(0, this, [this] { RunHandler([this] { RememberStation(); }); });
    });
}

void StationSession::Select(int row) {
    // A row past either end, e.g. 5 in a list of three, counts as no selection.
    if (row < 0 || row >= StationCount()) {
        row = -1;
    }
    // Selecting the same row twice emits SelectionChanged only once.
    if (row != selected_) {
        selected_ = row;
        Q_EMIT SelectionChanged(row);
    }
}

int StationSession::StationCount() const {
    return stations_->rowCount();
}

void StationSession::PlaySelected() {
    const int index = selected_;
    if (index < 0 || index >= StationCount()) {
        // With nothing selected the message reads "(-1)"; callers must catch this rather than
        // expect a silent no-op.
        throw Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    }
    const QModelIndex row = stations_->index(index);
    // The address is stored as bytes under Qt::UserRole and turned into text for the player;
    // Qt::DisplayRole holds the list name.
    player_.SetUrl(DisplayText(row.data(Qt::UserRole).toByteArray()));
    // The name is noted only after SetUrl returns, so if SetUrl throws, chosen_name_ still names
    // the previous station.
    chosen_name_ = row.data(Qt::DisplayRole).toString();
}

void StationSession::Play() {
    // std::exchange clears the pending flag on every call, so only the first Play after a restore
    // starts the restored station; later calls, or a restore with nothing selected, go to the
    // player's own Play.
    if (std::exchange(restored_station_pending_, false) && selected_ >= 0) {
        PlaySelected();
        return;
    }
    player_.Play();
}

void StationSession::Stop() {
    player_.Stop();
}

void StationSession::PlayNeighbour(int step) {
    // When NeighbourStation gives no row, neither the selection nor the player changes.
    if (const std::optional<int> next = NeighbourStation(selected_, step, StationCount())) {
        Select(*next);
        PlaySelected();
    }
}

// The receiver is the connection context, so the callback stops once it is destroyed; volume,
// selection and any row change all call the same callback.
void StationSession::WatchChanges(QObject& receiver, std::function<void()> changed) {
    connect(this, &StationSession::VolumeChanged, &receiver, changed);
    connect(this, &StationSession::SelectionChanged, &receiver, changed);
    connect(stations_, &QAbstractItemModel::rowsInserted, &receiver, changed);
    connect(stations_, &QAbstractItemModel::rowsRemoved, &receiver, changed);
    connect(stations_, &QAbstractItemModel::modelReset, &receiver, changed);
}

void StationSession::RememberStation() {
    const int index = selected_;
    // Nothing has been handed yet, or the selection has vanished since: nothing to save.
    if (chosen_name_.isEmpty() || index < 0 || index >= StationCount()) {
        return;
    }
    const QModelIndex row = stations_->index(index);
    // The user picked another row without playing it, so the played station is no longer the
    // selected one and is not saved.
    if (row.data(Qt::DisplayRole).toString() != chosen_name_) {
        return;
    }
    // A station of this run was played: the one remembered from before is done with.
    restored_station_pending_ = false;
    const Settings::Station station{chosen_name_, row.data(Qt::UserRole).toByteArray()};
    Settings settings;
    const std::optional<Settings::Station> saved = settings.LastStation();
    // Writes only on a difference, so repeated status changes for one station leave the settings
    // untouched.
    if (!saved || saved->name != station.name || saved->address != station.address) {
        settings.SetLastStation(station);
    }
}

void StationSession::RestoreLastStation() {
    const std::optional<Settings::Station> last = Settings().LastStation();
    // A station already played this run wins over the one remembered.
    if (!last || !chosen_name_.isEmpty()) {
        return;
    }
    const auto find = [this](auto matches) {
        for (int i = 0; i < StationCount(); ++i) {
            const QModelIndex row = stations_->index(i);
            if (matches(row.data(Qt::DisplayRole).toString(),
                        row.data(Qt::UserRole).toByteArray())) {
                return i;
            }
        }
        return -1;
    };
    // The same entry, else the same stream under a new name, else the same name
    // at a new address.
    int found = find([&](const QString& name, const QByteArray& address) {
        return name == last->name && address == last->address;
    });
    // E.g. a list that renamed the stream but kept its address is matched here.
    if (found < 0) {
        found = find(
            [&](const QString&, const QByteArray& address) { return address == last->address; });
    }
    if (found < 0) {
        found = find([&](const QString& name, const QByteArray&) { return name == last->name; });
    }
    if (found < 0) {
        return;
    }
    Select(found);
    // Pending lets the next Play start this station instead of whatever the player last had.
    restored_station_pending_ = true;
    if (Settings().PlayLastStationAtStart()) {
        // Cleared before playing, so with autoplay nothing stays pending.
        restored_station_pending_ = false;
        PlaySelected();
    }
}

}  // namespace kavro
