/*
 * Tests ICY metadata handling. IcyMetadataStripper separates a byte stream into audio and the
 * metadata blocks inserted every `interval` audio bytes, reporting each block through its own
 * callback. IcyStreamTitle reads the StreamTitle value out of a block's text.
 */
#include "core/icy_metadata.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kavro {
namespace {

QByteArray Block(const QByteArray& text) {
    // Builds a block as sent: one length byte counting 16-byte units, then the text NUL-padded to
    // that size. "StreamTitle='One';" is 18 bytes, so it takes 2 units and 1 + 32 bytes. An empty
    // block is the single byte 0.
    const qsizetype units = (text.size() + 15) / 16;
    QByteArray block(1, static_cast<char>(units));
    block.append(text);
    block.append(QByteArray(units * 16 - text.size(), '\0'));
    return block;
}

TEST(IcyMetadataStripper, LeavesTheAudioWholeAndEachBlockInItsPlaceHoweverTheBytesAreSplit) {
    constexpr qint64 kInterval = 16;
    QByteArray audio;
    for (int i = 0; i < 5 * kInterval; ++i) {
        audio.append(static_cast<char>(i));  // holds 0x00 and values like length bytes
    }
    const QByteArray first = "StreamTitle='One';";
    const QByteArray second = "StreamTitle='Two - a longer title';";
    // The audio, a block after every 16 bytes: empty ones too.
    const QByteArray stream = audio.mid(0, 16) + Block(first) + audio.mid(16, 16) + '\0' +
                              audio.mid(32, 16) + Block(second) + audio.mid(48, 16) + '\0' +
                              audio.mid(64, 16);
    // Each block is expected at the count of audio bytes passed on before it, 16 and 48. It comes
    // without its length byte but with its padding. The two single zero bytes are empty blocks and
    // report nothing.
    const std::vector<std::pair<qint64, QByteArray>> expected{{16, Block(first).mid(1)},
                                                              {48, Block(second).mid(1)}};
    // Each split size gets a fresh stripper. Pieces of 1, 3 and 17 cut through audio, length bytes
    // and block text, so the stripper's place in the stream must carry across Feed calls.
    for (const qsizetype piece : {qsizetype{1}, qsizetype{3}, qsizetype{17}, stream.size()}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece);
        IcyMetadataStripper stripper(kInterval);
        QByteArray out;
        std::vector<std::pair<qint64, QByteArray>> blocks;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            stripper.Feed(
                QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)),
                [&out](QByteArrayView bytes) { out.append(bytes); },
                [&](const QByteArray& block) { blocks.emplace_back(out.size(), block); });
        }
        EXPECT_EQ(out, audio);
        EXPECT_EQ(blocks, expected);
    }
}

TEST(IcyMetadataStripper, PassesAStreamWithoutMetadataWhole) {
    // Built without an interval, the stripper passes every byte as audio, even bytes shaped like a
    // block.
    IcyMetadataStripper stripper;
    QByteArray out;
    int blocks = 0;
    const QByteArray bytes("\x01StreamTitle='x';", 17);
    stripper.Feed(
        bytes, [&out](QByteArrayView audio) { out.append(audio); },
        [&blocks](const QByteArray&) { ++blocks; });
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(blocks, 0);
}

TEST(IcyStreamTitle, ReadsTheTitleQuotesAndAllWhateverThePaddingAndNothingWhenThereIsNone) {
    const struct {
        const char* name;
        QByteArray block;
        std::optional<QByteArray> title;
    } cases[] = {
        {"plain", QByteArray("StreamTitle='Artist - Song';\0\0\0", 32), "Artist - Song"},
        {"a quote inside", "StreamTitle='Don't Stop';", "Don't Stop"},
        {"quote and semicolon inside", "StreamTitle='a';b';StreamUrl='http://x/';", "a';b"},
        {"another field first", "StreamUrl='u';StreamTitle='T';", "T"},
        {"empty", "StreamTitle='';", ""},
        {"no closing quote", QByteArray("StreamTitle='Cut\0\0", 18), "Cut"},
        {"padding that is not NUL", "StreamTitle='Artist 1 - Song 1';XXXXXXXXXXXXXXX",
         "Artist 1 - Song 1"},
        {"padding that looks like a field", "StreamTitle='A - B';StreamTitle='x", "A - B"},
        {"quotes and \"';\" inside, NUL padding",
         QByteArray("StreamTitle='It's O'Brien 2 - Don';t Stop 2';\0\0", 48),
         "It's O'Brien 2 - Don';t Stop 2"},
        {"quotes and \"';\" inside, space padding",
         "StreamTitle='It's O'Brien 2 - Don';t Stop 2';  ", "It's O'Brien 2 - Don';t Stop 2"},
        {"a NUL inside ends it", QByteArray("StreamTitle='Nul\0Artist 2 - Song 2';", 37), "Nul"},
        {"a NUL before the field", QByteArray("\0StreamTitle='Hidden';", 23), std::nullopt},
        {"bytes as sent", "StreamTitle='\xc7\xd1\xb1\xb9';", "\xc7\xd1\xb1\xb9"},
        {"no title", "StreamUrl='http://x/';", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    // The rows expect quotes and "';" inside the title to be kept, and any padding after the
    // closing "';" to be dropped. A NUL ends the title, and a NUL before the field makes it
    // absent. The bytes come back undecoded. An empty title is "" and differs from nullopt.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IcyStreamTitle(row.block), row.title);
    }
}

}  // namespace
}  // namespace kavro
