// How the program presents itself to web servers, whichever of its HTTP stacks
// asks (the station-list download, the player's playlist fetch): one user agent,
// and one rule for whom TLS trusts. Plain values; any thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace kavro {

// The program's name, in the one form list servers have always been sent.
QByteArray UserAgent();

// TLS 1.2 or later, the peer verified against the system's authorities, or only
// against `authorities` when there are any (tests bring their own).
QSslConfiguration TlsConfiguration(const QList<QSslCertificate>& authorities);

}  // namespace kavro
