/*
 * Shows each new song as a desktop notification through the session bus's Notify call. Each call
 * passes the id the server returned last, so the new bubble replaces the earlier one. Only one
 * call is out at a time. Songs that arrive meanwhile overwrite the single waiting slot. When the
 * answer comes, the newest waiting song goes out.
 */
#include "desktop/song_notifier.h"

#include <utility>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "desktop/settings.h"
#include "kavro_config.h"

namespace kavro {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
// The server's own default time on screen.
constexpr int kServerDefaultTimeout = -1;

}  // namespace

QString NotificationBody(const QString& title) {
    return title.toHtmlEscaped();
}

SongNotifier::SongNotifier(QObject* parent) : SongNotifier(QDBusConnection::sessionBus(), parent) {}

SongNotifier::SongNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {}

void SongNotifier::Notify(const QString& station, const QString& title) {
    if (!Settings().SongNotifications() || !bus_.isConnected()) {
        return;
    }
    // The id the pending call will return is not yet known, so sending now would stack a second
    // bubble. Only the latest song is kept.
    if (waiting_) {
        next_ = Song{station, title};
        return;
    }
    Send({station, title});
}

void SongNotifier::Send(const Song& song) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QString::fromUtf8(config::kAppId)},
        {QStringLiteral("category"), QStringLiteral("x-kavro.song")},
    };
    // The icon by the name it is installed under in the icon theme: the program's id.
    call << QStringLiteral("Kavro Radio") << last_id_ << QString::fromUtf8(config::kAppId)
         << song.station << NotificationBody(song.title) << QStringList() << hints
         << kServerDefaultTimeout;
    waiting_ = true;
    // Parented to this notifier, the watcher goes away with it if no answer ever comes.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (!reply.isError()) {
                    // On an error the old id stays, so the next bubble still tries to replace the
                    // last one shown.
                    last_id_ = reply.value();
                }
                waiting_ = false;
                Q_EMIT Answered();
                if (next_) {
                    // Taking the song out first leaves the slot empty before Notify runs. Notify
                    // checks the settings again, and since waiting_ is already false, it sends at
                    // once.
                    const Song newest = *std::exchange(next_, std::nullopt);
                    Notify(newest.station, newest.title);
                }
            });
}

}  // namespace kavro
