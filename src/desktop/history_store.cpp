#include "desktop/history_store.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kavro {

namespace {

// Far more than a hundred songs take: a larger file is not ours.
constexpr qint64 kMaximumFileSize = 4 * 1024 * 1024;

}  // namespace

HistoryStore::HistoryStore() : path_(StateFolder() + QStringLiteral("/kavro-radio/history.json")) {}

QString HistoryStore::StateFolder() {
    const QString state_home = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG base-directory rules: a relative path is to be ignored.
    if (!state_home.isEmpty() && QDir::isAbsolutePath(state_home)) {
        return QDir::cleanPath(state_home);
    }
    return QDir::homePath() + QStringLiteral("/.local/state");
}

SongHistory HistoryStore::Load() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumFileSize) {
        return SongHistory();
    }
    return SongHistory::Parse(file.read(kMaximumFileSize));
}

QString HistoryStore::Save(const SongHistory& history) const {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("cannot make the folder %1").arg(folder);
    }
    // What the user listened to is theirs alone.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(path_);
    // Unbuffered, so that a write the disk cannot take fails here: a buffered one
    // reported as done could leave commit() renaming a cut-short file over the old.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return file.errorString();
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = history.Serialize();
    const qint64 written = file.write(bytes);
    // A full disk may take part of the bytes and report no error at all.
    if (written != bytes.size() || file.size() != bytes.size()) {
        const QString why = file.error() != QFileDevice::NoError
                                ? file.errorString()
                                : QStringLiteral("the disk took %1 of %2 bytes")
                                      .arg(std::max<qint64>(written, 0))
                                      .arg(bytes.size());
        file.cancelWriting();
        return why;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return QString();
}

}  // namespace kavro
