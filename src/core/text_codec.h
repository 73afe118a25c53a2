// Station names and addresses arrive as bytes in whatever encoding the list's
// maker used: UTF-8, or CP949 for older Korean lists.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace kavro {

// UTF-8 when the bytes are valid UTF-8, otherwise CP949 (a superset of EUC-KR).
// Bytes that are neither become U+FFFD rather than being dropped.
QString DisplayText(QByteArrayView bytes);

}  // namespace kavro
