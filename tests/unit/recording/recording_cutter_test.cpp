/*
 * Tests RecordingCutter, which takes a StreamStart and a RecordingSink, is driven through Begin,
 * Append, TitleChanged and End, and splits the incoming stream into one sink file per song.
 * MemorySink keeps each file in memory, checks that Open, Write and Close come in a legal order,
 * and can make its n-th Open or Write call fail. Fake 417-byte MP3 frames go in through pieces of
 * several sizes, so each expected cut must come out the same however the bytes are split. The
 * tests cover cut points, the ID3v2 tag ahead of each file, the partial flag, dropping songs too
 * short to read, unframed streams and stopping at the first sink failure.
 */
#include "core/recording_cutter.h"

#include <vector>

#include <gtest/gtest.h>

#include "core/id3_tag.h"

namespace kavro {
namespace {

// Files kept in memory; a call out of order fails the test.
class MemorySink final : public RecordingSink {
public:
    // One file as the sink saw it: the arguments of its Open, the bytes of each successful Write
    // in order, and whether Close has run.
    struct File {
        QString title;
        QString extension;
        bool partial = false;
        QByteArray bytes;
        bool closed = false;
    };

    std::vector<File> files;
    // Open and Write share one counter, so a value of 2 fails the first Write after a successful
    // Open; Close is never counted.
    int fail_at = 0;  // the Open or Write call, counted from 1, that fails; 0: none
    bool failed = false;

    // Tests compare cutter.Error() with this text, so the cutter must report the sink's own
    // message.
    static QString FailureText() { return QStringLiteral("disk full"); }

    // An empty QString means success; a failed Open adds no entry, so files holds only the opens
    // that succeeded.
    QString Open(const QString& title, const QString& extension, bool partial) override {
        EXPECT_TRUE(files.empty() || files.back().closed) << "a file opened over an open one";
        if (Fails()) {
            return FailureText();
        }
        files.push_back(File{title, extension, partial, {}, false});
        return {};
    }

    QString Write(QByteArrayView bytes) override {
        EXPECT_TRUE(!files.empty() && !files.back().closed) << "a write with no file open";
        if (Fails()) {
            return FailureText();
        }
        files.back().bytes.append(bytes);
        return {};
    }

    // Close never fails and does not go through Fails, so it is still allowed after a failure,
    // which the failure test relies on to close an open file.
    QString Close() override {
        EXPECT_TRUE(!files.empty() && !files.back().closed) << "a close with no file open";
        files.back().closed = true;
        return {};
    }

private:
    // Counts each Open and Write and returns true on exactly the fail_at-th; with fail_at 0 the
    // count starts at 1 and never matches.
    bool Fails() {
        EXPECT_FALSE(failed) << "a call after the sink failed";
        failed = ++calls_ == fail_at;
        return failed;
    }

    int calls_ = 0;
};

// MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417 bytes a frame.
QByteArray Mp3Frame(int index) {
    // The body byte runs over 0x10..0x4F as index mod 64 changes, so it never equals the header's
    // leading 0xFF, and neighbouring frames differ, so a frame cut in the wrong place shows up in
    // the byte compare.
    QByteArray frame(417, static_cast<char>(0x10 + index % 64));
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\0';
    return frame;
}

// Frames from up to but not including to: Mp3Frames(0, 21) is frames 0..20, 21 × 417 = 8757 bytes.
QByteArray Mp3Frames(int from, int to) {
    QByteArray frames;
    for (int i = from; i < to; ++i) {
        frames.append(Mp3Frame(i));
    }
    return frames;
}

StreamStart Mp3Start() {
    StreamStart start;
    start.station = QStringLiteral("Kavro One");
    start.title = QStringLiteral("First Song");
    start.content_type = "audio/mpeg";
    return start;
}

// As the player starts one: the stream's first bytes known, so frames are
// found from the first byte on rather than once enough has come to tell the type.
StreamStart Mp3StartOfAKnownStream() {
    StreamStart start = Mp3Start();
    start.stream_start = Mp3Frames(0, 40);
    return start;
}

// A file that got no bytes is the sink's to remove; a kept one was closed.
std::vector<MemorySink::File> KeptFiles(const MemorySink& sink) {
    std::vector<MemorySink::File> kept;
    for (const MemorySink::File& file : sink.files) {
        EXPECT_TRUE(file.closed);
        if (!file.bytes.isEmpty()) {
            kept.push_back(file);
        }
    }
    return kept;
}

void AppendInPieces(RecordingCutter& cutter, QByteArrayView bytes, qsizetype piece) {
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        // The last piece is the remainder, e.g. 490 bytes when 8490 go in pieces of 1000. ASSERT
        // returns only from this helper, so after a refused Append the test goes on to its own
        // checks.
        ASSERT_TRUE(cutter.Append(bytes.sliced(at, std::min(piece, bytes.size() - at))));
    }
}

TEST(RecordingCutter, CutsAtTheFirstFrameAfterATitleChangeAndTagsEachFileHoweverTheBytesAreSplit) {
    // Junk before the first frame, then 30 frames; the title changes inside frame 20.
    const QByteArray junk(50, '\x11');
    const QByteArray stream = junk + Mp3Frames(0, 30);
    // 50 + 20 × 417 + 100 = 8490: frame 20 spans 8390..8807, so the change falls 100 bytes into it
    // and the first file must end after frame 20.
    const qsizetype title_at = junk.size() + 20 * 417 + 100;
    // One byte, exactly one frame, more than a frame but not a multiple of it, and the whole
    // stream at once.
    for (const qsizetype piece : {qsizetype{1}, qsizetype{417}, qsizetype{1000}, stream.size()}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece);
        MemorySink sink;
        RecordingCutter cutter(Mp3Start(), sink);
        ASSERT_TRUE(cutter.Begin());
        AppendInPieces(cutter, QByteArrayView(stream).first(title_at), piece);
        ASSERT_TRUE(cutter.TitleChanged(QStringLiteral("Second Song")));
        AppendInPieces(cutter, QByteArrayView(stream).sliced(title_at), piece);
        cutter.End();

        EXPECT_EQ(cutter.Error(), QString());
        ASSERT_EQ(sink.files.size(), 2U);
        const MemorySink::File& first = sink.files[0];
        const MemorySink::File& second = sink.files[1];
        EXPECT_EQ(first.title, QStringLiteral("First Song"));
        EXPECT_TRUE(first.partial) << "the recording came in during the first song";
        EXPECT_EQ(first.extension, QStringLiteral("mp3"));
        // The 50 junk bytes before frame 0 are in neither file: each file is the tag followed by
        // whole frames only.
        EXPECT_TRUE(first.bytes ==
                    Id3v2Tag(QStringLiteral("Kavro One"), first.title) + Mp3Frames(0, 21));
        EXPECT_EQ(second.title, QStringLiteral("Second Song"));
        EXPECT_FALSE(second.partial);
        EXPECT_TRUE(second.bytes ==
                    Id3v2Tag(QStringLiteral("Kavro One"), second.title) + Mp3Frames(21, 30))
            << "the last frame arrived whole and is kept";
        EXPECT_TRUE(first.closed && second.closed);
    }
}

// A reader finds its way into an MP3 stream by a frame and the header after it,
// so a file of one frame cannot be read: it is kept only with two whole frames.
TEST(RecordingCutter, KeepsASongCutShortByTheEndOnlyWithTwoWholeFrames) {
    // The title changes inside frame 9, so the second song starts at frame 10;
    // the recording ends after `whole` more frames and `extra` bytes of the next.
    const struct {
        int whole;
        int extra;
        int kept;  // frames in the second song's file; 0: no file
    } cases[] = {
        {0, 0, 0},   {0, 300, 0}, {1, 0, 0}, {1, 4, 0},
        {1, 300, 0}, {2, 0, 2},   {2, 4, 2}, {3, 200, 3},
    };
    const QByteArray tag = Id3v2Tag(QStringLiteral("Kavro One"), QStringLiteral("Second Song"));
    for (const auto& row : cases) {
        for (const qsizetype piece : {qsizetype{1}, qsizetype{100000}}) {
            SCOPED_TRACE(testing::Message() << row.whole << " whole frames and " << row.extra
                                            << " bytes, in pieces of " << piece);
            // For {3, 200}: frames 0..12 and the first 200 bytes of frame 13, which never
            // completes and so is never written.
            const QByteArray stream =
                Mp3Frames(0, 10 + row.whole) + Mp3Frame(10 + row.whole).first(row.extra);
            const qsizetype title_at = 9 * 417 + 100;
            MemorySink sink;
            RecordingCutter cutter(Mp3StartOfAKnownStream(), sink);
            ASSERT_TRUE(cutter.Begin());
            AppendInPieces(cutter, QByteArrayView(stream).first(title_at), piece);
            ASSERT_TRUE(cutter.TitleChanged(QStringLiteral("Second Song")));
            AppendInPieces(cutter, QByteArrayView(stream).sliced(title_at), piece);
            cutter.End();

            EXPECT_EQ(cutter.Error(), QString());
            ASSERT_FALSE(sink.files.empty());
            EXPECT_TRUE(sink.files[0].bytes ==
                        Id3v2Tag(QStringLiteral("Kavro One"), QStringLiteral("First Song")) +
                            Mp3Frames(0, 10));
            const std::vector<MemorySink::File> kept = KeptFiles(sink);
            // A second-song file left with no bytes is dropped by KeptFiles, so with fewer than
            // two whole frames only the first song remains.
            ASSERT_EQ(kept.size(), row.kept > 0 ? 2U : 1U);
            if (row.kept > 0) {
                EXPECT_EQ(kept[1].title, QStringLiteral("Second Song"));
                EXPECT_TRUE(kept[1].bytes == tag + Mp3Frames(10, 10 + row.kept));
            }
        }
    }
}

TEST(RecordingCutter, ASongOfOneFrameBetweenTwoTitlesIsLeftOutAndTheNextStartsAtItsOwnFrame) {
    const QByteArray stream = Mp3Frames(0, 20);
    MemorySink sink;
    RecordingCutter cutter(Mp3StartOfAKnownStream(), sink);
    ASSERT_TRUE(cutter.Begin());
    ASSERT_TRUE(cutter.Append(QByteArrayView(stream).first(9 * 417 + 100)));
    ASSERT_TRUE(cutter.TitleChanged(QStringLiteral("Second Song")));
    // 417 bytes from 3853 reach 4270: the rest of frame 9, then 100 bytes into frame 10, so Second
    // Song gets only frame 10 before the next change.
    ASSERT_TRUE(cutter.Append(QByteArrayView(stream).sliced(9 * 417 + 100, 417)));
    ASSERT_TRUE(cutter.TitleChanged(QStringLiteral("Third Song")));
    ASSERT_TRUE(cutter.Append(QByteArrayView(stream).sliced(10 * 417 + 100)));
    cutter.End();

    const std::vector<MemorySink::File> kept = KeptFiles(sink);
    ASSERT_EQ(kept.size(), 2U);
    EXPECT_EQ(kept[0].title, QStringLiteral("First Song"));
    EXPECT_TRUE(kept[0].bytes ==
                Id3v2Tag(QStringLiteral("Kavro One"), kept[0].title) + Mp3Frames(0, 10));
    EXPECT_EQ(kept[1].title, QStringLiteral("Third Song"));
    EXPECT_TRUE(kept[1].bytes ==
                Id3v2Tag(QStringLiteral("Kavro One"), kept[1].title) + Mp3Frames(11, 20))
        << "the one frame of the song between goes with it";
}

TEST(RecordingCutter, AStreamOfNoKnownFramingIsCutWhereTheTitleChanges) {
    StreamStart start;
    start.title = QStringLiteral("First");
    start.content_type = "application/octet-stream";
    const QByteArray stream(10500, '\x22');
    MemorySink sink;
    RecordingCutter cutter(start, sink);
    ASSERT_TRUE(cutter.Begin());
    AppendInPieces(cutter, QByteArrayView(stream).first(10000), 1000);
    ASSERT_TRUE(cutter.TitleChanged(QStringLiteral("Second")));
    AppendInPieces(cutter, QByteArrayView(stream).sliced(10000), 1000);
    cutter.End();

    ASSERT_EQ(sink.files.size(), 2U);
    EXPECT_EQ(sink.files[0].title, QStringLiteral("First"));
    EXPECT_EQ(sink.files[0].bytes.size(), 10000) << "no tag, and every byte up to the change";
    EXPECT_EQ(sink.files[1].title, QStringLiteral("Second"));
    EXPECT_EQ(sink.files[1].bytes.size(), 500);
}

TEST(RecordingCutter, StopsAtTheSinksFirstFailureAndSaysWhy) {
    const struct {
        const char* name;
        int fail_at;
        size_t files;
    } cases[] = {
        {"the first file cannot be made", 1, 0},
        {"the first write fails", 2, 1},
        {"a later write fails", 5, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MemorySink sink;
        sink.fail_at = row.fail_at;
        RecordingCutter cutter(Mp3Start(), sink);
        ASSERT_TRUE(cutter.Begin());
        bool going = true;
        // Stops at the first refused Append; the 40 frames only bound the loop. Begin succeeds
        // even with fail_at 1, so the failure comes back through Append.
        for (int i = 0; i < 40 && going; ++i) {
            going = cutter.Append(Mp3Frame(i));
        }
        EXPECT_FALSE(going);
        EXPECT_FALSE(cutter.TitleChanged(QStringLiteral("Next")));
        cutter.End();
        EXPECT_EQ(cutter.Error(), MemorySink::FailureText());
        // fail_at 5 still fails inside the first file, since no second Open comes before it.
        ASSERT_EQ(sink.files.size(), row.files);
        if (!sink.files.empty()) {
            EXPECT_TRUE(sink.files.back().closed) << "an open file is still closed";
        }
    }
}

}  // namespace
}  // namespace kavro
