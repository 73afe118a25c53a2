// A certificate authority made for one test run, and a server certificate for
// 127.0.0.1 signed by it, written by the openssl command into a folder of their
// own. Nothing on the system trusts them: a test hands the authority to the client.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

namespace kavro::test {

class TestCertificates {
public:
    TestCertificates();

    // Empty when openssl failed; Log() tells why.
    bool IsValid() const { return valid_; }
    const QString& Log() const { return log_; }

    QString AuthorityFile() const { return dir_.filePath(QStringLiteral("ca.crt")); }
    QString ServerCertificateFile() const { return dir_.filePath(QStringLiteral("server.crt")); }
    QString ServerKeyFile() const { return dir_.filePath(QStringLiteral("server.key")); }
    QList<QSslCertificate> Authority() const;

private:
    bool Run(const QStringList& arguments);

    QTemporaryDir dir_;
    bool valid_ = false;
    QString log_;
};

}  // namespace kavro::test
