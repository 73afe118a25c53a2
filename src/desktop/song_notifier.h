// Tells the desktop of each new song: one org.freedesktop.Notifications bubble
// that the next one replaces. Calls are asynchronous, so a slow or missing
// notification server never holds the UI thread; without one nothing is shown.
// UI thread only.
#pragma once

#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace kavro {

// The body as sent: servers may read markup in it, and a title is plain text.
QString NotificationBody(const QString& title);

class SongNotifier : public QObject {
    Q_OBJECT

public:
    explicit SongNotifier(QObject* parent = nullptr);
    // For tests: another connection than the session bus.
    explicit SongNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    // Shows `title` under `station`, in place of the bubble shown before. While the
    // server has not yet answered the last call, only the newest song waits, so
    // that it can still replace that bubble rather than stack beside it.
    // Does nothing while song notifications are off in the settings.
    void Notify(const QString& station, const QString& title);

    // The id the server gave the last bubble; 0 before any.
    uint LastId() const { return last_id_; }

Q_SIGNALS:
    // The server answered a call (with an id, or an error); tests wait on it.
    void Answered();

private:
    struct Song {
        QString station;
        QString title;
    };

    void Send(const Song& song);

    QDBusConnection bus_;
    uint last_id_ = 0;
    bool waiting_ = false;
    std::optional<Song> next_;
};

}  // namespace kavro
