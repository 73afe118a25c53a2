#include "playback/stream_tap.h"

#include <algorithm>

#include <QStringDecoder>

#include "core/icy_text.h"
#include "core/recording_names.h"
#include "core/text_codec.h"

namespace kavro {

namespace {

// Enough of the start to tell the format and see an Ogg stream's first page.
constexpr qsizetype kStreamStartBytes = 16 * 1024;
// A recording started this soon after a title change (2 s at 128 kbit/s) takes
// the song from its first frame: it is whole, not a partial song.
constexpr qsizetype kSongStartBytes = 32 * 1024;

// A title's bytes read as GStreamer reads metadata: UTF-8, or else a single-byte
// code page. IcyText then finds CP949 in that, for the player and here alike.
QString DecodeTitle(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes);
    }
    return text;
}

}  // namespace

void StreamTap::Reset() {
    std::lock_guard lock(mutex_);
    content_type_.clear();
    icy_interval_ = 0;
    started_ = false;
    stripper_ = IcyMetadataStripper();
    stream_start_.clear();
    ogg_pages_.reset();
    title_bytes_.clear();
    song_start_.clear();
    song_start_kept_ = false;
    decoded_title_.clear();
    title_.clear();
    recorder_.reset();
}

void StreamTap::SetContentType(const QByteArray& content_type) {
    std::lock_guard lock(mutex_);
    content_type_ = content_type;
}

void StreamTap::SetIcyInterval(qint64 interval) {
    std::lock_guard lock(mutex_);
    if (!started_) {
        icy_interval_ = interval;
    }
}

void StreamTap::Take(QByteArrayView bytes) {
    std::lock_guard lock(mutex_);
    if (!started_) {
        started_ = true;
        stripper_ = IcyMetadataStripper(icy_interval_);
    }
    stripper_.Feed(
        bytes, [this](QByteArrayView audio) { TakeAudio(audio); },
        [this](const QByteArray& block) { TakeMetadata(block); });
}

void StreamTap::TakeAudio(QByteArrayView audio) {
    const qsizetype before = stream_start_.size();
    if (before < kStreamStartBytes) {
        stream_start_.append(audio.first(std::min(audio.size(), kStreamStartBytes - before)));
        if (before < 4 && stream_start_.size() >= 4 &&
            SniffContainer(content_type_, stream_start_.first(4)) == AudioContainer::Ogg) {
            // Its header pages come only at the start of each chain: kept from here.
            ogg_pages_ = std::make_unique<FrameBoundaryScanner>(AudioContainer::Ogg);
            ogg_pages_->Feed(QByteArrayView(stream_start_).first(before), found_);
        }
    }
    if (ogg_pages_) {
        ogg_pages_->Feed(audio, found_);
        found_.clear();
    }
    if (song_start_kept_) {
        song_start_kept_ = song_start_.size() + audio.size() <= kSongStartBytes;
        if (song_start_kept_) {
            song_start_.append(audio);
        } else {
            song_start_.clear();
        }
    }
    if (recorder_) {
        recorder_->Append(audio);
    }
}

void StreamTap::TakeMetadata(const QByteArray& block) {
    const std::optional<QByteArray> title = IcyStreamTitle(block);
    if (!title || title->isEmpty() || *title == title_bytes_) {
        return;
    }
    title_bytes_ = *title;
    song_start_.clear();
    song_start_kept_ = true;
    decoded_title_ = DecodeTitle(*title);
    title_ = IcyText(decoded_title_);
    if (recorder_) {
        recorder_->TitleChanged(title_);
    }
}

std::shared_ptr<StreamRecorder> StreamTap::StartRecording(const QString& folder,
                                                          const QString& station,
                                                          RecorderReports reports) {
    std::lock_guard lock(mutex_);
    RecordingSetup setup;
    setup.folder = folder;
    setup.station = station;
    setup.title = title_;
    setup.content_type = content_type_;
    setup.stream_start = stream_start_;
    if (ogg_pages_) {
        setup.ogg_headers = ogg_pages_->OggHeaders();
        if (setup.title.isEmpty()) {
            setup.title = DisplayText(OggChainTitle(setup.ogg_headers));
        }
    }
    if (song_start_kept_) {
        // The song began a moment ago: the recording begins with it.
        setup.title.clear();
        recorder_ = std::make_shared<StreamRecorder>(std::move(setup), std::move(reports));
        recorder_->TitleChanged(title_);
        recorder_->Append(song_start_);
        return recorder_;
    }
    recorder_ = std::make_shared<StreamRecorder>(std::move(setup), std::move(reports));
    return recorder_;
}

QString StreamTap::DecodedTitle() {
    std::lock_guard lock(mutex_);
    return decoded_title_;
}

void StreamTap::StopRecording() {
    std::lock_guard lock(mutex_);
    recorder_.reset();
}

}  // namespace kavro
