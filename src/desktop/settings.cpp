#include "desktop/settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace kavro {

namespace {

// Keys outside any group land in [General].
constexpr QLatin1String kStationListKey("stationList");

}  // namespace

QString Settings::FilePath() {
    // An explicit path: QSettings' own choice depends on the organisation name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kavro-radio/kavro-radio.conf");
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

}  // namespace kavro
