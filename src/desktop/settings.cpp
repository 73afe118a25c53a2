#include "desktop/settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace kavro {

namespace {

// Keys outside any group land in [General].
constexpr QLatin1String kStationListKey("stationList");
constexpr QLatin1String kSongNotificationsKey("songNotifications");

}  // namespace

QString Settings::FilePath() {
    // An explicit path: QSettings' own choice depends on the organisation name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kavro-radio/kavro-radio.conf");
}

QString Settings::RecordingsFolder() {
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty()) {
        music = QDir::homePath() + QStringLiteral("/Music");
    }
    return music + QStringLiteral("/Kavro Radio");
}

QString Settings::StationList() const {
    const QSettings settings(FilePath(), QSettings::IniFormat);
    return settings.value(kStationListKey).toString();
}

void Settings::SetStationList(const QString& address) {
    QSettings settings(FilePath(), QSettings::IniFormat);
    settings.setValue(kStationListKey, address);
    settings.sync();
}

bool Settings::SongNotifications() const {
    const QSettings settings(FilePath(), QSettings::IniFormat);
    return settings.value(kSongNotificationsKey, true).toBool();
}

void Settings::SetSongNotifications(bool on) {
    QSettings settings(FilePath(), QSettings::IniFormat);
    settings.setValue(kSongNotificationsKey, on);
    settings.sync();
}

}  // namespace kavro
