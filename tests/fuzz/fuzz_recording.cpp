// A recorded stream's bytes, however malformed, on their way to the files: the
// ICY metadata taken out, the frame and page starts found, the titles read and
// the cuts made. The first input byte decides where the rest is cut into the
// pieces that arrive; the second, the stream's type, its metadata interval and
// whether the disk fails.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

#include "core/audio_frames.h"
#include "core/icy_metadata.h"
#include "core/id3_tag.h"
#include "core/recording_cutter.h"

namespace {

void Check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

struct Stripped {
    QByteArray audio;
    std::vector<std::pair<qsizetype, QByteArray>> blocks;  // each at its place in the audio
};

Stripped Strip(qint64 interval, QByteArrayView bytes, qsizetype piece) {
    Stripped out;
    kavro::IcyMetadataStripper stripper(interval);
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        stripper.Feed(
            bytes.sliced(at, std::min(piece, bytes.size() - at)),
            [&out](QByteArrayView audio) {
                Check(!audio.isEmpty());
                out.audio.append(audio);
            },
            [&out](const QByteArray& block) {
                Check(!block.isEmpty() && block.size() <= 255 * 16);
                out.blocks.emplace_back(out.audio.size(), block);
            });
    }
    return out;
}

std::vector<kavro::FrameBoundary> Boundaries(kavro::FrameBoundaryScanner& scanner,
                                             QByteArrayView audio, qsizetype piece) {
    std::vector<kavro::FrameBoundary> found;
    for (qsizetype at = 0; at < audio.size(); at += piece) {
        scanner.Feed(audio.sliced(at, std::min(piece, audio.size() - at)), found);
    }
    return found;
}

void CheckScanner(kavro::AudioContainer container, QByteArrayView audio, qsizetype piece) {
    kavro::FrameBoundaryScanner whole(container);
    kavro::FrameBoundaryScanner pieces(container);
    const std::vector<kavro::FrameBoundary> found = Boundaries(whole, audio, audio.size() + 1);
    const std::vector<kavro::FrameBoundary> found_in_pieces = Boundaries(pieces, audio, piece);
    // How the bytes arrive changes nothing of what is found.
    Check(found.size() == found_in_pieces.size());
    for (size_t i = 0; i < found.size(); ++i) {
        Check(found[i].position == found_in_pieces[i].position);
        Check(found[i].begins_stream == found_in_pieces[i].begins_stream);
    }
    Check(whole.OggHeaders() == pieces.OggHeaders());
    Check(whole.OggChainsSeen() == pieces.OggChainsSeen());
    // Each boundary starts a frame, and the next one comes after its end.
    for (size_t i = 0; i < found.size(); ++i) {
        Check(found[i].position >= 0 && found[i].position < audio.size());
        Check(!found[i].begins_stream || container == kavro::AudioContainer::Ogg);
        const int length = kavro::FrameLength(container, audio.sliced(found[i].position));
        Check(length > 0);
        if (i + 1 < found.size()) {
            Check(found[i + 1].position >= found[i].position + length);
        }
    }
    const QByteArray title = kavro::OggChainTitle(whole.OggHeaders());
    Check(title.size() <= whole.OggHeaders().size());
}

// An MP3 or AAC file as a reader meets it: the tag, then a whole frame, and
// another whole frame after it by which the first is known for one.
void CheckFramedFile(kavro::AudioContainer container, QByteArrayView file, const QString& title) {
    const QByteArray tag = kavro::Id3v2Tag(QStringLiteral("Fuzz"), title);
    Check(file.startsWith(tag));
    const QByteArrayView audio = file.sliced(tag.size());
    const int first = kavro::FrameLength(container, audio);
    Check(first > 0 && first <= audio.size());
    bool second = false;
    for (qsizetype at = first; at < audio.size() && !second; ++at) {
        const int length = kavro::FrameLength(container, audio.sliced(at));
        second = length > 0 && length <= audio.size() - at;
    }
    Check(second);
}

// Files kept in memory, with every call checked against the order the cutter promises.
class CheckedSink final : public kavro::RecordingSink {
public:
    // framed: MP3 and AAC files are checked for whole frames.
    CheckedSink(int fail_at, bool framed) : fail_at_(fail_at), framed_(framed) {}

    static QString FailureText() { return QStringLiteral("disk full"); }

    QString Open(const QString& title, const QString& extension, bool) override {
        Check(!open_ && !failed_);
        Check(!extension.isEmpty());
        if (Fails()) {
            return FailureText();
        }
        open_ = true;
        ++opened_;
        title_ = title;
        container_ = extension == QLatin1String("mp3")   ? kavro::AudioContainer::Mp3
                     : extension == QLatin1String("aac") ? kavro::AudioContainer::Adts
                                                         : kavro::AudioContainer::Unknown;
        bytes_.clear();
        return {};
    }
    QString Write(QByteArrayView bytes) override {
        Check(open_ && !failed_ && !bytes.isEmpty());
        if (Fails()) {
            return FailureText();
        }
        bytes_.append(bytes);
        return {};
    }
    QString Close() override {
        Check(open_);
        open_ = false;
        if (framed_ && container_ != kavro::AudioContainer::Unknown && !bytes_.isEmpty()) {
            CheckFramedFile(container_, bytes_, title_);
        }
        return {};
    }

    bool Failed() const { return failed_; }
    bool IsOpen() const { return open_; }
    int Opened() const { return opened_; }

private:
    bool Fails() {
        failed_ = ++calls_ == fail_at_;
        return failed_;
    }

    int fail_at_;
    bool framed_;
    QString title_;
    kavro::AudioContainer container_ = kavro::AudioContainer::Unknown;
    QByteArray bytes_;
    int calls_ = 0;
    int opened_ = 0;
    bool open_ = false;
    bool failed_ = false;
};

void CheckCutter(QByteArrayView content_type, const Stripped& stream, bool knows_start, int fail_at,
                 qsizetype piece) {
    kavro::StreamStart start;
    start.station = QStringLiteral("Fuzz");
    start.content_type = content_type.toByteArray();
    if (knows_start) {
        start.stream_start = stream.audio.first(std::min<qsizetype>(stream.audio.size(), 16384));
        kavro::FrameBoundaryScanner ogg(kavro::AudioContainer::Ogg);
        Boundaries(ogg, start.stream_start, start.stream_start.size() + 1);
        start.ogg_headers = ogg.OggHeaders();
    }
    // A longer stream may go out unframed, as it comes, once no frame is found in it.
    CheckedSink sink(fail_at, stream.audio.size() <= kavro::RecordingCutter::kMaxUnframedBytes);
    kavro::RecordingCutter cutter(start, sink);
    bool going = cutter.Begin();
    qsizetype at = 0;
    size_t block = 0;
    while (going && at < stream.audio.size()) {
        if (block < stream.blocks.size() && stream.blocks[block].first == at) {
            const std::optional<QByteArray> title =
                kavro::IcyStreamTitle(stream.blocks[block].second);
            ++block;
            if (title) {
                going = cutter.TitleChanged(QString::fromLatin1(*title));
            }
            continue;
        }
        qsizetype end = std::min(at + piece, stream.audio.size());
        if (block < stream.blocks.size()) {
            end = std::min(end, stream.blocks[block].first);
        }
        going = cutter.Append(QByteArrayView(stream.audio).sliced(at, end - at));
        at = end;
    }
    cutter.End();
    Check(!sink.IsOpen());
    Check(going || !cutter.Error().isEmpty());
    if (sink.Failed()) {
        Check(cutter.Error() == CheckedSink::FailureText());
    } else if (!cutter.Error().isEmpty()) {
        // The one failure of the cutter's own: an HLS playlist, found before any file.
        Check(cutter.Error().contains(QStringLiteral("HLS")) && sink.Opened() == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const qsizetype piece = 1 + data[0] % 128;
    static constexpr const char* kContentTypes[] = {"audio/mpeg", "audio/aac", "application/ogg",
                                                    "application/octet-stream"};
    static constexpr qint64 kIntervals[] = {0, 0, 1, 2, 16, 100, 1000, 8192};
    const char* content_type = kContentTypes[data[1] & 3];
    const qint64 interval = kIntervals[(data[1] >> 2) & 7];
    const int fail_at = (data[1] >> 5) * 3;  // 0: the disk never fails
    const QByteArrayView bytes(data + 2, static_cast<qsizetype>(size - 2));

    const Stripped whole = Strip(interval, bytes, bytes.size() + 1);
    const Stripped stream = Strip(interval, bytes, piece);
    Check(whole.audio == stream.audio && whole.blocks == stream.blocks);
    Check(stream.audio.size() <= bytes.size());
    for (const auto& [at, block] : stream.blocks) {
        const std::optional<QByteArray> title = kavro::IcyStreamTitle(block);
        Check(!title || title->size() <= block.size());
    }

    for (const kavro::AudioContainer container :
         {kavro::AudioContainer::Mp3, kavro::AudioContainer::Adts, kavro::AudioContainer::Ogg}) {
        CheckScanner(container, stream.audio, piece);
    }
    CheckCutter(content_type, stream, (data[0] & 0x80) != 0, fail_at, piece);
    return 0;
}
