#include "net/station_list_source.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/station_list.h"
#include "kavro_config.h"
#include "net/http_client.h"

namespace kavro {

namespace {

StationListError WebPageError(const QUrl& address) {
    return {QStringLiteral("%1 gave a web page, not a station list")
                .arg(address.toDisplayString(QUrl::PreferLocalFile)),
            StationListError::Kind::WebPage};
}

QByteArray ReadLocalFile(const QUrl& address, qsizetype max_size) {
    const QString path = address.toLocalFile();
    QFile file(path);
    if (QFileInfo(path).isDir()) {
        throw StationListError(QStringLiteral("%1 is a folder, not a station list").arg(path),
                               StationListError::Kind::Unreadable);
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw StationListError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()),
                               StationListError::Kind::Unreadable);
    }
    // Read one byte past the limit: a device or a huge file must not fill memory.
    QByteArray bytes = file.read(max_size + 1);
    if (bytes.size() > max_size) {
        throw StationListError(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(max_size),
                               StationListError::Kind::Unreadable);
    }
    if (file.error() != QFileDevice::NoError) {
        throw StationListError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()),
                               StationListError::Kind::Unreadable);
    }
    return bytes;
}

bool IsWebScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace

QByteArray ReadStationList(const QUrl& address, const HttpClient& http, const CancelToken* cancel) {
    const QString scheme = address.scheme().toLower();
    QByteArray body;
    if (scheme == QLatin1String("file")) {
        body = ReadLocalFile(address, http.Settings().max_body);
    } else if (IsWebScheme(scheme)) {
        HttpAnswer answer;
        try {
            answer = http.Fetch(address, cancel);
        } catch (const HttpError& error) {
            if (LooksLikeWebPage(error.PartialBody())) {
                throw WebPageError(address);
            }
            throw StationListError(error.Message(), StationListError::Kind::Unreadable,
                                   error.PartialBody());
        }
        if (answer.media_type == "text/html") {
            throw WebPageError(address);
        }
        body = std::move(answer.body);
    } else {
        throw StationListError(
            QStringLiteral("Not a station-list address: %1").arg(address.toDisplayString()),
            StationListError::Kind::Unreadable);
    }
    if (LooksLikeWebPage(body)) {
        throw WebPageError(address);
    }
    return body;
}

bool IsLocalStationList(const QUrl& address) {
    return address.isLocalFile();
}

QUrl StationListAddressFromText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    // A URL names its scheme; everything else is a path.
    static const QLatin1String kSchemes[] = {QLatin1String("http:"), QLatin1String("https:"),
                                             QLatin1String("file:")};
    for (const QLatin1String scheme : kSchemes) {
        if (trimmed.startsWith(scheme, Qt::CaseInsensitive)) {
            return QUrl(trimmed);
        }
    }
    if (trimmed.contains(QLatin1String("://"))) {
        return QUrl(trimmed);  // a scheme no list comes from: refused later
    }
    QString path = trimmed;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        path = QDir::homePath() + path.sliced(1);
    }
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

QUrl DefaultStationListAddress() {
    if (const QLatin1String fixed(config::kStationListUrl); !fixed.isEmpty()) {
        return QUrl(fixed);
    }
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                        QLatin1String(config::kStarterListFromBinDir));
    if (!QFileInfo::exists(installed)) {
        if (const QString source = QString::fromUtf8(config::kStarterListInSourceTree);
            QFileInfo::exists(source)) {
            return QUrl::fromLocalFile(source);
        }
    }
    return QUrl::fromLocalFile(installed);
}

}  // namespace kavro
