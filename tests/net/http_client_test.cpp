// The station-list download against a real nginx and against scripted faults.
#include "net/http_client.h"

#include <functional>
#include <memory>
#include <optional>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "core/base64.h"
#include "core/station_list.h"
#include "net/blocking_http.h"
#include "net_fixtures.h"
#include "nginx_server.h"
#include "scripted_server.h"

namespace kavro {
namespace {

using namespace std::chrono_literals;
using test::ScriptedServer;

// The error text the station-list parser gives when the body stops inside an entry; the
// broken-connection test expects it for a list cut before the third entry's "|".
constexpr auto kIndexError = "List index out of bounds (1)";

// The failure of a download, or nothing when it succeeded.
std::optional<HttpError> GetError(const QUrl& address, const HttpSettings& settings = {}) {
    // Only HttpError is caught. A success discards the body and gives nullopt, so tests that need
    // the body on success call Get themselves.
    try {
        HttpClient(settings).Get(address);
    } catch (const HttpError& error) {
        return error;
    }
    return std::nullopt;
}

// ---- a real web server ---------------------------------------------------------

class NginxTest : public ::testing::Test {
protected:
    // One nginx serves the whole suite from a temporary folder filled with the fixtures, with the
    // redirect locations configured. Starting it once keeps the suite fast.
    static void SetUpTestSuite() {
        root_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(test::FillServedFolder(root_->path()));
        server_ = std::make_unique<test::NginxServer>(root_->path(), test::kRedirectLocations);
    }
    // The server is stopped before the folder it serves is removed.
    static void TearDownTestSuite() {
        server_.reset();
        root_.reset();
    }
    // Each test first checks that the shared server still runs, and prints the server's log if it
    // does not.
    void SetUp() override { ASSERT_TRUE(server_->IsRunning()) << server_->Log().toStdString(); }

    static QUrl Url(const char* path) { return server_->Url(QString::fromLatin1(path)); }

    // Static, so every test of the suite shares the one folder and server made in SetUpTestSuite.
    static std::unique_ptr<QTemporaryDir> root_;
    static std::unique_ptr<test::NginxServer> server_;
};

std::unique_ptr<QTemporaryDir> NginxTest::root_;
std::unique_ptr<test::NginxServer> NginxTest::server_;

// The body must come through byte for byte, then decode and parse to the fixture's entries with no
// error.
TEST_F(NginxTest, ListIsDownloadedDecodedAndParsed) {
    const QByteArray body = HttpClient().Get(Url("/radio.cfg"));
    EXPECT_EQ(body, test::ReadFixture(QStringLiteral("radio.cfg")));
    const ParsedStationList parsed = ParseStationList(DecodeStationListBody(body));
    EXPECT_EQ(parsed.entries, test::FixtureEntries());
    EXPECT_EQ(parsed.error, QString());
}

// Redirects are not followed: a 301 or 302 is a failure whose message carries the status code and
// reason phrase, just like a 404.
TEST_F(NginxTest, RedirectsAndMissingFilesAreFailures) {
    const struct {
        const char* path;
        const char* message;
    } cases[] = {
        {"/moved-permanently.cfg", "HTTP 301 Moved Permanently"},
        {"/moved-temporarily.cfg", "HTTP 302 Moved Temporarily"},
        {"/missing.cfg", "HTTP 404 Not Found"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        const std::optional<HttpError> error = GetError(Url(test.path));
        ASSERT_TRUE(error.has_value()) << "the redirect was followed";
        EXPECT_EQ(error->Message(), QLatin1String(test.message));
        EXPECT_EQ(error->PartialBody(), QByteArray()) << "only a success answer's body is kept";
    }
}

// Elsewhere a body is "~~~" followed by the encoded text. Bodies no longer than that
// three-character prefix download whole and parse to no entries, without the index error.
TEST_F(NginxTest, BodiesOfThreeBytesOrFewerGiveNoEntriesAndNoError) {
    const struct {
        const char* path;
        QByteArray body;
    } cases[] = {
        {"/empty.cfg", ""},
        {"/one.cfg", "~"},
        {"/two.cfg", "~~"},
        {"/three.cfg", "~~~"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        const QByteArray body = HttpClient().Get(Url(test.path));
        EXPECT_EQ(body, test.body);
        const ParsedStationList parsed = ParseStationList(DecodeStationListBody(body));
        EXPECT_TRUE(parsed.entries.isEmpty());
        EXPECT_EQ(parsed.error, QString());
    }
}

// ---- scripted answers ----------------------------------------------------------

QByteArray OkHead(qsizetype content_length) {
    // For 5 this gives "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n": the shortest success head
    // that frames a body by length.
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(content_length) + "\r\n\r\n";
}

// Writes in small pieces on a timer, so that lines and chunks arrive cut anywhere.
void Dribble(QTcpSocket& client, const QByteArray& data, qsizetype piece,
             std::chrono::milliseconds interval = 1ms) {
    // The timer is a child of the socket, so it goes with it. The offset sits in a shared_ptr
    // because the lambda's copies are const and the count must outlive each tick. For 12 bytes in
    // pieces of 5, the writes are bytes 0–4, 5–9 and 10–11 (mid clamps the last); the offset then
    // reaches 15, so the timer stops and the socket disconnects.
    auto* timer = new QTimer(&client);
    auto offset = std::make_shared<qsizetype>(0);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, &client, [&client, timer, data, piece, offset] {
        client.write(data.mid(*offset, piece));
        *offset += piece;
        if (*offset >= data.size()) {
            timer->stop();
            // Closing after the last piece ends answers framed by the close, such as HTTP/1.0
            // without Content-Length.
            client.disconnectFromHost();
        }
    });
    timer->start();
}

// The server answers with an empty 200, so Get succeeds. The check is on the exact request bytes,
// with the Host field carrying the server's ephemeral port.
TEST(HttpRequest, IsSentAsTheListServersExpectIt) {
    ScriptedServer server([](QTcpSocket& client) { client.write(OkHead(0)); });
    HttpClient().Get(server.Url());
    // Exactly these fields in this order: no credentials, no Content-Length, no
    // Connection, nothing a cache or a proxy would add.
    EXPECT_EQ(server.Request(),
              "GET /radio.cfg HTTP/1.1\r\n"
              "Content-Type: text/html\r\n"
              "Host: 127.0.0.1:" +
                  QByteArray::number(server.Port()) +
                  "\r\n"
                  "Accept: text/html, */*\r\n"
                  "User-Agent: Mozilla/4.0 (compatible; Kavro-Radio)\r\n"
                  "\r\n");
}

// A default-constructed client carries the program's defaults; the later tests shrink these limits
// to reach them quickly.
TEST(HttpSettings, ProgramDefaults) {
    const HttpClient client;
    const HttpSettings& settings = client.Settings();
    EXPECT_EQ(settings.connect_timeout, 120s);
    EXPECT_EQ(settings.idle_timeout, 30s);
    EXPECT_EQ(settings.answer_timeout, 60s);
    EXPECT_EQ(settings.max_body, 16 * 1024 * 1024);
    EXPECT_EQ(settings.max_header_line, 16384);
    EXPECT_EQ(settings.user_agent, "Mozilla/4.0 (compatible; Kavro-Radio)");
    EXPECT_EQ(settings.accept, "text/html, */*");
    EXPECT_EQ(settings.content_type, "text/html");
}

// Five framings of the same body. The chunked one splits it into a 10-byte chunk, whose size line
// has an extension that must be ignored, and a second chunk with the rest. Its zero chunk carries
// a trailer field that must not end up in the body.
TEST(HttpBody, EveryFramingGivesTheSameBody) {
    const QByteArray body = "~~~" + EncodeText(test::ReadFixture(QStringLiteral("stations.txt")));
    QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    chunked += QByteArray::number(10, 16) + ";name=value\r\n" + body.first(10) + "\r\n";
    chunked += QByteArray::number(body.size() - 10, 16) + "\r\n" + body.sliced(10) + "\r\n";
    chunked += "0\r\nX-Trailer: yes\r\n\r\n";
    const struct {
        const char* name;
        QByteArray answer;
    } cases[] = {
        {"Content-Length", OkHead(body.size()) + body},
        {"chunked, with an extension and a trailer", chunked},
        {"until the server closes", "HTTP/1.0 200 OK\r\nServer: old\r\n\r\n" + body},
        {"after an interim answer", "HTTP/1.1 100 Continue\r\n\r\n" + OkHead(body.size()) + body},
        {"LF line ends",
         "HTTP/1.1 200 OK\nContent-Length: " + QByteArray::number(body.size()) + "\n\n" + body},
    };
    for (const auto& test : cases) {
        // 1 MiB is larger than any of these answers, so Dribble writes each of them in one go;
        // pieces of 5 cut lines and chunk sizes at every place.
        for (const qsizetype piece : {qsizetype{1 << 20}, qsizetype{5}}) {
            SCOPED_TRACE(std::string(test.name) + ", written " + std::to_string(piece) +
                         " bytes at a time");
            ScriptedServer server([&](QTcpSocket& client) { Dribble(client, test.answer, piece); });
            EXPECT_EQ(HttpClient().Get(server.Url()), body);
        }
    }
}

// Each three text bytes encode to four characters after the "~~~". If " #not" starts at 40, groups
// = 46 / 3 = 15, so 45 text bytes are kept: past 40 and, as the asserts check, before the "|". The
// partial body is then 3 + 60 bytes.
TEST(HttpFailure, BrokenConnectionKeepsThePartialBodyWhichStillParses) {
    const QByteArray text = test::ReadFixture(QStringLiteral("stations.txt"));
    const QByteArray body = "~~~" + EncodeText(text);
    // Cut inside the third entry's name, before its "|", at a whole group of four
    // characters so that the partial body decodes to a prefix of the text.
    const qsizetype third = text.indexOf(" #not");
    const qsizetype groups = (third + 6) / 3;
    ASSERT_GT(groups * 3, third);
    ASSERT_LT(groups * 3, text.indexOf('|', third));
    const QByteArray partial = body.first(3 + groups * 4);

    // An abrupt reset and an orderly close must both fail and both keep the bytes received so far.
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        ScriptedServer server([&](QTcpSocket& client) {
            client.write(OkHead(body.size()) + partial);
            if (reset) {
                test::ResetWhenRead(client);
            } else {
                client.disconnectFromHost();
            }
        });
        const std::optional<HttpError> error = GetError(server.Url());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->PartialBody(), partial);

        // The partial body still parses: its first two whole entries, then the index error for the
        // third line, which has no "|".
        const ParsedStationList parsed = ParseStationList(DecodeStationListBody(partial));
        EXPECT_EQ(parsed.entries, test::FixtureEntries().first(2));
        EXPECT_EQ(parsed.error, QLatin1String(kIndexError));
    }
}

// header(n) builds a field line of exactly n characters before its line end: "X-Long: " is 8
// characters, plus n − 8 letters. The status-line cases likewise have 13 + 16371 = 16384
// characters. The line end itself is not counted, whether it is CRLF or LF.
TEST(HttpFailure, AnswerLinesLongerThan16384CharactersFail) {
    const auto header = [](qsizetype line_length) {
        return "X-Long: " + QByteArray(line_length - 8, 'a') + "\r\n";
    };
    const QByteArray body = "~~~body";
    const QByteArray tail = "Content-Length: 7\r\n\r\n" + body;
    const struct {
        const char* name;
        QByteArray answer;
        bool fails;
    } cases[] = {
        {"header line of 16384", "HTTP/1.1 200 OK\r\n" + header(16384) + tail, false},
        {"header line of 16385", "HTTP/1.1 200 OK\r\n" + header(16385) + tail, true},
        {"header line of 16384 ending in LF alone",
         "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(16376, 'a') + "\n" + tail, false},
        {"a repeated field is two lines",
         "HTTP/1.1 200 OK\r\n" + header(10000) + header(10000) + tail, false},
        // Qt's own client drops every header field above 100 KiB and goes on.
        {"header line of 200000", "HTTP/1.1 200 OK\r\n" + header(200000) + tail, true},
        {"status line of 16384", "HTTP/1.1 200 " + QByteArray(16371, 'O') + "\r\n" + tail, false},
        {"status line of 16385", "HTTP/1.1 200 " + QByteArray(16372, 'O') + "\r\n" + tail, true},
        // Fails as soon as the limit is passed, without waiting for the line's end.
        {"endless header line", "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(17000, 'a'), true},
    };
    // A too-long line fails with its own message and keeps no body, since none had begun.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedServer server([&](QTcpSocket& client) { client.write(test.answer); });
        const std::optional<HttpError> error = GetError(server.Url());
        if (test.fails) {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->Message(),
                      QLatin1String("A header line of the answer is longer than 16384 characters"));
            EXPECT_EQ(error->PartialBody(), QByteArray());
        } else {
            // The streamed message is only evaluated when the expectation fails, that is, when an
            // error exists to be dereferenced.
            EXPECT_FALSE(error.has_value()) << error->Message().toStdString();
        }
    }
}

// Any status outside the success range fails, 101 included. For bytes that are not HTTP at all,
// only the failure is checked, not its wording. A chunk size of "zz" is not hexadecimal.
TEST(HttpFailure, AnswersThatAreNotASuccessFail) {
    const struct {
        const char* name;
        QByteArray answer;
        const char* message;
    } cases[] = {
        {"authentication asked", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic\r\n\r\n",
         "HTTP 401 Unauthorized"},
        {"server error with a body", "HTTP/1.1 500 Oops\r\nContent-Length: 5\r\n\r\n~~~ab",
         "HTTP 500 Oops"},
        {"switching protocols", "HTTP/1.1 101 Switching Protocols\r\n\r\n",
         "HTTP 101 Switching Protocols"},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", nullptr},
        {"broken chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         "The answer's chunked body is broken"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedServer server([&](QTcpSocket& client) { client.write(test.answer); });
        const std::optional<HttpError> error = GetError(server.Url());
        ASSERT_TRUE(error.has_value());
        if (test.message != nullptr) {
            EXPECT_EQ(error->Message(), QLatin1String(test.message));
        }
        EXPECT_EQ(error->PartialBody(), QByteArray());
    }
}

// A probe server is opened and destroyed to get a loopback port that had a listener and now has
// none, so connecting to it is refused.
TEST(HttpFailure, NoServerAndNoSuchHostFail) {
    quint16 closed_port = 0;
    {
        ScriptedServer probe([](QTcpSocket&) {});
        closed_port = probe.Port();
    }
    // The reserved .invalid top-level domain never resolves, giving a name-lookup failure without
    // depending on the network.
    QUrl refused(QStringLiteral("http://127.0.0.1/radio.cfg"));
    refused.setPort(closed_port);
    const struct {
        const char* name;
        QUrl address;
    } cases[] = {
        {"refused", refused},
        {"unresolvable", QUrl(QStringLiteral("http://no-such-host.invalid/radio.cfg"))},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::optional<HttpError> error = GetError(test.address);
        ASSERT_TRUE(error.has_value());
        EXPECT_FALSE(error->Message().isEmpty());
    }
}

// ---- waiting ---------------------------------------------------------------------

// Counts the ticks of a timer while a download waits: they only arrive when the
// event loop keeps running.
class Ticker {
public:
    // Ticks come every 20 ms, and on_tick receives the count after it was raised, so tick 25
    // arrives after about 500 ms.
    explicit Ticker(std::function<void(int)> on_tick = {}) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this, on_tick] {
            ++ticks_;
            if (on_tick) {
                on_tick(ticks_);
            }
        });
        timer_.start();
    }
    int Ticks() const { return ticks_; }

private:
    QTimer timer_;
    int ticks_ = 0;
};

// The server accepts but never writes. The connection is made at once, so the 100 ms connect limit
// must not end the wait. Only the Ticker's close at tick 25 ends it, and reaching that tick proves
// that Get kept events running. One connection means no retry.
TEST(HttpWait, ASilentServerIsWaitedForWithoutTimeLimitWhileEventsRun) {
    ScriptedServer server([](QTcpSocket&) {});
    HttpSettings settings;
    settings.connect_timeout = 100ms;  // must not limit the wait for the answer
    constexpr int kTicks = 25;         // 500 ms
    Ticker ticker([&](int ticks) {
        if (ticks == kTicks) {
            server.CloseConnections();
        }
    });
    QElapsedTimer clock;
    clock.start();
    const std::optional<HttpError> error = GetError(server.Url(), settings);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Message(),
              QLatin1String("The server closed the connection without an answer"));
    EXPECT_GE(ticker.Ticks(), kTicks);
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_EQ(server.Connections(), 1);
}

// A loopback listener that accepts nothing and whose queue is full: the kernel
// drops further connection attempts, so they are never made.
class FullListener {
public:
    // Backlog 0, and two non-blocking fillers whose connects are left in progress, fill the queue.
    // If any step fails, the port stays 0, which the test asserts against.
    FullListener() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listener_, 0) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        for (int& filler : fillers_) {
            filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address), size);
        }
    }
    // The fillers are closed first, then the listener.
    ~FullListener() {
        for (int filler : fillers_) {
            close(filler);
        }
        Close();
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    quint16 Port() const { return port_; }

    // Resets the connections in the queue, so a connection that was made after
    // all fails rather than waiting for ever.
    void Close() {
        // Setting listener_ to -1 makes a second Close, such as the destructor's after the test's
        // own, do nothing.
        if (listener_ >= 0) {
            close(listener_);
            listener_ = -1;
        }
    }

private:
    int listener_ = -1;
    int fillers_[2] = {-1, -1};
    quint16 port_ = 0;
};

// The Ticker's close comes at tick 500, about 10 s, far past the 300 ms limit. It is only there so
// a wrongly made connection cannot hang the test. The message states the limit in seconds, 300 ms
// as "0.3 s", and five ticks show that events ran during the wait.
TEST(HttpWait, AConnectionNotMadeIsGivenUpAfterTheConnectTimeout) {
    FullListener listener;
    ASSERT_NE(listener.Port(), 0);
    QUrl address(QStringLiteral("http://127.0.0.1/radio.cfg"));
    address.setPort(listener.Port());
    HttpSettings settings;
    settings.connect_timeout = 300ms;
    Ticker ticker([&](int ticks) {
        if (ticks == 500) {
            listener.Close();
        }
    });
    QElapsedTimer clock;
    clock.start();
    const std::optional<HttpError> error = GetError(address, settings);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Message(), QLatin1String("No connection to 127.0.0.1 within 0.3 s"));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_GE(ticker.Ticks(), 5);
}

// Writes `piece` every `interval` for as long as the client reads, never ending.
void Flood(QTcpSocket& client, const QByteArray& head, const QByteArray& piece,
           std::chrono::milliseconds interval) {
    // The head goes out once; after it, one piece per tick. The timer is a child of the socket and
    // stops with it.
    client.write(head);
    auto* timer = new QTimer(&client);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, &client, [&client, piece] {
        // Only as much as the client takes: the test's memory stays flat.
        if (client.state() == QAbstractSocket::ConnectedState &&
            client.bytesToWrite() < (4 << 20)) {
            client.write(piece);
        }
    });
    timer->start();
}

// The idle limit counts silence only. The trickle answer is 25 bytes in pieces of 3: nine writes,
// the last at about 900 ms. That is well past 300 ms in total, yet never 300 ms without a byte,
// hence the success and the 600 ms lower bound. Being HTTP/1.0 with no length, its body ends when
// Dribble disconnects.
TEST(HttpWait, ASilentServerFailsAfterTheIdleLimitWithoutBytes) {
    HttpSettings settings;
    settings.idle_timeout = 300ms;
    const QByteArray body = "~~~abcdefgh";
    const struct {
        const char* name;
        // Bytes sent at once, then three bytes every 100 ms of `trickle`.
        QByteArray first;
        QByteArray trickle;
        bool fails;
    } cases[] = {
        {"nothing after connecting", "", "", true},
        {"half an answer, then nothing", "HTTP/1.1 200 OK\r\nContent-Len", "", true},
        {"a body that stops", OkHead(body.size()) + body.first(4), "", true},
        // Slow, but never 300 ms without a byte: the limit is on silence, not on time.
        {"a few bytes every 100 ms", "", "HTTP/1.0 200 OK\r\n\r\n~~~abc", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedServer server([&](QTcpSocket& client) {
            client.write(test.first);
            if (!test.trickle.isEmpty()) {
                Dribble(client, test.trickle, 3, 100ms);
            }
        });
        QElapsedTimer clock;
        clock.start();
        const std::optional<HttpError> error = GetError(server.Url(), settings);
        if (test.fails) {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->Message(), QLatin1String("Nothing arrived from 127.0.0.1 for 0.3 s"));
            EXPECT_GE(clock.elapsed(), 300);
            EXPECT_LT(clock.elapsed(), 3000);
        } else {
            EXPECT_FALSE(error.has_value()) << error->Message().toStdString();
            EXPECT_GE(clock.elapsed(), 600);
        }
    }
}

// The answer limit bounds the whole answer, however steadily bytes arrive. One case never ends its
// header; the other never ends a body framed by the close. Both pause less than the 300 ms idle
// limit.
TEST(HttpWait, AnAnswerThatTricklesForeverFailsAtTheAnswerLimit) {
    HttpSettings settings;
    settings.idle_timeout = 300ms;  // never reached: something arrives all the time
    settings.answer_timeout = 1s;
    const struct {
        const char* name;
        QByteArray head;
        QByteArray piece;
        std::chrono::milliseconds interval;
    } cases[] = {
        {"a header line every 10 ms", "HTTP/1.1 200 OK\r\n", "X-Pad: a\r\n", 10ms},
        {"a body byte every 200 ms", "HTTP/1.0 200 OK\r\n\r\n~~~", "#", 200ms},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedServer server(
            [&](QTcpSocket& client) { Flood(client, test.head, test.piece, test.interval); });
        QElapsedTimer clock;
        clock.start();
        const std::optional<HttpError> error = GetError(server.Url(), settings);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->Message(),
                  QLatin1String("The answer from 127.0.0.1 did not arrive whole within 1 s"));
        EXPECT_GE(clock.elapsed(), 1000);
        EXPECT_LT(clock.elapsed(), 5000);
    }
}

// The 16 MiB limit counts the body alone. A body of exactly the limit succeeds; one byte more
// fails, whether announced by Content-Length or only reached in an endless chunked or close-framed
// body. The chunks are 1 MiB each, with size line "100000".
TEST(HttpFailure, BodiesOverSixteenMebibytesFail) {
    constexpr qsizetype kLimit = 16 * 1024 * 1024;
    const QByteArray mebibyte(1 << 20, 'A');
    const QByteArray chunk = QByteArray::number(mebibyte.size(), 16) + "\r\n" + mebibyte + "\r\n";
    const QByteArray exact(kLimit, 'A');
    const struct {
        const char* name;
        std::function<void(QTcpSocket&)> script;
        bool fails;
    } cases[] = {
        {"exactly the limit", [&](QTcpSocket& c) { c.write(OkHead(kLimit) + exact); }, false},
        {"one byte more, announced",
         [&](QTcpSocket& c) { c.write(OkHead(kLimit + 1) + exact + "A"); }, true},
        {"endless chunked body",
         [&](QTcpSocket& c) {
             Flood(c, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunk, 1ms);
         },
         true},
        {"endless body until the server closes",
         [&](QTcpSocket& c) { Flood(c, "HTTP/1.0 200 OK\r\n\r\n", mebibyte, 1ms); }, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedServer server(test.script);
        QByteArray body;
        std::optional<HttpError> error;
        // Get is called directly rather than through GetError so the body is kept on success and
        // its size can be checked.
        try {
            body = HttpClient().Get(server.Url());
        } catch (const HttpError& e) {
            error = e;
        }
        if (test.fails) {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->Message(), QLatin1String("The answer is larger than 16777216 bytes"));
            EXPECT_EQ(error->PartialBody(), QByteArray()) << "no start of an oversized body";
        } else {
            EXPECT_FALSE(error.has_value()) << error->Message().toStdString();
            EXPECT_EQ(body.size(), kLimit);
        }
    }
}

// Runs the event loop until the condition holds or `deadline` passes.
bool RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 5s) {
    QDeadlineTimer timer(deadline);
    while (!condition() && !timer.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

// Endings are counted across both signals. An ftp address is refused without any connection, yet
// the ending must come from the event loop, never from inside Start.
TEST(HttpTransfer, EndsFromTheEventLoopOnlyAndNotAtAllOnceDeleted) {
    int endings = 0;
    const auto count = [&endings](HttpTransfer& transfer) {
        QObject::connect(&transfer, &HttpTransfer::Finished, [&endings] { ++endings; });
        QObject::connect(&transfer, &HttpTransfer::Failed, [&endings] { ++endings; });
    };

    // Even a refusal that needs no connection is told after Start has returned.
    HttpTransfer refused(QUrl(QStringLiteral("ftp://127.0.0.1/radio.cfg")), HttpSettings());
    count(refused);
    refused.Start();
    EXPECT_EQ(endings, 0);
    EXPECT_TRUE(RunUntil([&] { return endings == 1; }));

    // Deleted while the server keeps it waiting: the connection ends at once, and
    // nothing more is heard of it.
    endings = 0;
    QTcpSocket* served = nullptr;
    ScriptedServer server([&served](QTcpSocket& client) { served = &client; });
    auto waiting = std::make_unique<HttpTransfer>(server.Url(), HttpSettings());
    count(*waiting);
    waiting->Start();
    ASSERT_TRUE(RunUntil([&] { return served != nullptr; }));
    QElapsedTimer clock;
    clock.start();
    // Deleting the transfer mid-wait must close its socket, which the server sees as unconnected
    // within a second.
    waiting.reset();
    EXPECT_TRUE(RunUntil([&] { return served->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_LT(clock.elapsed(), 1000);
    // The condition never holds, so this just runs events for 200 ms, giving any late signal from
    // the deleted transfer time to arrive.
    RunUntil([] { return false; }, 200ms);
    EXPECT_EQ(endings, 0);
    EXPECT_EQ(server.Connections(), 1);
}

// Fetch returns the whole answer. The media type drops everything after ";" and is lower-cased:
// "Text/HTML; charset=utf-8" becomes "text/html".
TEST(HttpAnswer, TellsTheMediaTypeWithoutItsParameters) {
    ScriptedServer server([](QTcpSocket& client) {
        client.write(
            "HTTP/1.1 200 OK\r\nContent-Type: Text/HTML; charset=utf-8\r\n"
            "Content-Length: 3\r\n\r\nabc");
    });
    const HttpAnswer answer = HttpClient().Fetch(server.Url());
    EXPECT_EQ(answer.media_type, "text/html");
    EXPECT_EQ(answer.body, "abc");
}

}  // namespace
}  // namespace kavro
