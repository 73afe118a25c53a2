/*
 * Runs StreamResolution against a made-up world, a map from address to Resource, through the
 * Resolve driver. Resolve answers each ResolveStep by looking up the step's address and reporting
 * the outcome through FetchFailed, FetchedStream, FetchedBody or OpenFailed, and it logs one line
 * per step. The loop ends on play, Retry or GiveUp. Table cases compare the whole log, or only its
 * last line, so a change in step order shows up as a diff. Further tests check the fetch and time
 * limits, how EndsSession depends on MarkPlayed and BeginSession, and how SortStreamError sorts
 * engine errors.
 */
#include "core/stream_resolution.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using namespace std::chrono_literals;

// One address as the resolution meets it.
struct Resource {
    // Resolve uses emptiness to choose the reply: an empty body answers a Fetch with
    // FetchedStream, and a non-empty one goes to FetchedBody with content_type.
    QByteArray body;  // what a fetch reads; empty: an audio stream
    QByteArray content_type = {};
    // 0 means the fetch succeeds. An address missing from the world also fails its fetch, but with
    // status 0.
    int fetch_status = 0;                            // 400 and up: the fetch fails with this answer
    std::optional<StreamFailure> open_failure = {};  // none: it plays
    // Such a resource fails an Open that trusts the Content-Type with forced_caps set, so the
    // expected log shows a second Open marked " sniffed".
    bool needs_sniffing = false;                     // plays only once its Content-Type is ignored
};

using World = std::map<std::string, Resource>;
using Log = std::vector<std::string>;

// Only the text is set and the other fields keep their defaults; the tests expect it to give up a
// never-played station and retry a played one.
StreamFailure Unreachable() {
    return StreamFailure{QStringLiteral("connection refused")};
}

// Permanent and refused by the server: EndsSession is true for it only until MarkPlayed.
StreamFailure NotFound() {
    StreamFailure failure{QStringLiteral("404"), true};
    failure.refused_by_server = true;
    return failure;
}

// Permanent with maybe_playlist set, which the Rounds cases expect to make the resolution fetch
// the same address and read it as a playlist.
StreamFailure NoDecoder() {
    StreamFailure failure{QStringLiteral("no decoder"), true};
    failure.maybe_playlist = true;
    return failure;
}

// Entries are numbered from 1, e.g. {"a", "b"} gives "[playlist]\nFile1=a\nFile2=b\n".
Resource Pls(const std::vector<std::string>& entries) {
    QByteArray body = "[playlist]\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        body +=
            "File" + QByteArray::number(i + 1) + "=" + QByteArray::fromStdString(entries[i]) + "\n";
    }
    return Resource{body, "audio/x-scpls"};
}

// Empty body and no open failure: a fetch reports it as a stream and an open plays it.
Resource Stream() {
    return Resource{};
}

// The body stays empty, so a fetch of this address still reports a stream; only the Open fails.
Resource Failing(StreamFailure failure) {
    Resource resource;
    resource.open_failure = std::move(failure);
    return resource;
}

// Follows the steps against `world` until something plays or the round ends,
// `tick` passing between two steps; one line a step.
Log Resolve(const World& world, const std::string& start, bool played_before,
            std::chrono::microseconds tick = 10ms) {
    // BeginSession comes before MarkPlayed because BeginSession clears the played state, as
    // EndsSession checks below.
    StreamResolution resolution;
    resolution.BeginSession();
    if (played_before) {
        resolution.MarkPlayed();
    }
    // The clock starts at its epoch; only the differences built up by `tick` matter.
    StreamResolution::Clock now{};
    Log log;
    ResolveStep step = resolution.StartRound(QUrl(QString::fromStdString(start)), now);
    // The 100-line cap stops a resolution that never ends its round, and the "runaway" line then
    // fails every expectation.
    while (log.size() < 100) {
        // Time advances before each reply, so every reported outcome is one tick after the step it
        // answers.
        now += tick;
        const std::string address = step.url.toString().toStdString();
        const auto found = world.find(address);
        // An unknown address fails to open as unreachable.
        const Resource resource = found == world.end() ? Failing(Unreachable()) : found->second;
        switch (step.kind) {
            case ResolveStep::Kind::Fetch:
                log.push_back("fetch " + address);
                // A missing address reports status 0, so a 403 or 503 from the world can be told
                // apart from no answer at all.
                if (found == world.end() || resource.fetch_status >= 400) {
                    step = resolution.FetchFailed(QStringLiteral("fetch failed"),
                                                  resource.fetch_status, now);
                } else if (resource.body.isEmpty()) {
                    step = resolution.FetchedStream(now);
                } else {
                    step =
                        resolution.FetchedBody(resource.body, resource.content_type, step.url, now);
                }
                break;
            case ResolveStep::Kind::Open: {
                // The suffixes record the step's flags: " hls" when it is opened as HLS, "
                // sniffed" when the Content-Type is not trusted.
                log.push_back("open " + address + (step.hls ? " hls" : "") +
                              (step.trust_content_type ? "" : " sniffed"));
                std::optional<StreamFailure> failure = resource.open_failure;
                // Simulates a stream that only plays once its declared type is ignored.
                if (!failure && resource.needs_sniffing && step.trust_content_type) {
                    failure = StreamFailure{QStringLiteral("wrong type")};
                    failure->forced_caps = true;
                }
                if (!failure) {
                    log.push_back("plays");
                    return log;
                }
                step = resolution.OpenFailed(*failure, now);
                break;
            }
            // Retry and GiveUp both end the round; the reason becomes the last log line, which
            // most expectations check.
            case ResolveStep::Kind::Retry:
                log.push_back("retry: " + step.reason.toStdString());
                return log;
            case ResolveStep::Kind::GiveUp:
                log.push_back("give up: " + step.reason.toStdString());
                return log;
        }
    }
    log.push_back("runaway");
    return log;
}

// A chain of `length` playlists, each listing the next, the last a stream.
World Chain(int length) {
    // Chain(2) is 0.pls -> 1.pls -> 2.pls -> live, three playlists deep; Chain(3) adds a fourth,
    // which the cases expect to be rejected as too deep.
    World world;
    const auto name = [](int i) { return "http://h/" + std::to_string(i) + ".pls"; };
    for (int i = 0; i < length; ++i) {
        world[name(i)] = Pls({name(i + 1)});
    }
    world[name(length)] = Pls({"http://h/live"});
    world["http://h/live"] = Stream();
    return world;
}

// A playlist listing `width` playlists, each listing one dead stream.
World FanOut(int width) {
    // FanOut(40) is top.pls with 40 children, each listing a dead<i> address absent from the
    // world, so every open fails as unreachable.
    World world;
    std::vector<std::string> children;
    for (int i = 0; i < width; ++i) {
        children.push_back("http://h/c" + std::to_string(i) + ".pls");
        world[children.back()] = Pls({"http://h/dead" + std::to_string(i)});
    }
    world["http://h/top.pls"] = Pls(children);
    return world;
}

TEST(StreamResolution, Rounds) {
    // Each case gives the world, the start address, whether the station has played before, and the
    // full expected log.
    const struct {
        const char* name;
        World world;
        std::string start;
        bool played_before;
        Log expected;
    } cases[] = {
        {"a stream is opened without a fetch",
         {{"http://h/live", Stream()}},
         "http://h/live",
         false,
         {"open http://h/live", "plays"}},
        {"a playlist's entries in its order, nested ones first",
         {{"http://h/a.pls", Pls({"http://h/b.pls", "http://h/s3"})},
          {"http://h/b.pls", Pls({"http://h/s1", "http://h/s2"})},
          {"http://h/s3", Stream()}},
         "http://h/a.pls",
         false,
         {"fetch http://h/a.pls", "fetch http://h/b.pls", "open http://h/s1", "open http://h/s2",
          "open http://h/s3", "plays"}},
        {"a playlist that lists itself",
         {{"http://h/a.pls", Pls({"http://h/a.pls"})}},
         "http://h/a.pls",
         false,
         {"fetch http://h/a.pls",
          "give up: The playlist http://h/a.pls lists only addresses already tried"}},
        {"an address listed twice is tried once",
         {{"http://h/a.pls", Pls({"http://h/b.pls", "http://h/x"})},
          {"http://h/b.pls", Pls({"http://h/x"})}},
         "http://h/a.pls",
         false,
         {"fetch http://h/a.pls", "fetch http://h/b.pls", "open http://h/x",
          "give up: connection refused"}},
        {"playlists nested three deep still play",
         Chain(2),
         "http://h/0.pls",
         false,
         {"fetch http://h/0.pls", "fetch http://h/1.pls", "fetch http://h/2.pls",
          "open http://h/live", "plays"}},
        {"a fourth playlist is too deep",
         Chain(3),
         "http://h/0.pls",
         false,
         {"fetch http://h/0.pls", "fetch http://h/1.pls", "fetch http://h/2.pls",
          "fetch http://h/3.pls", "give up: Playlists nest too deep at http://h/3.pls"}},
        {"only local files and odd schemes listed",
         {{"http://h/a.pls", Pls({"file:///etc/passwd", "fd://0", "udp://0.0.0.0:5004"})}},
         "http://h/a.pls",
         false,
         {"fetch http://h/a.pls", "give up: The playlist http://h/a.pls lists no stream"}},
        {"local files skipped, icy becomes http, rtsp opened as it is",
         {{"http://h/a.pls", Pls({"file:///etc/passwd", "icy://h/live", "rtsp://h/r"})},
          {"rtsp://h/r", Stream()}},
         "http://h/a.pls",
         false,
         {"fetch http://h/a.pls", "open http://h/live", "open rtsp://h/r", "plays"}},
        {"an HLS playlist goes to GStreamer whole",
         {{"http://h/x.m3u8", Resource{"#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nseg1.aac\n",
                                       "application/vnd.apple.mpegurl"}}},
         "http://h/x.m3u8",
         false,
         {"fetch http://h/x.m3u8", "open http://h/x.m3u8 hls", "plays"}},
        {"a wrong Content-Type is tried once more without it",
         {{"http://h/live", Resource{{}, {}, 0, std::nullopt, true}}},
         "http://h/live",
         false,
         {"open http://h/live", "open http://h/live sniffed", "plays"}},
        {"no decoder: the content is read as a playlist",
         {{"http://h/listen", Resource{"http://h/live\n", "text/plain", 0, NoDecoder()}},
          {"http://h/live", Stream()}},
         "http://h/listen",
         false,
         {"open http://h/listen", "fetch http://h/listen", "open http://h/live", "plays"}},
        {"no decoder and no playlist: GStreamer's reason stands",
         {{"http://h/listen", Failing(NoDecoder())}},
         "http://h/listen",
         false,
         {"open http://h/listen", "fetch http://h/listen", "give up: no decoder"}},
        {"a later entry's failure is the one reported",
         {{"http://h/a.pls", Pls({"http://h/gone", "http://h/down"})},
          {"http://h/gone", Failing(NotFound())}},
         "http://h/a.pls",
         false,
         {"fetch http://h/a.pls", "open http://h/gone", "open http://h/down",
          "give up: connection refused"}},
    };
    // SCOPED_TRACE names the failing case, since all of them share one EXPECT.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Resolve(test.world, test.start, test.played_before), test.expected);
    }
}

TEST(StreamResolution, FanOutStopsAtTheFetchLimit) {
    // The count of "fetch " lines must equal kMaxPlaylistFetches, and the round must give up
    // naming the top playlist.
    const Log log = Resolve(FanOut(40), "http://h/top.pls", false);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.starts_with("fetch "); }),
              StreamResolution::kMaxPlaylistFetches);
    EXPECT_EQ(log.back(),
              "give up: The playlists behind http://h/top.pls lead to more than 16 others");
    // The fetch count is per round: fifteen children is within it.
    EXPECT_EQ(Resolve(FanOut(15), "http://h/top.pls", false).back(), "give up: connection refused");
}

// A 10 s tick makes each step cost 10 s, so the 45 s limit ends FanOut(15) in fewer than eight
// lines. At the default tick the same world logs a fetch and an open for each of its 15 children.
TEST(StreamResolution, TimeLimitEndsTheRound) {
    const Log log = Resolve(FanOut(15), "http://h/top.pls", false, 10s);
    EXPECT_EQ(log.back(), "give up: No stream found behind http://h/top.pls within 45 s");
    EXPECT_LT(log.size(), 8U);
}

// A station that has played keeps trying through what looks final for a new
// one: a mount between two sources answers 404.
TEST(StreamResolution, FailuresEndTheSessionOrWait) {
    // The playlist has no body, only a failing status; 403 and 503 both surface as "fetch failed",
    // and only played_before decides between give up and retry.
    const auto refused_fetch = [](int status) {
        Resource playlist;
        playlist.fetch_status = status;
        return World{{"http://h/a.pls", playlist}};
    };
    const struct {
        const char* name;
        World world;
        std::string start;
        bool played_before;
        std::string expected;
    } cases[] = {
        {"never played, refused",
         {{"http://h/live", Failing(NotFound())}},
         "http://h/live",
         false,
         "give up: 404"},
        {"played, refused",
         {{"http://h/live", Failing(NotFound())}},
         "http://h/live",
         true,
         "retry: 404"},
        {"never played, unreachable", {}, "http://h/live", false, "give up: connection refused"},
        {"played, unreachable", {}, "http://h/live", true, "retry: connection refused"},
        {"played, nothing decodes it",
         {{"http://h/live", Failing(NoDecoder())}},
         "http://h/live",
         true,
         "give up: no decoder"},
        {"playlist 403, never played", refused_fetch(403), "http://h/a.pls", false,
         "give up: fetch failed"},
        {"playlist 403, played", refused_fetch(403), "http://h/a.pls", true, "retry: fetch failed"},
        {"playlist 503, never played", refused_fetch(503), "http://h/a.pls", false,
         "give up: fetch failed"},
        {"playlist 503, played", refused_fetch(503), "http://h/a.pls", true, "retry: fetch failed"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Resolve(test.world, test.start, test.played_before).back(), test.expected);
    }
}

// Refused ends the session only until MarkPlayed, undecodable ends it in both states here,
// unreachable never does, and BeginSession brings back the unplayed behaviour.
TEST(StreamResolution, EndsSession) {
    StreamResolution resolution;
    StreamFailure refused = NotFound();
    StreamFailure undecodable = NoDecoder();
    EXPECT_TRUE(resolution.EndsSession(refused));
    EXPECT_TRUE(resolution.EndsSession(undecodable));
    EXPECT_FALSE(resolution.EndsSession(Unreachable()));
    resolution.MarkPlayed();
    EXPECT_FALSE(resolution.EndsSession(refused));
    EXPECT_TRUE(resolution.EndsSession(undecodable));
    resolution.BeginSession();
    EXPECT_TRUE(resolution.EndsSession(refused));
}

// How an engine's error is sorted decides whether a station that has played is
// reconnected (refused by the server, or not final) or given up.
TEST(SortStreamError, Cases) {
    using Kind = StreamError::Kind;
    // The expected fields are the sorted failure's text, permanent, refused_by_server and
    // maybe_playlist, checked for each engine error, address and missing plugin name.
    const struct {
        const char* name;
        StreamError error;
        const char* address;
        const char* missing_plugin;
        const char* text;
        bool permanent;
        bool refused_by_server;
        bool maybe_playlist;
    } cases[] = {
        {"a 4xx answer is final, from the server",
         {QStringLiteral("Not Found"), 404},
         "http://h:8000/live",
         "",
         "The server answered 404 (Not Found) for http://h:8000/live",
         true,
         true,
         false},
        {"a 5xx answer may pass",
         {QStringLiteral("Unavailable"), 503},
         "http://h/live",
         "",
         "The server answered 503 (Unavailable) for http://h/live",
         false,
         true,
         false},
        {"refused over HTTP is the server's word",
         {QStringLiteral("Not there"), 0, Kind::Refused},
         "https://h/live",
         "",
         "Not there: https://h/live",
         true,
         true,
         false},
        {"refused over RTSP is final",
         {QStringLiteral("Not there"), 0, Kind::Refused},
         "rtsp://h/live",
         "",
         "Not there: rtsp://h/live",
         true,
         false,
         false},
        {"nothing decodes it: may be a playlist",
         {QStringLiteral("unknown type"), 0, Kind::NoDecoder},
         "http://h/listen",
         "",
         "Cannot play the format of http://h/listen: unknown type",
         true,
         false,
         true},
        {"the decoder it needs is named",
         {QStringLiteral("missing"), 0, Kind::NoDecoder},
         "http://h/live",
         "AAC decoder",
         "Cannot play http://h/live: no AAC decoder is installed",
         true,
         false,
         true},
        {"nothing arrived: the server is named, port and all",
         {QStringLiteral("Internal data stream error"), 0, Kind::Other, true},
         "http://h:8000/live",
         "",
         "Could not connect to h:8000",
         false,
         false,
         false},
        {"nothing arrived, default port",
         {QStringLiteral("Internal data stream error"), 0, Kind::Other, true},
         "http://h/live",
         "",
         "Could not connect to h",
         false,
         false,
         false},
        {"anything else passes with the engine's words",
         {QStringLiteral("Stream broke"), 0, Kind::Other, false},
         "http://h/live",
         "",
         "Stream broke (http://h/live)",
         false,
         false,
         false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const StreamFailure failure =
            SortStreamError(test.error, QUrl(QString::fromUtf8(test.address)),
                            QString::fromUtf8(test.missing_plugin));
        EXPECT_EQ(failure.text.toStdString(), test.text);
        EXPECT_EQ(failure.permanent, test.permanent);
        EXPECT_EQ(failure.refused_by_server, test.refused_by_server);
        EXPECT_EQ(failure.maybe_playlist, test.maybe_playlist);
    }
    // forced_caps is checked apart from the table: it must pass from the StreamError to the
    // StreamFailure.
    StreamError forced{QStringLiteral("not-negotiated")};
    forced.forced_caps = true;
    EXPECT_TRUE(SortStreamError(forced, QUrl(QStringLiteral("http://h/live")), {}).forced_caps);
}

}  // namespace
}  // namespace kavro
