/*
 * Tests Id3v2Tag, which builds an ID3v2.4 tag naming the station and, where the stream title
 * allows, the song's artist and title. The Frames helper parses the tag back, checking the header,
 * synchsafe sizes, zero flags and UTF-8 encoding, so each row compares the whole set of frames.
 */
#include "core/id3_tag.h"

#include <map>

#include <gtest/gtest.h>

namespace kavro {
namespace {

quint32 Synchsafe(QByteArrayView bytes) {
    // Synchsafe integers carry 7 bits per byte with the top bit clear. For example, bytes 00 00 02
    // 01 give 2 × 128 + 1 = 257.
    quint32 value = 0;
    for (const char byte : bytes) {
        EXPECT_EQ(static_cast<quint8>(byte) & 0x80, 0) << "not synchsafe";
        value = (value << 7) | static_cast<quint8>(byte);
    }
    return value;
}

// Reads the tag back as a reader would: the header, then each text frame.
std::map<QByteArray, QString> Frames(const QByteArray& tag) {
    std::map<QByteArray, QString> frames;
    EXPECT_TRUE(tag.startsWith(QByteArray("ID3\x04\x00\x00", 6)));
    // The header's size excludes the header's own 10 bytes.
    EXPECT_EQ(Synchsafe(QByteArrayView(tag).sliced(6, 4)) + 10, static_cast<quint32>(tag.size()));
    qsizetype at = 10;
    while (at + 10 <= tag.size()) {
        const QByteArray id = tag.mid(at, 4);
        const quint32 size = Synchsafe(QByteArrayView(tag).sliced(at + 4, 4));
        EXPECT_EQ(tag.mid(at + 8, 2), QByteArray(2, '\0'));
        EXPECT_EQ(tag.at(at + 10), '\x03') << "not UTF-8";
        // The frame size counts the encoding byte, hence size - 1 bytes of text.
        frames[id] = QString::fromUtf8(tag.mid(at + 11, size - 1));
        at += 10 + size;
    }
    // The frames must end exactly at the tag's end, with nothing after the last one.
    EXPECT_EQ(at, tag.size());
    return frames;
}

TEST(Id3v2Tag, NamesTheStationAndTheSongArtistApartWhereTheTitleSaysSo) {
    const QString station = QStringLiteral("Kavro 데모 1");
    const struct {
        const char* name;
        QString title;
        std::map<QByteArray, QString> frames;
    } cases[] = {
        {"artist and title",
         QStringLiteral("Artist - Song - Live"),
         {{"TPE1", QStringLiteral("Artist")},
          {"TIT2", QStringLiteral("Song - Live")},
          {"TALB", station},
          {"TRSN", station}}},
        {"title alone",
         QStringLiteral("Morning News"),
         {{"TIT2", QStringLiteral("Morning News")}, {"TALB", station}, {"TRSN", station}}},
        {"no title yet", QString(), {{"TALB", station}, {"TRSN", station}}},
        {"control characters dropped",
         QStringLiteral("A\x1b[31m - B\x07\r\n"),
         {{"TPE1", QStringLiteral("A[31m")},
          {"TIT2", QStringLiteral("B")},
          {"TALB", station},
          {"TRSN", station}}},
        {"Latin-1 that holds a byte 0xFF as text",
         QStringLiteral("\u00ff\u00e9"),
         {{"TIT2", QStringLiteral("\u00ff\u00e9")}, {"TALB", station}, {"TRSN", station}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // "ÿ" becomes two UTF-8 bytes, neither of them 0xFF, and synchsafe sizes keep their top
        // bits clear. That lets the check below hold even for such titles.
        const QByteArray tag = Id3v2Tag(station, row.title);
        EXPECT_EQ(Frames(tag), row.frames);
        // No byte in the tag could be taken for the sync word of an audio frame.
        EXPECT_FALSE(tag.contains('\xff'));
    }
}

TEST(Id3v2Tag, NothingToNameIsNoTag) {
    EXPECT_TRUE(Id3v2Tag(QString(), QString()).isEmpty());
    // A blank station and a control-only title count as nothing to name.
    EXPECT_TRUE(Id3v2Tag(QStringLiteral(" \t"), QStringLiteral("\x01")).isEmpty());
}

}  // namespace
}  // namespace kavro
