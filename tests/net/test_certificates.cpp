#include "test_certificates.h"

#include <QFile>
#include <QProcess>

namespace kavro::test {

TestCertificates::TestCertificates() {
    const QString ca_key = dir_.filePath(QStringLiteral("ca.key"));
    const QString csr = dir_.filePath(QStringLiteral("server.csr"));
    const QString extensions = dir_.filePath(QStringLiteral("server.ext"));
    QFile ext(extensions);
    // The signing step reads this extension file. If it cannot be written, valid_ stays false and
    // no openssl command runs.
    if (!ext.open(QIODevice::WriteOnly) || ext.write("basicConstraints=CA:FALSE\n"
                                                     "keyUsage=critical,digitalSignature\n"
                                                     "extendedKeyUsage=serverAuth\n"
                                                     "subjectAltName=IP:127.0.0.1\n") < 0) {
        log_ = QStringLiteral("cannot write %1").arg(extensions);
        return;
    }
    ext.close();
    const QString ec = QStringLiteral("ec");
    const QString curve = QStringLiteral("ec_paramgen_curve:prime256v1");
    // The && chain stops at the first failing command, so a later step never runs against a key or
    // request that was not made.
    valid_ =
        Run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), ec,
             QStringLiteral("-pkeyopt"), curve, QStringLiteral("-nodes"), QStringLiteral("-keyout"),
             ca_key, QStringLiteral("-out"), AuthorityFile(), QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Kavro Test CA"),
             QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
             QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}) &&
        Run({QStringLiteral("req"), QStringLiteral("-newkey"), ec, QStringLiteral("-pkeyopt"),
             curve, QStringLiteral("-nodes"), QStringLiteral("-keyout"), ServerKeyFile(),
             QStringLiteral("-out"), csr, QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1")}) &&
        Run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr,
             QStringLiteral("-CA"), AuthorityFile(), QStringLiteral("-CAkey"), ca_key,
             QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), ServerCertificateFile(),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), extensions});
}

bool TestCertificates::Run(const QStringList& arguments) {
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // A command counts as failed if it is still running after 30 seconds, does not exit normally,
    // or exits with a non-zero code. Its merged output and Qt's error string are appended, so
    // several failures accumulate in one log.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        log_ += QStringLiteral("openssl %1: %2\n")
                    .arg(arguments.join(QLatin1Char(' ')),
                         QString::fromLocal8Bit(openssl.readAll()) + openssl.errorString());
        return false;
    }
    return true;
}

QList<QSslCertificate> TestCertificates::Authority() const {
    return QSslCertificate::fromPath(AuthorityFile());
}

}  // namespace kavro::test
