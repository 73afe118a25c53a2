/*
 * Tests how recorded audio is framed: frame lengths read from MP3, ADTS and Ogg headers, the
 * stateful FrameBoundaryScanner that finds frame starts however the bytes are split, and the title
 * read from an Ogg chain's comment headers. The helpers write valid headers (OggPage with a
 * correct checksum) and assemble streams whose expected frame offsets are recorded as they are
 * written. An expected length of 0 means the bytes were rejected, while kNeedMoreBytes means a
 * header was cut off.
 */
#include "core/audio_frames.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// Each int is cast to char, so only its low byte is kept.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (const int value : values) {
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

TEST(MpegAudioFrameLength, ComesFromTheHeaderWithPaddingForEveryVersionAndLayer) {
    const struct {
        const char* name;
        QByteArray header;
        int length;
    } cases[] = {
        {"MPEG-1 III 128k 44.1k", Bytes({0xFF, 0xFB, 0x90, 0x00}), 417},
        {"MPEG-1 III 128k 44.1k padded", Bytes({0xFF, 0xFB, 0x92, 0x00}), 418},
        {"MPEG-1 III 320k 48k", Bytes({0xFF, 0xFB, 0xE4, 0x00}), 960},
        {"MPEG-1 III 32k 32k with CRC", Bytes({0xFF, 0xFA, 0x18, 0x00}), 144},
        {"MPEG-1 II 192k 48k", Bytes({0xFF, 0xFD, 0xA4, 0x00}), 576},
        {"MPEG-1 I 384k 44.1k padded", Bytes({0xFF, 0xFF, 0xC2, 0x00}), 420},
        {"MPEG-2 III 64k 22.05k", Bytes({0xFF, 0xF3, 0x80, 0x00}), 208},
        {"MPEG-2 III 64k 22.05k padded", Bytes({0xFF, 0xF3, 0x82, 0x00}), 209},
        {"MPEG-2 II 160k 24k", Bytes({0xFF, 0xF5, 0xE4, 0x00}), 960},
        {"MPEG-2 I 256k 16k", Bytes({0xFF, 0xF7, 0xE8, 0x00}), 768},
        {"MPEG-2.5 III 8k 8k", Bytes({0xFF, 0xE3, 0x18, 0x00}), 72},
        {"MPEG-2.5 III 64k 11.025k padded", Bytes({0xFF, 0xE3, 0x82, 0x00}), 418},
        {"free format", Bytes({0xFF, 0xFB, 0x00, 0x00}), 0},
        {"bad bit rate", Bytes({0xFF, 0xFB, 0xF0, 0x00}), 0},
        {"reserved sample rate", Bytes({0xFF, 0xFB, 0x9C, 0x00}), 0},
        {"reserved version", Bytes({0xFF, 0xEB, 0x90, 0x00}), 0},
        {"reserved layer (ADTS)", Bytes({0xFF, 0xF9, 0x90, 0x00}), 0},
        {"reserved emphasis", Bytes({0xFF, 0xFB, 0x90, 0x02}), 0},
        {"no sync", Bytes({0xFF, 0x7B, 0x90, 0x00}), 0},
        {"cut short", Bytes({0xFF, 0xFB, 0x90}), 0},
    };
    // The expected lengths follow 144 × bit rate / sample rate, rounded down, plus one byte when
    // padded. For example, 144 × 128000 / 44100 = 417.96 gives 417, or 418 padded. Every reserved
    // or free-format field gives 0, and so does a header of only 3 bytes.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MpegAudioFrameLength(row.header), row.length);
    }
}

// An ADTS header of `length` bytes: AAC LC, 44.1 kHz, stereo.
QByteArray AdtsHeader(int length, bool crc = false, int rate_index = 4) {
    // The 13-bit frame length is spread over three bytes: bits 11-12 go into byte 3, bits 3-10
    // into byte 4 and bits 0-2 into the top of byte 5. For 371 that gives 0x80, 0x2E and 0x7F, the
    // bytes the 'MPEG audio layer bits' row reuses. `crc` clears the low bit of byte 1, and
    // `rate_index` sits in bits 2-5 of byte 2.
    return Bytes({0xFF, crc ? 0xF0 : 0xF1, 0x40 | (rate_index << 2), 0x80 | ((length >> 11) & 3),
                  (length >> 3) & 0xFF, ((length & 7) << 5) | 0x1F, 0xFC});
}

TEST(AdtsFrameLength, ComesFromTheHeader) {
    const struct {
        const char* name;
        QByteArray header;
        int length;
    } cases[] = {
        {"371 bytes", AdtsHeader(371), 371},
        {"largest", AdtsHeader(8191), 8191},
        {"with CRC", AdtsHeader(400, true), 400},
        {"shorter than its header", AdtsHeader(7), 0},
        {"with CRC, shorter than its header", AdtsHeader(9, true), 0},
        {"reserved sample rate", AdtsHeader(371, false, 13), 0},
        {"MPEG audio layer bits", Bytes({0xFF, 0xFB, 0x50, 0x80, 0x2E, 0x7F, 0xFC}), 0},
        {"cut short", AdtsHeader(371).first(6), 0},
    };
    // A length equal to the header size (7, or 9 with CRC) reads as 0. The 6-byte cut-short header
    // also gives 0 here, while FrameLength below reports the same bytes as kNeedMoreBytes.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AdtsFrameLength(row.header), row.length);
    }
}

// Ogg's CRC worked bit by bit, apart from the scanner's table.
quint32 OggCrc(const QByteArray& page) {
    // An MSB-first CRC-32 that starts at 0 and has no final XOR. It must run over the page while
    // the checksum field at offsets 22 to 25 still holds zeros; OggPage relies on that and then
    // writes the result there little-endian.
    quint32 crc = 0;
    for (const char c : page) {
        crc ^= static_cast<quint32>(static_cast<quint8>(c)) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000U) != 0 ? (crc << 1) ^ 0x04C11DB7U : crc << 1;
        }
    }
    return crc;
}

// A whole Ogg page with one packet of `body` (laced), checksum filled in.
QByteArray OggPage(const QByteArray& body, qint64 granule, int flags = 0, int sequence = 0) {
    // The fixed header runs to offset 25: the capture pattern, version 0, `flags`, the granule as
    // 8 little-endian bytes (-1 becomes all 0xFF), then 12 bytes with `sequence` at offset 18 and
    // the zeroed checksum last. The segment count at offset 26 and the lacing values follow.
    QByteArray page("OggS");
    page.append('\0');
    page.append(static_cast<char>(flags));
    for (int i = 0; i < 8; ++i) {
        page.append(static_cast<char>((static_cast<quint64>(granule) >> (8 * i)) & 0xFF));
    }
    page.append(Bytes({0x2A, 0, 0, 0, sequence, 0, 0, 0, 0, 0, 0, 0}));
    QByteArray lacing;
    qsizetype left = body.size();
    // Lacing takes one 255 for each full 255 bytes, then the remainder. So 520 bytes give 255, 255
    // and 10, and a page of 27 + 3 + 520 = 550 bytes. A body that is an exact multiple of 255 ends
    // with a 0 value.
    while (left >= 255) {
        lacing.append('\xFF');
        left -= 255;
    }
    lacing.append(static_cast<char>(left));
    page.append(static_cast<char>(lacing.size()));
    page.append(lacing);
    page.append(body);
    const quint32 crc = OggCrc(page);
    for (int i = 0; i < 4; ++i) {
        page[22 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    }
    return page;
}

TEST(OggPageLength, AddsHeaderSegmentTableAndBody) {
    const QByteArray page = OggPage(QByteArray(520, 'x'), 1000);
    EXPECT_EQ(OggPageLength(page), 27 + 3 + 520);
    EXPECT_TRUE(OggPageChecksumMatches(page));
    // 28 bytes hold the header but only one of the three lacing values, so the body length is not
    // known yet.
    EXPECT_EQ(OggPageLength(page.first(28)), kNeedMoreBytes) << "segment table cut off";
    EXPECT_EQ(OggPageLength(page.first(3)), kNeedMoreBytes);
    QByteArray version1 = page;
    version1[4] = 1;
    // A version other than 0 is rejected with 0 rather than waited for.
    EXPECT_EQ(OggPageLength(version1), 0);
    EXPECT_EQ(OggPageLength(QByteArray("OggX") + page.mid(4)), 0);
    QByteArray damaged = page;
    // Offset 100 lies in the body, so the length still reads but the checksum no longer matches.
    damaged[100] = 'y';
    EXPECT_FALSE(OggPageChecksumMatches(damaged));
}

TEST(FrameLength, ReadsTheHeaderOfItsOwnContainerOnlyAndWaitsForOneCutOff) {
    const QByteArray mp3 = Bytes({0xFF, 0xFB, 0x90, 0x00});
    const QByteArray adts = AdtsHeader(371);
    const QByteArray ogg = OggPage(QByteArray(520, 'x'), 1000);
    const struct {
        const char* name;
        AudioContainer container;
        QByteArray bytes;
        int length;
    } cases[] = {
        {"MP3", AudioContainer::Mp3, mp3, 417},
        {"ADTS", AudioContainer::Adts, adts, 371},
        {"Ogg", AudioContainer::Ogg, ogg, 550},
        {"ADTS read as MP3", AudioContainer::Mp3, adts, 0},
        {"MP3 read as ADTS", AudioContainer::Adts, mp3 + QByteArray(3, '\0'), 0},
        {"MP3 header cut off", AudioContainer::Mp3, mp3.first(3), kNeedMoreBytes},
        {"ADTS header cut off", AudioContainer::Adts, adts.first(6), kNeedMoreBytes},
        {"Ogg segment table cut off", AudioContainer::Ogg, ogg.first(28), kNeedMoreBytes},
        {"no framing known", AudioContainer::Unknown, mp3, 0},
    };
    // The 'MP3 read as ADTS' row pads the 4-byte header to 7 bytes, so its 0 is a rejection rather
    // than a wait for more bytes. An Unknown container gives 0 here.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FrameLength(row.container, row.bytes), row.length);
    }
}

// Frame starts found in `stream`, fed in pieces of `piece` bytes (0: whole).
std::vector<qint64> Boundaries(AudioContainer container, const QByteArray& stream,
                               qsizetype piece) {
    // There is one scanner per call, so it must carry any cut-off header over between Feed calls
    // for the split results to match the whole stream. The last piece may be shorter than `piece`.
    FrameBoundaryScanner scanner(container);
    std::vector<FrameBoundary> found;
    if (piece == 0) {
        scanner.Feed(stream, found);
    } else {
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            scanner.Feed(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)),
                         found);
        }
    }
    std::vector<qint64> positions;
    for (const FrameBoundary& boundary : found) {
        positions.push_back(boundary.position);
    }
    return positions;
}

// Frame bodies as audio looks to a scanner: anything, false sync words included.
QByteArray Body(qsizetype size, unsigned seed) {
    // The generator is seeded, so each body is the same on every run.
    std::mt19937 random(seed);
    QByteArray body(size, '\0');
    for (char& c : body) {
        c = static_cast<char>(random() & 0xFF);
    }
    // These two bytes equal the opening of the MPEG-1 layer III headers used here. A scanner that
    // trusted any sync word would report a frame inside a body.
    if (size > 8) {
        body[3] = '\xFF';
        body[4] = '\xFB';
    }
    return body;
}

struct Stream {
    QByteArray bytes;
    std::vector<qint64> frames;
};

void AddFrame(Stream& stream, const QByteArray& header, qsizetype length) {
    // The offset is taken before the header goes in, so it is where the frame starts. The body
    // fills the frame to `length` and is seeded by the frame count, so bodies differ.
    stream.frames.push_back(stream.bytes.size());
    stream.bytes.append(header);
    stream.bytes.append(Body(length - header.size(), static_cast<unsigned>(stream.frames.size())));
}

TEST(FrameBoundaryScanner, FindsEveryFrameHoweverTheBytesAreSplitAndResyncsAfterJunk) {
    Stream mp3;
    mp3.bytes = QByteArray("ID3\x03") + Body(200, 99);  // a tag, then frames
    for (int i = 0; i < 12; ++i) {
        AddFrame(mp3, Bytes({0xFF, 0xFB, i % 3 == 0 ? 0x92 : 0x90, 0x00}), i % 3 == 0 ? 418 : 417);
        if (i == 6) {
            mp3.bytes.append(Body(150, 7));  // junk between frames
        }
    }
    Stream mpeg2;
    for (int i = 0; i < 10; ++i) {
        // Even frames are padded (0x82, 209 bytes) and odd ones are not (0x80, 208 bytes).
        AddFrame(mpeg2, Bytes({0xFF, 0xF3, 0x82 - (i & 1) * 2, 0x00}), 209 - (i & 1));
    }
    Stream adts;
    // The random bytes before the first frame must produce no boundary.
    adts.bytes = Body(33, 5);
    for (int i = 0; i < 10; ++i) {
        const int length = 300 + 17 * i;
        AddFrame(adts, AdtsHeader(length), length);
    }
    Stream ogg;
    ogg.bytes = Body(77, 3);
    for (int i = 0; i < 6; ++i) {
        ogg.frames.push_back(ogg.bytes.size());
        ogg.bytes.append(OggPage(Body(300 + 700 * i, static_cast<unsigned>(i)), 1000 * i, 0, i));
        if (i == 3) {
            // This junk starts with the capture pattern, so it must fail the page checks, and the
            // next real page must still be found.
            ogg.bytes.append("OggS junk that is no page");
        }
    }
    const struct {
        const char* name;
        AudioContainer container;
        const Stream& stream;
    } cases[] = {
        {"MPEG-1 layer III behind a tag, with junk", AudioContainer::Mp3, mp3},
        {"MPEG-2 layer III, padding alternating", AudioContainer::Mp3, mpeg2},
        {"ADTS", AudioContainer::Adts, adts},
        {"Ogg, with junk", AudioContainer::Ogg, ogg},
    };
    for (const auto& row : cases) {
        const std::vector<qint64>& expected = row.stream.frames;
        // Pieces of 1 and 5 cut every header, the 27-byte Ogg one included, across Feed calls. 0
        // feeds the whole stream at once.
        for (const qsizetype piece : {qsizetype{0}, qsizetype{1}, qsizetype{5}, qsizetype{1000}}) {
            SCOPED_TRACE(testing::Message() << row.name << ", pieces of " << piece);
            EXPECT_EQ(Boundaries(row.container, row.stream.bytes, piece), expected);
        }
    }
}

TEST(FrameBoundaryScanner, FindsNoFrameInFreeFormatOrUnknownStreams) {
    Stream free_format;
    for (int i = 0; i < 10; ++i) {
        // The header gives no length for free format, so no boundary is expected at all.
        AddFrame(free_format, Bytes({0xFF, 0xFB, 0x00, 0x00}), 500);
    }
    EXPECT_TRUE(Boundaries(AudioContainer::Mp3, free_format.bytes, 0).empty());
    EXPECT_TRUE(Boundaries(AudioContainer::Unknown, free_format.bytes, 0).empty());
    // MP3 frames are no ADTS frames, and the other way round.
    Stream adts;
    for (int i = 0; i < 10; ++i) {
        AddFrame(adts, AdtsHeader(400), 400);
    }
    EXPECT_TRUE(Boundaries(AudioContainer::Mp3, adts.bytes, 0).empty());
}

QByteArray VorbisComments(std::initializer_list<const char*> fields) {
    // Writes a 32-bit little-endian length but fills only its low 16 bits; the two high bytes stay
    // zero.
    auto le32 = [](qsizetype value) {
        return Bytes({static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF), 0, 0});
    };
    // The packet holds a 7-byte type and name, then the vendor length and vendor, then the field
    // count. The count therefore sits at offset 7 + 4 + 6 = 17, the byte the 'count beyond the
    // packet' row overwrites with 0x7F.
    QByteArray packet("\x03vorbis");
    packet.append(le32(6) + "vendor");
    packet.append(le32(static_cast<qsizetype>(fields.size())));
    for (const char* field : fields) {
        packet.append(le32(qstrlen(field)) + field);
    }
    return packet;
}

TEST(FrameBoundaryScanner, KeepsTheHeaderPagesOfEachOggChain) {
    // The first page carries flag 0x02, and the first boundary found reports it as begins_stream.
    const QByteArray first_headers = OggPage("\x01vorbis id", 0, 0x02) +
                                     OggPage(VorbisComments({"ARTIST=Alpha", "TITLE=One"}), 0);
    const QByteArray second_headers =
        OggPage("\x01vorbis id", 0, 0x02) + OggPage(VorbisComments({"title=Two"}), -1);
    QByteArray stream = first_headers;
    for (int i = 1; i <= 3; ++i) {
        stream.append(OggPage(Body(500, static_cast<unsigned>(i)), 1024 * i));
    }
    FrameBoundaryScanner scanner(AudioContainer::Ogg);
    std::vector<FrameBoundary> found;
    scanner.Feed(stream, found);
    // Only the two header pages are kept, not the audio pages after them.
    EXPECT_EQ(scanner.OggHeaders(), first_headers);
    EXPECT_EQ(scanner.OggChainsSeen(), 1);
    EXPECT_EQ(OggChainTitle(scanner.OggHeaders()), "Alpha - One");
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(found.front().begins_stream);
    EXPECT_FALSE(found.back().begins_stream);

    // A new chain: its headers replace the first's once they are all through.
    QByteArray next = second_headers;
    next.append(OggPage(Body(500, 9), 1024));
    // Feeding one byte at a time checks that the new chain's pages are gathered across calls.
    for (const char c : next) {
        scanner.Feed(QByteArrayView(&c, 1), found);
    }
    EXPECT_EQ(scanner.OggChainsSeen(), 2);
    EXPECT_EQ(scanner.OggHeaders(), second_headers);
    // The row expects the lowercase "title=" field to be read as well.
    EXPECT_EQ(OggChainTitle(scanner.OggHeaders()), "Two");
}

TEST(OggChainTitle, ReadsVorbisAndOpusCommentsAndNothingElse) {
    QByteArray opus_tags("OpusTags");
    // mid(7) drops the Vorbis type byte and name. The vendor, count and fields then follow the
    // OpusTags name.
    opus_tags.append(VorbisComments({"TITLE=Opus song"}).mid(7));
    const struct {
        const char* name;
        QByteArray headers;
        QByteArray title;
    } cases[] = {
        {"artist and title",
         OggPage("id", 0, 2) + OggPage(VorbisComments({"ARTIST=A", "TITLE=B"}), 0), "A - B"},
        {"title only", OggPage("id", 0, 2) + OggPage(VorbisComments({"TITLE=B"}), 0), "B"},
        {"no title", OggPage("id", 0, 2) + OggPage(VorbisComments({"ARTIST=A"}), 0), ""},
        {"Opus", OggPage("OpusHead", 0, 2) + OggPage(opus_tags, 0), "Opus song"},
        {"count beyond the packet",
         OggPage("id", 0, 2) + OggPage(VorbisComments({"TITLE=B"}).replace(17, 1, "\x7F"), 0), "B"},
        {"not a comment header", OggPage("id", 0, 2) + OggPage("\x05vorbis setup", 0), ""},
        {"nothing", QByteArray(), ""},
    };
    // A count larger than the packet still yields the field that is there. A packet that is no
    // comment header, or no input at all, yields an empty title.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(OggChainTitle(row.headers), row.title);
    }
}

}  // namespace
}  // namespace kavro
