// ICY streams: the server puts a metadata block after every `interval` bytes of
// audio (a length byte, then that many 16-byte units of text such as
// StreamTitle='...';). Takes the blocks out of the byte stream, leaving the
// audio as the station encoded it. Pure; no thread of its own.
#pragma once

#include <algorithm>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>

namespace kavro {

class IcyMetadataStripper {
public:
    // interval 0: the stream carries no metadata and passes through whole.
    explicit IcyMetadataStripper(qint64 interval = 0)
        : interval_(interval), audio_left_(interval) {}

    // Hands the audio in these bytes to audio(QByteArrayView), in pieces, and
    // each whole metadata block that is not empty to metadata(const QByteArray&),
    // at its place between them. A block may span any number of calls.
    template <typename Audio, typename Metadata>
    void Feed(QByteArrayView bytes, Audio&& audio, Metadata&& metadata) {
        if (interval_ <= 0) {
            if (!bytes.isEmpty()) {
                audio(bytes);
            }
            return;
        }
        while (!bytes.isEmpty()) {
            if (block_left_ < 0 && audio_left_ == 0) {
                block_left_ = static_cast<quint8>(bytes.front()) * 16;
                bytes = bytes.sliced(1);
                block_.clear();
            } else if (block_left_ < 0) {
                const qsizetype take = std::min<qint64>(audio_left_, bytes.size());
                audio(bytes.first(take));
                bytes = bytes.sliced(take);
                audio_left_ -= take;
                continue;
            } else {
                const qsizetype take = std::min<qint64>(block_left_, bytes.size());
                block_.append(bytes.first(take));
                bytes = bytes.sliced(take);
                block_left_ -= take;
            }
            if (block_left_ == 0) {
                if (!block_.isEmpty()) {
                    metadata(std::as_const(block_));
                }
                block_left_ = -1;
                audio_left_ = interval_;
            }
        }
    }

private:
    qint64 interval_;
    qint64 audio_left_;       // audio bytes before the next length byte
    qint64 block_left_ = -1;  // metadata bytes still to come; -1 while in audio
    QByteArray block_;
};

// The StreamTitle in a metadata block, as its bytes; nothing when the block
// names none. The one reading of a title the player shows and records under.
// The block's text ends at its first NUL. The title may itself hold "';": it
// ends at the one that another Stream field follows, or after which no "';"
// comes (the block's end, or padding).
std::optional<QByteArray> IcyStreamTitle(QByteArrayView block);

}  // namespace kavro
