// A player that records until the recording ends by itself, run by the playback
// tests in a child process under limits of their choosing (a largest file size,
// standing in for a full disk). Prints what happened as "key=value" lines:
//   kavro_recording_child URL FOLDER STATION
#include <cstdio>

#include <QCoreApplication>

#include <gst/gst.h>

#include "player_harness.h"
#include "wait.h"

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    using kavro::test::WaitUntil;
    QCoreApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: kavro_recording_child URL FOLDER STATION\n");
        return 2;
    }
    kavro::test::PlayerHarness harness;
    kavro::MediaPlayer& player = harness.Player();
    player.SetUrl(arguments[1]);
    if (!harness.WaitForSound(20s)) {
        std::printf("sound-before=0\n");
        return 1;
    }
    // One file, named after the title, if the stream sends one.
    WaitUntil([&] { return !player.Title().isEmpty(); }, 5s);
    player.StartRecording(arguments[2], arguments[3]);
    const bool ended = WaitUntil([&] { return !player.Recording(); }, 30s);
    const auto after = kavro::test::SampleSink::Clock::now();
    const bool sound = WaitUntil([&] { return harness.Sink().SoundSince(after); }, 5s);
    std::printf("sound-before=1\nended=%d\nsound-after=%d\nstate=%d\nerror=%s\n", ended ? 1 : 0,
                sound ? 1 : 0, static_cast<int>(player.State()),
                player.RecordingError().toUtf8().constData());
    return 0;
}
