/*
 * Every getter and setter opens the INI file at FilePath afresh through its own QSettings, so
 * nothing is cached between calls and a hand edit shows at the next read. Each setter calls sync
 * before returning, so the value is on disk at once. Getters never fail: a missing or unreadable
 * value gives the default, or none for the optional ones.
 */
#include "desktop/settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace kavro {

namespace {

// Keys outside any group land in [General].
constexpr QLatin1String kStationListKey("stationList");
constexpr QLatin1String kSongNotificationsKey("songNotifications");
// The part before a slash names an INI group: this key is written as screen under [strip].
constexpr QLatin1String kStripScreenKey("strip/screen");
constexpr QLatin1String kStripXKey("strip/x");
constexpr QLatin1String kStripYKey("strip/y");
constexpr QLatin1String kVolumeKey("volume");
constexpr QLatin1String kLastStationNameKey("lastStation/name");
constexpr QLatin1String kLastStationAddressKey("lastStation/address");
constexpr QLatin1String kPlayLastStationKey("playLastStationAtStart");

// A number the user may have edited by hand: anything else reads as none.
std::optional<int> ReadInt(const QSettings& settings, QLatin1String key) {
    // The value is read as text and parsed, so a missing key (empty text), "abc" or "12.5" all
    // give none, while "42" gives 42.
    bool ok = false;
    const int value = settings.value(key).toString().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

QString Settings::FilePath() {
    // An explicit path: QSettings' own choice depends on the organisation name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kavro-radio/kavro-radio.conf");
}

QString Settings::RecordingsFolder() {
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // Qt gives an empty path when it knows no music folder; the fallback is then under the home
    // directory.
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

std::optional<Settings::StripPlace> Settings::StripPlacement() const {
    const QSettings settings(FilePath(), QSettings::IniFormat);
    const std::optional<int> x = ReadInt(settings, kStripXKey);
    const std::optional<int> y = ReadInt(settings, kStripYKey);
    // Both numbers must read back or there is no placement; a missing screen name gives empty text
    // rather than none.
    if (!x || !y) {
        return std::nullopt;
    }
    return StripPlace{settings.value(kStripScreenKey).toString(), QPoint(*x, *y)};
}

void Settings::SetStripPlacement(const StripPlace& place) {
    QSettings settings(FilePath(), QSettings::IniFormat);
    settings.setValue(kStripScreenKey, place.screen);
    settings.setValue(kStripXKey, place.offset.x());
    settings.setValue(kStripYKey, place.offset.y());
    settings.sync();
}

std::optional<int> Settings::Volume() const {
    const QSettings settings(FilePath(), QSettings::IniFormat);
    const std::optional<int> volume = ReadInt(settings, kVolumeKey);
    // Out of range counts as unreadable: 150 or -1 in the file gives none, just as a missing key
    // does.
    if (!volume || *volume < 0 || *volume > 100) {
        return std::nullopt;
    }
    return volume;
}

void Settings::SetVolume(int volume) {
    QSettings settings(FilePath(), QSettings::IniFormat);
    // Stored unchecked: a value outside 0 to 100 is written but reads back as none.
    settings.setValue(kVolumeKey, volume);
    settings.sync();
}

std::optional<Settings::Station> Settings::LastStation() const {
    const QSettings settings(FilePath(), QSettings::IniFormat);
    // Only the address decides whether a station is kept; a missing name reads as empty text.
    if (!settings.contains(kLastStationAddressKey)) {
        return std::nullopt;
    }
    // The address as the list holds it, bytes and all: kept as Base64 text.
    return Station{settings.value(kLastStationNameKey).toString(),
                   QByteArray::fromBase64(settings.value(kLastStationAddressKey).toByteArray())};
}

void Settings::SetLastStation(const Station& station) {
    QSettings settings(FilePath(), QSettings::IniFormat);
    settings.setValue(kLastStationNameKey, station.name);
    // Base64 keeps address bytes that are not valid text intact through the text-based INI file.
    settings.setValue(kLastStationAddressKey, QString::fromLatin1(station.address.toBase64()));
    settings.sync();
}

bool Settings::PlayLastStationAtStart() const {
    const QSettings settings(FilePath(), QSettings::IniFormat);
    return settings.value(kPlayLastStationKey, false).toBool();
}

void Settings::SetPlayLastStationAtStart(bool on) {
    QSettings settings(FilePath(), QSettings::IniFormat);
    settings.setValue(kPlayLastStationKey, on);
    settings.sync();
}

}  // namespace kavro
