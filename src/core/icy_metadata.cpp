#include "core/icy_metadata.h"

namespace kavro {

std::optional<QByteArray> IcyStreamTitle(QByteArrayView block) {
    static constexpr QByteArrayView kKey = "StreamTitle='";
    // The text ends at the first NUL: what follows is padding, whatever it holds.
    const qsizetype nul = block.indexOf('\0');
    if (nul >= 0) {
        block = block.first(nul);
    }
    const qsizetype start = block.indexOf(kKey);
    if (start < 0) {
        return std::nullopt;
    }
    const QByteArrayView value = block.sliced(start + kKey.size());
    // The title may itself hold "';". Its own end is the first "';" that another
    // field follows (StreamUrl='...';), or after which no "';" comes: the block's
    // end, or padding that is not NUL.
    for (qsizetype at = value.indexOf("';"); at >= 0; at = value.indexOf("';", at + 1)) {
        const QByteArrayView after = value.sliced(at + 2);
        if (after.startsWith("Stream") || !after.contains("';")) {
            return value.first(at).toByteArray();
        }
    }
    QByteArrayView title = value;
    if (title.endsWith('\'')) {
        title.chop(1);
    }
    return title.toByteArray();
}

}  // namespace kavro
