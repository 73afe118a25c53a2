/*
 * Finds frame and page boundaries in an MP3, ADTS or Ogg byte stream that arrives in pieces, and
 * reads a title out of Ogg comment headers. Each free length function reads one header, and
 * FrameLength picks among them by container and reports when too few bytes are held.
 * FrameBoundaryScanner buffers fed bytes in held_ and searches until the next header or a page
 * checksum confirms a frame. It then walks from frame to frame and falls back to searching when a
 * header stops matching. For Ogg it also gathers each chain's header pages, which OggChainTitle
 * parses.
 */
#include "core/audio_frames.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kavro {

namespace {

// The bytes that must be held at a candidate offset before its header is judged.
constexpr int kMpegHeaderSize = 4;
constexpr int kAdtsHeaderSize = 7;
constexpr int kOggHeaderSize = 27;
// The header bits that stay the same from frame to frame of one stream: sync,
// version and layer, and the sample rate (MPEG); sync, version, layer,
// protection, profile and sample rate (ADTS).
constexpr quint32 kMpegSteadyBits = 0xFFFE0C00;
constexpr quint32 kAdtsSteadyBits = 0xFFFFFC00;

// Reads the byte as unsigned, so that values of 0x80 and above shift and compare as 128 to 255
// rather than as negatives.
quint8 At(QByteArrayView bytes, qsizetype index) {
    return static_cast<quint8>(bytes[index]);
}

// The first four bytes as one big-endian word, which is the form the steady-bit masks apply to.
quint32 Header32(QByteArrayView bytes) {
    return (quint32{At(bytes, 0)} << 24) | (quint32{At(bytes, 1)} << 16) |
           (quint32{At(bytes, 2)} << 8) | quint32{At(bytes, 3)};
}

quint32 ReadLe32(QByteArrayView bytes, qsizetype at) {
    return quint32{At(bytes, at)} | (quint32{At(bytes, at + 1)} << 8) |
           (quint32{At(bytes, at + 2)} << 16) | (quint32{At(bytes, at + 3)} << 24);
}

// Bytes 6 to 13 of the page, least significant first; reading them unsigned and then casting turns
// an all-ones field into -1.
qint64 OggGranule(QByteArrayView page) {
    quint64 granule = 0;
    for (int i = 7; i >= 0; --i) {
        granule = (granule << 8) | At(page, 6 + i);
    }
    return static_cast<qint64>(granule);
}

// Bit 0x02 of the header-type byte marks the first page of a logical stream.
bool OggBeginsStream(QByteArrayView page) {
    return (At(page, 5) & 0x02) != 0;
}

// Identification, comment and setup headers sit on pages whose granule
// position is 0, or -1 while a header packet runs on to the next page.
bool OggHeaderGranule(QByteArrayView page) {
    const qint64 granule = OggGranule(page);
    return granule == 0 || granule == -1;
}

// The checksum Ogg uses: CRC-32 with polynomial 0x04C11DB7, not reflected,
// starting from 0.
constexpr std::array<quint32, 256> MakeOggCrcTable() {
    // Each entry is the register after one byte is shifted through eight steps, so the checksum
    // loop can take a whole byte per step.
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 r = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 0x80000000U) != 0 ? (r << 1) ^ 0x04C11DB7U : r << 1;
        }
        table[i] = r;
    }
    return table;
}
constexpr std::array<quint32, 256> kOggCrcTable = MakeOggCrcTable();

}  // namespace

// The length in bytes of the frame at the start, header included, or 0 when the header is short,
// lacks the sync bits, or uses a reserved or free-format value.
int MpegAudioFrameLength(QByteArrayView bytes) {
    if (bytes.size() < kMpegHeaderSize || At(bytes, 0) != 0xFF || (At(bytes, 1) & 0xE0) != 0xE0) {
        return 0;
    }
    const int version = (At(bytes, 1) >> 3) & 3;  // 0: MPEG-2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
    const int layer = (At(bytes, 1) >> 1) & 3;    // 1: III, 2: II, 3: I, 0: reserved
    const int bitrate_index = At(bytes, 2) >> 4;
    const int rate_index = (At(bytes, 2) >> 2) & 3;
    const int padding = (At(bytes, 2) >> 1) & 1;
    const int emphasis = At(bytes, 3) & 3;
    if (version == 1 || layer == 0 || bitrate_index == 0 || bitrate_index == 15 ||
        rate_index == 3 || emphasis == 2) {
        return 0;
    }
    static constexpr int kBitrates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 II, III
    };
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const int bitrate = kBitrates[table][bitrate_index] * 1000;
    // The rate is halved for MPEG-2 and quartered for 2.5, so rate index 0 gives 44100, 22050 or
    // 11025.
    const int rate = kRates[rate_index] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    if (layer == 3) {
        return (12 * bitrate / rate + padding) * 4;
    }
    // Layer III of MPEG-2 and 2.5 holds 576 samples a frame, not 1152.
    const int factor = (layer == 1 && !mpeg1) ? 72 : 144;
    // Integer division drops the fraction: MPEG-1 layer III at 128 kbps and 44100 Hz gives 144 *
    // 128000 / 44100 = 417, or 418 with padding.
    return factor * bitrate / rate + padding;
}

// The 0xF6 mask checks twelve sync bits and a zero layer, while the version and protection bits
// may take any value.
int AdtsFrameLength(QByteArrayView bytes) {
    if (bytes.size() < kAdtsHeaderSize || At(bytes, 0) != 0xFF || (At(bytes, 1) & 0xF6) != 0xF0) {
        return 0;
    }
    const int rate_index = (At(bytes, 2) >> 2) & 0xF;
    if (rate_index >= 13) {
        return 0;
    }
    const int header = (At(bytes, 1) & 1) != 0 ? 7 : 9;  // 9 with a CRC
    // The length is 13 bits spread over three bytes: byte 3 = 0, byte 4 = 0x40 and byte 5 = 0x20
    // give 512 + 1 = 513, a length that already counts the header.
    const int length = ((At(bytes, 3) & 3) << 11) | (At(bytes, 4) << 3) | (At(bytes, 5) >> 5);
    return length > header ? length : 0;
}

// A held byte that departs from the capture pattern gives 0 at once, so a short prefix that
// matches so far asks for more bytes instead of failing.
int OggPageLength(QByteArrayView bytes) {
    const qsizetype have = bytes.size();
    static constexpr char kCapture[] = {'O', 'g', 'g', 'S', 0};
    for (qsizetype i = 0; i < std::min<qsizetype>(have, 5); ++i) {
        if (bytes[i] != kCapture[i]) {
            return 0;
        }
    }
    if (have < kOggHeaderSize) {
        return kNeedMoreBytes;
    }
    // Only the three defined flag bits may be set; any other bit means this is not a page.
    if ((At(bytes, 5) & ~0x07) != 0) {
        return 0;
    }
    const int segments = At(bytes, 26);
    if (have < kOggHeaderSize + segments) {
        return kNeedMoreBytes;
    }
    // The header and lacing table come first, then a body whose size is the sum of the lacing
    // values: 255, 255 and 10 give 27 + 3 + 520 = 550.
    int length = kOggHeaderSize + segments;
    for (int i = 0; i < segments; ++i) {
        length += At(bytes, kOggHeaderSize + i);
    }
    return length;
}

// The MP3 and ADTS parsers return 0 on short input, so the need for more bytes is detected here;
// OggPageLength makes that check itself.
int FrameLength(AudioContainer container, QByteArrayView bytes) {
    switch (container) {
        case AudioContainer::Mp3:
            return bytes.size() < kMpegHeaderSize ? kNeedMoreBytes : MpegAudioFrameLength(bytes);
        case AudioContainer::Adts:
            return bytes.size() < kAdtsHeaderSize ? kNeedMoreBytes : AdtsFrameLength(bytes);
        case AudioContainer::Ogg:
            return OggPageLength(bytes);
        case AudioContainer::Unknown:
            break;
    }
    return 0;
}

// Runs the CRC over the whole page with the stored checksum bytes 22 to 25 read as zero, then
// compares the result with their little-endian value.
bool OggPageChecksumMatches(QByteArrayView page) {
    if (page.size() < kOggHeaderSize) {
        return false;
    }
    quint32 crc = 0;
    for (qsizetype i = 0; i < page.size(); ++i) {
        const quint8 byte = (i >= 22 && i < 26) ? 0 : At(page, i);
        crc = (crc << 8) ^ kOggCrcTable[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc == ReadLe32(page, 22);
}

// ---- the scanner ---------------------------------------------------------

FrameBoundaryScanner::FrameBoundaryScanner(AudioContainer container) : container_(container) {}

int FrameBoundaryScanner::HeaderSize() const {
    switch (container_) {
        case AudioContainer::Mp3:
            return kMpegHeaderSize;
        case AudioContainer::Adts:
            return kAdtsHeaderSize;
        case AudioContainer::Ogg:
            return kOggHeaderSize;
        case AudioContainer::Unknown:
            break;
    }
    return 0;
}

// The length of the frame at offset into held_.
int FrameBoundaryScanner::LengthAt(qint64 offset) const {
    return FrameLength(container_, QByteArrayView(held_).sliced(offset));
}

// Whether a frame of `length` at offset is really one: the next frame's header
// follows where it says, with the same steady bits, or the page's checksum
// holds. The caller has made sure those bytes are here.
bool FrameBoundaryScanner::LockAt(qint64 offset, int length) const {
    const QByteArrayView rest = QByteArrayView(held_).sliced(offset);
    if (container_ == AudioContainer::Ogg) {
        return OggPageChecksumMatches(rest.first(length));
    }
    // The candidate counts only if a valid header sits exactly length bytes further on and agrees
    // in the steady bits, so a lone sync pattern in the audio is not enough.
    const QByteArrayView next = rest.sliced(length);
    const quint32 mask = container_ == AudioContainer::Mp3 ? kMpegSteadyBits : kAdtsSteadyBits;
    return FrameLength(container_, next) > 0 && (Header32(rest) & mask) == (Header32(next) & mask);
}

// Records the boundary at its absolute offset. For Ogg, a beginning page after a page without that
// flag starts a new chain; pages with the flag or a header granule are collected, and the first
// other page moves the collection to ogg_headers_ and counts the chain. For MP3 and ADTS, the
// emitted header becomes the reference for the next steady-bit check.
void FrameBoundaryScanner::Emit(qint64 offset, std::vector<FrameBoundary>& found) {
    const QByteArrayView rest = QByteArrayView(held_).sliced(offset);
    FrameBoundary boundary{held_start_ + offset, false};
    if (container_ == AudioContainer::Ogg) {
        boundary.begins_stream = OggBeginsStream(rest);
        // A run of beginning pages keeps a single collection instead of restarting at each page.
        if (boundary.begins_stream && !previous_page_began_stream_) {
            chain_headers_.clear();
            collecting_headers_ = true;
        }
        if (collecting_headers_) {
            if (boundary.begins_stream || OggHeaderGranule(rest)) {
                chain_headers_.append(rest.first(OggPageLength(rest)));
            } else {
                collecting_headers_ = false;
                ogg_headers_ = std::exchange(chain_headers_, QByteArray());
                ++chains_seen_;
            }
        }
        previous_page_began_stream_ = boundary.begins_stream;
    } else {
        locked_header_ = Header32(rest);
    }
    found.push_back(boundary);
}

void FrameBoundaryScanner::Feed(QByteArrayView bytes, std::vector<FrameBoundary>& found) {
    if (container_ == AudioContainer::Unknown) {
        return;
    }
    held_.append(bytes);
    // next_, search_from_ and held_start_ are absolute stream offsets; subtracting held_start_
    // turns one into an index into held_.
    const qint64 held_end = held_start_ + held_.size();
    const int header_size = HeaderSize();
    const quint32 mask = container_ == AudioContainer::Mp3 ? kMpegSteadyBits : kAdtsSteadyBits;
    for (;;) {
        if (next_ >= 0) {
            const qint64 offset = next_ - held_start_;
            // Not even a header is held here yet: the loop waits for the next Feed and keeps
            // next_.
            if (next_ + header_size > held_end) {
                break;
            }
            const int length = LengthAt(offset);
            if (length == kNeedMoreBytes) {
                break;
            }
            const QByteArrayView rest = QByteArrayView(held_).sliced(offset);
            // A zero length, or steady bits that differ from the last emitted frame, loses the
            // lock.
            bool steady = length > 0;
            if (steady && container_ != AudioContainer::Ogg) {
                steady = (Header32(rest) & mask) == (locked_header_ & mask);
            }
            if (!steady) {
                // Searching resumes one byte past the rejected header.
                search_from_ = next_ + 1;
                next_ = -1;
                continue;
            }
            // A header page is kept whole, so it must all be here first.
            if (container_ == AudioContainer::Ogg && next_ + length > held_end &&
                (OggBeginsStream(rest) || (collecting_headers_ && OggHeaderGranule(rest)))) {
                break;
            }
            Emit(offset, found);
            // An audio frame needs only its header here; the walk skips its body even before that
            // body arrives, and the next pass then waits at the header check.
            next_ += length;
            continue;
        }
        // Searching: the first frame that the stream confirms.
        bool waiting = false;
        const char first = container_ == AudioContainer::Ogg ? 'O' : '\xFF';
        qint64 at = search_from_;
        for (; at + header_size <= held_end; ++at) {
            const qint64 offset = at - held_start_;
            if (held_[offset] != first) {
                continue;
            }
            const int length = LengthAt(offset);
            if (length == kNeedMoreBytes) {
                waiting = true;
                break;
            }
            if (length <= 0) {
                continue;
            }
            // An MP3 or ADTS candidate needs its whole frame plus the next header for LockAt; an
            // Ogg page needs only itself for its checksum.
            const qint64 needed = container_ == AudioContainer::Ogg ? length : length + header_size;
            if (at + needed > held_end) {
                // Waiting stops the scan at this candidate, so the next Feed tries it again with
                // more bytes.
                waiting = true;
                break;
            }
            if (LockAt(offset, length)) {
                next_ = at;
                if (container_ != AudioContainer::Ogg) {
                    locked_header_ = Header32(QByteArrayView(held_).sliced(offset));
                }
                break;
            }
        }
        // A scan that runs out stops where a header could still begin, so the last header_size - 1
        // bytes stay held.
        search_from_ = at;
        if (next_ < 0 || waiting) {
            break;
        }
    }
    // Keep only what a later decision reads.
    const qint64 keep_from = std::min(next_ >= 0 ? next_ : search_from_, held_end);
    // next_ can lie past the held bytes once the walk has skipped a body still to come; clamping
    // to held_end then empties held_, and held_start_ moves with it so that later offsets still
    // line up.
    held_.remove(0, keep_from - held_start_);
    held_start_ = keep_from;
}

// ---- titles in Ogg comment headers -----------------------------------------

QByteArray OggChainTitle(QByteArrayView header_pages) {
    // The packets after the identification header, page bodies joined; the
    // comment header comes first among them and says how long each field is.
    QByteArray packets;
    qsizetype at = 0;
    // Pages are walked by their own lengths. A page that does not parse or runs past the end stops
    // the walk, and the beginning page is skipped.
    while (at < header_pages.size()) {
        const QByteArrayView page = header_pages.sliced(at);
        const int length = OggPageLength(page);
        if (length <= 0 || length > page.size()) {
            break;
        }
        if (!OggBeginsStream(page)) {
            // The body starts after the 27-byte header and a lacing table of At(page, 26) entries.
            const int body = kOggHeaderSize + At(page, 26);
            packets.append(page.sliced(body, length - body));
        }
        at += length;
    }
    qsizetype pos = 0;
    // The Vorbis comment packet opens with a 7-byte marker and the Opus one with the 8-byte
    // OpusTags; anything else gives an empty title.
    if (packets.startsWith("\x03vorbis")) {
        pos = 7;
    } else if (packets.startsWith("OpusTags")) {
        pos = 8;
    } else {
        return {};
    }
    // Reads a 4-byte little-endian length and advances past it, or returns false instead of
    // reading beyond the packets.
    auto read_length = [&packets, &pos](quint32& value) {
        if (pos + 4 > packets.size()) {
            return false;
        }
        value = ReadLe32(packets, pos);
        pos += 4;
        return true;
    };
    quint32 vendor = 0;
    quint32 count = 0;
    // Comparing the length with the bytes left, rather than adding it to pos, keeps a huge vendor
    // length from overflowing.
    if (!read_length(vendor) || vendor > packets.size() - pos) {
        return {};
    }
    pos += vendor;
    if (!read_length(count)) {
        return {};
    }
    QByteArray title;
    QByteArray artist;
    // A field list cut short ends the loop but keeps any title or artist already found; a field
    // without '=' is skipped.
    for (quint32 i = 0; i < count; ++i) {
        quint32 size = 0;
        if (!read_length(size) || size > packets.size() - pos) {
            break;
        }
        const QByteArray field = packets.sliced(pos, size);
        pos += size;
        const qsizetype equals = field.indexOf('=');
        if (equals < 0) {
            continue;
        }
        // Keys match regardless of case, and only the first TITLE and the first ARTIST are kept.
        const QByteArray key = field.left(equals).toUpper();
        if (key == "TITLE" && title.isEmpty()) {
            title = field.sliced(equals + 1);
        } else if (key == "ARTIST" && artist.isEmpty()) {
            artist = field.sliced(equals + 1);
        }
    }
    // ARTIST=A and TITLE=B give "A - B"; an artist without a title gives an empty result.
    if (!artist.isEmpty() && !title.isEmpty()) {
        return artist + " - " + title;
    }
    return title;
}

}  // namespace kavro
