// The player's playlist fetch is the program's second HTTP stack: servers must see
// the same program in it as in the station-list download.
#include "playback/playlist_fetcher.h"

#include <optional>

#include <gtest/gtest.h>

#include "net/http_client.h"
#include "scripted_server.h"
#include "wait.h"

namespace kavro {
namespace {

using namespace std::chrono_literals;

TEST(PlaylistFetch, IntroducesTheProgramAsTheListDownloadDoes) {
    test::ScriptedServer server([](QTcpSocket& client) {
        client.write(
            "HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\nContent-Length: 24\r\n"
            "\r\nhttp://127.0.0.1:1/live\n");
    });
    PlaylistFetcher fetcher;
    std::optional<FetchResult> result;
    fetcher.Fetch(server.Url(QStringLiteral("/station.m3u")), 10s,
                  [&result](FetchResult fetched) { result = std::move(fetched); });
    ASSERT_TRUE(test::WaitUntil([&result] { return result.has_value(); }));
    ASSERT_EQ(result->outcome, FetchResult::Outcome::Body) << result->error.toStdString();
    EXPECT_EQ(result->body, "http://127.0.0.1:1/live\n");

    const QByteArray agent = "\r\nUser-Agent: " + HttpSettings().user_agent + "\r\n";
    EXPECT_TRUE(server.Request().contains(agent)) << server.Request().toStdString();
}

}  // namespace
}  // namespace kavro
