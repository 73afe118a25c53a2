/*
 * Keeps one player per user. Claim takes a lock file, or sends the holder one line on its local
 * socket and reads back "ok" or "refused", then, when a list was named, a second line saying
 * whether the list was used. The holder's Listen opens the socket. Accept admits only this user's
 * peers into pending_, ordered in arrival_, and ReadFrom buffers each until a newline, answers at
 * once and emits Requested later. A peer that named a list waits in waiting_for_list_ until
 * AnswerList writes its verdict.
 */
#include "desktop/single_instance.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

namespace kavro {

Q_LOGGING_CATEGORY(lcInstance, "kavro.instance", QtWarningMsg)

namespace {

constexpr char kVerb[] = "show";
constexpr char kAccepted[] = "ok\n";
constexpr char kRefused[] = "refused\n";
// The second line to a start that handed a list: the list was loaded, or not and why.
constexpr char kListUsed[] = "used";
constexpr char kListUnused[] = "unused ";
// Caps a verdict line on both ends: the writer keeps the reason 16 bytes below it and the reader
// stops past it.
constexpr qsizetype kMaxRefusalBytes = 2000;

// A real directory (not a link to one) of this user that no one else may enter.
bool IsPrivateDirectory(const QByteArray& path) {
    struct stat info {};
    // lstat does not follow a link, so a link to a directory fails S_ISDIR; any group or other
    // permission bit fails the mask, e.g. 0755 & 077 is 055.
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool MakePrivateDirectory(const QByteArray& path) {
    // An existing path is not an error here; it is checked instead, so a directory another user
    // made first is refused by the owner test.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return IsPrivateDirectory(path);
}

// The socket's directory keeps others out already; this also turns away a peer
// of another user should that directory ever be opened.
bool PeerIsThisUser(const QLocalSocket& peer) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(static_cast<int>(peer.socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                        &credentials, &size) == 0 &&
           credentials.uid == ::geteuid();
}

std::chrono::milliseconds Remaining(const QDeadlineTimer& timer) {
    // Clamped at 0 so a passed deadline gives no wait; the waitFor calls below read -1 as waiting
    // without end.
    return std::chrono::milliseconds(std::max<qint64>(timer.remainingTime(), 0));
}

}  // namespace

QByteArray EncodeInstanceRequest(const InstanceRequest& request) {
    QByteArray line(kVerb);
    if (!request.station_list.isEmpty()) {
        line += ' ' + request.station_list.toEncoded(QUrl::FullyEncoded);
    }
    return line + '\n';
}

std::optional<InstanceRequest> DecodeInstanceRequest(const QByteArray& line) {
    if (line == kVerb) {
        return InstanceRequest{};
    }
    const QByteArray prefix = QByteArray(kVerb) + ' ';
    if (!line.startsWith(prefix) || line.size() > SingleInstance::kMaxMessageBytes) {
        return std::nullopt;
    }
    const QByteArray encoded = line.mid(prefix.size());
    // A fully encoded address has no spaces or control characters; anything that
    // has them was not written by EncodeInstanceRequest.
    for (const char c : encoded) {
        // Bytes up to and including the space cover every control character; bytes above 127 pass
        // here and are left to QUrl's strict parsing.
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') {
            return std::nullopt;
        }
    }
    const QUrl address = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    // Only an absolute address is taken: a bare "list.m3u" with no scheme is refused.
    if (!address.isValid() || address.isRelative()) {
        return std::nullopt;
    }
    return InstanceRequest{address};
}

SingleInstance::SingleInstance(QString directory, QObject* parent)
    : QObject(parent), directory_(std::move(directory)) {}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr) {
        server_->close();
    }
}

QString SingleInstance::SocketPath() const {
    return directory_ + QStringLiteral("/player.socket");
}

QString SingleInstance::LockPath() const {
    return directory_ + QStringLiteral("/player.lock");
}

QString SingleInstance::PrivateRuntimeDirectory(QString* why) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && IsPrivateDirectory(runtime)) {
        const QByteArray path = runtime + "/kavro-radio";
        if (MakePrivateDirectory(path)) {
            return QFile::decodeName(path);
        }
    }
    // The user id in the name keeps users apart; a directory of that name owned by another user
    // fails the check and gives an empty result.
    const QByteArray fallback = "/tmp/kavro-radio-" + QByteArray::number(::geteuid());
    if (MakePrivateDirectory(fallback)) {
        return QFile::decodeName(fallback);
    }
    if (why != nullptr) {
        *why = QStringLiteral(
                   "%1 is not a directory of this user closed to others, and "
                   "XDG_RUNTIME_DIR names none")
                   .arg(QFile::decodeName(fallback));
    }
    return {};
}

SingleInstance::Role SingleInstance::Claim(const InstanceRequest& request,
                                           std::chrono::milliseconds deadline) {
    if (directory_.isEmpty()) {
        return Role::Alone;
    }
    lock_ = std::make_unique<QLockFile>(LockPath());
    // The lock is ours for the whole run, however long: only a holder that no
    // longer runs leaves a stale one.
    lock_->setStaleLockTime(std::chrono::milliseconds(0));
    const QDeadlineTimer timer(deadline);
    for (;;) {
        if (lock_->tryLock(0)) {
            return Role::Primary;
        }
        // Any failure other than a lock held elsewhere, such as no permission, gives up the guard
        // rather than retrying.
        if (lock_->error() != QLockFile::LockFailedError) {
            qCWarning(lcInstance, "cannot use the lock %s: error %d", qPrintable(LockPath()),
                      int(lock_->error()));
            lock_.reset();
            return Role::Alone;
        }
        // The holder may still be starting and not listen yet: ask again until the
        // deadline.
        if (SendTo(request, Remaining(timer))) {
            lock_.reset();
            return Role::HandedOver;
        }
        if (timer.hasExpired()) {
            lock_.reset();
            return Role::NoAnswer;
        }
        QThread::msleep(20);
    }
}

bool SingleInstance::SendTo(const InstanceRequest& request, std::chrono::milliseconds deadline) {
    const QDeadlineTimer timer(deadline);
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(int(Remaining(timer).count()))) {
        return false;
    }
    socket.write(EncodeInstanceRequest(request));
    if (!socket.waitForBytesWritten(int(Remaining(timer).count()))) {
        return false;
    }
    QByteArray answer;
    // Reads until the first newline or 64 bytes; the read after the loop also takes whatever has
    // already arrived, such as an early verdict line.
    while (!answer.contains('\n') && answer.size() < 64 && !timer.hasExpired()) {
        if (!socket.waitForReadyRead(int(Remaining(timer).count()))) {
            break;
        }
        answer += socket.read(64);
    }
    answer += socket.read(64);
    // A refusal, silence or a closed connection all return false, so Claim tries again until its
    // deadline.
    if (!answer.startsWith(kAccepted)) {
        return false;
    }
    if (request.station_list.isEmpty()) {
        return true;
    }
    // The player loads the list after it has answered; its verdict follows on the
    // same connection, or the connection ends without one.
    answer.remove(0, qsizetype(std::strlen(kAccepted)));
    // This wait has its own four minutes, so a Claim that names a list can last far beyond its
    // deadline.
    const QDeadlineTimer verdict_timer(kListVerdictWait);
    while (!answer.contains('\n') && answer.size() <= kMaxRefusalBytes &&
           !verdict_timer.hasExpired()) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(int(Remaining(verdict_timer).count()))) {
            break;
        }
        // Reads no more than keeps the answer at kMaxRefusalBytes + 1, so a line with no newline
        // ends the loop by size.
        answer += socket.read(kMaxRefusalBytes + 1 - answer.size());
    }
    const QByteArray line = answer.left(answer.indexOf('\n'));
    // An answer that is neither verdict, such as an empty one from a player that closed first,
    // leaves list_refusal_ empty and only logs.
    if (line.startsWith(kListUnused)) {
        list_refusal_ = QString::fromUtf8(line.mid(qsizetype(std::strlen(kListUnused))));
        if (list_refusal_.isEmpty()) {
            list_refusal_ = QStringLiteral("the running player did not use it");
        }
    } else if (line != kListUsed) {
        qCWarning(lcInstance, "the running player did not say whether it used the list");
    }
    return true;
}

bool SingleInstance::Listen() {
    if (lock_ == nullptr || !lock_->isLocked()) {
        return false;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(kMaxPeers);
    // We hold the lock, so a socket left there is a crashed player's.
    QLocalServer::removeServer(SocketPath());
    if (!server_->listen(SocketPath())) {
        qCWarning(lcInstance, "cannot listen on %s: %s", qPrintable(SocketPath()),
                  qPrintable(server_->errorString()));
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
    return true;
}

void SingleInstance::Accept() {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        if (!PeerIsThisUser(*peer)) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        // Evicts the longest-waiting peer: the 33rd connection with 32 pending drops the first in
        // arrival_.
        if (pending_.size() >= kMaxPeers && !arrival_.isEmpty()) {
            Drop(arrival_.constFirst());
        }
        pending_.insert(peer, QByteArray());
        arrival_.append(peer);
        // A peer that closes is deleted later and, if still waiting for its message, dropped from
        // pending_.
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::disconnected, this, [this, peer] { Drop(peer); });
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { ReadFrom(peer); });
        // The peer is the timer's context, so it never fires for a deleted peer; after the
        // message, Drop finds nothing to do.
        QTimer::singleShot(kPeerTimeout, peer, [this, peer] { Drop(peer); });
        // Data sent before these connections existed raises no readyRead, so it is read now.
        ReadFrom(peer);
    }
}

void SingleInstance::ReadFrom(QLocalSocket* peer) {
    const auto found = pending_.find(peer);
    if (found == pending_.end()) {
        return;
    }
    QByteArray& buffer = *found;
    // The buffer never grows past kMaxMessageBytes + 1: 8193 bytes with no newline gets the peer
    // dropped.
    buffer += peer->read(kMaxMessageBytes + 1 - buffer.size());
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        if (buffer.size() > kMaxMessageBytes) {
            Drop(peer);
        }
        return;
    }
    std::optional<InstanceRequest> request = DecodeInstanceRequest(buffer.left(end));
    // Taken out of pending_ before answering, so the peer timeout and Drop no longer abort it.
    pending_.erase(found);
    arrival_.removeOne(peer);
    const bool names_list = request && !request->station_list.isEmpty();
    // With 8 lists loading, a ninth request naming one is refused as a whole, strip and all.
    if (names_list && waiting_for_list_.size() >= kMaxWaitingForList) {
        qCWarning(lcInstance, "refused a list while %d others load", kMaxWaitingForList);
        request.reset();
    }
    peer->write(request ? kAccepted : kRefused);
    peer->flush();
    if (!request) {
        peer->disconnectFromServer();
        qCWarning(lcInstance, "refused a request that is not one");
        return;
    }
    const quint64 number = ++last_request_;
    if (names_list) {
        // Kept open for the verdict; a peer that leaves first is forgotten.
        waiting_for_list_.insert(number, peer);
        connect(peer, &QLocalSocket::disconnected, this,
                [this, number] { waiting_for_list_.remove(number); });
    } else {
        peer->disconnectFromServer();
    }
    // The peer has its answer before the strip does anything that may wait (a
    // download, a message box).
    QMetaObject::invokeMethod(
        this,
        [this, address = request->station_list, number] { Q_EMIT Requested(address, number); },
        Qt::QueuedConnection);
}

void SingleInstance::AnswerList(quint64 request, const QString& refusal) {
    // take removes the entry, so a second answer for the same request, or one for a peer already
    // gone, writes nothing.
    QLocalSocket* peer = waiting_for_list_.take(request);
    if (peer == nullptr) {
        return;
    }
    QByteArray line = kListUsed;
    if (!refusal.isEmpty()) {
        QString text = refusal.simplified();  // one line, whatever the message held
        // The reason is cut to kMaxRefusalBytes - 16 bytes, 1984: with "unused " and the newline
        // the line stays within what SendTo reads.
        line = kListUnused + text.toUtf8().left(kMaxRefusalBytes - 16);
    }
    peer->write(line + '\n');
    peer->flush();
    peer->disconnectFromServer();
}

void SingleInstance::Drop(QLocalSocket* peer) {
    // Only a peer still waiting for its message is aborted; one already answered, or dropped
    // before, is left alone.
    if (pending_.remove(peer) != 0) {
        arrival_.removeOne(peer);
        peer->abort();
        peer->deleteLater();
    }
}

}  // namespace kavro
