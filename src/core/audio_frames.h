// Where the frames of an MPEG audio or ADTS AAC stream and the pages of an Ogg
// stream begin, read from the bytes as they arrive, so a recording can be cut
// where a player can start reading again. Pure functions and a scanner over
// plain bytes; no thread of its own.
#pragma once

#include <vector>

#include <QByteArray>
#include <QByteArrayView>

namespace kavro {

enum class AudioContainer {
    Unknown,  // cut anywhere: nothing known of its framing
    Mp3,      // MPEG-1, 2 or 2.5 audio, layers I to III
    Adts,     // AAC in ADTS frames
    Ogg,
};

// Length in bytes of the MPEG audio frame whose 4-byte header starts `bytes`,
// padding included; 0 when it is no header, or a free-format one whose length
// the header does not give.
int MpegAudioFrameLength(QByteArrayView bytes);

// Length in bytes of the ADTS frame whose 7-byte header starts `bytes`,
// header included; 0 when it is no header.
int AdtsFrameLength(QByteArrayView bytes);

// Length in bytes of the Ogg page starting `bytes`: header, segment table and
// body; 0 when it is no page, kNeedMoreBytes while the segment table is cut off.
inline constexpr int kNeedMoreBytes = -1;
int OggPageLength(QByteArrayView bytes);

// Length in bytes of the frame (MP3, ADTS) or page (Ogg) of `container` that
// starts `bytes`; 0 when none starts there, or the container has no framing;
// kNeedMoreBytes while its header is cut off.
int FrameLength(AudioContainer container, QByteArrayView bytes);

// Whether the whole Ogg page `page` carries the checksum its header names.
bool OggPageChecksumMatches(QByteArrayView page);

struct FrameBoundary {
    qint64 position = 0;         // counted from the first byte fed to the scanner
    bool begins_stream = false;  // Ogg: the first page of a logical stream
};

// Finds frame or page starts in a stream fed in pieces of any size. It locks on
// a frame only when the next one follows where the header says (for Ogg: when
// the page's checksum matches), and searches again byte by byte after junk.
// Holds at most a couple of frames (one Ogg page) of bytes.
class FrameBoundaryScanner {
public:
    explicit FrameBoundaryScanner(AudioContainer container);

    // Appends the boundaries these bytes confirm, in stream order.
    void Feed(QByteArrayView bytes, std::vector<FrameBoundary>& found);

    // Ogg: the pages that open the current chain (the codec's identification,
    // comment and setup headers), which a file starting later in the chain
    // needs in front of its first page; empty until they are all seen.
    const QByteArray& OggHeaders() const { return ogg_headers_; }
    // Ogg: how many chains' headers have been seen whole.
    int OggChainsSeen() const { return chains_seen_; }

private:
    int HeaderSize() const;
    int LengthAt(qint64 offset) const;
    bool LockAt(qint64 offset, int length) const;
    void Emit(qint64 offset, std::vector<FrameBoundary>& found);

    AudioContainer container_;
    QByteArray held_;  // the stream from held_start_ that a decision still needs
    qint64 held_start_ = 0;
    qint64 next_ = -1;  // where the next frame starts while locked; -1 while searching
    qint64 search_from_ = 0;
    quint32 locked_header_ = 0;  // header bits of the frame locked on

    // Ogg headers of the chain being read, and of the last whole one.
    bool previous_page_began_stream_ = false;
    bool collecting_headers_ = false;
    QByteArray chain_headers_;
    QByteArray ogg_headers_;
    int chains_seen_ = 0;
};

// The title an Ogg chain's comment header names ("Artist - Title", or the title
// alone), read from its header pages; empty when it names none.
QByteArray OggChainTitle(QByteArrayView header_pages);

}  // namespace kavro
