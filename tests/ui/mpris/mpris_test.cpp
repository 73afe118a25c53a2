// The media controls as the desktop sees them: a D-Bus client of the test's own,
// on its own connection to the private session bus, reads and drives the main
// window through the service, with a fake player underneath.
#include "desktop/mpris.h"

#include <ostream>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDBusAbstractInterface>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDebug>
#include <QSignalSpy>
#include <QXmlStreamReader>

#include "desktop/application.h"
#include "fake_player.h"
#include "kavro_config.h"
#include "recording_message_boxes.h"
#include "test_http_server.h"
#include "ui/bitmap_slider.h"
#include "ui/main_window.h"
#include "ui/station_picker.h"
#include "ui/station_session.h"
#include "wait.h"

// Readable failures for the values compared below.
void PrintTo(const QVariant& value, std::ostream* out) {
    // QDebug writes the value with its type, so a failed comparison shows both what was found and
    // its kind.
    QString text;
    QDebug(&text) << value;
    *out << text.toStdString();
}

// The quotes make leading and trailing spaces visible in failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kavro {
namespace {

// The names are taken from the service's own constants, so the test and the service cannot drift
// apart.
const QString kService = QLatin1String(MprisService::kServiceName);
const QString kPath = QLatin1String(MprisService::kObjectPath);
const QString kRoot = QLatin1String(MprisService::kRootInterface);
const QString kPlayer = QLatin1String(MprisService::kPlayerInterface);
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// The client's connection: separate from the program's, so every call and signal
// goes through the bus daemon as a desktop shell's would.
QDBusConnection ClientBus() {
    // connectToBus returns the connection that already exists under that name, so every call to
    // ClientBus shares one client connection.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("mpris-test-client"));
}

// Nested maps arrive as D-Bus arguments: turned into plain values for comparing.
QVariant Plain(const QVariant& value) {
    // Unwraps recursively. Maps are cleaned entry by entry. A QDBusVariant gives up its inner
    // value. A QDBusArgument is read as a map, which is cleaned in turn, or as an array, which is
    // read as a string list. Anything else is returned unchanged, object paths included. Metadata,
    // for example, arrives as a QDBusArgument map whose entries hold variants, and comes out as a
    // QVariantMap of plain strings and lists.
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        QVariantMap map = value.toMap();
        for (QVariant& entry : map) {
            entry = Plain(entry);
        }
        return map;
    }
    if (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        return Plain(value.value<QDBusVariant>().variant());
    }
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::MapType) {
            return Plain(qdbus_cast<QVariantMap>(argument));
        }
        if (argument.currentType() == QDBusArgument::ArrayType) {
            // Arrays are read only as string lists, which is what xesam:artist and the two
            // Supported lists carry.
            return qdbus_cast<QStringList>(argument);
        }
    }
    return value;
}

QVariantMap PlainMap(const QVariant& value) {
    return Plain(value).toMap();
}

// The properties interface of the player's object, for its change signal: the
// proxy asks the bus for the signal when something connects to it.
class PropertiesProxy : public QDBusAbstractInterface {
    Q_OBJECT

public:
    PropertiesProxy(const QString& service, const QDBusConnection& bus)
        : QDBusAbstractInterface(service, kPath, "org.freedesktop.DBus.Properties", bus, nullptr) {}

Q_SIGNALS:
    // The argument types follow the D-Bus PropertiesChanged signal: the interface name, a map of
    // changed values and a list of invalidated names.
    void PropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);
};

// What the player interface announced, in order.
class Announcements {
public:
    // `proxy_` is declared before `spy_`, so it exists when the spy connects. That connection is
    // what makes the proxy subscribe to the signal.
    Announcements(const QString& service, const QDBusConnection& bus)
        : proxy_(service, bus), spy_(&proxy_, &PropertiesProxy::PropertiesChanged) {}

    // The changed values of every announcement so far.
    QList<QVariantMap> All() const {
        QList<QVariantMap> all;
        for (const QList<QVariant>& signal : spy_) {
            // Every announcement must come from the player interface and invalidate nothing. A
            // change announced on any other interface fails here.
            EXPECT_EQ(signal.at(0).toString(), kPlayer);
            EXPECT_TRUE(signal.at(2).toStringList().isEmpty());
            all.append(PlainMap(signal.at(1)));
        }
        return all;
    }

    // Waits for an announcement that names `property` and returns its value.
    std::optional<QVariant> WaitFor(const QString& property) {
        // Scans from `seen_` and, on a match, moves `seen_` past it, so the next call cannot
        // return the same announcement. Earlier announcements that lack the property are skipped
        // as well. For example, with [Volume, Metadata] recorded and `seen_` at 0,
        // WaitFor("Metadata") returns the second one and sets `seen_` to 2. On a timeout the
        // result is empty and `seen_` is unchanged.
        std::optional<QVariant> found;
        test::WaitUntil([&] {
            for (qsizetype i = seen_; i < spy_.size(); ++i) {
                const QVariantMap changed = PlainMap(spy_.at(i).at(1));
                if (changed.contains(property)) {
                    found = changed.value(property);
                    seen_ = i + 1;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    qsizetype Count() const { return spy_.size(); }

    // The value of the last announcement that named `property`; invalid if none did.
    QVariant Latest(const QString& property) const {
        // Searches backwards over every announcement, whatever `seen_` is, and returns the newest
        // value of the property.
        for (qsizetype i = spy_.size() - 1; i >= 0; --i) {
            const QVariantMap changed = PlainMap(spy_.at(i).at(1));
            if (changed.contains(property)) {
                return changed.value(property);
            }
        }
        return {};
    }

private:
    PropertiesProxy proxy_;
    QSignalSpy spy_;
    qsizetype seen_ = 0;
};

class MprisTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters. The service must hold its name before `announcements_` subscribes to
        // it, and SyncWithBus must follow, so that no change a test causes goes unseen.
        boxes_ = &test::InstallRecorder();
        ASSERT_TRUE(client_.isConnected()) << qPrintable(client_.lastError().message());
        ASSERT_TRUE(service_.Register());
        ASSERT_EQ(service_.ServiceName(), kService);
        announcements_.emplace(kService, client_);
        SyncWithBus();
    }

    // A round trip to the bus daemon: the client's match rules are in place after it.
    void SyncWithBus() {
        const QDBusMessage reply = client_.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        // The bus daemon handles one connection's messages in order, so a reply to this call means
        // the earlier requests to match signals have been handled.
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    }

    // Calls the program as a client does. The program answers from this thread, so
    // the call keeps the event loop running while it waits.
    QDBusMessage Call(const QString& interface, const QString& method,
                      const QVariantList& arguments = {}, const QString& service = kService) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, kPath, interface, method);
        call.setArguments(arguments);
        // BlockWithGui keeps the event loop running while the call waits, and the call gives up
        // after 5 s.
        return client_.call(call, QDBus::BlockWithGui, 5000);
    }

    void Invoke(const char* method) {
        const QDBusMessage reply = Call(kPlayer, QLatin1String(method));
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    }

    // On an error the failure is recorded and the test goes on. The value returned is then
    // invalid, so the comparison that follows fails as well.
    QVariant Get(const QString& interface, const char* property) {
        const QDBusMessage reply =
            Call(kProperties, QStringLiteral("Get"), {interface, QLatin1String(property)});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
        return Plain(reply.arguments().value(0));
    }

    QVariantMap GetAll(const QString& interface, const QString& service = kService) {
        const QDBusMessage reply =
            Call(kProperties, QStringLiteral("GetAll"), {interface}, service);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
        return PlainMap(reply.arguments().value(0));
    }

    QDBusMessage SetVolume(double volume) {
        // Set takes its value as a D-Bus variant, so the double is wrapped in a QDBusVariant.
        return Call(kProperties, QStringLiteral("Set"),
                    {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(volume))});
    }

    // Fills the picker's list as the station-list loading leaves it: nothing selected.
    void Fill(const QStringList& names) {
        QComboBox& list = *main_.Picker()->StationCombo();
        list.clear();
        for (const QString& name : names) {
            // Every address ends in the station's name, so the player's calls show which station
            // was chosen.
            list.addItem(name, QByteArray("http://127.0.0.1:9/") + name.toUtf8());
        }
        // Adding the first item to an empty combo selects it, so the selection is cleared again
        // afterwards.
        list.setCurrentIndex(-1);
    }

    QString TrackId(const QVariantMap& metadata) {
        // Plain leaves object paths as they are, so the value can still be read as a
        // QDBusObjectPath.
        return metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    }

    test::RecordingMessageBoxes* boxes_ = nullptr;
    test::FakePlayer player_;
    // The server answers 200 with an empty body, so any list fetch the window makes brings no
    // stations. Tests fill the list themselves.
    test::TestHttpServer server_{test::HttpAnswer(200, QByteArray())};
    MainWindow main_{player_, server_.Url()};
    // Built after `main_`, which it needs. `announcements_` is made only in SetUp, once the
    // service holds its name.
    MprisService service_{*main_.Session(), nullptr};
    QDBusConnection client_ = ClientBus();
    std::optional<Announcements> announcements_;
};

TEST_F(MprisTest, TheApplicationNamesItselfAndItsDesktopEntry) {
    const QVariantMap root = GetAll(kRoot);
    EXPECT_EQ(root.value(QStringLiteral("Identity")), QStringLiteral("Kavro Radio"));
    EXPECT_EQ(root.value(QStringLiteral("DesktopEntry")), QString::fromUtf8(config::kAppId));
    // The root interface is expected to offer Quit and Raise and no track list.
    EXPECT_EQ(root.value(QStringLiteral("CanQuit")), true);
    EXPECT_EQ(root.value(QStringLiteral("CanRaise")), true);
    EXPECT_EQ(root.value(QStringLiteral("HasTrackList")), false);
    EXPECT_EQ(root.value(QStringLiteral("SupportedUriSchemes")), QStringList());
    EXPECT_EQ(root.value(QStringLiteral("SupportedMimeTypes")), QStringList());
}

// The members of one interface as the object describes itself: "method Name(types)",
// "signal Name(types)" and "property Name type access", sorted.
QStringList Members(const QString& introspection, const QString& interface) {
    // `current_interface` follows the interface being read, and everything outside the wanted one
    // is skipped. A method or signal collects its argument types between its start and end
    // elements, while a property is recorded as soon as its element starts. For example, a method
    // SetPosition with "in" arguments of types o and x gives "method SetPosition(ox)", and an
    // "out" argument of type s would add "->s".
    QStringList members;
    QXmlStreamReader xml(introspection);
    QString current_interface;
    QString member;
    QString types;
    while (!xml.atEnd()) {
        xml.readNext();
        const QString element = xml.name().toString();
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.isStartElement() && element == QLatin1String("interface")) {
            current_interface = attributes.value(QLatin1String("name")).toString();
        } else if (current_interface != interface) {
            continue;
        } else if (xml.isStartElement() &&
                   (element == QLatin1String("method") || element == QLatin1String("signal"))) {
            member =
                element + QLatin1Char(' ') + attributes.value(QLatin1String("name")).toString();
            types.clear();
        } else if (xml.isStartElement() && element == QLatin1String("arg")) {
            // A signal's arguments all go out; a method's out-arguments are its answer.
            const bool answer =
                member.startsWith(QLatin1String("method")) &&
                attributes.value(QLatin1String("direction")) == QLatin1String("out");
            // An arrow marks the types of a method's answer. Signal arguments never get one.
            types += (answer ? QStringLiteral("->") : QString()) +
                     attributes.value(QLatin1String("type")).toString();
        } else if (xml.isEndElement() &&
                   (element == QLatin1String("method") || element == QLatin1String("signal"))) {
            members.append(member + QLatin1Char('(') + types + QLatin1Char(')'));
        } else if (xml.isStartElement() && element == QLatin1String("property")) {
            members.append(QStringLiteral("property %1 %2 %3")
                               .arg(attributes.value(QLatin1String("name")),
                                    attributes.value(QLatin1String("type")),
                                    attributes.value(QLatin1String("access"))));
        }
    }
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    // Sorting removes any dependence on the order in which the XML lists members. The expected
    // lists are sorted the same way.
    members.sort();
    return members;
}

TEST_F(MprisTest, TheInterfacesCarryTheTypesClientsExpect) {
    const QDBusMessage reply =
        Call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    const QString xml = reply.arguments().value(0).toString();

    QStringList root{
        QStringLiteral("method Quit()"),
        QStringLiteral("method Raise()"),
        QStringLiteral("property CanQuit b read"),
        QStringLiteral("property CanRaise b read"),
        QStringLiteral("property DesktopEntry s read"),
        QStringLiteral("property HasTrackList b read"),
        QStringLiteral("property Identity s read"),
        QStringLiteral("property SupportedMimeTypes as read"),
        QStringLiteral("property SupportedUriSchemes as read"),
    };
    root.sort();
    EXPECT_EQ(Members(xml, kRoot), root);

    QStringList player{
        QStringLiteral("method Next()"),
        QStringLiteral("method OpenUri(s)"),
        QStringLiteral("method Pause()"),
        QStringLiteral("method Play()"),
        QStringLiteral("method PlayPause()"),
        QStringLiteral("method Previous()"),
        QStringLiteral("method Seek(x)"),
        QStringLiteral("method SetPosition(ox)"),
        QStringLiteral("method Stop()"),
        QStringLiteral("signal Seeked(x)"),
        QStringLiteral("property CanControl b read"),
        QStringLiteral("property CanGoNext b read"),
        QStringLiteral("property CanGoPrevious b read"),
        QStringLiteral("property CanPause b read"),
        QStringLiteral("property CanPlay b read"),
        QStringLiteral("property CanSeek b read"),
        QStringLiteral("property MaximumRate d read"),
        QStringLiteral("property Metadata a{sv} read"),
        QStringLiteral("property MinimumRate d read"),
        QStringLiteral("property PlaybackStatus s read"),
        QStringLiteral("property Position x read"),
        QStringLiteral("property Rate d readwrite"),
        QStringLiteral("property Volume d readwrite"),
    };
    player.sort();
    EXPECT_EQ(Members(xml, kPlayer), player);
}

TEST_F(MprisTest, APlayerWithNothingChosenOffersALiveStreamsControls) {
    const QVariantMap player = GetAll(kPlayer);
    EXPECT_EQ(player.value(QStringLiteral("PlaybackStatus")), QStringLiteral("Stopped"));
    // A volume of 0.5 stands for the strip's starting level of 50 out of 100.
    EXPECT_EQ(player.value(QStringLiteral("Volume")), 0.5);
    EXPECT_EQ(player.value(QStringLiteral("CanSeek")), false);
    EXPECT_EQ(player.value(QStringLiteral("CanControl")), true);
    EXPECT_EQ(player.value(QStringLiteral("CanPlay")), true);
    // A live stream cannot wait where it was.
    EXPECT_EQ(player.value(QStringLiteral("CanPause")), false);
    EXPECT_EQ(player.value(QStringLiteral("CanGoNext")), false);
    EXPECT_EQ(player.value(QStringLiteral("CanGoPrevious")), false);
    EXPECT_EQ(player.value(QStringLiteral("Rate")), 1.0);
    EXPECT_EQ(player.value(QStringLiteral("MinimumRate")), 1.0);
    EXPECT_EQ(player.value(QStringLiteral("MaximumRate")), 1.0);
    // Position is of type x, so it is compared as a qlonglong.
    EXPECT_EQ(player.value(QStringLiteral("Position")), qlonglong(0));
    const QVariantMap metadata = player.value(QStringLiteral("Metadata")).toMap();
    // With nothing chosen, the metadata holds only the track id, set to the no-track path.
    EXPECT_EQ(metadata.keys(), QStringList{QStringLiteral("mpris:trackid")});
    EXPECT_EQ(TrackId(metadata), kNoTrack);
}

TEST_F(MprisTest, PlaybackStatusIsPlayingWhileSoundPlaysOrIsOnItsWay) {
    const struct {
        PlayState state;
        const char* status;
    } cases[] = {
        {PlayState::Transitioning, "Playing"}, {PlayState::Buffering, "Playing"},
        {PlayState::Playing, "Playing"},       {PlayState::Stopped, "Stopped"},
        {PlayState::Buffering, "Playing"},     {PlayState::Ready, "Stopped"},
        {PlayState::Undefined, "Stopped"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.state));
        player_.Report(test.state);
        EXPECT_EQ(Get(kPlayer, "PlaybackStatus"), QLatin1String(test.status));
    }
    // Announced on every change of the status, and only then.
    ASSERT_TRUE(test::WaitUntil([&] { return announcements_->Count() >= 4; }));
    QStringList announced;
    for (const QVariantMap& changed : announcements_->All()) {
        announced.append(changed.value(QStringLiteral("PlaybackStatus")).toString());
    }
    EXPECT_EQ(announced, (QStringList{QStringLiteral("Playing"), QStringLiteral("Stopped"),
                                      QStringLiteral("Playing"), QStringLiteral("Stopped")}));
}

TEST_F(MprisTest, MetadataFollowsTheStationAndItsTitle) {
    player_.station_name = QStringLiteral("Radio One");
    // The title is split at its first " - ": "Artist" becomes the artist, "Song - Live" the title,
    // and the station's name the album.
    player_.title = QStringLiteral("Artist - Song - Live");
    Q_EMIT player_.NowPlayingChange();

    const std::optional<QVariant> first = announcements_->WaitFor(QStringLiteral("Metadata"));
    ASSERT_TRUE(first);
    QVariantMap metadata = first->toMap();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")), QStringLiteral("Song - Live"));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")),
              QStringList{QStringLiteral("Artist")});
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:album")), QStringLiteral("Radio One"));
    const QString first_id = TrackId(metadata);
    EXPECT_TRUE(first_id.startsWith(QLatin1Char('/')));
    EXPECT_NE(first_id, kNoTrack);
    // What Get reads must equal what was announced.
    EXPECT_EQ(PlainMap(Get(kPlayer, "Metadata")), metadata);

    // A title that names no artist: the whole of it, and a new track.
    player_.title = QStringLiteral("Morning News");
    Q_EMIT player_.NowPlayingChange();
    const std::optional<QVariant> second = announcements_->WaitFor(QStringLiteral("Metadata"));
    ASSERT_TRUE(second);
    metadata = second->toMap();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")), QStringLiteral("Morning News"));
    EXPECT_FALSE(metadata.contains(QStringLiteral("xesam:artist")));
    // A new title brings a new track id.
    EXPECT_NE(TrackId(metadata), first_id);

    // No title: the station's name stands for it.
    player_.title.clear();
    Q_EMIT player_.NowPlayingChange();
    const std::optional<QVariant> third = announcements_->WaitFor(QStringLiteral("Metadata"));
    ASSERT_TRUE(third);
    metadata = third->toMap();
    // With no title, the station's name becomes the title and no album is given.
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")), QStringLiteral("Radio One"));
    EXPECT_FALSE(metadata.contains(QStringLiteral("xesam:artist")));
    EXPECT_FALSE(metadata.contains(QStringLiteral("xesam:album")));
}

TEST_F(MprisTest, TheStationGoesByItsListNameBeforeTheStreamsOwn) {
    Fill({QStringLiteral("Lounge by playlist (PLS)")});
    Invoke("Next");
    // The Metadata announcement caused by choosing the station is consumed first, so the later
    // WaitFor sees only the one sent after NowPlayingChange.
    ASSERT_TRUE(test::WaitUntil([&] { return !player_.calls.isEmpty(); }));
    ASSERT_TRUE(announcements_->WaitFor(QStringLiteral("Metadata")));
    player_.station_name = QStringLiteral("Kavro 데모 1 – Sine Lounge");
    player_.title = QStringLiteral("Artist - Song");
    Q_EMIT player_.NowPlayingChange();
    const std::optional<QVariant> metadata = announcements_->WaitFor(QStringLiteral("Metadata"));
    ASSERT_TRUE(metadata);
    // The name in the picker's list wins over the name the stream gives itself.
    EXPECT_EQ(metadata->toMap().value(QStringLiteral("xesam:album")),
              QStringLiteral("Lounge by playlist (PLS)"));
}

TEST_F(MprisTest, MetadataReachesClientsWithoutTheStreamsControlBytes) {
    // An ICY title as a hostile stream sends it: an en dash between artist and
    // title, a terminal escape, a bell and a line break; and a station name with
    // a carriage return in it.
    player_.station_name = QStringLiteral("Radio\rOne");
    // Traced against the expected values: the escape character is dropped, the bell becomes a
    // space, "\r\n" becomes one space, and the en dash splits artist from title just as " - "
    // does. "\r" in the station name becomes a space too.
    player_.title = QStringLiteral("\x1b]0;Owned\aArtist \u2013 Song\r\nTwo");
    Q_EMIT player_.NowPlayingChange();

    const std::optional<QVariant> announced = announcements_->WaitFor(QStringLiteral("Metadata"));
    ASSERT_TRUE(announced);
    const QVariantMap metadata = PlainMap(Get(kPlayer, "Metadata"));
    EXPECT_EQ(announced->toMap(), metadata);
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")),
              QStringList{QStringLiteral("]0;Owned Artist")});
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")), QStringLiteral("Song Two"));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:album")), QStringLiteral("Radio One"));
}

TEST_F(MprisTest, PlayPauseAndStopActThroughTheStripsButtons) {
    const struct {
        // Pause sends "stop", the same as Stop. PlayPause plays from Stopped or Ready and stops
        // from Playing, Buffering or Transitioning.
        const char* method;
        PlayState state;
        const char* call;
    } cases[] = {
        {"Play", PlayState::Stopped, "play"},
        {"Pause", PlayState::Playing, "stop"},
        {"Stop", PlayState::Playing, "stop"},
        {"PlayPause", PlayState::Stopped, "play"},
        {"PlayPause", PlayState::Ready, "play"},
        {"PlayPause", PlayState::Playing, "stop"},
        {"PlayPause", PlayState::Buffering, "stop"},
        {"PlayPause", PlayState::Transitioning, "stop"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.method << " in state " << int(test.state));
        player_.Report(test.state);
        // The calls are cleared after the state is reported, so only the method's own effect is
        // compared.
        player_.calls.clear();
        Invoke(test.method);
        EXPECT_TRUE(test::WaitUntil([&] { return !player_.calls.isEmpty(); }));
        EXPECT_EQ(player_.calls, QStringList{QLatin1String(test.call)});
    }

    // A live stream has no position, and stations come from the list only.
    player_.calls.clear();
    // Seek is answered but does nothing. OpenUri is refused as not supported, and neither one
    // reaches the player.
    EXPECT_EQ(Call(kPlayer, QStringLiteral("Seek"), {qlonglong(5000000)}).type(),
              QDBusMessage::ReplyMessage);
    const QDBusMessage open =
        Call(kPlayer, QStringLiteral("OpenUri"), {QStringLiteral("http://x/")});
    EXPECT_EQ(open.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(open.errorName(), QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
    EXPECT_TRUE(player_.calls.isEmpty());
}

TEST_F(MprisTest, NextAndPreviousPlayTheNeighbouringStationsOfTheList) {
    Fill({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    EXPECT_EQ(Get(kPlayer, "CanGoNext"), true);
    EXPECT_EQ(Get(kPlayer, "CanGoPrevious"), true);

    const struct {
        const char* method;
        const char* station;
    } steps[] = {
        {"Next", "Alpha"},     {"Next", "Beta"},  {"Previous", "Alpha"},
        {"Previous", "Gamma"}, {"Next", "Alpha"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.method << " to " << step.station);
        player_.calls.clear();
        Invoke(step.method);
        EXPECT_TRUE(test::WaitUntil([&] { return !player_.calls.isEmpty(); }));
        EXPECT_EQ(player_.calls, QStringList{QStringLiteral("url http://127.0.0.1:9/") +
                                             QLatin1String(step.station)});
        // The picker's chosen name follows the bus calls just as it follows clicks.
        EXPECT_EQ(main_.Picker()->ChosenName(), QLatin1String(step.station));
        // The stream names no station yet: the list's name is the title.
        const std::optional<QVariant> metadata =
            announcements_->WaitFor(QStringLiteral("Metadata"));
        ASSERT_TRUE(metadata);
        EXPECT_EQ(metadata->toMap().value(QStringLiteral("xesam:title")),
                  QLatin1String(step.station));
    }
    EXPECT_TRUE(boxes_->shown.isEmpty());
}

TEST_F(MprisTest, CanGoNextNeedsAnotherStationAndIsAnnounced) {
    // Nothing selected: the one station is somewhere to go.
    Fill({QStringLiteral("Only")});
    // Once the one station plays, there is nowhere else to go, and both properties turn false.
    EXPECT_EQ(Get(kPlayer, "CanGoNext"), true);
    EXPECT_TRUE(test::WaitUntil(
        [&] { return announcements_->Latest(QStringLiteral("CanGoNext")) == true; }));

    // It plays: there is nowhere else to go.
    Invoke("Next");
    ASSERT_TRUE(test::WaitUntil([&] { return !player_.calls.isEmpty(); }));
    EXPECT_EQ(Get(kPlayer, "CanGoNext"), false);
    EXPECT_EQ(Get(kPlayer, "CanGoPrevious"), false);
    EXPECT_TRUE(test::WaitUntil([&] {
        return announcements_->Latest(QStringLiteral("CanGoNext")) == false &&
               announcements_->Latest(QStringLiteral("CanGoPrevious")) == false;
    }));

    // Adding a second station turns both back to true and announces that without any call from the
    // client.
    main_.Picker()->StationCombo()->addItem(QStringLiteral("Second"),
                                            QByteArray("http://127.0.0.1:9/2"));
    EXPECT_TRUE(test::WaitUntil([&] {
        return announcements_->Latest(QStringLiteral("CanGoNext")) == true &&
               announcements_->Latest(QStringLiteral("CanGoPrevious")) == true;
    }));
}

TEST_F(MprisTest, AStationThatCannotBeOpenedReachesTheErrorReport) {
    Fill({QStringLiteral("Alpha")});
    // With fail_set_url set, opening the address fails with this text. The box shows it with a
    // full stop added, under the caption "Kavro Radio" with an error icon.
    player_.fail_set_url = QStringLiteral("Cannot open the stream");
    Invoke("Next");
    ASSERT_TRUE(test::WaitUntil([&] { return !boxes_->shown.isEmpty(); }));
    ASSERT_EQ(boxes_->shown.size(), 1);
    EXPECT_EQ(boxes_->shown[0].caption, QStringLiteral("Kavro Radio"));
    EXPECT_EQ(boxes_->shown[0].text, QStringLiteral("Cannot open the stream."));
    EXPECT_EQ(boxes_->shown[0].icon, MessageIcon::Error);
}

TEST_F(MprisTest, TheCallIsAnsweredBeforeTheErrorBoxIsShown) {
    Fill({QStringLiteral("Alpha")});
    player_.fail_set_url = QStringLiteral("Cannot open the stream");
    // asyncCall does not block the test, so the box can be raised while the call is still open.
    const QDBusPendingCall pending = client_.asyncCall(
        QDBusMessage::createMethodCall(kService, kPath, kPlayer, QStringLiteral("Next")));
    // The box stays open until the caller has its answer, or for 3 s: a caller
    // left waiting until the user closes the box times out.
    bool answered_while_open = false;
    // Waits up to 3 s from inside the box for the reply. The expected true shows the reply goes
    // out before the box waits for the user.
    boxes_->on_show = [&](const MessageBoxRequest&) {
        answered_while_open =
            test::WaitUntil([&] { return pending.isFinished(); }, std::chrono::seconds(3));
    };
    ASSERT_TRUE(test::WaitUntil([&] { return !boxes_->shown.isEmpty(); }));
    EXPECT_TRUE(answered_while_open);
    EXPECT_FALSE(pending.isError()) << qPrintable(pending.error().message());
    EXPECT_EQ(boxes_->shown[0].text, QStringLiteral("Cannot open the stream."));
}

TEST_F(MprisTest, VolumeFromTheBusMovesTheSliderAndThePlayerOnce) {
    const struct {
        double volume;
        int level;
    } cases[] = {
        {0.3, 30}, {0.004, 0}, {0.996, 100}, {1.7, 100}, {-0.5, 0}, {0.55, 55},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.volume);
        player_.calls.clear();
        const QDBusMessage reply = SetVolume(test.volume);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
        EXPECT_EQ(main_.VolumeSlider()->Value(), test.level);
        EXPECT_EQ(player_.calls, QStringList{QStringLiteral("volume %1").arg(test.level)});
        EXPECT_EQ(Get(kPlayer, "Volume"), test.level / 100.0);
    }
    QList<double> announced;
    // The six sets give five announcements: 0.3, 0.0, 1.0, 0.0 and 0.55. The 1.7 case is missing
    // because its level is unchanged.
    ASSERT_TRUE(test::WaitUntil([&] { return announcements_->Count() >= 5; }));
    for (const QVariantMap& changed : announcements_->All()) {
        announced.append(changed.value(QStringLiteral("Volume")).toDouble());
    }
    // 1.7 gives 100 again: nothing changed, nothing announced.
    EXPECT_EQ(announced, (QList<double>{0.3, 0.0, 1.0, 0.0, 0.55}));
}

TEST_F(MprisTest, VolumeChangedOnTheStripIsAnnounced) {
    // 40 announces 0.4, and one step up gives 45, announced as 0.45.
    main_.SetVolumeLevel(40);
    std::optional<QVariant> volume = announcements_->WaitFor(QStringLiteral("Volume"));
    ASSERT_TRUE(volume);
    EXPECT_EQ(*volume, 0.4);

    main_.VolumeStepUp();
    volume = announcements_->WaitFor(QStringLiteral("Volume"));
    ASSERT_TRUE(volume);
    EXPECT_EQ(*volume, 0.45);

    // A drag of the slider reports its value as it goes.
    main_.VolumeSlider()->SetValue(70);
    // The drag is imitated by setting the value and then emitting ValueDragged. That reaches both
    // the announcement and the player's volume.
    Q_EMIT main_.VolumeSlider()->ValueDragged(70);
    volume = announcements_->WaitFor(QStringLiteral("Volume"));
    ASSERT_TRUE(volume);
    EXPECT_EQ(*volume, 0.7);
    EXPECT_EQ(player_.volume, 70);
}

TEST_F(MprisTest, RaiseShowsTheStripAndQuitEndsTheProgram) {
    QSignalSpy activated(&main_, &MainWindow::ActivationHandled);
    main_.show();
    main_.activateWindow();
    ASSERT_TRUE(test::WaitUntil([&] { return activated.count() == 1; }));
    // Raise must bring the strip back from the tray, visible and not minimised.
    main_.MinimiseToTray();
    ASSERT_TRUE(main_.isHidden());

    ASSERT_EQ(Call(kRoot, QStringLiteral("Raise")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(test::WaitUntil([&] { return main_.isVisible(); }));
    EXPECT_FALSE(main_.isMinimized());

    QSignalSpy quit_taken(Application::Instance(), &Application::QuitTaken);
    ASSERT_EQ(Call(kRoot, QStringLiteral("Quit")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(test::WaitUntil([&] { return quit_taken.count() == 1; }));
    EXPECT_TRUE(boxes_->shown.isEmpty());
}

TEST(MprisRegistration, ASecondPlayerTakesANameOfItsOwn) {
    // There is no fixture here, so the recorder is installed by hand.
    test::InstallRecorder();
    // Another player already holds the shared name.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                          QStringLiteral("mpris-other-player"));
    // A connection of its own takes the shared name first, so the service has to fall back to
    // another name.
    ASSERT_TRUE(other.registerService(kService));

    test::FakePlayer player;
    // An empty address is enough, since no station list is loaded here.
    MainWindow main_window(player, QUrl());
    {
        MprisService service(*main_window.Session(), nullptr);
        ASSERT_TRUE(service.Register());
        // The fallback name adds ".instance" and the process id, so process 4242 would use
        // kService + ".instance4242".
        const QString own_name =
            kService + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        EXPECT_EQ(service.ServiceName(), own_name);
        // Reached under that name as under the shared one.
        QDBusMessage call =
            QDBusMessage::createMethodCall(own_name, kPath, kProperties, QStringLiteral("Get"));
        call.setArguments({kRoot, QStringLiteral("Identity")});
        const QDBusMessage reply = ClientBus().call(call, QDBus::BlockWithGui, 5000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
        EXPECT_EQ(Plain(reply.arguments().value(0)), QStringLiteral("Kavro Radio"));

        // The same object cannot be exported twice: the second service says so and
        // takes no name.
        MprisService twin(*main_window.Session(), nullptr);
        // The first service has already exported the object on the program's connection, so the
        // twin fails and takes no name.
        EXPECT_FALSE(twin.Register());
        EXPECT_TRUE(twin.ServiceName().isEmpty());
    }
    // Gone with the service.
    EXPECT_TRUE(test::WaitUntil([&] {
        // The name is released on the bus daemon's own time, so the check repeats until it is
        // gone.
        return !ClientBus().interface()->isServiceRegistered(
            kService + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid()));
    }));
    other.unregisterService(kService);
    // Closing the named connection releases the shared name it held for good, so other tests start
    // without it.
    QDBusConnection::disconnectFromBus(QStringLiteral("mpris-other-player"));
}

}  // namespace
}  // namespace kavro

#include "mpris_test.moc"
