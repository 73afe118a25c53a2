// Recording against the small streaming server, which logs every audio byte it
// sent and where its titles changed: each file is the server's own bytes for its
// span, cut at the first frame or page after a title change, readable by
// ffprobe; a folder that cannot be made and a full disk end the recording with a
// message while the sound goes on.
#include <algorithm>
#include <csignal>
#include <map>
#include <mutex>
#include <set>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "core/recording_names.h"
#include "playback/stream_recorder.h"
#include "player_harness.h"
#include "servers.h"
#include "wait.h"

namespace kavro::test {
namespace {

using namespace std::chrono_literals;

// Time allowed for the player to report Playing after SetUrl.
constexpr auto kOpenDeadline = 20s;
// Length of each generated noise file. The test also divides the file's size by it to get the
// bitrate the server paces at.
constexpr int kAudioSeconds = 30;

// Returns an empty array when the file cannot be opened, which callers assert against.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Noise, so that no stretch of the stream repeats within the file and each
// recorded span is found in one place only.
QString NoiseFile(const QString& name, const QStringList& encoder) {
    // Both are static, so each noise file is encoded once per test process and shared by every
    // parameter that names it. The folder lasts until the process exits.
    static QTemporaryDir dir;
    static std::map<QString, QString> made;
    // The cache is keyed by name only, so a second call with the same name gets the first file
    // whatever encoder it passes.
    if (made.count(name) != 0) {
        return made[name];
    }
    const QString path = dir.filePath(name);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Pink noise at amplitude 0.3 for kAudioSeconds seconds in two channels, followed by the
    // format's own encoder options. "-y" overwrites the target.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                             QStringLiteral("-i"),
                             QStringLiteral("anoisesrc=c=pink:a=0.3:d=%1").arg(kAudioSeconds),
                             QStringLiteral("-ac"), QStringLiteral("2")} +
                     encoder + QStringList{QStringLiteral("-y"), path});
    // The exit status is not read here. An encode that produced nothing is caught by the test's
    // ASSERT_FALSE on the bytes read back.
    ffmpeg.waitForFinished(120000);
    made[name] = path;
    return path;
}

// exit_code stays -1 unless ffprobe exited normally. output holds stdout and stderr merged.
struct Probe {
    int exit_code = -1;
    QByteArray output;
};

Probe RunFfprobe(const QStringList& arguments) {
    QProcess ffprobe;
    ffprobe.setProcessChannelMode(QProcess::MergedChannels);
    ffprobe.start(QStringLiteral("ffprobe"), arguments);
    ffprobe.waitForFinished(60000);
    return {ffprobe.exitStatus() == QProcess::NormalExit ? ffprobe.exitCode() : -1,
            ffprobe.readAll()};
}

// Where ffprobe finds the packets of a file (for Ogg, the pages they start on).
std::vector<qint64> PacketPositions(const QString& path) {
    const Probe probe = RunFfprobe({QStringLiteral("-v"), QStringLiteral("error"),
                                    QStringLiteral("-show_entries"), QStringLiteral("packet=pos"),
                                    QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    // A set sorts the positions and drops duplicates, so several Ogg packets on one page give one
    // position. The lower_bound search later relies on that sort.
    std::set<qint64> positions;
    for (const QByteArray& line : probe.output.split('\n')) {
        bool ok = false;
        // Lines that are not numbers, such as the empty last line, fail the ok check and are
        // skipped.
        const qint64 position = line.trimmed().toLongLong(&ok);
        if (ok) {
            positions.insert(position);
        }
    }
    return {positions.begin(), positions.end()};
}

// The pages before the first with a granule position: the Ogg codec headers.
QByteArray OggHeaderPages(const QByteArray& file) {
    // Walks the file page by page from its start. It stops at the first page with a nonzero
    // granule position, or when no full 27-byte page header is left.
    qsizetype at = 0;
    while (at + 27 <= file.size() && file.mid(at, 4) == "OggS") {
        qint64 granule = 0;
        // The granule position is little-endian at header bytes 6 to 13, so reading from the
        // highest byte down and shifting each one in rebuilds the value.
        for (int i = 7; i >= 0; --i) {
            granule = (granule << 8) | static_cast<quint8>(file[at + 6 + i]);
        }
        if (granule != 0) {
            break;
        }
        // Byte 26 is the number of segments, and the lacing table that follows holds their
        // lengths. For example, 2 segments of 255 and 30 make a page of 27 + 2 + 285 = 314 bytes.
        const int segments = static_cast<quint8>(file[at + 26]);
        qsizetype length = 27 + segments;
        for (int i = 0; i < segments; ++i) {
            length += static_cast<quint8>(file[at + 27 + i]);
        }
        at += length;
    }
    // Returns every byte before the first page that carries audio, or the whole file if no such
    // page is found.
    return file.left(at);
}

// The size of the ID3v2 tag a file starts with; 0 without one.
qsizetype Id3TagSize(const QByteArray& file) {
    // An ID3v2 header is 10 bytes: "ID3", two version bytes, a flags byte, then a 4-byte size.
    if (!file.startsWith("ID3") || file.size() < 10) {
        return 0;
    }
    qsizetype size = 0;
    // The size is synchsafe, with 7 bits per byte and the top bit masked off. For example, bytes
    // 00 00 02 01 give (2 << 7) | 1 = 257.
    for (int i = 6; i < 10; ++i) {
        size = (size << 7) | (static_cast<quint8>(file[i]) & 0x7F);
    }
    // The stored size leaves out the 10-byte header, so the example tag spans 267 bytes.
    return 10 + size;
}

// The tags ffprobe reads from a file: "title=...", "artist=...", "album=...".
QStringList FfprobeTags(const QString& path) {
    const Probe probe =
        RunFfprobe({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                    QStringLiteral("format_tags=title,artist,album"), QStringLiteral("-of"),
                    QStringLiteral("default=nw=1"), path});
    // Removing any "TAG:" prefix and sorting makes the result comparable with a sorted expected
    // list, whatever order ffprobe prints the tags in.
    QStringList tags = QString::fromUtf8(probe.output).split(u'\n', Qt::SkipEmptyParts);
    for (QString& tag : tags) {
        tag.remove(QStringLiteral("TAG:"));
    }
    tags.sort();
    return tags;
}

// One recorded file: its stream bytes and where they were found in the server's audio log.
// position stays -1 until it is found.
struct Recorded {
    QString path;
    QByteArray body;  // the bytes that came from the stream (Ogg headers put in front left out)
    qint64 position = -1;  // in the server's log
};

// One line of the server's title log: the audio byte offset of the change and the new title.
struct TitleChange {
    qint64 offset;
    QString title;
};

// One container under test. It gives the content type the server announces, the noise file's name
// and encoder options, the extension recorded files must carry, and how the recording is ended.
struct Format {
    const char* name;
    const char* content_type;
    const char* file;
    QStringList encoder;
    const char* extension;
    enum class End { Stop, NewStation, PlayerGone } end;
};

// Lets gtest print a Format by its name in failure messages.
void PrintTo(const Format& format, std::ostream* out) {
    *out << format.name;
}

class RecordsTheStream : public testing::TestWithParam<Format> {};

TEST_P(RecordsTheStream, EachFileIsTheServersBytesCutAtTheFirstFrameAfterATitleChange) {
    const Format& format = GetParam();
    const QString audio_path = NoiseFile(QString::fromLatin1(format.file), format.encoder);
    const QByteArray audio = ReadAll(audio_path);
    ASSERT_FALSE(audio.isEmpty());
    // Bits per second of the encoded file, so the server paces at the encoded rate. For example,
    // 480000 bytes over 30 s gives 128000.
    const qint64 bitrate = audio.size() * 8 / kAudioSeconds;
    QTemporaryDir logs;
    QTemporaryDir music;
    // metaint is a fifth of a second's bytes, so a metadata block goes out five times a second
    // (3200 bytes at 128000 bit/s). The three titles rotate every 1.3 s, and the server logs its
    // bytes and title changes to logs.
    StreamServer server(
        {QStringLiteral("--title"), QStringLiteral("Alpha"), QStringLiteral("--title"),
         QStringLiteral("Band - Beta/Two"), QStringLiteral("--title"), QStringLiteral("Gamma"),
         QStringLiteral("--title-interval"), QStringLiteral("1.3"), QStringLiteral("--metaint"),
         QString::number(bitrate / 8 / 5), QStringLiteral("--bitrate"), QString::number(bitrate),
         QStringLiteral("--content-type"), QString::fromLatin1(format.content_type),
         QStringLiteral("--log-dir"), logs.path()},
        audio_path);
    ASSERT_TRUE(server.Start());

    // Held through unique_ptr so that the PlayerGone case can destroy the player partway through
    // the test.
    auto harness = std::make_unique<PlayerHarness>();
    MediaPlayer& player = harness->Player();
    std::vector<QString> files;
    bool on_own_thread = true;
    // A file is appended only when a RecordingChange names a new non-empty file, so repeated
    // signals for the same file add nothing.
    QObject::connect(&player, &PlayerControl::RecordingChange, &player, [&] {
        on_own_thread &= QThread::currentThread() == player.thread();
        if (!player.RecordingFile().isEmpty() &&
            (files.empty() || files.back() != player.RecordingFile())) {
            files.push_back(player.RecordingFile());
        }
    });
    player.SetUrl(server.Url(QStringLiteral("/icy")));
    ASSERT_TRUE(harness->WaitForStateAfter(PlayState::Playing, 0, kOpenDeadline));
    // The station name holds ':' and "../" so that the test can check the folder name is made
    // safe: it must become "Kavro_ .._test station".
    player.StartRecording(music.path(), QStringLiteral("Kavro: ../test station"));
    EXPECT_TRUE(player.Recording());
    // Four files means at least three cuts after the first file, enough to compare cut positions
    // with the title log.
    ASSERT_TRUE(WaitUntil([&] { return files.size() >= 4; }, 20s))
        << files.size() << " files; " << player.RecordingError().toStdString();
    // Enough of the last file for ffprobe to tell its format.
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo(files.back()).size() >= 8000; }, 5s));
    // Each format ends the recording in its own way: stopping, switching to another station, or
    // destroying the player with its recording still running.
    switch (format.end) {
        case Format::End::Stop:
            player.Stop();
            break;
        case Format::End::NewStation:
            player.SetUrl(server.Url(QStringLiteral("/paced")));
            break;
        case Format::End::PlayerGone:
            harness.reset();
            break;
    }
    // After reset, player refers to a destroyed object, so its state is checked only while the
    // harness still exists.
    if (harness) {
        EXPECT_FALSE(player.Recording());
        EXPECT_TRUE(player.RecordingError().isEmpty()) << player.RecordingError().toStdString();
        EXPECT_TRUE(player.RecordingFile().isEmpty());
    }
    EXPECT_TRUE(on_own_thread);

    // Everything is inside the station's folder, named safely.
    const QDir station(music.filePath(QStringLiteral("Kavro_ .._test station")));
    // The music folder holds nothing but the one sanitized station folder, so the "../" in the
    // name led nowhere else.
    EXPECT_EQ(QDir(music.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Kavro_ .._test station")});
    const QStringList names = station.entryList(QDir::Files);
    // The station folder holds exactly as many files as the signals announced, so no file went
    // unreported.
    ASSERT_EQ(static_cast<std::size_t>(names.size()), files.size())
        << names.join(u' ').toStdString();

    // "1.audio" is the server's log of every audio byte it sent. "1.titles" has one "offset title"
    // line per change.
    const QByteArray log = ReadAll(logs.filePath(QStringLiteral("1.audio")));
    std::vector<TitleChange> changes;
    for (const QByteArray& line : ReadAll(logs.filePath(QStringLiteral("1.titles"))).split('\n')) {
        // Splitting at the first space keeps titles with spaces whole. Lines without a space, such
        // as the empty last one, are skipped.
        const qsizetype space = line.indexOf(' ');
        if (space > 0) {
            changes.push_back(
                {line.left(space).toLongLong(), QString::fromUtf8(line.mid(space + 1))});
        }
    }
    // Frame starts in the log: the looped file's, every loop over.
    std::vector<qint64> frames;
    const std::vector<qint64> file_frames = PacketPositions(audio_path);
    ASSERT_GT(file_frames.size(), 10U);
    // The server loops the noise file, so each frame start recurs every audio.size() bytes. For
    // example, with a 480000-byte file, a frame at 417 also starts at 480417 and 960417. Adding
    // the loops in rising order keeps frames sorted for lower_bound.
    for (qint64 loop = 0; loop < log.size(); loop += audio.size()) {
        for (const qint64 frame : file_frames) {
            frames.push_back(loop + frame);
        }
    }
    // For Ogg only: the codec header pages that a file starting mid-chain may carry in front of
    // the stream's bytes.
    const QByteArray ogg_headers =
        QByteArrayView(format.extension) == "ogg" ? OggHeaderPages(audio) : QByteArray();
    // MP3 and AAC files must open with an ID3 tag. Ogg files must have none.
    const bool tagged = QByteArrayView(format.extension) != "ogg";

    std::vector<Recorded> recorded;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(file.endsWith(QLatin1Char('.') + QString::fromLatin1(format.extension)));
        EXPECT_EQ(QFileInfo(file).dir(), station);
        const Probe probe = RunFfprobe({QStringLiteral("-v"), QStringLiteral("error"), file});
        EXPECT_EQ(probe.exit_code, 0);
        EXPECT_EQ(probe.output.toStdString(), "") << "ffprobe complains";
        Recorded item{file, ReadAll(file)};
        ASSERT_FALSE(item.body.isEmpty());
        // MP3 and AAC files open with their tag, the stream's bytes after it.
        const qsizetype tag = Id3TagSize(item.body);
        // A tag is found exactly when the format is tagged. The tag is then cut off so that only
        // stream bytes remain.
        EXPECT_EQ(tag > 0, tagged);
        item.body.remove(0, tag);
        if (tagged) {
            EXPECT_TRUE(FfprobeTags(file).contains(QStringLiteral("album=Kavro: ../test station")))
                << FfprobeTags(file).join(u'|').toStdString();
        }
        // A file that starts inside an Ogg chain has the chain's headers in front.
        if (!ogg_headers.isEmpty() && item.body.startsWith(ogg_headers) &&
            !log.contains(item.body.left(ogg_headers.size() + 4096))) {
            // The headers are removed only when the file's start, with 4096 bytes beyond the
            // headers, is not found in the log as it stands. A file that begins at a real chain
            // start keeps them, since they are the stream's own bytes there.
            item.body.remove(0, ogg_headers.size());
        }
        // Only the first file is found by searching. Each later one must start exactly where the
        // previous one ended, so together the files are one gapless span of the log.
        item.position = recorded.empty() ? log.indexOf(item.body)
                                         : recorded.back().position + recorded.back().body.size();
        ASSERT_GE(item.position, 0) << "not the server's bytes";
        ASSERT_EQ(log.mid(item.position, item.body.size()), item.body)
            << "not the bytes that follow the last file's";
        // A second match would make the position ambiguous. The noise keeps spans unique, so a
        // match here fails the test.
        EXPECT_EQ(log.indexOf(item.body, item.position + 1), -1) << "found twice";
        recorded.push_back(item);
    }

    // Every cut is the first frame at or after a title change inside the last
    // file's span, the file is named after that title, and every change the
    // recording went past made a cut.
    auto first_frame_from = [&frames](qint64 offset) {
        // Returns the first frame start at or after the offset. The offset must not lie past the
        // last frame start in frames.
        return *std::lower_bound(frames.begin(), frames.end(), offset);
    };
    std::vector<qint64> expected_cuts;
    for (const TitleChange& change : changes) {
        const qint64 cut = first_frame_from(change.offset);
        // Only cuts strictly inside the recorded span count: a cut at the first file's start is
        // its beginning, and one at the span's end was never reached.
        if (cut > recorded.front().position &&
            cut < recorded.back().position + recorded.back().body.size()) {
            expected_cuts.push_back(cut);
        }
    }
    // The first file holds its song from the start only if the recording
    // caught a title change before the first frame.
    const bool first_whole = std::any_of(changes.begin(), changes.end(), [&](const auto& c) {
        return first_frame_from(c.offset) == recorded.front().position;
    });
    // The first file carries " (partial)" exactly when it did not start with a song.
    EXPECT_EQ(recorded.front().path.contains(QStringLiteral(" (partial).")), !first_whole)
        << recorded.front().path.toStdString();
    std::vector<qint64> cuts;
    for (std::size_t i = 1; i < recorded.size(); ++i) {
        cuts.push_back(recorded[i].position);
        // The last change at or before a file's start is the one that caused the cut. For example,
        // with changes at 10000 and 30000 and a file starting at 30417, the search picks 30000.
        const auto change = std::find_if(changes.rbegin(), changes.rend(), [&](const auto& c) {
            return c.offset <= recorded[i].position;
        });
        ASSERT_NE(change, changes.rend());
        // The file starts at the first frame from that change, not at any later frame.
        EXPECT_EQ(recorded[i].position, first_frame_from(change->offset));
        // The name ends with the title and extension, with '/' replaced by '_', so "Band -
        // Beta/Two" ends "Band - Beta_Two.mp3".
        EXPECT_TRUE(recorded[i].path.endsWith(
            QString(change->title).replace(QLatin1Char('/'), QLatin1Char('_')) + QLatin1Char('.') +
            QString::fromLatin1(format.extension)))
            << recorded[i].path.toStdString();
        if (tagged) {
            // The title splits at the first " - " into artist and title tags. Without it, the
            // whole title is the title tag and no artist is expected. For example, "Band -
            // Beta/Two" gives artist=Band and title=Beta/Two.
            const qsizetype dash = change->title.indexOf(QStringLiteral(" - "));
            QStringList expected{
                QStringLiteral("album=Kavro: ../test station"),
                QStringLiteral("title=") + change->title.mid(dash < 0 ? 0 : dash + 3)};
            if (dash >= 0) {
                expected << QStringLiteral("artist=") + change->title.left(dash);
            }
            expected.sort();
            EXPECT_EQ(FfprobeTags(recorded[i].path), expected) << recorded[i].path.toStdString();
        }
    }
    // The cuts equal the expected ones, so no change inside the span was skipped and no extra cut
    // was made.
    EXPECT_EQ(cuts, expected_cuts);
}

// Each container is paired with a different way of ending. The mp3 encoder writes neither a Xing
// frame nor an ID3 tag, so the noise file is audio frames only. Each instance is named after its
// format's name.
INSTANTIATE_TEST_SUITE_P(
    Containers, RecordsTheStream,
    testing::Values(Format{"mp3", "audio/mpeg", "noise.mp3",
                           QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                       QStringLiteral("-b:a"), QStringLiteral("128k"),
                                       QStringLiteral("-write_xing"), QStringLiteral("0"),
                                       QStringLiteral("-id3v2_version"), QStringLiteral("0")},
                           "mp3", Format::End::Stop},
                    Format{"adts_aac", "audio/aacp", "noise.aac",
                           QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"),
                                       QStringLiteral("-b:a"), QStringLiteral("96k"),
                                       QStringLiteral("-f"), QStringLiteral("adts")},
                           "aac", Format::End::NewStation},
                    Format{"ogg_vorbis", "application/ogg", "noise.ogg",
                           QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis"),
                                       QStringLiteral("-q:a"), QStringLiteral("3")},
                           "ogg", Format::End::PlayerGone}),
    [](const testing::TestParamInfo<Format>& row) { return std::string(row.param.name); });

// An Ogg station carries each title in a chain of its own (the demo Icecast's
// /surf.ogg): each chain starts a file, named after its comment header's title.
TEST(RecordsIcecast, EachOggChainIsAFileNamedAfterItsTitle) {
    // A local Icecast serving the demo /surf.ogg, whose titles arrive as Ogg chains rather than
    // ICY metadata.
    DemoServer icecast;
    ASSERT_TRUE(icecast.Start());
    QTemporaryDir music;
    PlayerHarness harness;
    MediaPlayer& player = harness.Player();
    std::vector<QString> files;
    QObject::connect(&player, &PlayerControl::RecordingChange, &player, [&] {
        if (!player.RecordingFile().isEmpty() &&
            (files.empty() || files.back() != player.RecordingFile())) {
            files.push_back(player.RecordingFile());
        }
    });
    player.SetUrl(icecast.Url(QStringLiteral("/surf.ogg")));
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Playing, 0, kOpenDeadline));
    player.StartRecording(music.path(), QStringLiteral("Surf"));
    // Three files means the recording crossed at least two chain starts.
    ASSERT_TRUE(WaitUntil([&] { return files.size() >= 3; }, 30s)) << files.size() << " files";
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(files.back()).size() >= 8000; }, 10s));
    player.Stop();

    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        // Every file name contains the title from its chain's comment header.
        EXPECT_TRUE(files[i].contains(QStringLiteral(" Pink Surf – 파도 ")))
            << "named by its chain";
        EXPECT_TRUE(files[i].endsWith(QStringLiteral(".ogg")));
        const QByteArray bytes = ReadAll(files[i]);
        // Every file, a cut-in first one too, opens with a chain's first page.
        ASSERT_GT(bytes.size(), 27);
        // Byte 5 is the page's header type, and bit 0x02 marks the first page of a logical stream,
        // which is the start of a chain.
        EXPECT_TRUE(bytes.startsWith("OggS") && (bytes[5] & 0x02) != 0);
        const Probe probe = RunFfprobe({QStringLiteral("-v"), QStringLiteral("error"), files[i]});
        EXPECT_EQ(probe.exit_code, 0);
        EXPECT_EQ(probe.output.toStdString(), "");
        if (i > 0) {
            // Skipping the first 20 characters, which the metadata test also drops as the stamp,
            // compares only the titles of consecutive files.
            EXPECT_NE(QFileInfo(files[i]).fileName().mid(20),
                      QFileInfo(files[i - 1]).fileName().mid(20))
                << "a new file for the same title";
        }
    }
}

// Seconds into a song, the recording has missed its start and says so; the
// test above shows a recording that caught a song's start named without it.
TEST(RecordsTheStream, ARecordingStartedLateInASongNamesItsFirstFilePartial) {
    StreamServer server({QStringLiteral("--title"), QStringLiteral("Band - Song")});
    ASSERT_TRUE(server.Start());
    QTemporaryDir music;
    PlayerHarness harness;
    MediaPlayer& player = harness.Player();
    player.SetUrl(server.Url(QStringLiteral("/icy")));
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Playing, 0, kOpenDeadline));
    // More than 4 s of received audio before starting makes sure the recording begins well inside
    // the song.
    ASSERT_TRUE(WaitUntil([&] { return harness.Sink().SecondsReceived() > 4.0; }, 15s));
    player.StartRecording(music.path(), QStringLiteral("Station"));
    // Waiting for 8000 bytes gives ffprobe enough of the file to read its tags.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !player.RecordingFile().isEmpty() &&
                   QFileInfo(player.RecordingFile()).size() > 8000;
        },
        10s));
    const QString file = player.RecordingFile();
    player.Stop();
    // The single title names the file with " (partial)" and splits at " - " into artist and title
    // tags.
    EXPECT_TRUE(file.endsWith(QStringLiteral(" Band - Song (partial).mp3"))) << file.toStdString();
    EXPECT_EQ(FfprobeTags(file),
              (QStringList{QStringLiteral("album=Station"), QStringLiteral("artist=Band"),
                           QStringLiteral("title=Song")}));
}

// Metadata blocks that read differently depending on where the title is taken
// to end: the strip, and every other view of the title, shows what the
// recording's file is named after.
TEST(RecordsTheStream, TitlesShownAndFileNamesAreOneReadingOfTheMetadata) {
    // Each row tests one reading. In the first, bytes after "';" are ignored. In the second, a
    // "';" inside the title does not end it; only the last one in the block does. In the third,
    // the title stops at the NUL byte and becomes "Nul".
    const struct {
        const char* block;  // as sent, with escapes
        QString title;
    } cases[] = {
        {"StreamTitle='Artist 1 - Song 1';XXXXXXXXXXXXXXX", QStringLiteral("Artist 1 - Song 1")},
        {"StreamTitle='It's O'Brien 2 - Don';t Stop 2';",
         QStringLiteral("It's O'Brien 2 - Don';t Stop 2")},
        {"StreamTitle='Nul\\x00Artist 2 - Song 2';", QStringLiteral("Nul")},
    };
    // --raw-titles makes the server send the blocks as written, with a block every 4000 bytes and
    // a new title every 1.5 s.
    QStringList arguments{QStringLiteral("--raw-titles"), QStringLiteral("--title-interval"),
                          QStringLiteral("1.5"), QStringLiteral("--metaint"),
                          QStringLiteral("4000")};
    for (const auto& row : cases) {
        arguments << QStringLiteral("--title") << QString::fromLatin1(row.block);
    }
    StreamServer server(arguments);
    ASSERT_TRUE(server.Start());
    QTemporaryDir music;
    PlayerHarness harness;
    MediaPlayer& player = harness.Player();
    QStringList files;
    QObject::connect(&player, &PlayerControl::RecordingChange, &player, [&] {
        if (!player.RecordingFile().isEmpty() && !files.contains(player.RecordingFile())) {
            files.push_back(player.RecordingFile());
        }
    });
    player.SetUrl(server.Url(QStringLiteral("/icy")));
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Playing, 0, kOpenDeadline));
    player.StartRecording(music.path(), QStringLiteral("Station"));
    // With three rotating titles, five consecutive files include every title, whichever one the
    // recording starts in.
    ASSERT_TRUE(WaitUntil([&] { return files.size() >= 5; }, 20s)) << files.size() << " files";
    player.Stop();

    QStringList shown;
    // Empty titles are skipped, so only announcements that showed a title count.
    for (const NowPlaying& now : harness.Announcements()) {
        if (!now.title.isEmpty()) {
            shown << now.title;
        }
    }
    QStringList named;  // the titles in the file names, stamp and extension left out
    for (const QString& file : files) {
        // Removes the 20-character stamp, the 4 characters of ".mp3" and the partial marker, which
        // leaves only the title.
        named << QFileInfo(file).fileName().mid(20).chopped(4).remove(QStringLiteral(" (partial)"));
    }
    for (const auto& row : cases) {
        SCOPED_TRACE(row.title.toStdString());
        EXPECT_TRUE(shown.contains(row.title)) << shown.join(u'|').toStdString();
        // Compared through SafeFileName, since characters unfit for a file name are replaced in
        // the name.
        EXPECT_TRUE(named.contains(SafeFileName(row.title))) << named.join(u'|').toStdString();
    }
    // The reverse check: no other title was shown, for example none that ran past the title's end.
    for (const QString& title : shown) {
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases),
                                [&](const auto& row) { return row.title == title; }))
            << "shown: " << title.toStdString();
    }
}

// ---- faults: the recording ends with a message, the sound goes on ----------

// The streaming thread never waits for the disk: bytes beyond what the writer
// may fall behind by end the recording at once, with the message.
TEST(RecordingFaults, MoreThanTheWriterMayFallBehindByEndsTheRecording) {
    QTemporaryDir music;
    std::vector<QString> failures;
    std::mutex mutex;
    RecorderReports reports;
    // The lock lets a report arrive from whichever thread the recorder calls it on.
    reports.failed = [&](const QString& error) {
        std::lock_guard lock(mutex);
        failures.push_back(error);
    };
    RecordingSetup setup;
    setup.folder = music.path();
    setup.station = QStringLiteral("Slow");
    StreamRecorder recorder(setup, reports);
    // A single Append of one byte over kMaxQueuedBytes is enough to end the recording.
    recorder.Append(QByteArray(StreamRecorder::kMaxQueuedBytes + 1, '\x11'));
    recorder.Append(QByteArray(1000, '\x11'));  // after the end: dropped
    recorder.Finish();
    // Exactly one failure is reported, although another Append and Finish follow the end.
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_TRUE(failures.front().startsWith(
        QStringLiteral("Recording stopped: the disk could not keep up with the stream")));
    EXPECT_EQ(recorder.Error(), failures.front());
    EXPECT_EQ(QDir(music.filePath(QStringLiteral("Slow"))).entryList(QDir::Files), QStringList())
        << "no file got any bytes";
}

TEST(RecordingFaults, AFolderThatCannotBeMadeEndsTheRecordingAndTheSoundGoesOn) {
    StreamServer server;
    ASSERT_TRUE(server.Start());
    QTemporaryDir dir;
    // A regular file where a folder should be: refused even to root.
    const QString blocker = dir.filePath(QStringLiteral("music"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    PlayerHarness harness;
    MediaPlayer& player = harness.Player();
    int changes = 0;
    QObject::connect(&player, &PlayerControl::RecordingChange, &player, [&] { ++changes; });
    player.SetUrl(server.Url(QStringLiteral("/paced")));
    ASSERT_TRUE(harness.WaitForSound(kOpenDeadline));

    // The path runs through a regular file, so making the folder fails with "Not a directory".
    player.StartRecording(blocker + QStringLiteral("/Kavro Radio"), QStringLiteral("Station"));
    ASSERT_TRUE(WaitUntil([&] { return !player.Recording(); }, 10s));
    const auto ended = SampleSink::Clock::now();
    // Exactly two RecordingChange signals: the start, then the end with its error.
    EXPECT_EQ(changes, 2) << "one for the start, one for the end";
    EXPECT_EQ(player.RecordingError(),
              QStringLiteral("Recording stopped: cannot make the folder %1/Kavro Radio/Station: "
                             "Not a directory")
                  .arg(blocker));
    EXPECT_TRUE(player.RecordingFile().isEmpty());
    // Sound within 5 s of the recording's end shows that playback went on.
    EXPECT_TRUE(WaitUntil([&] { return harness.Sink().SoundSince(ended); }, 5s));
    EXPECT_EQ(player.State(), PlayState::Playing);
    // The recording's failure is not reported as a playback error.
    EXPECT_TRUE(player.LastError().isEmpty());
}

TEST(RecordingFaults, AFullDiskEndsTheRecordingWithWholeFramesAndTheSoundGoesOn) {
    StreamServer server({QStringLiteral("--title"), QStringLiteral("Song")});
    ASSERT_TRUE(server.Start());
    QTemporaryDir music;
    // A largest file size stands in for a full disk: writes past it fail
    // (EFBIG, SIGXFSZ ignored) as they would with ENOSPC, for root too.
    constexpr rlim_t kLimit = 64 * 1024;
    QProcess child;
    // The limit is set only in the child between fork and exec, so the test process itself can
    // still write freely.
    child.setChildProcessModifier([] {
        const rlimit limit{kLimit, kLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
    });
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child program's path comes from the KAVRO_RECORDING_CHILD macro. Its arguments are the
    // URL, the folder and the station.
    child.start(QStringLiteral(KAVRO_RECORDING_CHILD),
                {server.Url(QStringLiteral("/icy")), music.path(), QStringLiteral("Full")});
    ASSERT_TRUE(child.waitForFinished(90000));
    std::map<QByteArray, QByteArray> report;
    // Reads the child's "key=value" lines into a map, splitting at the first '='.
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0) {
            report[line.left(equals)] = line.mid(equals + 1);
        }
    }
    ASSERT_EQ(report["sound-before"], "1");
    EXPECT_EQ(report["ended"], "1");
    EXPECT_EQ(report["sound-after"], "1") << "the sound stopped with the recording";
    EXPECT_EQ(report["state"], "3");

    const QStringList names = QDir(music.filePath(QStringLiteral("Full"))).entryList(QDir::Files);
    // The child waits for a title before recording, so the disk fills within one file.
    ASSERT_EQ(names.size(), 1);
    const QString file = music.filePath(QStringLiteral("Full/") + names.front());
    EXPECT_EQ(
        QString::fromUtf8(report["error"]),
        QStringLiteral("Recording stopped: cannot write to the file %1: File too large").arg(file));
    const qint64 size = QFileInfo(file).size();
    // The file ends just under the limit and never over it, so the recorder stopped writing near
    // where the writes began to fail.
    EXPECT_GT(size, static_cast<qint64>(kLimit) - 2000);
    EXPECT_LE(size, static_cast<qint64>(kLimit));
    const Probe probe = RunFfprobe({QStringLiteral("-v"), QStringLiteral("error"), file});
    EXPECT_EQ(probe.output.toStdString(), "");
    const std::vector<qint64> frames = PacketPositions(file);
    ASSERT_FALSE(frames.empty());
    // 128 kbit/s at 44.1 kHz: frames of 417 bytes, 418 with padding.
    EXPECT_TRUE(size - frames.back() == 417 || size - frames.back() == 418)
        << "the file ends inside a frame: " << size - frames.back();
}

TEST(RecordingFaults, ALostStreamEndsTheRecordingWithItsFileComplete) {
    StreamServer server;
    ASSERT_TRUE(server.Start());
    QTemporaryDir music;
    PlayerHarness harness;
    MediaPlayer& player = harness.Player();
    player.SetUrl(server.Url(QStringLiteral("/paced")));
    ASSERT_TRUE(harness.WaitForSound(kOpenDeadline));
    player.StartRecording(music.path(), QStringLiteral("Lost"));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !player.RecordingFile().isEmpty() &&
                   QFileInfo(player.RecordingFile()).size() > 16000;
        },
        10s));
    const QString file = player.RecordingFile();
    // Kills the server while the file is still being written.
    server.Kill();
    ASSERT_TRUE(WaitUntil([&] { return !player.Recording(); }, 10s));
    EXPECT_EQ(player.RecordingError(), QStringLiteral("Recording stopped: the stream was lost"));
    // The player keeps trying to reconnect instead of stopping.
    EXPECT_EQ(player.State(), PlayState::Transitioning) << "connecting again";
    // The file cut off by the lost stream still probes without complaint.
    const Probe probe = RunFfprobe({QStringLiteral("-v"), QStringLiteral("error"), file});
    EXPECT_EQ(probe.exit_code, 0);
    EXPECT_EQ(probe.output.toStdString(), "");
}

TEST(RecordingFaults, AnHlsStationCannotBeRecordedAndSaysSo) {
    QTemporaryDir docroot;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Makes an 8-second HLS on-demand list of 2-second AAC segments in docroot, which the server
    // serves under /files/.
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-i"), ToneMp3(), QStringLiteral("-t"), QStringLiteral("8"),
         QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("hls"),
         QStringLiteral("-hls_time"), QStringLiteral("2"), QStringLiteral("-hls_playlist_type"),
         QStringLiteral("vod"), QStringLiteral("-hls_segment_filename"),
         docroot.filePath(QStringLiteral("hls-%d.ts")),
         docroot.filePath(QStringLiteral("hls.m3u8"))});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    StreamServer server({QStringLiteral("--docroot"), docroot.path()});
    ASSERT_TRUE(server.Start());
    QTemporaryDir music;
    PlayerHarness harness;
    MediaPlayer& player = harness.Player();
    player.SetUrl(server.Url(QStringLiteral("/files/hls.m3u8")));
    ASSERT_TRUE(harness.WaitForStateAfter(PlayState::Playing, 0, kOpenDeadline));
    player.StartRecording(music.path(), QStringLiteral("Pieces"));
    ASSERT_TRUE(WaitUntil([&] { return !player.Recording(); }, 10s));
    EXPECT_EQ(player.RecordingError(),
              QStringLiteral("Recording stopped: this station sends its stream in pieces (HLS), "
                             "which cannot be recorded"));
    // The station folder holds no file, since the recording ended before writing any.
    EXPECT_EQ(QDir(music.filePath(QStringLiteral("Pieces"))).entryList(QDir::Files), QStringList());
}

TEST(RecordingFaults, NothingPlayingIsNothingToRecord) {
    PlayerHarness harness;
    int changes = 0;
    QObject::connect(&harness.Player(), &PlayerControl::RecordingChange, &harness.Player(),
                     [&] { ++changes; });
    // No URL was ever set, so there is nothing to record.
    harness.Player().StartRecording(QDir::tempPath(), QStringLiteral("Station"));
    EXPECT_FALSE(harness.Player().Recording());
    EXPECT_EQ(harness.Player().RecordingError(), QStringLiteral("Nothing is playing to record"));
    // One RecordingChange is still sent, so that listeners can read the error.
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace kavro::test
