// One player per user session. The first start holds a lock file and listens on
// a local socket in a directory only its user can enter; a later start hands its
// request (show the strip, perhaps with another station list) to it and ends.
// UI thread only; the hand-over itself needs no QCoreApplication.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace kavro {

// What a later start asks of the running player: always to show the strip, and
// to load another station list when one was named.
struct InstanceRequest {
    QUrl station_list;

    friend bool operator==(const InstanceRequest&, const InstanceRequest&) = default;
};

// The one-line message on the socket; decoding refuses anything else, so a peer
// cannot make the player do more than a command line could.
QByteArray EncodeInstanceRequest(const InstanceRequest& request);
std::optional<InstanceRequest> DecodeInstanceRequest(const QByteArray& line);

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        Primary,     // this process is the player: Listen() once the application exists
        HandedOver,  // the running player took the request: end with success
        NoAnswer,    // a player runs but did not take the request in time
        Alone,       // no safe directory: run without the one-player guard
    };

    // A message longer than this is not a request.
    static constexpr qsizetype kMaxMessageBytes = 8192;
    // A peer that sends no whole message in this time is dropped.
    static constexpr std::chrono::milliseconds kPeerTimeout{1000};
    // Connections served at the same time; more are refused.
    static constexpr int kMaxPeers = 4;

    // `directory` holds the lock and the socket; it must exist, belong to this
    // user and be closed to others (see PrivateRuntimeDirectory). An empty one
    // means that none could be made safe.
    explicit SingleInstance(QString directory, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the player's lock, or hands the request to the holder of it within
    // `deadline` (also while the holder is still starting and not yet listening).
    Role Claim(const InstanceRequest& request,
               std::chrono::milliseconds deadline = std::chrono::milliseconds(900));
    // Opens the socket for later starts; after a Primary claim, in an application.
    bool Listen();

    QString SocketPath() const;
    QString LockPath() const;

    // $XDG_RUNTIME_DIR/kavro-radio when the runtime directory is this user's and
    // closed to others, else /tmp/kavro-radio-<uid>; created with mode 0700 and
    // checked to be a real directory of this user with no access for others.
    // Empty, with the reason in `why`, when neither can be made so.
    static QString PrivateRuntimeDirectory(QString* why = nullptr);

Q_SIGNALS:
    // A later start asked to be shown; `station_list` is empty when it named none.
    // Emitted after the peer has had its answer.
    void Requested(const QUrl& station_list);

private:
    void Accept();
    void ReadFrom(QLocalSocket* peer);
    void Drop(QLocalSocket* peer);
    bool SendTo(const InstanceRequest& request, std::chrono::milliseconds deadline) const;

    QString directory_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    QHash<QLocalSocket*, QByteArray> pending_;
};

}  // namespace kavro
