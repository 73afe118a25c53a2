// The media player against real servers on loopback: the demo Icecast, and the
// small streaming server with its paced, burst and ICY streams and playlists.
// Each case steps through the states the player reports, with deadlines.
#include "playback/media_player.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QTranslator>

#include "core/error.h"
#include "nginx_server.h"
#include "player_harness.h"
#include "servers.h"
#include "wait.h"

namespace kavro::test {
namespace {

using namespace std::chrono_literals;

// The harness records states as integers, so expected sequences are written with these constants.
constexpr int kStopped = 1;
constexpr int kPlaying = 3;
constexpr int kBuffering = 6;
constexpr int kTransitioning = 9;
constexpr int kReady = 10;

// Generous: two cores shared with compilers.
constexpr auto kOpenDeadline = 20s;
// Allowed for sound once a stream is already open, so shorter than the time allowed for
// connecting.
constexpr auto kSoundDeadline = 10s;

// Formats states for failure messages, e.g. {9, 3} gives "[9 3]".
std::string Text(const std::vector<int>& states) {
    std::string text;
    for (int state : states) {
        text += (text.empty() ? "" : " ") + std::to_string(state);
    }
    return "[" + text + "]";
}

std::string Describe(PlayerHarness& harness) {
    return "states " + Text(harness.States()) + ", last error \"" +
           harness.Player().LastError().toStdString() + "\"";
}

// -y overwrites existing outputs and -nostdin keeps ffmpeg from waiting on a prompt. Errors go to
// the test's own standard error.
bool RunFfmpeg(const QStringList& arguments) {
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-y")} +
                     arguments);
    // True only if ffmpeg finishes within two minutes with exit code zero.
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

// Sets the address, expects connecting then playing and sound, then stops and
// expects state 1 and silence from that moment.
void PlayThenStop(PlayerHarness& harness, const QString& url) {
    harness.Player().SetUrl(url);
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Playing, 0, kOpenDeadline))
        << Describe(harness);
    // Asserted before indexing [0] and [1], so a short history ends the check instead of reading
    // past the end.
    ASSERT_GE(harness.States().size(), 2U);
    EXPECT_EQ(harness.States()[0], kTransitioning) << Describe(harness);
    EXPECT_EQ(harness.States()[1], kPlaying) << Describe(harness);
    EXPECT_TRUE(harness.WaitForSound(kSoundDeadline)) << "no sound; " << Describe(harness);
    EXPECT_TRUE(harness.Player().LastError().isEmpty()) << Describe(harness);
    // Status notifications must have reached the harness on the thread it expects.
    EXPECT_TRUE(harness.NotifiedOnOwnThread());

    harness.Player().Stop();
    // The state is checked right after Stop returns, with no wait. Any sound later than this
    // timestamp counts as a fault.
    const auto stopped = SampleSink::Clock::now();
    EXPECT_EQ(harness.States().back(), kStopped) << Describe(harness);
    EXPECT_EQ(harness.Player().State(), PlayState::Stopped);
    // WaitUntil returning false means no sound appeared in the 700 ms after the stop.
    EXPECT_FALSE(WaitUntil([&] { return harness.Sink().SoundSince(stopped); }, 700ms))
        << "sound after stop";
}

// Expects an address to end in state 10 with a readable reason, and no retry.
void FailsWithoutRetry(PlayerHarness& harness, const QString& url, const QString& reason) {
    harness.Player().SetUrl(url);
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Ready, 0, kOpenDeadline)) << Describe(harness);
    // Exactly two states; a retry would add a further transitioning entry.
    EXPECT_EQ(harness.States(), (std::vector<int>{kTransitioning, kReady})) << Describe(harness);
    // reason is matched as a substring, so callers may pass only the distinctive part of the
    // message.
    EXPECT_TRUE(harness.Player().LastError().contains(reason)) << Describe(harness);
    // A third state within two seconds would mean the player went back to connecting on its own.
    EXPECT_FALSE(harness.WaitForStateCount(3, 2s)) << "it tried again: " << Describe(harness);
    // Nothing audible reached the sink in the last five seconds.
    EXPECT_LT(harness.Sink().RecentPeak(5s), SampleSink::kSilence);
}

// ---- the streaming server and its playlists --------------------------------

class StreamServerTest : public ::testing::Test {
protected:
    // Runs once for the whole fixture. It copies the fixture playlists into a temporary document
    // root, generates media with ffmpeg, writes two looping playlists and starts one server that
    // every test shares.
    static void SetUpTestSuite() {
        docroot_ = new QTemporaryDir;
        const QDir fixtures(SourceDir() + QStringLiteral("/tests/fixtures/playback/playlists"));
        for (const QString& name : fixtures.entryList(QDir::Files)) {
            QFile::copy(fixtures.filePath(name), docroot_->filePath(name));
        }
        // A short file, and an HLS rendition of the tone: both end.
        RunFfmpeg({QStringLiteral("-i"), ToneMp3(), QStringLiteral("-t"), QStringLiteral("2"),
                   QStringLiteral("-c"), QStringLiteral("copy"),
                   docroot_->filePath(QStringLiteral("short.mp3"))});
        // Six seconds in two-second segments, marked vod, so the HLS rendition has an end.
        RunFfmpeg({QStringLiteral("-i"), ToneMp3(), QStringLiteral("-t"), QStringLiteral("6"),
                   QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                   QStringLiteral("96k"), QStringLiteral("-f"), QStringLiteral("hls"),
                   QStringLiteral("-hls_time"), QStringLiteral("2"),
                   QStringLiteral("-hls_playlist_type"), QStringLiteral("vod"),
                   QStringLiteral("-hls_segment_filename"),
                   docroot_->filePath(QStringLiteral("hls-%d.ts")),
                   docroot_->filePath(QStringLiteral("hls.m3u8"))});
        // Sound in containers that may also carry pictures, and a transport stream
        // that does: the player reads none of them as video.
        for (const char* container : {"tone.flv", "tone.webm", "tone.m4a"}) {
            RunFfmpeg({QStringLiteral("-i"), ToneMp3(), QStringLiteral("-t"), QStringLiteral("4"),
                       docroot_->filePath(QLatin1String(container))});
        }
        // A generated test picture muxed with the tone, so this transport stream really carries a
        // video track.
        RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc=size=160x120:rate=25"), QStringLiteral("-i"), ToneMp3(),
                   QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-c:v"),
                   QStringLiteral("mpeg2video"), QStringLiteral("-c:a"), QStringLiteral("mp2"),
                   docroot_->filePath(QStringLiteral("with-video.ts"))});
        // A playlist that lists itself a thousand times, and one that fans out to
        // forty playlists that are not there.
        QFile self(docroot_->filePath(QStringLiteral("self.m3u")));
        self.open(QIODevice::WriteOnly);
        QFile fan(docroot_->filePath(QStringLiteral("fan.m3u")));
        fan.open(QIODevice::WriteOnly);
        // The {base} text is written literally; nothing here substitutes it.
        for (int i = 0; i < 1000; ++i) {
            self.write("{base}/files/self.m3u\n");
        }
        for (int i = 0; i < 40; ++i) {
            fan.write(QByteArrayLiteral("{base}/files/gone-") + QByteArray::number(i) + ".m3u\n");
        }
        self.close();
        fan.close();
        // Kept in a static so tests can build addresses on this port themselves, and passed to the
        // server as the refused variable.
        refused_port_ = RefusedPort();
        // --type serves the extensionless file listen as text/plain, so the player has to
        // recognise that playlist by its body.
        server_ = new StreamServer({
            QStringLiteral("--docroot"),
            docroot_->path(),
            QStringLiteral("--type"),
            QStringLiteral("listen=text/plain"),
            QStringLiteral("--var"),
            QStringLiteral("refused=%1").arg(refused_port_),
        });
        // The result is stored rather than asserted here; SetUp then reports a failed start in
        // every test of the fixture.
        server_started_ = server_->Start();
    }

    // The server is deleted before the folder it serves from.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        delete docroot_;
        docroot_ = nullptr;
    }

    // Each test fails at once if the shared server is not running, instead of timing out on
    // addresses.
    void SetUp() override { ASSERT_TRUE(server_started_) << "the streaming server did not start"; }

    static QString Url(const QString& path) { return server_->Url(path); }

    // Static, so the folder and server outlive each test; inline lets them be defined inside the
    // class.
    static inline QTemporaryDir* docroot_ = nullptr;
    static inline StreamServer* server_ = nullptr;
    static inline bool server_started_ = false;
    static inline int refused_port_ = 0;
};

struct Address {
    const char* name;
    const char* path;
};

// Lets gtest print the parameter as its path instead of its raw bytes.
void PrintTo(const Address& address, std::ostream* out) {
    *out << address.path;
}

class PlaysFromStreamServer : public StreamServerTest,
                              public ::testing::WithParamInterface<Address> {};

TEST_P(PlaysFromStreamServer, ConnectsPlaysAndStops) {
    PlayerHarness harness;
    PlayThenStop(harness, Url(QString::fromLatin1(GetParam().path)));
}

// The last lambda names each generated test after the row's name field; gtest accepts only
// letters, digits and underscores there, hence the underscored names.
INSTANTIATE_TEST_SUITE_P(
    Streams, PlaysFromStreamServer,
    ::testing::Values(Address{"paced_no_burst", "/paced"}, Address{"burst_64k", "/burst"},
                      Address{"icy_status_line", "/icy"},
                      Address{"icy_answer_under_a_playlist_name", "/icy/listen.pls"},
                      Address{"pls", "/files/station.pls"}, Address{"m3u", "/files/station.m3u"},
                      Address{"extended_m3u", "/files/station-ext.m3u"},
                      Address{"asx", "/files/station.asx"}, Address{"xspf", "/files/station.xspf"},
                      Address{"pls_known_only_by_content", "/files/listen"},
                      Address{"three_playlists_deep", "/files/nested-1.pls"},
                      Address{"entries_tried_in_order", "/files/order.pls"},
                      Address{"hls_left_to_gstreamer", "/files/hls.m3u8"},
                      Address{"flv", "/files/tone.flv"}, Address{"webm", "/files/tone.webm"},
                      Address{"m4a", "/files/tone.m4a"},
                      Address{"transport_stream_with_video", "/files/with-video.ts"}),
    [](const auto& row) { return std::string(row.param.name); });

struct Refusal {
    const char* name;
    const char* path;
    const char* reason;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.path;
}

class RefusedByStreamServer : public StreamServerTest,
                              public ::testing::WithParamInterface<Refusal> {};

// Every refusal must end in ready with the given reason and no second attempt.
TEST_P(RefusedByStreamServer, ReportsReadyWithReasonAndNoRetry) {
    PlayerHarness harness;
    FailsWithoutRetry(harness, Url(QString::fromLatin1(GetParam().path)),
                      QString::fromUtf8(GetParam().reason));
}

// The reason column is a substring of the expected error. For self.m3u it is the message about an
// address already tried. For fan.m3u, whose forty entries name playlists that are not served, it
// is the message about a count limit.
INSTANTIATE_TEST_SUITE_P(
    Failures, RefusedByStreamServer,
    ::testing::Values(Refusal{"not_found", "/status/404", "404"},
                      Refusal{"forbidden", "/status/403", "403"},
                      Refusal{"server_error_of_an_address_that_never_played", "/status/503", "503"},
                      Refusal{"four_playlists_deep", "/files/deep-1.m3u", "nest too deep"},
                      Refusal{"every_entry_fails", "/files/dead.pls", "404"},
                      Refusal{"empty_playlist", "/files/empty.pls", "lists no stream"},
                      Refusal{"text_that_is_no_playlist", "/files/README", "README"},
                      Refusal{"playlist_that_lists_itself", "/files/self.m3u", "already tried"},
                      Refusal{"playlists_that_fan_out", "/files/fan.m3u", "more than 16"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(StreamServerTest, RefusedPortIsReadyWithTheServerNamed) {
    PlayerHarness harness;
    FailsWithoutRetry(harness, QStringLiteral("http://127.0.0.1:%1/live").arg(refused_port_),
                      QStringLiteral("Could not connect to 127.0.0.1:%1").arg(refused_port_));
}

// The reason reaches the tooltip in the desktop's language, whether the stream
// or the playlists in front of it failed.
TEST_F(StreamServerTest, FailuresSpeakTheDesktopsLanguage) {
    QTranslator korean;
    // The catalogue path comes from a build-time macro. Without it the Korean reasons below could
    // not match, so the test stops here.
    ASSERT_TRUE(korean.load(QStringLiteral(KAVRO_KOREAN_CATALOGUE)));
    QCoreApplication::installTranslator(&korean);
    // The guard removes the translator even when an assertion returns early, so later tests see
    // English messages.
    const auto english_again = qScopeGuard([&] { QCoreApplication::removeTranslator(&korean); });
    // One refused connection and one empty playlist, each paired with a fragment of the Korean
    // reason expected in the error.
    const struct {
        QString url;
        QString reason;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/live").arg(refused_port_),
         QStringLiteral("127.0.0.1:%1에 연결할 수 없습니다").arg(refused_port_)},
        {Url(QStringLiteral("/files/empty.pls")), QStringLiteral("에 스트림이 없습니다")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url.toStdString());
        PlayerHarness harness;
        // A fresh harness for each case, so states and errors do not carry over between them.
        FailsWithoutRetry(harness, test.url, test.reason);
    }
}

TEST_F(StreamServerTest, PlayAfterAFailedStationTriesItAgain) {
    PlayerHarness harness;
    FailsWithoutRetry(harness, QStringLiteral("http://127.0.0.1:%1/live").arg(refused_port_),
                      QStringLiteral("Could not connect"));
    // Play after a failure must start a new attempt: two more states, transitioning then ready
    // again, with the same reason.
    harness.Player().Play();
    // Index 2 skips the first attempt's two states, so only the second attempt's ready counts.
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Ready, 2, kOpenDeadline)) << Describe(harness);
    EXPECT_EQ(harness.States(), (std::vector<int>{kTransitioning, kReady, kTransitioning, kReady}))
        << Describe(harness);
    EXPECT_TRUE(harness.Player().LastError().contains(QStringLiteral("Could not connect")));
}

TEST_F(StreamServerTest, FileThatEndsStopsWithoutRetry) {
    PlayerHarness harness;
    harness.Player().SetUrl(Url(QStringLiteral("/files/short.mp3")));
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Stopped, 0, kOpenDeadline))
        << Describe(harness);
    // A file that ends goes straight to stopped after playing, with no transitioning in between.
    EXPECT_EQ(harness.States(), (std::vector<int>{kTransitioning, kPlaying, kStopped}))
        << Describe(harness);
    EXPECT_TRUE(harness.Sink().FirstSound().has_value());
    // A fourth state within 1.5 s would mean the player reconnected to a file that had simply
    // ended.
    EXPECT_FALSE(harness.WaitForStateCount(4, 1500ms)) << Describe(harness);
}

TEST_F(StreamServerTest, VolumeScalesSamplesOnTheCubicCurveAtOnce) {
    PlayerHarness harness;
    harness.Player().SetVolume(100);
    harness.Player().SetUrl(Url(QStringLiteral("/paced")));
    ASSERT_TRUE(harness.WaitForSound(kOpenDeadline)) << Describe(harness);
    // Polls the peak of the last 150 ms for up to 2 s, until it is within 10% of expected plus
    // 0.0005. The fixed part keeps small targets, such as 0.008 of full at volume 20, from needing
    // an almost exact match.
    auto peak_near = [&](double expected) {
        return WaitUntil(
            [&] {
                const double peak = harness.Sink().RecentPeak(150ms);
                return std::abs(peak - expected) <= expected * 0.1 + 0.0005;
            },
            2s);
    };
    // MP3 coding moves the peak a little off the tone's; full scale is measured.
    ASSERT_TRUE(peak_near(kToneAmplitude)) << harness.Sink().RecentPeak(150ms);
    // The decoded full-volume peak becomes the reference, so later checks measure only the scaling
    // the volume applies.
    const double full = harness.Sink().RecentPeak(150ms);

    for (const int volume : {50, 20, 80}) {
        SCOPED_TRACE(volume);
        harness.Player().SetVolume(volume);
        EXPECT_EQ(harness.Player().Volume(), volume);
        // Cubic: volume 50 gives 0.5³ = 0.125 of full, 20 gives 0.008 and 80 gives 0.512.
        const double gain = volume / 100.0 * volume / 100.0 * volume / 100.0;
        EXPECT_TRUE(peak_near(full * gain)) << harness.Sink().RecentPeak(150ms) / full;
    }
    // Volume 0 must drop the peak below the silence threshold, not just near it.
    harness.Player().SetVolume(0);
    EXPECT_TRUE(
        WaitUntil([&] { return harness.Sink().RecentPeak(150ms) < SampleSink::kSilence; }, 2s));

    // Set while stopped, heard from the first sample after play.
    harness.Player().Stop();
    harness.Player().SetVolume(50);
    // Clears what the sink has recorded, so the next sound check and peak see only samples from
    // the new play.
    harness.Sink().Reset();
    harness.Player().Play();
    ASSERT_TRUE(harness.WaitForSound(kOpenDeadline, 0.001)) << Describe(harness);
    // 0.125 is the cube of 0.5, the volume set while stopped.
    EXPECT_TRUE(peak_near(full * 0.125)) << harness.Sink().RecentPeak(150ms) / full;
}

TEST_F(StreamServerTest, StaleMessagesOfAReplacedStreamAreDropped) {
    PlayerHarness harness;
    // A refused port fails within milliseconds on a GStreamer thread; its error is
    // queued for the UI thread before the next address replaces the stream.
    harness.Player().SetUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(refused_port_));
    // The 300 ms gives the refused connection time to fail and queue its error before the address
    // is replaced.
    QThread::msleep(300);
    harness.Player().SetUrl(Url(QStringLiteral("/paced")));
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Playing, 0, kOpenDeadline))
        << Describe(harness);
    // Had the stale error been applied, a ready state and a non-empty last error would show here.
    EXPECT_EQ(harness.States(), (std::vector<int>{kTransitioning, kPlaying})) << Describe(harness);
    EXPECT_TRUE(harness.Player().LastError().isEmpty()) << Describe(harness);
}

// No server is needed. It checks the defaults, that Stop with nothing loaded records no state,
// that Play without an address goes straight to ready, and that volume is clamped to 0–100.
TEST(MediaPlayerSettings, StartAsEmbeddedAndPlayWithoutAddressIsReady) {
    PlayerHarness harness;
    MediaPlayer& player = harness.Player();
    EXPECT_EQ(player.State(), PlayState::Undefined);
    EXPECT_EQ(player.Volume(), 50);
    EXPECT_TRUE(player.StationName().isEmpty());
    EXPECT_TRUE(player.Title().isEmpty());
    player.Stop();
    EXPECT_TRUE(harness.States().empty());
    player.Play();
    EXPECT_EQ(harness.States(), std::vector<int>{kReady});
    // 130 clamps to 100 and -3 to 0.
    player.SetVolume(130);
    EXPECT_EQ(player.Volume(), 100);
    player.SetVolume(-3);
    EXPECT_EQ(player.Volume(), 0);
}

// SetUrl must throw Error for an address no source accepts. The message must quote the address,
// and the player must not be left playing or connecting.
TEST(MediaPlayerSettings, AnAddressNoSourceTakesRaisesAReadableError) {
    const struct {
        const char* name;
        const char* address;
        const char* message;
    } cases[] = {
        {"unknown scheme", "nosuchscheme://radio.example/live",
         "nosuchscheme://radio.example/live"},
        {"not an address", "just some words", "just some words"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PlayerHarness harness;
        try {
            harness.Player().SetUrl(QString::fromLatin1(test.address));
            // Reached only if SetUrl returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_TRUE(error.Message().contains(QString::fromLatin1(test.message)))
                << error.Message().toStdString();
        }
        EXPECT_NE(harness.Player().State(), PlayState::Playing);
        EXPECT_NE(harness.Player().State(), PlayState::Transitioning);
    }
}

// ---- metadata from an ICY server -------------------------------------------

TEST(IcyMetadata, EachTitleChangeIsAnnouncedOnce) {
    // Every metadata block (twice a second) repeats the title; it changes every 1.5 s.
    StreamServer server({QStringLiteral("--title"), QStringLiteral("Alpha"),
                         QStringLiteral("--title"), QStringLiteral("Beta"),
                         QStringLiteral("--title"), QStringLiteral("Gamma"),
                         QStringLiteral("--title-interval"), QStringLiteral("1.5"),
                         QStringLiteral("--icy-name"), QStringLiteral("Kavro ICY test")});
    ASSERT_TRUE(server.Start());
    PlayerHarness harness;
    harness.Player().SetUrl(server.Url(QStringLiteral("/icy")));
    // Skips empty titles and collapses runs of the same title, so the list holds title changes in
    // order.
    auto titles_seen = [&] {
        std::vector<QString> titles;
        for (const NowPlaying& now : harness.Announcements()) {
            if (!now.title.isEmpty() && (titles.empty() || titles.back() != now.title)) {
                titles.push_back(now.title);
            }
        }
        return titles;
    };
    // Three changes are enough to see the rotation advance at least twice.
    ASSERT_TRUE(WaitUntil([&] { return titles_seen().size() >= 3; }, 20s)) << Describe(harness);

    const auto& announcements = harness.Announcements();
    // Adjacent announcements must differ. The server repeats the title in every block, so two
    // equal neighbours mean a repeat was passed on.
    for (std::size_t i = 1; i < announcements.size(); ++i) {
        EXPECT_FALSE(announcements[i] == announcements[i - 1])
            << "announced twice: " << announcements[i].title.toStdString();
    }
    const std::vector<QString> order{QStringLiteral("Alpha"), QStringLiteral("Beta"),
                                     QStringLiteral("Gamma")};
    const auto titles = titles_seen();
    // Each change must move to the next name in the server's rotation, wrapping from Gamma to
    // Alpha. The first title seen may be any of the three, since the player can join mid-rotation.
    for (std::size_t i = 1; i < titles.size(); ++i) {
        const auto previous = std::find(order.begin(), order.end(), titles[i - 1]);
        ASSERT_NE(previous, order.end()) << titles[i - 1].toStdString();
        const auto expected = (previous + 1 == order.end()) ? order.begin() : previous + 1;
        EXPECT_EQ(titles[i], *expected);
    }
    // The station name comes from the server's --icy-name option.
    EXPECT_EQ(harness.Player().StationName(), QStringLiteral("Kavro ICY test"));
}

// The server encodes the title in cp949; the player must show the same Unicode text.
TEST(IcyMetadata, Cp949TitleIsShownInHangul) {
    StreamServer server({QStringLiteral("--title"), QStringLiteral("안녕 라디오 - 노래 하나"),
                         QStringLiteral("--title-encoding"), QStringLiteral("cp949")});
    ASSERT_TRUE(server.Start());
    PlayerHarness harness;
    harness.Player().SetUrl(server.Url(QStringLiteral("/icy")));
    EXPECT_TRUE(WaitUntil([&] { return !harness.Player().Title().isEmpty(); }, kOpenDeadline));
    EXPECT_EQ(harness.Player().Title(), QStringLiteral("안녕 라디오 - 노래 하나"));
}

// ---- faults: servers killed, restarted and stalled -------------------------

TEST(Faults, ServerKilledWhilePlayingAndRestartedPlaysAgain) {
    StreamServer server;
    ASSERT_TRUE(server.Start());
    PlayerHarness harness;
    harness.Player().SetUrl(server.Url(QStringLiteral("/paced")));
    ASSERT_TRUE(harness.WaitForSound(kOpenDeadline)) << Describe(harness);
    // Index of the first state after the kill, used to look only at what follows it.
    const std::size_t before = harness.States().size();
    ASSERT_EQ(harness.States().back(), kPlaying);

    // Kill drops the connection mid-stream; a station that has played must go back to connecting
    // rather than give up.
    server.Kill();
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Transitioning, before, 5s))
        << Describe(harness);
    // Down for a while: it keeps trying, and says it is connecting.
    EXPECT_FALSE(WaitUntil([&] { return harness.States().back() != kTransitioning; }, 2s))
        << Describe(harness);

    // Reset before the restart, so the later sound check hears only the reconnected stream.
    harness.Sink().Reset();
    ASSERT_TRUE(server.Restart());
    const std::size_t down = harness.States().size();
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Playing, down, kOpenDeadline))
        << Describe(harness);
    EXPECT_TRUE(harness.WaitForSound(kSoundDeadline));
    // States from the kill onward must begin with transitioning and end with playing. A ready
    // anywhere among them would mean the player gave up.
    const std::vector<int> after(harness.States().begin() + static_cast<std::ptrdiff_t>(before),
                                 harness.States().end());
    ASSERT_GE(after.size(), 2U);
    EXPECT_EQ(after.front(), kTransitioning) << Describe(harness);
    EXPECT_EQ(after.back(), kPlaying) << Describe(harness);
    EXPECT_EQ(std::count(after.begin(), after.end(), kReady), 0) << Describe(harness);
}

TEST(Faults, StalledServerIsNoticedWithinTheStallLimitAndResumes) {
    StreamServer server;
    ASSERT_TRUE(server.Start());
    MediaPlayerOptions options;
    // A 3 s stall limit. The wait below allows 4 s beyond it, and the timing check allows 2 s.
    options.stall_limit = 3s;
    PlayerHarness harness(options);
    harness.Player().SetUrl(server.Url(QStringLiteral("/paced")));
    ASSERT_TRUE(harness.WaitForSound(kOpenDeadline)) << Describe(harness);
    const std::size_t before = harness.States().size();

    // Pause keeps the connection open but stops the data, so only the stall limit can notice it.
    server.Pause();
    const auto paused = SampleSink::Clock::now();
    ASSERT_TRUE(
        harness.WaitForStateAfter(PlayState::Transitioning, before, options.stall_limit + 4s))
        << Describe(harness);
    // Measured from the pause, so a stall noticed far later than the limit fails here.
    EXPECT_LE(SampleSink::Clock::now() - paused, options.stall_limit + 2s);
    // The sound ran dry before the stall was called, and nothing gave up.
    const std::vector<int> after(harness.States().begin() + static_cast<std::ptrdiff_t>(before),
                                 harness.States().end());
    ASSERT_GE(after.size(), 2U) << Describe(harness);
    // The last two states must be buffering then transitioning: output ran dry first, then the
    // stall limit fired.
    EXPECT_EQ(std::vector<int>(after.end() - 2, after.end()),
              (std::vector<int>{kBuffering, kTransitioning}))
        << Describe(harness);
    EXPECT_EQ(std::count(after.begin(), after.end(), kReady), 0) << Describe(harness);
    // The error names the stall while the player keeps retrying.
    EXPECT_TRUE(harness.Player().LastError().contains(QStringLiteral("stalled")))
        << Describe(harness);

    server.Resume();
    harness.Sink().Reset();
    // Waits from the current state count, so only a Playing after the resume counts.
    EXPECT_TRUE(
        harness.WaitForStateAfter(PlayState::Playing, harness.States().size(), kOpenDeadline))
        << Describe(harness);
    EXPECT_TRUE(harness.WaitForSound(kSoundDeadline));
}

TEST(Faults, StopDuringReconnectCancelsEveryRetry) {
    StreamServer server;
    ASSERT_TRUE(server.Start());
    PlayerHarness harness;
    harness.Player().SetUrl(server.Url(QStringLiteral("/paced")));
    ASSERT_TRUE(harness.WaitForSound(kOpenDeadline)) << Describe(harness);
    const std::size_t before = harness.States().size();

    server.Kill();
    // The player must already be reconnecting when Stop arrives, so Stop interrupts a retry.
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Transitioning, before, 5s))
        << Describe(harness);
    harness.Player().Stop();
    // Stop takes effect before it returns, so the last state is already stopped.
    EXPECT_EQ(harness.States().back(), kStopped);
    const std::size_t stopped = harness.States().size();
    harness.Sink().Reset();
    ASSERT_TRUE(server.Restart());
    // No new state and no sound for 4 s after the server is back means no pending retry survived
    // Stop.
    EXPECT_FALSE(harness.WaitForStateCount(stopped + 1, 4s)) << Describe(harness);
    EXPECT_FALSE(harness.Sink().FirstSound().has_value());
}

// ---- HLS served by nginx -----------------------------------------------------

struct HlsFlavour {
    const char* name;
    // Appended after the common options. Empty means ffmpeg's default MPEG-TS segments.
    QStringList muxer;  // ffmpeg's hls options
};

void PrintTo(const HlsFlavour& flavour, std::ostream* out) {
    *out << flavour.name;
}

class PlaysHlsFromNginx : public ::testing::TestWithParam<HlsFlavour> {};

// ffmpeg writes a live HLS station into a folder nginx serves, as a station's
// packager does: sound comes, and "playing" is said only once it has.
TEST_P(PlaysHlsFromNginx, SaysPlayingOnlyOnceSoundIsDecoded) {
    QTemporaryDir root;
    // -re paces the sine in real time. Six one-second segments stay listed and older ones are
    // deleted, so the playlist slides as a live station's does.
    ChildProcess packager(QStringLiteral("ffmpeg"),
                          QStringList{QStringLiteral("-nostdin"),
                                      QStringLiteral("-loglevel"),
                                      QStringLiteral("error"),
                                      QStringLiteral("-re"),
                                      QStringLiteral("-f"),
                                      QStringLiteral("lavfi"),
                                      QStringLiteral("-i"),
                                      QStringLiteral("sine=frequency=440:sample_rate=44100"),
                                      QStringLiteral("-c:a"),
                                      QStringLiteral("aac"),
                                      QStringLiteral("-b:a"),
                                      QStringLiteral("96k"),
                                      QStringLiteral("-f"),
                                      QStringLiteral("hls"),
                                      QStringLiteral("-hls_time"),
                                      QStringLiteral("1"),
                                      QStringLiteral("-hls_list_size"),
                                      QStringLiteral("6"),
                                      QStringLiteral("-hls_flags"),
                                      QStringLiteral("delete_segments")} +
                              GetParam().muxer +
                              QStringList{root.filePath(QStringLiteral("live.m3u8"))});
    ASSERT_TRUE(packager.Start());
    NginxServer nginx(root.path());
    ASSERT_TRUE(nginx.IsRunning()) << nginx.Log().toStdString();
    // Joined in the middle, as a listener joins a station: the first segments
    // listed are no longer the stream's first.
    ASSERT_TRUE(WaitUntil(
        [&] {
            QFile playlist(root.filePath(QStringLiteral("live.m3u8")));
            // Ready once the playlist no longer starts at sequence 0 and segment 4 exists: .m4s
            // for fMP4 and .ts otherwise. The player then joins a stream already under way.
            return playlist.open(QIODevice::ReadOnly) &&
                   !playlist.readAll().contains("#EXT-X-MEDIA-SEQUENCE:0\n") &&
                   QFile::exists(
                       root.filePath(QStringLiteral("live4.") +
                                     QLatin1String(GetParam().muxer.isEmpty() ? "ts" : "m4s")));
        },
        30s));

    PlayerHarness harness;
    std::optional<SampleSink::Clock::time_point> said_playing;
    // Stores the first moment the player reports Playing. Using the player as context ties the
    // connection to the player's lifetime.
    QObject::connect(&harness.Player(), &PlayerControl::StatusChange, &harness.Player(), [&] {
        if (harness.Player().State() == PlayState::Playing && !said_playing) {
            said_playing = SampleSink::Clock::now();
        }
    });
    harness.Player().SetUrl(nginx.Url(QStringLiteral("/live.m3u8")).toString());
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Playing, 0, kOpenDeadline))
        << Describe(harness);
    ASSERT_TRUE(harness.WaitForSound(kSoundDeadline)) << "no sound; " << Describe(harness);
    // The first samples reach the output as the pipeline starts, a moment
    // after it says so: not seconds later.
    ASSERT_TRUE(said_playing && harness.Sink().FirstSound());
    // Sound may come before the report, which gives a negative difference, but not 500 ms or more
    // after it.
    EXPECT_LT(*harness.Sink().FirstSound() - *said_playing, 500ms)
        << "said playing before any sound";
    // And it goes on playing in real time, rather than running dry and
    // reconnecting every few seconds.
    const std::size_t playing = harness.States().size();
    const double received = harness.Sink().SecondsReceived();
    // Over 8 s with no new state, more than 7 s of audio must arrive, so playback keeps pace with
    // real time instead of running dry and reconnecting.
    EXPECT_FALSE(harness.WaitForStateCount(playing + 1, 8s)) << Describe(harness);
    EXPECT_GT(harness.Sink().SecondsReceived() - received, 7.0) << Describe(harness);
    EXPECT_TRUE(harness.WaitForSound(1s)) << Describe(harness);
}

INSTANTIATE_TEST_SUITE_P(Segments, PlaysHlsFromNginx,
                         ::testing::Values(HlsFlavour{"mpeg_ts", {}},
                                           HlsFlavour{"fragmented_mp4",
                                                      {QStringLiteral("-hls_segment_type"),
                                                       QStringLiteral("fmp4")}}),
                         [](const auto& row) { return std::string(row.param.name); });

// HLS and other streams play on different pipelines; the output, and the
// volume set on it, go along from one to the other.
TEST(PlaysHlsFromNginxAndBack, OneOutputAndOneVolumeAcrossStations) {
    QTemporaryDir root;
    // A finished fMP4 HLS rendition of the tone, so this station is served by nginx alone.
    ASSERT_TRUE(
        RunFfmpeg({QStringLiteral("-i"), ToneMp3(), QStringLiteral("-c:a"), QStringLiteral("aac"),
                   QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"),
                   QStringLiteral("2"), QStringLiteral("-hls_playlist_type"), QStringLiteral("vod"),
                   QStringLiteral("-hls_segment_type"), QStringLiteral("fmp4"),
                   root.filePath(QStringLiteral("vod.m3u8"))}));
    NginxServer nginx(root.path());
    ASSERT_TRUE(nginx.IsRunning()) << nginx.Log().toStdString();
    StreamServer server;
    ASSERT_TRUE(server.Start());
    const QString hls = nginx.Url(QStringLiteral("/vod.m3u8")).toString();
    const QString plain = server.Url(QStringLiteral("/paced"));

    PlayerHarness harness;
    // Going plain, HLS, plain, HLS crosses from one pipeline to the other in each direction twice.
    for (const QString& url : {plain, hls, plain, hls}) {
        SCOPED_TRACE(url.toStdString());
        harness.Sink().Reset();
        // Waits from the current count, so the Playing of the station before does not count.
        const std::size_t before = harness.States().size();
        harness.Player().SetUrl(url);
        ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Playing, before, kOpenDeadline))
            << Describe(harness);
        EXPECT_TRUE(harness.WaitForSound(kSoundDeadline)) << Describe(harness);
    }
    // Volume 0 is set while the HLS pipeline plays and must still hold after switching to the
    // plain stream.
    harness.Player().SetVolume(0);
    const std::size_t before = harness.States().size();
    harness.Player().SetUrl(plain);
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Playing, before, kOpenDeadline))
        << Describe(harness);
    // Reset after Playing, so the silence check covers only the new pipeline's output.
    harness.Sink().Reset();
    // At least a second of samples must arrive, so silence means scaled output, not missing
    // output.
    EXPECT_TRUE(WaitUntil([&] { return harness.Sink().SecondsReceived() > 1.0; }, 5s));
    EXPECT_LT(harness.Sink().RecentPeak(1s), SampleSink::kSilence) << "volume 0 lost on the way";
}

// ---- the demo Icecast --------------------------------------------------------

class PlaysFromIcecast : public ::testing::TestWithParam<Address> {
protected:
    // Started once for all mounts; SetUp turns a failed start into a failure in each test.
    static void SetUpTestSuite() {
        icecast_ = new DemoServer;
        started_ = icecast_->Start();
    }
    static void TearDownTestSuite() {
        delete icecast_;
        icecast_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(started_) << "the demo Icecast did not start"; }

    static inline DemoServer* icecast_ = nullptr;
    static inline bool started_ = false;
};

TEST_P(PlaysFromIcecast, ConnectsPlaysAndStops) {
    PlayerHarness harness;
    PlayThenStop(harness, icecast_->Url(QString::fromLatin1(GetParam().path)));
    // The demo mounts carry a station name that the player must pick up.
    EXPECT_FALSE(harness.Player().StationName().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Mounts, PlaysFromIcecast,
                         ::testing::Values(Address{"mp3", "/sine.mp3"},
                                           Address{"ogg_vorbis", "/surf.ogg"},
                                           Address{"aac", "/beep.aac"},
                                           Address{"icecast_own_m3u", "/sine.mp3.m3u"},
                                           Address{"pls_in_web_root", "/lounge.pls"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A source client of the test's own on the demo Icecast: a 440 Hz sine as MP3,
// paced in real time as a live encoder sends it.
std::unique_ptr<ChildProcess> FeedMount(const DemoServer& icecast, const QString& mount) {
    // -flush_packets 1 hands each MP3 packet on at once, and the SourceUrl output makes ffmpeg the
    // mount's source client.
    auto feed = std::make_unique<ChildProcess>(
        QStringLiteral("ffmpeg"),
        QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                    QStringLiteral("error"), QStringLiteral("-re"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=frequency=440:sample_rate=44100"), QStringLiteral("-c:a"),
                    QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                    QStringLiteral("-flush_packets"), QStringLiteral("1"),
                    QStringLiteral("-content_type"), QStringLiteral("audio/mpeg"),
                    QStringLiteral("-f"), QStringLiteral("mp3"), icecast.SourceUrl(mount)});
    // nullptr if ffmpeg could not be started; callers assert on it.
    return feed->Start() ? std::move(feed) : nullptr;
}

// Icecast answers 404 for a mount while its source restarts. A station that has
// played keeps trying through those answers, with the back-off, and plays again
// once the source is back.
TEST(Faults, IcecastSourceRestartingAnswers404AndTheStationPlaysAgain) {
    DemoServer icecast;
    ASSERT_TRUE(icecast.Start());
    const QString mount = QStringLiteral("/restarting.mp3");
    auto feed = FeedMount(icecast, mount);
    ASSERT_TRUE(feed);
    PlayerHarness harness;
    // The mount appears a moment after the source connects; until then it is a
    // station that never played, refused at once.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Each attempt sets the address again and waits for playing or ready. Ready means the
            // mount was not there yet, so the outer WaitUntil tries again until it plays or its
            // deadline passes.
            const std::size_t from = harness.States().size();
            harness.Player().SetUrl(icecast.Url(mount));
            WaitUntil(
                [&] {
                    return harness.States().size() > from && (harness.States().back() == kPlaying ||
                                                              harness.States().back() == kReady);
                },
                kOpenDeadline);
            return harness.States().back() == kPlaying;
        },
        kOpenDeadline))
        << Describe(harness);
    ASSERT_TRUE(harness.WaitForSound(kSoundDeadline)) << Describe(harness);
    const std::size_t before = harness.States().size();

    // Destroying the feed takes the source away, and the mount with it.
    feed.reset();
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Transitioning, before, 5s))
        << Describe(harness);
    // The player must be seeing Icecast's 404 while it keeps retrying.
    EXPECT_TRUE(
        WaitUntil([&] { return harness.Player().LastError().contains(QStringLiteral("404")); }, 5s))
        << Describe(harness);
    // Down for a while: the 404s go on, and so does the player.
    EXPECT_FALSE(WaitUntil([&] { return harness.States().back() != kTransitioning; }, 3s))
        << Describe(harness);

    harness.Sink().Reset();
    const std::size_t down = harness.States().size();
    // A new source on the same mount; the player must find it again through its own retries.
    feed = FeedMount(icecast, mount);
    ASSERT_TRUE(feed);
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Playing, down, kOpenDeadline))
        << Describe(harness);
    EXPECT_TRUE(harness.WaitForSound(kSoundDeadline)) << Describe(harness);
    const std::vector<int> after(harness.States().begin() + static_cast<std::ptrdiff_t>(before),
                                 harness.States().end());
    // No ready since the source went away: the 404s were retried, not treated as final as they are
    // for a station that never played.
    EXPECT_EQ(std::count(after.begin(), after.end(), kReady), 0) << Describe(harness);
}

}  // namespace
}  // namespace kavro::test
