// Starts an Icecast MP3 station again and again, as a listener does who presses
// Play and Stop, and watches every element GStreamer makes: typefinding that
// takes the stream's first bytes for video must never lead the player to build
// a video branch (a video decoder, or a display sink whose driver may crash the
// process). Prints the starts, how many played, and every video element made.
//   kavro_start_loop [--starts N] [--url URL]
// bench/playback/start-loop runs it under the sanitizer build with core dumps on.
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QStringList>

#include <gst/gst.h>

#include "element_watch.h"
#include "player_harness.h"
#include "servers.h"
#include "wait.h"

namespace kavro::test {
namespace {

using namespace std::chrono_literals;

int Run(int starts, QString url) {
    std::optional<DemoServer> demo;
    if (url.isEmpty()) {
        demo.emplace();
        if (!demo->Start()) {
            std::fprintf(stderr, "the demo Icecast did not start\n");
            return 1;
        }
        url = demo->Url(QStringLiteral("/sine.mp3"));
    }
    ElementWatch watch;
    PlayerHarness harness;
    int played = 0;
    std::map<std::string, int> errors;
    for (int start = 1; start <= starts; ++start) {
        const std::size_t before = harness.States().size();
        harness.Player().SetUrl(url);
        if (harness.WaitForStateAfter(PlayState::Playing, before, 20s)) {
            ++played;
            // A moment of sound, as a listener would hear before pressing Stop.
            WaitUntil([] { return false; }, 100ms);
        } else {
            ++errors[harness.Player().LastError().toStdString()];
        }
        harness.Player().Stop();
        if (start % 50 == 0) {
            std::printf("  %d starts, %d played, %zu video elements made\n", start, played,
                        watch.VisualMade().size());
            std::fflush(stdout);
        }
    }
    const auto visual = watch.VisualMade();
    std::printf("Starts of %s: %d, played %d, failed %d; video elements made: %zu\n",
                qPrintable(url), starts, played, starts - played, visual.size());
    for (const auto& [reason, count] : errors) {
        std::printf("  failed %d times: %s\n", count, reason.c_str());
    }
    std::map<std::string, int> made;
    for (const std::string& name : visual) {
        ++made[name];
    }
    for (const auto& [name, count] : made) {
        std::printf("  made %d times: %s\n", count, name.c_str());
    }
    return visual.empty() && played == starts ? 0 : 1;
}

}  // namespace
}  // namespace kavro::test

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    int starts = 300;
    QString url;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--starts")) {
            starts = arguments[i + 1].toInt();
        } else if (arguments[i] == QLatin1String("--url")) {
            url = arguments[i + 1];
        }
    }
    return kavro::test::Run(starts, url);
}
