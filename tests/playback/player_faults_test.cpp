// The player pushed past what a station list or the machine should give it:
// bus messages that must not pile up, a stream mistaken for video, addresses
// that are no station, a GStreamer installation that lacks an element, and a
// desktop with no sound output. Real servers and real GStreamer throughout.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gst/gst.h>

#include "core/error.h"
#include "element_watch.h"
#include "playback/media_player.h"
#include "player_harness.h"
#include "servers.h"
#include "wait.h"

namespace kavro::test {
namespace {

using namespace std::chrono_literals;

// The int values the recorded state lists are compared against: the harness and the StatusChange
// handlers below store each state as an int, so a whole sequence is checked with one vector
// comparison.
constexpr int kTransitioning = 9;
constexpr int kReady = 10;

// Builds the text appended to failed assertions, the recorded states in order and then the
// player's last error, e.g. states [9 10 ], last error "…"; each state is followed by a space, the
// last one included.
std::string Describe(PlayerHarness& harness) {
    std::string states;
    for (const int state : harness.States()) {
        states += std::to_string(state) + " ";
    }
    return "states [" + states + "], last error \"" + harness.Player().LastError().toStdString() +
           "\"";
}

// ---- bus messages ----------------------------------------------------------

// GstMessages alive in this process, as GStreamer's leaks tracer counts them
// (playback_test_main turns it on for messages); -1 when it is not running.
int LiveMessages() {
    // Starts at -1 so that a process without the leaks tracer reads as not running rather than as
    // zero messages.
    int count = -1;
    // The returned list holds a reference to each active tracer; the g_list_free_full at the end
    // drops them.
    GList* tracers = gst_tracing_get_active_tracers();
    for (GList* item = tracers; item != nullptr; item = item->next) {
        // Only the leaks tracer answers the get-live-objects action signal, so the other active
        // tracers are skipped by their type name.
        if (g_strcmp0(G_OBJECT_TYPE_NAME(item->data), "GstLeaksTracer") != 0) {
            continue;
        }
        GstStructure* live = nullptr;
        // The action signal hands back a structure the caller owns, which is freed right after it
        // is read.
        g_signal_emit_by_name(item->data, "get-live-objects", &live);
        if (live != nullptr) {
            const GValue* list = gst_structure_get_value(live, "live-objects-list");
            // A reply without the list field counts as zero live messages, not as -1.
            count = list != nullptr ? static_cast<int>(gst_value_list_get_size(list)) : 0;
            gst_structure_free(live);
        }
    }
    g_list_free_full(tracers, gst_object_unref);
    return count;
}

TEST(BusMessages, NoneOutliveThePlayerThatReceivedThem) {
    // The baseline is taken before any player exists, so messages already alive from GStreamer's
    // setup or earlier tests are not counted; only the difference is checked.
    const int before = LiveMessages();
    ASSERT_GE(before, 0) << "GStreamer's leaks tracer is not running";
    // ICY titles, state changes, buffering, stream status: thousands a minute.
    StreamServer server({QStringLiteral("--title"), QStringLiteral("One"),
                         QStringLiteral("--title"), QStringLiteral("Two"),
                         QStringLiteral("--title-interval"), QStringLiteral("0.5")});
    ASSERT_TRUE(server.Start());
    {
        PlayerHarness harness;
        // Two rounds, so that messages from a stopped pipeline and from a restarted one must both
        // be released; the sink is reset so the second WaitForSound waits for new sound.
        for (int round = 0; round < 2; ++round) {
            harness.Player().SetUrl(server.Url(QStringLiteral("/icy")));
            ASSERT_TRUE(harness.WaitForSound(20s)) << Describe(harness);
            // A predicate that is never true makes WaitUntil simply run the event loop for two
            // seconds, letting titles and other bus messages reach the player while it plays.
            WaitUntil([] { return false; }, 2s);
            harness.Player().Stop();
            harness.Sink().Reset();
        }
    }
    WaitUntil([] { return false; }, 300ms);  // what was posted to this thread runs or goes
    // The harness, and with it the player, was destroyed at the end of the block above, so any
    // message still counted here outlived it.
    EXPECT_EQ(LiveMessages() - before, 0);
}

// ---- a stream that is taken for video ---------------------------------------

class VisualStream : public ::testing::TestWithParam<const char*> {};

// H.264 is what typefinding made of a station's stripped ICY stream; MPEG-2
// video is the other elementary video stream a server may send.
TEST_P(VisualStream, IsRefusedWithoutBuildingAVideoBranch) {
    // The temporary folder and the encoded file are removed when the test ends.
    QTemporaryDir docroot;
    const QString file = docroot.filePath(QStringLiteral("video"));
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // ffmpeg encodes three seconds of test pattern with the codec under test and writes a bare
    // elementary stream (muxer h264 for libx264, mpeg2video otherwise), so no container marks it
    // as video.
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc=size=320x240:rate=25:duration=3"), QStringLiteral("-c:v"),
         QString::fromLatin1(GetParam()), QStringLiteral("-f"),
         QString::fromLatin1(GetParam()) == QLatin1String("libx264") ? QStringLiteral("h264")
                                                                     : QStringLiteral("mpeg2video"),
         QStringLiteral("-y"), file});
    // A failed start, a timeout or a nonzero exit from ffmpeg all stop the test here.
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    // The server's --type option gives the file the content type application/octet-stream, so only
    // typefinding on the bytes can decide what the stream is.
    StreamServer server({QStringLiteral("--docroot"), docroot.path(), QStringLiteral("--type"),
                         QStringLiteral("video=application/octet-stream")});
    ASSERT_TRUE(server.Start());

    ElementWatch watch;
    PlayerHarness harness;
    harness.Player().SetUrl(server.Url(QStringLiteral("/files/video")));
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Ready, 0, 20s)) << Describe(harness);
    // Exactly one transition and then back to Ready: the stream is refused without ever reporting
    // a playing state in between.
    EXPECT_EQ(harness.States(), (std::vector<int>{kTransitioning, kReady})) << Describe(harness);
    EXPECT_FALSE(harness.Player().LastError().isEmpty());
    std::string visual;
    // Any video element the watch saw being made means the refusal came too late, after a video
    // branch was built.
    for (const std::string& name : watch.VisualMade()) {
        visual += name + " ";
    }
    EXPECT_TRUE(visual.empty()) << "video elements made: " << visual;
    // Guards the check above, since a watch that saw no element at all would leave the video list
    // empty regardless.
    EXPECT_FALSE(watch.Made().empty()) << "the watch saw no element at all";
}

// Names each case after its codec, e.g.
// Codecs/VisualStream.IsRefusedWithoutBuildingAVideoBranch/libx264.
INSTANTIATE_TEST_SUITE_P(Codecs, VisualStream, ::testing::Values("libx264", "mpeg2video"),
                         [](const auto& row) { return std::string(row.param); });

// ---- addresses that are no station ------------------------------------------

TEST(StationAddress, OnlyStreamsAreOpenedAndLocalFilesOnlyWhenAllowed) {
    const QString tone = QUrl::fromLocalFile(ToneMp3()).toString();
    // Each row pairs an address with a fragment that the thrown Error's message must contain.
    const struct {
        const char* name;
        QString address;
        const char* reason;
    } refused[] = {
        {"standard input", QStringLiteral("fd://0"), "fd://0"},
        {"listening on every interface", QStringLiteral("udp://0.0.0.0:5004"), "udp://"},
        {"a local file from a list off the network", tone, "local file"},
        {"inline data", QStringLiteral("data:audio/mpeg;base64,AAAA"), "data:"},
        {"an application's own source", QStringLiteral("appsrc://"), "appsrc"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        // A fresh harness per row, so states from one address cannot show up in the next row's
        // checks.
        PlayerHarness harness;
        try {
            // Refusal is an Error thrown by SetUrl; reaching the next line means the address was
            // accepted.
            harness.Player().SetUrl(row.address);
            ADD_FAILURE() << "opened";
        } catch (const Error& error) {
            EXPECT_TRUE(error.Message().contains(QString::fromLatin1(row.reason)))
                << error.Message().toStdString();
        }
        // A refused address leaves no state change behind, so it is turned away before any
        // pipeline starts.
        EXPECT_TRUE(harness.States().empty()) << Describe(harness);
        // No sound for 300 ms confirms that nothing went on playing after the refusal.
        EXPECT_FALSE(WaitUntil([&] { return harness.Sink().FirstSound().has_value(); }, 300ms));
    }

    // A list the user chose on this machine may name local files.
    PlayerHarness harness;
    // Set before SetUrl, so the same address refused in the table is now opened and must sound.
    harness.Player().SetLocalFilesAllowed(true);
    harness.Player().SetUrl(tone);
    EXPECT_TRUE(harness.WaitForSound(20s)) << Describe(harness);
}

// ---- no sound output ----------------------------------------------------------

// Sets environment variables for as long as it lives.
class ScopedEnvironment {
public:
    // Records the earlier value and whether the variable existed at all, so a variable that was
    // unset is unset again rather than left empty.
    void Set(const char* name, const QByteArray& value) {
        saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        // Undoing in reverse order means a variable set twice ends with its value from before the
        // first Set.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->was_set) {
                qputenv(it->name, it->value);
            } else {
                qunsetenv(it->name);
            }
        }
    }

private:
    struct Saved {
        // Only the pointer is kept, so the name must outlive the object; the callers pass string
        // literals.
        const char* name;
        QByteArray value;
        bool was_set;
    };
    std::vector<Saved> saved_;
};

TEST(SoundOutput, NoneWorkingIsAFailedStartWithTheReason) {
    QTemporaryDir empty;
    // An empty asound.conf, so ALSA is given no device configuration at all.
    QFile alsa_config(empty.filePath(QStringLiteral("asound.conf")));
    ASSERT_TRUE(alsa_config.open(QIODevice::WriteOnly));
    alsa_config.close();
    ScopedEnvironment environment;
    // No sound server, no ALSA device, no JACK server started on demand.
    environment.Set("PULSE_SERVER", QFile::encodeName(empty.filePath(QStringLiteral("none"))));
    environment.Set("ALSA_CONFIG_PATH", QFile::encodeName(alsa_config.fileName()));
    environment.Set("JACK_NO_START_SERVER", "1");
    StreamServer server;
    ASSERT_TRUE(server.Start());

    // A bare MediaPlayer instead of the harness, so the output is not the harness's test sink.
    MediaPlayer player;  // the desktop's own output
    std::vector<int> states;
    // The player is the connection's context object, so the connection ends with it; each status
    // change records the state at that moment.
    QObject::connect(&player, &PlayerControl::StatusChange, &player,
                     [&] { states.push_back(static_cast<int>(player.State())); });
    player.SetUrl(server.Url(QStringLiteral("/paced")));
    ASSERT_TRUE(WaitUntil([&] { return player.State() == PlayState::Ready; }, 20s))
        << "state " << static_cast<int>(player.State());
    // One transition and then Ready again: a start that failed instead of a player stuck in
    // transition.
    EXPECT_EQ(states, (std::vector<int>{kTransitioning, kReady}));
    EXPECT_TRUE(player.LastError().contains(QStringLiteral("No sound output")))
        << player.LastError().toStdString();
    // Two seconds with no further status change shows that no automatic retry followed the
    // failure.
    EXPECT_FALSE(WaitUntil([&] { return states.size() > 2; }, 2s)) << "it tried again";
}

// ---- a GStreamer installation that lacks an element ----------------------------

struct MissingPlugin {
    // Suffix of the test name, and the package is what the failure reason must tell the user to
    // install.
    const char* name;
    const char* plugin;   // left out of the plugin folder
    const char* element;  // the first element the player then lacks
    const char* package;
};

// Lets gtest print a row by its plugin name instead of raw bytes.
void PrintTo(const MissingPlugin& row, std::ostream* out) {
    *out << row.plugin;
}

class MissingElement : public ::testing::TestWithParam<MissingPlugin> {};

// Runs the DISABLED_ case below in a child process whose GStreamer sees every
// installed plugin but one, through a registry of its own.
TEST_P(MissingElement, PlayerRunsAndEveryStartSaysWhatToInstall) {
    // The folder of the installed playback plugin is taken as the folder of all system plugins.
    GstPlugin* playback = gst_registry_find_plugin(gst_registry_get(), "playback");
    ASSERT_NE(playback, nullptr);
    const QString plugin_dir =
        QFileInfo(QFile::decodeName(gst_plugin_get_filename(playback))).path();
    // The plugin's filename was already copied into a QString, so the reference can be dropped
    // here.
    gst_object_unref(playback);
    QTemporaryDir dir;
    QDir plugins(dir.filePath(QStringLiteral("plugins")));
    ASSERT_TRUE(plugins.mkpath(QStringLiteral(".")));
    const QString left_out = QStringLiteral("libgst%1.so").arg(QLatin1String(GetParam().plugin));
    // Every installed plugin except the left-out one is symlinked into the new folder.
    for (const QFileInfo& file : QDir(plugin_dir).entryInfoList({QStringLiteral("*.so")})) {
        if (file.fileName() != left_out) {
            QFile::link(file.absoluteFilePath(), plugins.filePath(file.fileName()));
        }
    }
    ASSERT_FALSE(plugins.exists(left_out));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The system path points only at the link folder and the user paths are emptied, so the child
    // scans exactly those plugins.
    environment.insert(QStringLiteral("GST_PLUGIN_SYSTEM_PATH_1_0"), plugins.path());
    environment.insert(QStringLiteral("GST_PLUGIN_PATH_1_0"), QString());
    environment.insert(QStringLiteral("GST_PLUGIN_PATH"), QString());
    // A registry file of its own, so the child cannot reuse a cached registry that still lists the
    // left-out plugin.
    environment.insert(QStringLiteral("GST_REGISTRY_1_0"),
                       dir.filePath(QStringLiteral("registry.bin")));
    // Passes element and package separated by a space, e.g. "volume gstreamer1.0-plugins-base",
    // which the child splits back into two.
    environment.insert(QStringLiteral("KAVRO_EXPECT_MISSING"),
                       QStringLiteral("%1 %2").arg(QLatin1String(GetParam().element),
                                                   QLatin1String(GetParam().package)));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The same test binary is run again with only the disabled case selected.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=DISABLED_WithoutAnElement.*")});
    // Up to 90 seconds, since the child first scans every linked plugin into its new registry.
    ASSERT_TRUE(child.waitForFinished(90000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The passed line proves the filter matched and one test ran; a zero exit code alone would
    // also hold if no test had run.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, MissingElement,
    ::testing::Values(
        MissingPlugin{"playbin", "playback", "playbin", "gstreamer1.0-plugins-base"},
        MissingPlugin{"volume", "volume", "volume", "gstreamer1.0-plugins-base"},
        MissingPlugin{"queue_and_fakesink", "coreelements", "fakesink", "libgstreamer1.0-0"},
        MissingPlugin{"audio_output", "autodetect", "autoaudiosink", "gstreamer1.0-plugins-good"}),
    [](const auto& row) { return std::string(row.param.name); });

// Only in the child that MissingElement starts.
TEST(DISABLED_WithoutAnElement, PlayerIsMadeAndEveryStartFailsWithTheReason) {
    const QStringList expected =
        QString::fromUtf8(qgetenv("KAVRO_EXPECT_MISSING")).split(QLatin1Char(' '));
    // Anything other than two words means the test was started without the parent's environment.
    ASSERT_EQ(expected.size(), 2);
    MediaPlayer player;  // must not throw or abort
    const QString reason = player.UnavailableReason();
    // The reason must name the missing element as "<element> element" and the package that
    // provides it.
    EXPECT_TRUE(reason.contains(QStringLiteral("%1 element").arg(expected[0])))
        << reason.toStdString();
    EXPECT_TRUE(reason.contains(expected[1])) << reason.toStdString();
    std::vector<int> states;
    QObject::connect(&player, &PlayerControl::StatusChange, &player,
                     [&] { states.push_back(static_cast<int>(player.State())); });
    // Play with no station chosen still sets the last error to the unavailable reason.
    player.Play();  // before any station was chosen
    EXPECT_EQ(player.LastError(), reason);
    // The volume is still stored and reported without a working pipeline.
    player.SetVolume(30);
    EXPECT_EQ(player.Volume(), 30);
    // Setting an address neither throws nor leaves Ready; the start fails with the same reason.
    player.SetUrl(QStringLiteral("http://127.0.0.1:9/live"));
    EXPECT_EQ(player.State(), PlayState::Ready);
    EXPECT_EQ(player.LastError(), reason);
    player.Stop();
    player.Play();
    EXPECT_EQ(player.State(), PlayState::Ready);
    EXPECT_EQ(player.LastError(), reason);
    // Only three status changes were recorded, so SetUrl itself emitted none.
    EXPECT_EQ(states, (std::vector<int>{kReady, 1, kReady}));  // Play, Stop, Play
}

}  // namespace
}  // namespace kavro::test
