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
    // Connections waiting for their message at the same time. A newcomer past the
    // limit takes the place of the one that has waited longest: a real start sends
    // its line at once, so idle peers can delay it by one event at most.
    static constexpr int kMaxPeers = 32;
    // Later starts waiting to hear whether their list was used; more are refused.
    static constexpr int kMaxWaitingForList = 8;
    // How long a later start waits to hear about its list: the running player's
    // download is bounded by its own limits, well within this.
    static constexpr std::chrono::milliseconds kListVerdictWait{std::chrono::minutes(4)};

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

    // After a HandedOver claim with a list: why the running player did not use the
    // list (it could not be read, or held no station). Empty when it was used, or
    // when the player ended before it said.
    const QString& ListRefusal() const { return list_refusal_; }

    // Tells the later start behind `request` (from Requested) what became of its
    // list: used when `refusal` is empty.
    void AnswerList(quint64 request, const QString& refusal);

    QString SocketPath() const;
    QString LockPath() const;

    // $XDG_RUNTIME_DIR/kavro-radio when the runtime directory is this user's and
    // closed to others, else /tmp/kavro-radio-<uid>; created with mode 0700 and
    // checked to be a real directory of this user with no access for others.
    // Empty, with the reason in `why`, when neither can be made so.
    static QString PrivateRuntimeDirectory(QString* why = nullptr);

Q_SIGNALS:
    // A later start asked to be shown; `station_list` is empty when it named none.
    // Emitted after the peer has had its answer. A list's fate goes back to the
    // peer with AnswerList(request, ...).
    void Requested(const QUrl& station_list, quint64 request);

private:
    void Accept();
    void ReadFrom(QLocalSocket* peer);
    void Drop(QLocalSocket* peer);
    bool SendTo(const InstanceRequest& request, std::chrono::milliseconds deadline);

    QString directory_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    // Peers whose message has not arrived, with what has; `arrival` keeps their order.
    QHash<QLocalSocket*, QByteArray> pending_;
    QList<QLocalSocket*> arrival_;
    // Peers whose list is loading, by request number.
    QHash<quint64, QLocalSocket*> waiting_for_list_;
    quint64 last_request_ = 0;
    QString list_refusal_;
};

}  // namespace kavro
