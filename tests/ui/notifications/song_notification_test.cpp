// Song notifications as a notification server receives them: a server of the
// test's own owns org.freedesktop.Notifications on the private session bus, and
// the strip, with a fake player underneath, is wired to the notifier as the
// program wires it.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVariantMap>

#include "desktop/settings.h"
#include "desktop/song_log.h"
#include "desktop/song_notifier.h"
#include "fake_player.h"
#include "test_http_server.h"
#include "ui/main_window.h"
#include "wait.h"

namespace kavro {
namespace {

struct Notification {
    QString app_name;
    uint replaces_id = 0;
    QString app_icon;
    QString summary;
    QString body;
    QVariantMap hints;
    uint id = 0;  // what the server answered
};

// The desktop's notification server, as far as Notify goes: records each call and
// answers with a new id, or with the id it was asked to replace.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit NotificationServer(const QString& connection_name)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_name)) {}
    ~NotificationServer() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(bus_.name());
    }

    bool Start() {
        return bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                   QDBusConnection::ExportAllSlots) &&
               bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    QList<Notification> received;

public Q_SLOTS:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                const QString& summary, const QString& body, const QStringList&,
                const QVariantMap& hints, int) {
        const uint id = replaces_id != 0 ? replaces_id : ++last_id_;
        received.append({app_name, replaces_id, app_icon, summary, body, hints, id});
        return id;
    }

private:
    QDBusConnection bus_;
    uint last_id_ = 40;
};

class SongNotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        connect_ = QObject::connect(main_.Songs(), &SongLog::SongStarted, &notifier_,
                                    &SongNotifier::Notify);
    }
    void TearDown() override {
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_STATE_HOME");
    }

    void SendTitle(const QString& title) {
        player_.title = title;
        Q_EMIT player_.NowPlayingChange();
    }

    // Lets every call made so far reach the server and its answer come back.
    void Settle() {
        ASSERT_TRUE(test::WaitUntil([&] { return answered_.count() == sent_expected_; }))
            << answered_.count() << " answers of " << sent_expected_;
        // Nothing more is on its way.
        QSignalSpy more(&notifier_, &SongNotifier::Answered);
        EXPECT_FALSE(more.wait(300));
    }

    // Settings and history of each test's own, in place before the strip reads them.
    QTemporaryDir folder_;
    bool folders_set_ = [this] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_.filePath(QStringLiteral("config"))));
        qputenv("XDG_STATE_HOME", QFile::encodeName(folder_.filePath(QStringLiteral("state"))));
        return true;
    }();
    test::FakePlayer player_;
    test::TestHttpServer list_server_{test::HttpAnswer(200, QByteArray())};
    MainWindow main_{player_, list_server_.Url()};
    SongNotifier notifier_;
    QSignalSpy answered_{&notifier_, &SongNotifier::Answered};
    QMetaObject::Connection connect_;
    int sent_expected_ = 0;
};

TEST_F(SongNotificationTest, EachNewSongIsOneBubbleThatReplacesTheOneBefore) {
    NotificationServer server(QStringLiteral("server-a"));
    ASSERT_TRUE(server.Start());
    player_.station_name = QStringLiteral("Rock & Roll <FM>");

    // A stream that repeats its title in every metadata block, sends empty and
    // binary titles, and its own name.
    for (int block = 0; block < 5; ++block) {
        SendTitle(QStringLiteral("Artist - First"));
    }
    SendTitle(QString());
    SendTitle(QString::fromLatin1("\x01\x02\x03\xfe\x05", 5));
    SendTitle(QStringLiteral("Rock & Roll <FM>"));
    SendTitle(QStringLiteral("Artist - First"));
    sent_expected_ = 1;
    Settle();
    SendTitle(QStringLiteral("Tom & Jerry - <b>\"Second\"</b>"));
    SendTitle(QStringLiteral("Tom & Jerry - <b>\"Second\"</b>"));
    sent_expected_ = 2;
    Settle();

    ASSERT_EQ(server.received.size(), 2);
    const Notification& first = server.received[0];
    EXPECT_EQ(first.app_name, QStringLiteral("Kavro Radio"));
    // The name the icon is installed under in the icon theme.
    EXPECT_EQ(first.app_icon, QStringLiteral("io.github.kavroradio.KavroRadio"));
    EXPECT_EQ(first.summary, QStringLiteral("Rock & Roll <FM>"));
    EXPECT_EQ(first.body, QStringLiteral("Artist - First"));
    EXPECT_EQ(first.replaces_id, 0u);
    EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("io.github.kavroradio.KavroRadio"));
    const Notification& second = server.received[1];
    // Escaped as the tray's tooltip is, quotes too.
    EXPECT_EQ(second.body,
              QStringLiteral("Tom &amp; Jerry - &lt;b&gt;&quot;Second&quot;&lt;/b&gt;"));
    EXPECT_EQ(second.replaces_id, first.id);
    EXPECT_EQ(notifier_.LastId(), first.id);
}

TEST_F(SongNotificationTest, SongsFasterThanTheServerAnswersStillReplaceNeverStack) {
    NotificationServer server(QStringLiteral("server-b"));
    ASSERT_TRUE(server.Start());
    player_.station_name = QStringLiteral("Fast");
    // Three songs before the first answer can arrive: the last one waits for the
    // id it replaces, the one between is passed over.
    SendTitle(QStringLiteral("A - 1"));
    SendTitle(QStringLiteral("B - 2"));
    SendTitle(QStringLiteral("C - 3"));
    sent_expected_ = 2;
    Settle();
    ASSERT_EQ(server.received.size(), 2);
    EXPECT_EQ(server.received[0].body, QStringLiteral("A - 1"));
    EXPECT_EQ(server.received[1].body, QStringLiteral("C - 3"));
    EXPECT_EQ(server.received[1].replaces_id, server.received[0].id);
    EXPECT_NE(server.received[0].id, 0u);
}

TEST_F(SongNotificationTest, TheTrayItemOffMeansNoBubbles) {
    NotificationServer server(QStringLiteral("server-c"));
    ASSERT_TRUE(server.Start());
    main_.SongNotificationsAction()->trigger();
    ASSERT_FALSE(main_.SongNotificationsAction()->isChecked());
    SendTitle(QStringLiteral("A - 1"));
    SendTitle(QStringLiteral("B - 2"));
    Settle();
    EXPECT_TRUE(server.received.isEmpty());
    EXPECT_EQ(main_.Songs()->History().Songs().size(), 2) << "the history is kept all the same";

    main_.SongNotificationsAction()->trigger();
    SendTitle(QStringLiteral("C - 3"));
    sent_expected_ = 1;
    Settle();
    ASSERT_EQ(server.received.size(), 1);
    EXPECT_EQ(server.received[0].body, QStringLiteral("C - 3"));
}

TEST_F(SongNotificationTest, WithoutAServerNothingIsShownAndNothingWaits) {
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.Notifications")));
    SendTitle(QStringLiteral("A - 1"));
    sent_expected_ = 1;
    Settle();
    EXPECT_EQ(notifier_.LastId(), 0u);
    // The next song goes out at once, not held behind a call still waiting.
    NotificationServer server(QStringLiteral("server-d"));
    ASSERT_TRUE(server.Start());
    SendTitle(QStringLiteral("B - 2"));
    sent_expected_ = 2;
    Settle();
    ASSERT_EQ(server.received.size(), 1);
    EXPECT_EQ(server.received[0].replaces_id, 0u);
}

}  // namespace
}  // namespace kavro

#include "song_notification_test.moc"
