// One player per session: the lock, the socket and the one-line request between
// a later start and the running player. The later start runs on a thread of its
// own, as the running player's answers come from this thread's event loop.
#include "desktop/single_instance.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "wait.h"

namespace kavro {
namespace {

using namespace std::chrono_literals;
using Role = SingleInstance::Role;

// A later start, on its own thread; the caller's event loop keeps serving.
Role ClaimFromAnotherStart(const QString& directory, const InstanceRequest& request,
                           std::chrono::milliseconds deadline = 900ms) {
    std::future<Role> role = std::async(std::launch::async, [&] {
        SingleInstance later(directory);
        return later.Claim(request, deadline);
    });
    EXPECT_TRUE(
        test::WaitUntil([&] { return role.wait_for(0ms) == std::future_status::ready; }, 5s));
    return role.get();
}

// A raw peer that says what it likes and reports what it heard back, and
// whether the player hung up on it.
struct PeerResult {
    QByteArray answer;
    bool dropped = false;
};

PeerResult SendRaw(const QString& socket_path, const QByteArray& bytes,
                   std::chrono::milliseconds wait = 3s) {
    QLocalSocket peer;
    peer.connectToServer(socket_path);
    EXPECT_TRUE(test::WaitUntil([&] { return peer.state() == QLocalSocket::ConnectedState; }));
    peer.write(bytes);
    PeerResult result;
    result.dropped = test::WaitUntil(
        [&] {
            if (peer.isOpen()) {
                result.answer += peer.readAll();
            }
            return peer.state() == QLocalSocket::UnconnectedState;
        },
        wait);
    return result;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(directory_.path()).constData(), 0700), 0);
    }

    // The running player: claimed and listening; unless told otherwise it uses
    // every list it is handed at once, as a later start waits to hear so.
    SingleInstance& StartFirst(bool uses_lists = true) {
        first_.emplace(directory_.path());
        EXPECT_EQ(first_->Claim({}), Role::Primary);
        EXPECT_TRUE(first_->Listen());
        if (uses_lists) {
            QObject::connect(
                &*first_, &SingleInstance::Requested, &*first_,
                [this](const QUrl&, quint64 request) { first_->AnswerList(request, {}); });
        }
        return *first_;
    }

    QTemporaryDir directory_;
    std::optional<SingleInstance> first_;
};

TEST(InstanceRequestTest, RequestsSurviveTheLine) {
    struct Case {
        const char* name;
        QUrl station_list;
    };
    const Case cases[] = {
        {"only show", QUrl()},
        {"http list", QUrl(QStringLiteral("http://127.0.0.1:8080/radio.cfg"))},
        {"https with query", QUrl(QStringLiteral("https://example.net/a list.txt?x=1&y=2#top"))},
        {"local file with Hangul", QUrl::fromLocalFile(QStringLiteral("/home/u/방송 목록.txt"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray line = EncodeInstanceRequest({c.station_list});
        ASSERT_TRUE(line.endsWith('\n'));
        ASSERT_EQ(line.count('\n'), 1);
        const std::optional<InstanceRequest> decoded = DecodeInstanceRequest(line.chopped(1));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->station_list, c.station_list);
    }
}

TEST(InstanceRequestTest, AnythingElseIsRefused) {
    struct Case {
        const char* name;
        QByteArray line;
    };
    const Case cases[] = {
        {"empty", ""},
        {"other verb", "open http://example.net/"},
        {"verb and space only", "show "},
        {"two spaces", "show  http://example.net/"},
        {"relative address", "show radio.cfg"},
        {"space inside", "show http://example.net/a b"},
        {"carriage return", "show http://example.net/\r"},
        {"NUL inside", QByteArray("show http://example.net/\0x", 26)},
        {"broken escape", "show http://example.net/%zz"},
        {"too long",
         "show http://example.net/" + QByteArray(SingleInstance::kMaxMessageBytes, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DecodeInstanceRequest(c.line).has_value());
    }
}

TEST_F(SingleInstanceTest, SecondStartHandsItsRequestToTheFirst) {
    SingleInstance& first = StartFirst();
    QSignalSpy requested(&first, &SingleInstance::Requested);
    const QUrl list(QStringLiteral("http://127.0.0.1:1/other.cfg"));

    QElapsedTimer took;
    took.start();
    EXPECT_EQ(ClaimFromAnotherStart(directory_.path(), {list}), Role::HandedOver);
    EXPECT_LT(took.elapsed(), 1000);
    ASSERT_TRUE(test::WaitUntil([&] { return requested.count() == 1; }));
    EXPECT_EQ(requested.at(0).at(0).toUrl(), list);

    EXPECT_EQ(ClaimFromAnotherStart(directory_.path(), {}), Role::HandedOver);
    ASSERT_TRUE(test::WaitUntil([&] { return requested.count() == 2; }));
    EXPECT_TRUE(requested.at(1).at(0).toUrl().isEmpty());
}

TEST_F(SingleInstanceTest, SecondStartWaitsForAFirstThatIsStillStarting) {
    first_.emplace(directory_.path());
    ASSERT_EQ(first_->Claim({}), Role::Primary);
    QSignalSpy requested(&*first_, &SingleInstance::Requested);
    std::future<Role> later = std::async(std::launch::async, [&] {
        SingleInstance second(directory_.path());
        return second.Claim({}, 900ms);
    });
    // The first opens its socket only a while after the second began asking.
    test::WaitUntil([] { return false; }, 200ms);
    ASSERT_TRUE(first_->Listen());
    ASSERT_TRUE(test::WaitUntil([&] { return later.wait_for(0ms) == std::future_status::ready; }));
    EXPECT_EQ(later.get(), Role::HandedOver);
    EXPECT_TRUE(test::WaitUntil([&] { return requested.count() == 1; }));
}

TEST_F(SingleInstanceTest, FirstThatNeverAnswersIsReportedInTime) {
    first_.emplace(directory_.path());
    ASSERT_EQ(first_->Claim({}), Role::Primary);  // and never listens
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(ClaimFromAnotherStart(directory_.path(), {}, 300ms), Role::NoAnswer);
    EXPECT_GE(took.elapsed(), 300);
    EXPECT_LT(took.elapsed(), 1000);
}

TEST_F(SingleInstanceTest, LeftoversOfACrashedPlayerDoNotBlockTheStart) {
    // A lock naming a process that has ended, and a socket file nobody listens on.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    SingleInstance paths(directory_.path());
    QByteArray contents;
    {
        QLockFile ours(paths.LockPath());
        ASSERT_TRUE(ours.tryLock(0));
        QFile written(paths.LockPath());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        contents = written.readAll();
    }
    contents.replace(0, contents.indexOf('\n'), QByteArray::number(child));
    QFile lock(paths.LockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(contents);
    lock.close();
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(left, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socket_path = QFile::encodeName(paths.SocketPath());
    std::memcpy(address.sun_path, socket_path.constData(), size_t(socket_path.size()));
    ASSERT_EQ(::bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(left);
    ASSERT_TRUE(QFile::exists(paths.SocketPath()));

    SingleInstance& first = StartFirst();
    QSignalSpy requested(&first, &SingleInstance::Requested);
    EXPECT_EQ(ClaimFromAnotherStart(directory_.path(), {}), Role::HandedOver);
    EXPECT_TRUE(test::WaitUntil([&] { return requested.count() == 1; }));
}

TEST_F(SingleInstanceTest, PeersGetNoMoreThanARequest) {
    SingleInstance& first = StartFirst();
    QSignalSpy requested(&first, &SingleInstance::Requested);
    const QString socket = first.SocketPath();

    const PeerResult bad = SendRaw(socket, "open http://example.net/\n");
    EXPECT_EQ(bad.answer, "refused\n");
    EXPECT_TRUE(bad.dropped);

    // Past the size cap without a line end: cut off at once, not at the timeout.
    QElapsedTimer took;
    took.start();
    const PeerResult flood =
        SendRaw(socket, QByteArray(SingleInstance::kMaxMessageBytes + 100, 'a'));
    EXPECT_TRUE(flood.dropped);
    EXPECT_TRUE(flood.answer.isEmpty());
    EXPECT_LT(took.elapsed(), SingleInstance::kPeerTimeout.count());

    // Half a line and then silence: dropped after the timeout.
    took.restart();
    const PeerResult silent = SendRaw(socket, "show http://exa");
    EXPECT_TRUE(silent.dropped);
    EXPECT_GE(took.elapsed(), SingleInstance::kPeerTimeout.count() - 50);

    EXPECT_EQ(requested.count(), 0);
}

// Connects without saying anything, as many times as asked; the player's event
// loop runs meanwhile, so each connection is taken and not left in the backlog.
std::vector<int> IdlePeers(const QString& socket_path, int count) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socket_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    std::vector<int> peers;
    QElapsedTimer took;
    took.start();
    while (int(peers.size()) < count && took.elapsed() < 10000) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            peers.push_back(fd);
        } else {
            ::close(fd);
        }
        QCoreApplication::processEvents();
    }
    return peers;
}

TEST_F(SingleInstanceTest, IdlePeersDoNotKeepARealStartOut) {
    SingleInstance& first = StartFirst();
    QSignalSpy requested(&first, &SingleInstance::Requested);
    std::vector<int> idle = IdlePeers(first.SocketPath(), 500);
    ASSERT_EQ(idle.size(), 500u);
    QCoreApplication::processEvents();

    const QUrl list(QStringLiteral("http://127.0.0.1:1/other.cfg"));
    QElapsedTimer took;
    took.start();
    // Well within the idle peers' own timeout: they are not waited out.
    EXPECT_EQ(ClaimFromAnotherStart(directory_.path(), {list}, 500ms), Role::HandedOver);
    EXPECT_LT(took.elapsed(), 500);
    ASSERT_TRUE(test::WaitUntil([&] { return requested.count() == 1; }));
    EXPECT_EQ(requested.at(0).at(0).toUrl(), list);

    // Still within the idle peers' timeout: the player holds no more of them than
    // its limit, whatever the number that came.
    int still_open = 0;
    for (const int fd : idle) {
        char byte = 0;
        if (::recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN) {
            ++still_open;
        }
        ::close(fd);
    }
    EXPECT_LE(still_open, SingleInstance::kMaxPeers);
}

// A later start with a list hears whether the running player used it.
TEST_F(SingleInstanceTest, ALaterStartHearsWhetherItsListWasUsed) {
    SingleInstance& first = StartFirst(false);
    const QUrl list = QUrl::fromLocalFile(QStringLiteral("/etc/passwd"));
    const struct {
        const char* name;
        QString refusal;
    } cases[] = {
        {"used", {}},
        {"not used, with a reason over lines", QStringLiteral("/etc/passwd holds\nno station")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The player answers a while after the later start handed its list over.
        QMetaObject::Connection answer = QObject::connect(
            &first, &SingleInstance::Requested, &first, [&](const QUrl&, quint64 request) {
                QTimer::singleShot(300, &first,
                                   [&, request] { first.AnswerList(request, test.refusal); });
            });
        std::future<std::pair<Role, QString>> later = std::async(std::launch::async, [&] {
            SingleInstance second(directory_.path());
            const Role role = second.Claim({list});
            return std::pair(role, second.ListRefusal());
        });
        ASSERT_TRUE(
            test::WaitUntil([&] { return later.wait_for(0ms) == std::future_status::ready; }, 5s));
        const auto [role, refusal] = later.get();
        EXPECT_EQ(role, Role::HandedOver);
        EXPECT_EQ(refusal, test.refusal.simplified());
        QObject::disconnect(answer);
    }
}

TEST(PrivateRuntimeDirectoryTest, LivesInTheRuntimeDirectoryOnlyWhenThatIsPrivate) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray runtime_path = QFile::encodeName(runtime.path());
    qputenv("XDG_RUNTIME_DIR", runtime_path);
    const QString fallback = QStringLiteral("/tmp/kavro-radio-%1").arg(::geteuid());

    ASSERT_EQ(::chmod(runtime_path.constData(), 0700), 0);
    QString directory = SingleInstance::PrivateRuntimeDirectory();
    EXPECT_EQ(directory, runtime.path() + QStringLiteral("/kavro-radio"));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(directory).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());

    // Someone else's way in: a link in place of the directory is not followed.
    ASSERT_TRUE(QDir(directory).removeRecursively());
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), directory));
    EXPECT_EQ(SingleInstance::PrivateRuntimeDirectory(), fallback);
    QFile::remove(directory);

    // A runtime directory others may enter is not used at all.
    ASSERT_EQ(::chmod(runtime_path.constData(), 0755), 0);
    EXPECT_EQ(SingleInstance::PrivateRuntimeDirectory(), fallback);

    qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(PrivateRuntimeDirectoryTest, NoSafePlaceMeansThePlayerRunsAlone) {
    SingleInstance nowhere{QString()};
    EXPECT_EQ(nowhere.Claim({}), Role::Alone);
    EXPECT_FALSE(nowhere.Listen());
}

}  // namespace
}  // namespace kavro
