#include "core/icy_metadata.h"

namespace kavro {

std::optional<QByteArray> IcyStreamTitle(QByteArrayView block) {
    static constexpr QByteArrayView kKey = "StreamTitle='";
    const qsizetype start = block.indexOf(kKey);
    if (start < 0) {
        return std::nullopt;
    }
    QByteArrayView value = block.sliced(start + kKey.size());
    // Another field may follow (StreamUrl='...';); the title's own end is the
    // first "';" that the next field or the padding follows.
    qsizetype end = -1;
    for (qsizetype at = value.indexOf("';"); at >= 0; at = value.indexOf("';", at + 1)) {
        const QByteArrayView after = value.sliced(at + 2);
        if (after.isEmpty() || after.front() == '\0' || after.startsWith("Stream")) {
            end = at;
            break;
        }
    }
    if (end < 0) {
        end = value.indexOf('\0');
        if (end < 0) {
            end = value.size();
        }
        if (end > 0 && value[end - 1] == '\'') {
            --end;
        }
    }
    return value.first(end).toByteArray();
}

}  // namespace kavro
