#include "net/http_identity.h"

#include <QSslSocket>

namespace kavro {

QByteArray UserAgent() {
    // Exactly what list servers have always been sent: a server that picks its
    // answer by the agent keeps matching it, whatever the version.
    return QByteArrayLiteral("Mozilla/4.0 (compatible; Kavro-Radio)");
}

QSslConfiguration TlsConfiguration(const QList<QSslCertificate>& authorities) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!authorities.isEmpty()) {
        tls.setCaCertificates(authorities);
    }
    return tls;
}

}  // namespace kavro
