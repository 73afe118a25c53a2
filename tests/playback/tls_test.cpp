// HTTPS stations: a PLS playlist and the stream it lists, both served over TLS
// by the streaming server with a certificate from a certificate authority this
// test makes with openssl. The player trusts that authority only because the
// test hands it over; an untrusted server is refused.
#include <memory>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "player_harness.h"
#include "servers.h"

namespace kavro::test {
namespace {

using namespace std::chrono_literals;

// Standard output is discarded and errors go to the test's stderr; success needs both completion
// within 60 s and exit code 0.
bool Openssl(const QStringList& arguments) {
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openssl.setStandardOutputFile(QProcess::nullDevice());
    openssl.start(QStringLiteral("openssl"), arguments);
    return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}

class TlsStation : public ::testing::Test {
protected:
    // Builds everything once for the suite in one temporary folder: extensions, playlist,
    // certificate authority and server certificate, then the server.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        auto path = [](const char* name) { return dir_->filePath(QString::fromLatin1(name)); };
        QFile extensions(path("server.ext"));
        extensions.open(QIODevice::WriteOnly);
        extensions.write(
            "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
            "basicConstraints=CA:FALSE\n"
            "keyUsage=digitalSignature,keyEncipherment\n"
            "extendedKeyUsage=serverAuth\n");
        extensions.close();
        QFile playlist(path("station.pls"));
        playlist.open(QIODevice::WriteOnly);
        playlist.write("[playlist]\nNumberOfEntries=1\nFile1={base}/paced\nTitle1=TLS\n");
        playlist.close();
        const QString days = QStringLiteral("2");
        // Three steps: a self-signed authority, a server key with a signing request, and the
        // authority signing it with the extensions; `&&` stops at the first failure.
        ready_ =
            Openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                     QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                     days, QStringLiteral("-subj"), QStringLiteral("/CN=Kavro test authority"),
                     QStringLiteral("-keyout"), path("ca.key"), QStringLiteral("-out"),
                     path("ca.pem")}) &&
            Openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                     QStringLiteral("-nodes"), QStringLiteral("-subj"),
                     QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), path("server.key"),
                     QStringLiteral("-out"), path("server.csr")}) &&
            Openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     path("server.csr"), QStringLiteral("-CA"), path("ca.pem"),
                     QStringLiteral("-CAkey"), path("ca.key"), QStringLiteral("-CAcreateserial"),
                     QStringLiteral("-days"), days, QStringLiteral("-extfile"), path("server.ext"),
                     QStringLiteral("-out"), path("server.pem")});
        // Any failure leaves `ready_` false, and SetUp fails each test with a message instead of
        // using a null `server_`.
        ready_ = ready_ && (server_ = StartServer()) != nullptr;
    }

    static StreamServer* StartServer() {
        auto path = [](const char* name) { return dir_->filePath(QString::fromLatin1(name)); };
        // Serves `dir_` as its document root, which is where /files/station.pls in the tests is
        // found.
        auto* server = new StreamServer({QStringLiteral("--tls-cert"), path("server.pem"),
                                         QStringLiteral("--tls-key"), path("server.key"),
                                         QStringLiteral("--docroot"), dir_->path()});
        // Each call starts a separate process on its own port with the same certificate.
        if (!server->Start()) {
            delete server;
            return nullptr;
        }
        return server;
    }

    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override {
        // A fatal assertion in SetUp skips the test body, so no test touches `server_` or `dir_`
        // when setup failed.
        ASSERT_TRUE(ready_) << "the authority, the certificate or the server failed";
    }

    static MediaPlayerOptions Trusting() {
        MediaPlayerOptions options;
        // Makes the test's authority trusted for this player only.
        options.certificate_authorities = dir_->filePath(QStringLiteral("ca.pem"));
        return options;
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline StreamServer* server_ = nullptr;
    static inline bool ready_ = false;
};

TEST_F(TlsStation, PlaylistAndStreamOverHttpsPlay) {
    // Tries the playlist and the direct stream, each with a fresh harness, so neither run reuses
    // the other's player.
    for (const char* path : {"/files/station.pls", "/paced"}) {
        SCOPED_TRACE(path);
        PlayerHarness harness(Trusting());
        const QString url = server_->Url(QString::fromLatin1(path));
        // Confirms the server really runs TLS, so a pass cannot come from plain HTTP.
        ASSERT_TRUE(url.startsWith(QStringLiteral("https://")));
        harness.Player().SetUrl(url);
        EXPECT_TRUE(harness.WaitForSound(20s)) << harness.Player().LastError().toStdString();
        EXPECT_EQ(harness.Player().State(), PlayState::Playing);
    }
}

TEST_F(TlsStation, AServerNoTrustedAuthoritySignedIsRefused) {
    // A server of its own: GLib's TLS resumes a session it once trusted on the
    // same address without checking the certificate again.
    const std::unique_ptr<StreamServer> untrusted(StartServer());
    ASSERT_TRUE(untrusted);
    for (const char* path : {"/files/station.pls", "/paced"}) {
        SCOPED_TRACE(path);
        // Default options do not include the test's authority, so the certificate chain cannot be
        // verified.
        PlayerHarness harness;  // the system's authorities only
        harness.Player().SetUrl(untrusted->Url(QString::fromLatin1(path)));
        ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Ready, 0, 20s))
            << harness.Player().LastError().toStdString();
        // Refusal must leave an error message and no sound at all.
        EXPECT_FALSE(harness.Player().LastError().isEmpty());
        EXPECT_FALSE(harness.Sink().FirstSound().has_value());
    }
}

}  // namespace
}  // namespace kavro::test
