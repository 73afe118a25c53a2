#include "net/http_identity.h"

#include <QSslSocket>

#include "kavro_config.h"

namespace kavro {

QByteArray UserAgent() {
    return QByteArrayLiteral("Mozilla/4.0 (compatible; Kavro-Radio/") +
           QByteArray(config::kVersion) + ')';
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
