// A station list read from where users keep theirs: a web server (http and https),
// a file by path and by file: URL; and what is not a list: web pages, folders,
// missing and oversized files.
#include "net/station_list_source.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "core/base64.h"
#include "core/station_list.h"
#include "net/blocking_http.h"
#include "net_fixtures.h"
#include "nginx_server.h"
#include "scripted_server.h"
#include "test_certificates.h"

namespace kavro {
namespace {

using namespace std::chrono_literals;
using test::ScriptedServer;

// The failure of a read, or nothing when it succeeded.
std::optional<StationListError> ReadError(const QUrl& address,
                                          const HttpClient& http = HttpClient()) {
    // The body that is read is discarded; only whether StationListError is thrown matters.
    try {
        ReadStationList(address, http);
    } catch (const StationListError& error) {
        return error;
    }
    return std::nullopt;
}

// The doctype comes after a newline and spaces, so the page does not begin at its first byte.
const QByteArray kWebPage =
    "\n  <!DOCTYPE html>\n<html><body>Sign in to the network</body></html>\n";

// One folder of lists in both forms, served by nginx over http and over https.
class ListSourcesTest : public ::testing::Test {
protected:
    // The suite shares one folder and its servers. The https server is created only when the test
    // certificates are valid. Tests that need it assert on that themselves, so the others can
    // still run.
    static void SetUpTestSuite() {
        root_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(test::FillServedFolder(root_->path()));
        ASSERT_TRUE(test::WriteFile(root_->filePath(QStringLiteral("stations.txt")),
                                    test::ReadFixture(QStringLiteral("stations.txt"))));
        ASSERT_TRUE(test::WriteFile(root_->filePath(QStringLiteral("portal.cfg")), kWebPage));
        // The http server is created unconditionally. If it failed to start, SetUp stops each test
        // and prints nginx's error log.
        http_ = std::make_unique<test::NginxServer>(root_->path());
        certificates_ = std::make_unique<test::TestCertificates>();
        if (certificates_->IsValid()) {
            https_ = std::make_unique<test::NginxServer>(
                root_->path(), QByteArray(),
                test::NginxTls{certificates_->ServerCertificateFile(),
                               certificates_->ServerKeyFile()});
        }
    }
    // The servers are destroyed before the folder they serve is removed.
    static void TearDownTestSuite() {
        https_.reset();
        http_.reset();
        certificates_.reset();
        root_.reset();
    }
    void SetUp() override { ASSERT_TRUE(http_->IsRunning()) << http_->Log().toStdString(); }

    // These settings trust the test authority that signed the https server's certificate, so
    // verification can succeed.
    static HttpSettings TrustingTestAuthority() {
        HttpSettings settings;
        settings.ca_certificates = certificates_->Authority();
        return settings;
    }

    static std::unique_ptr<QTemporaryDir> root_;
    static std::unique_ptr<test::NginxServer> http_;
    static std::unique_ptr<test::TestCertificates> certificates_;
    static std::unique_ptr<test::NginxServer> https_;
};

std::unique_ptr<QTemporaryDir> ListSourcesTest::root_;
std::unique_ptr<test::NginxServer> ListSourcesTest::http_;
std::unique_ptr<test::TestCertificates> ListSourcesTest::certificates_;
std::unique_ptr<test::NginxServer> ListSourcesTest::https_;

// Seven sources, covering both forms of the list over http, https, a path and a file: URL, must
// all parse to the fixture entries with no error.
TEST_F(ListSourcesTest, EveryKindOfSourceAndFormGivesTheSameStations) {
    ASSERT_TRUE(certificates_->IsValid()) << certificates_->Log().toStdString();
    ASSERT_TRUE(https_ && https_->IsRunning()) << (https_ ? https_->Log().toStdString() : "");
    const QString plain = root_->filePath(QStringLiteral("stations.txt"));
    const QString encoded = root_->filePath(QStringLiteral("radio.cfg"));
    const HttpSettings https = TrustingTestAuthority();
    const struct {
        const char* name;
        QUrl address;
        HttpSettings settings;
    } cases[] = {
        {"encoded over http", http_->Url(QStringLiteral("/radio.cfg")), {}},
        {"plain over http", http_->Url(QStringLiteral("/stations.txt")), {}},
        {"encoded over https", https_->Url(QStringLiteral("/radio.cfg")), https},
        {"plain over https", https_->Url(QStringLiteral("/stations.txt")), https},
        {"plain file by path", StationListAddressFromText(plain), {}},
        {"plain file by file: URL", QUrl::fromLocalFile(plain), {}},
        {"encoded file by path", StationListAddressFromText(encoded), {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QByteArray body;
        // Each case builds its own HttpClient from its settings. Cases other than https use
        // default settings.
        ASSERT_NO_THROW(body = ReadStationList(test.address, HttpClient(test.settings)));
        const ParsedStationList parsed = ParseStationListBody(body);
        EXPECT_EQ(parsed.entries, test::FixtureEntries());
        EXPECT_EQ(parsed.error, QString());
    }
}

// No settings are passed, so the default HttpClient does not trust the test authority. The error
// has to be Unreadable and has to mention the certificate.
TEST_F(ListSourcesTest, HttpsWithAnAuthorityNobodyTrustsFails) {
    ASSERT_TRUE(https_ && https_->IsRunning());
    // The system's authorities, as the program has them: the test's one is not among them.
    const std::optional<StationListError> error =
        ReadError(https_->Url(QStringLiteral("/radio.cfg")));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->WhatWentWrong(), StationListError::Kind::Unreadable);
    EXPECT_TRUE(error->Message().contains(QLatin1String("certificate"), Qt::CaseInsensitive))
        << error->Message().toStdString();
}

TEST_F(ListSourcesTest, WebPagesAreNotLists) {
    // nginx here sends every file as application/octet-stream: only the body tells.
    const std::optional<StationListError> served =
        ReadError(http_->Url(QStringLiteral("/portal.cfg")));
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->WhatWentWrong(), StationListError::Kind::WebPage);

    // A real encoded list, sent in the first case under a text/html header and still expected to
    // count as a web page.
    const QByteArray list = "~~~" + EncodeText("A|http://a\n");
    const struct {
        const char* name;
        QByteArray answer;
    } cases[] = {
        {"a list sent as text/html",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: " +
             QByteArray::number(list.size()) + "\r\n\r\n" + list},
        {"a page sent as text/plain",
         "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + kWebPage},
        {"a page whose connection breaks",
         "HTTP/1.1 200 OK\r\nContent-Length: 9999\r\n\r\n" + kWebPage},
    };
    // Three scripted answers: a list labelled text/html, a page labelled text/plain, and a page
    // whose Content-Length of 9999 is never reached before the server disconnects. Each must be
    // WebPage, and none may expose a partial body.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedServer server([&](QTcpSocket& client) {
            client.write(test.answer);
            client.disconnectFromHost();
        });
        const std::optional<StationListError> error = ReadError(server.Url());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->WhatWentWrong(), StationListError::Kind::WebPage);
        EXPECT_EQ(error->PartialBody(), QByteArray());
    }

    // The same page read from disk must also be classed as a web page.
    const QString saved_page = root_->filePath(QStringLiteral("portal.cfg"));
    const std::optional<StationListError> file = ReadError(QUrl::fromLocalFile(saved_page));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->WhatWentWrong(), StationListError::Kind::WebPage);
}

// Each bad source must give Unreadable with a message containing the given text. The size case
// uses a limit of 1000 against a 2000-byte file.
TEST_F(ListSourcesTest, FilesThatCannotBeListsFail) {
    const QString big = root_->filePath(QStringLiteral("big.txt"));
    ASSERT_TRUE(test::WriteFile(big, QByteArray(2000, '#')));
    HttpSettings small;
    small.max_body = 1000;  // the same limit as a download's, made small
    const struct {
        const char* name;
        QUrl address;
        HttpClient http;
        const char* says;
    } cases[] = {
        {"missing", QUrl::fromLocalFile(root_->filePath(QStringLiteral("none.txt"))), HttpClient(),
         "none.txt: No such file or directory"},
        {"a device", QUrl::fromLocalFile(QStringLiteral("/dev/zero")), HttpClient(),
         "/dev/zero is not a regular file"},
        {"a folder", QUrl::fromLocalFile(root_->path()), HttpClient(), "folder"},
        {"over the size limit", QUrl::fromLocalFile(big), HttpClient(small), "1000 bytes"},
        {"a scheme no list comes from", QUrl(QStringLiteral("ftp://127.0.0.1/radio.cfg")),
         HttpClient(), "ftp://"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::optional<StationListError> error = ReadError(test.address, test.http);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->WhatWentWrong(), StationListError::Kind::Unreadable);
        EXPECT_TRUE(error->Message().contains(QLatin1String(test.says)))
            << error->Message().toStdString();
    }
    // At the limit the file is read whole.
    ASSERT_TRUE(test::WriteFile(big, QByteArray(1000, '#')));
    EXPECT_EQ(ReadStationList(QUrl::fromLocalFile(big), HttpClient(small)).size(), 1000);
}

// A FIFO without a writer blocks whoever opens it for reading. Were the read to
// wait, a writer that comes and goes at once would free it, so a fault shows as a
// slow failure here rather than a test that never ends.
TEST_F(ListSourcesTest, ANamedPipeIsRefusedWithoutWaiting) {
    const QString fifo = root_->filePath(QStringLiteral("fifo.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::atomic<bool> done = false;
    // Every 100 ms, for at most 3 seconds, the helper thread opens the FIFO for writing with
    // O_NONBLOCK. That open fails while no reader is present, so it only releases a reader that is
    // already blocked opening the pipe.
    std::thread rescuer([&] {
        for (int i = 0; i < 30 && !done; ++i) {
            std::this_thread::sleep_for(100ms);
            if (const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                fd >= 0) {
                ::close(fd);
            }
        }
    });
    QElapsedTimer clock;
    clock.start();
    const std::optional<StationListError> error = ReadError(QUrl::fromLocalFile(fifo));
    const qint64 elapsed = clock.elapsed();
    done = true;
    rescuer.join();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Message(),
              fifo + QStringLiteral(" is a named pipe (FIFO), not a station list"));
    // The first rescue comes after 100 ms, so finishing in under 100 ms shows the read did not
    // wait on open.
    EXPECT_LT(elapsed, 100);
}

// Text is trimmed. http, https and file: URLs are kept as URLs, paths are resolved against the
// current folder or home, a bare host name counts as a relative path, and blank text gives an
// empty QUrl.
TEST(StationListAddressFromText, Cases) {
    const QString here = QDir::currentPath();
    const struct {
        const char* name;
        QString text;
        QUrl expected;
    } cases[] = {
        {"http", QStringLiteral("http://radio.example/radio.cfg"),
         QUrl(QStringLiteral("http://radio.example/radio.cfg"))},
        {"https, surrounded by spaces", QStringLiteral("  https://radio.example/l.txt "),
         QUrl(QStringLiteral("https://radio.example/l.txt"))},
        {"file: URL", QStringLiteral("file:///srv/lists/my%20list.txt"),
         QUrl::fromLocalFile(QStringLiteral("/srv/lists/my list.txt"))},
        {"absolute path", QStringLiteral("/srv/lists/my list.txt"),
         QUrl::fromLocalFile(QStringLiteral("/srv/lists/my list.txt"))},
        {"relative path", QStringLiteral("lists/mine.txt"),
         QUrl::fromLocalFile(here + QStringLiteral("/lists/mine.txt"))},
        {"a bare host name is a path too", QStringLiteral("radio.example"),
         QUrl::fromLocalFile(here + QStringLiteral("/radio.example"))},
        {"home folder", QStringLiteral("~/mine.txt"),
         QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/mine.txt"))},
        {"empty", QStringLiteral("  "), QUrl()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(StationListAddressFromText(test.text), test.expected);
    }
}

}  // namespace
}  // namespace kavro
