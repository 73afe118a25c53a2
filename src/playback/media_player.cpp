/*
 * Plays one stream at a time through a PlaybackPipeline on the UI thread. MediaPlayer's public
 * calls forward to Impl, which keeps a phase, asks StreamResolution what comes next (open, fetch a
 * playlist, retry, give up) and carries it out in Follow. Pipeline events arrive as callbacks and
 * do nothing unless the phase expects them. After preroll, sound starts once the queued time
 * reaches the start margin; a queue that stays empty pauses and refills with a doubled margin. A
 * watchdog fails opens that never sound and streams that stall, while the session and
 * recording_serial counters make late callbacks from an earlier start or recording do nothing.
 */
#include "playback/media_player.h"

#include <algorithm>
#include <optional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>

#include "core/error.h"
#include "core/icy_text.h"
#include "core/reconnect_schedule.h"
#include "core/stream_address.h"
#include "core/stream_resolution.h"
#include "core/text_codec.h"
#include "core/volume_curve.h"
#include "playback/playback_pipeline.h"
#include "playback/playlist_fetcher.h"
#include "playback/stream_recorder.h"

namespace kavro {

namespace {

using namespace std::chrono_literals;

// On the 0 to 100 scale SetVolume clamps to; VolumeGain turns it into the pipeline's gain.
constexpr int kInitialVolume = 50;
// The start margin (MediaPlayerOptions) doubles every time the sound runs dry, up
// to this. A server that sends a burst on connect is past the margin at once, a
// paced one a moment later. The pipeline's queue has room for more than the
// maximum, so filling to the margin never blocks.
constexpr auto kMaxHeadroom = 1500ms;
// How often the queue is checked while waiting for the start margin.
constexpr auto kFillPoll = 10ms;
constexpr auto kDryGrace = 50ms;
// Open and stall limits are noticed at most this long after they pass.
constexpr auto kWatchdogPeriod = 250ms;
// Playing this long counts as a recovery: the next loss starts the back-off over.
constexpr auto kStablePlay = 10s;

// Microseconds on the pipeline's own monotonic clock, so they compare directly with LastAudioUs.
qint64 NowUs() {
    return PlaybackPipeline::MonotonicUs();
}

StreamResolution::Clock Now() {
    return StreamResolution::Clock(NowUs());
}

// Example: 8000 ms becomes 8000000 µs.
qint64 Us(std::chrono::milliseconds ms) {
    return static_cast<qint64>(ms.count()) * 1000;
}

enum class Phase {
    Idle,      // nothing open and nothing planned
    Fetching,  // reading a possible playlist
    Opening,   // pipeline connecting and prerolling
    Filling,   // prerolled, waiting for the start margin
    Playing,
    Rebuffering,  // ran dry while playing; paused until the margin is back
    Waiting,      // lost the stream; the next attempt is scheduled
};

}  // namespace

// The fetcher and timers are children of the owner and their connections use it as context, so all
// of them end with the MediaPlayer.
struct MediaPlayer::Impl {
    Impl(MediaPlayer* owner, MediaPlayerOptions opts)
        : q(owner),
          options(std::move(opts)),
          fetcher(new PlaylistFetcher(owner)),
          fill_timer(new QTimer(owner)),
          watchdog(new QTimer(owner)),
          retry_timer(new QTimer(owner)) {
        // A precise timer keeps the 10 ms polls from being coarsened.
        fill_timer->setTimerType(Qt::PreciseTimer);
        fill_timer->setInterval(kFillPoll);
        QObject::connect(fill_timer, &QTimer::timeout, q, [this] { CheckFill(); });
        watchdog->setInterval(kWatchdogPeriod);
        QObject::connect(watchdog, &QTimer::timeout, q, [this] { Watch(); });
        // Single shot: each scheduled retry starts exactly one round.
        retry_timer->setSingleShot(true);
        QObject::connect(retry_timer, &QTimer::timeout, q, [this] { StartRound(); });
    }

    ~Impl() {
        // The fetch is cancelled so its callback cannot reach this Impl after it is gone; the
        // recording closes without a RecordingChange while the owner is being destroyed.
        fetcher->Cancel();
        EndRecording({}, false);
    }

    // ---- building the pipeline -------------------------------------------

    void Create() {
        PipelineEvents events;
        events.prerolled = [this] { OnPrerolled(); };
        events.playing = [this] { OnPlaying(); };
        events.error = [this](const PipelineError& error) {
            OnFailure(SortStreamError(error, current_url, missing_plugin));
        };
        events.end_of_stream = [this] { OnEndOfStream(); };
        events.tags = [this](const StreamTags& tags) { TakeTags(tags); };
        events.clock_lost = [this] { OnClockLost(); };
        events.missing_plugin = [this](const QString& name) { missing_plugin = name; };
        events.source_ended = [this] { OnSourceEnded(); };
        events.ran_dry = [this] { OnRanDry(); };
        events.station_name = [this](const QByteArray& name) { SetStationName(DisplayText(name)); };
        try {
            // On failure the pipeline stays null and unavailable keeps the reason; Begin then
            // gives up with it.
            pipeline = std::make_unique<PlaybackPipeline>(
                q, options.make_audio_sink, std::move(events), options.certificate_authorities);
        } catch (const Error& error) {
            // The program runs on without sound; every start reports why.
            unavailable = error.Message();
            return;
        }
        ApplyVolume();
        // The fetcher gets the same authorities only when some are set, so https playlists are
        // trusted as the streams are.
        if (!options.certificate_authorities.isEmpty()) {
            fetcher->SetCertificateAuthorities(options.certificate_authorities);
        }
    }

    // ---- handling on the UI thread ---------------------------------------

    void OnPrerolled() {
        // Checked in order: an output that discards sound gives up the whole session; a stream
        // without audio fails this attempt; otherwise filling starts. A preroll outside Opening,
        // such as after a pause while rebuffering, changes nothing.
        if (phase == Phase::Opening && pipeline->OutputDiscardsSound()) {
            GiveUp(QCoreApplication::translate(
                "MediaPlayer",
                "No sound output: no sound server (PulseAudio or PipeWire) and no sound card "
                "answered"));
            return;
        }
        if (phase == Phase::Opening && !pipeline->HasAudio()) {
            // Only a picture or video stream came of it, which goes nowhere: as
            // much a format the player cannot play as one nothing decodes.
            PipelineError error;
            error.kind = PipelineError::Kind::NoDecoder;
            error.message = QCoreApplication::translate("MediaPlayer", "The stream holds no sound");
            OnFailure(SortStreamError(error, current_url, missing_plugin));
            return;
        }
        if (phase == Phase::Opening) {
            phase = Phase::Filling;
            StartFill();
        }
    }

    void OnClockLost() {
        if (phase == Phase::Playing) {
            // Pausing and playing again lets the pipeline choose a new clock.
            pipeline->Pause();
            pipeline->Play();
        }
    }

    void SetStationName(const QString& name) {
        if (Assign(station_name, name)) {
            Q_EMIT q->NowPlayingChange();
        }
    }

    // Example: artist "Nina", title "Song" gives "Nina - Song"; a title that already holds "Nina"
    // stays as it is, and an artist with no title changes nothing. Either change sends one
    // NowPlayingChange.
    void TakeTags(const StreamTags& tags) {
        bool changed = false;
        if (tags.organization) {
            changed |= Assign(station_name, IcyText(*tags.organization));
        }
        if (tags.title) {
            QString title_text = IcyText(*tags.title);
            if (tags.artist) {
                const QString artist_text = IcyText(*tags.artist);
                if (!artist_text.isEmpty() && !title_text.contains(artist_text)) {
                    title_text = QStringLiteral("%1 - %2").arg(artist_text, title_text);
                }
            }
            changed |= Assign(title, title_text);
        }
        if (changed) {
            Q_EMIT q->NowPlayingChange();
        }
    }

    // Returns whether the field changed, so callers signal only real changes.
    static bool Assign(QString& field, const QString& value) {
        if (field == value) {
            return false;
        }
        field = value;
        return true;
    }

    // ---- the session ------------------------------------------------------

    // A new address, or play after stop: every plan made before is dropped.
    void Begin() {
        // Drops any retry, fetch and pipeline of before; CancelWork also counts a new session.
        CancelWork();
        want_sound = true;
        resolution.BeginSession();
        attempt = 0;
        // Each session starts at the options' margin; Rebuffer doubles it from there.
        headroom = options.start_margin;
        last_error.clear();
        // Without a pipeline the session ends at once with the reason the pipeline could not be
        // made.
        if (!pipeline) {
            GiveUp(unavailable);
            return;
        }
        // A StatusChange receiver that calls Stop or SetUrl runs CancelWork, which raises session,
        // so the comparison below fails and no round starts.
        const int this_session = ++session;
        Report(PlayState::Transitioning);
        if (session == this_session) {  // the notified may have stopped or moved on
            StartRound();
        }
    }

    // One pass over the address (and what it lists) until something plays.
    void StartRound() { Follow(resolution.StartRound(url, Now())); }

    // Only an open refused at once loops, feeding the refusal back for the next step; every other
    // step hands off to a fetch or a timer, or ends. So entries refused at once are worked through
    // without returning to the event loop.
    void Follow(ResolveStep step) {
        for (;;) {
            switch (step.kind) {
                case ResolveStep::Kind::Open:
                    if (std::optional<StreamFailure> refused = Open(step)) {
                        step = resolution.OpenRefused(std::move(*refused), Now());
                        continue;
                    }
                    return;
                case ResolveStep::Kind::Fetch:
                    Fetch(step.url);
                    return;
                case ResolveStep::Kind::Retry:
                    TearDown();
                    ScheduleRetry(step.reason);
                    return;
                case ResolveStep::Kind::GiveUp:
                    TearDown();
                    GiveUp(step.reason);
                    return;
            }
        }
    }

    void Fetch(const QUrl& address) {
        // The pipeline stops before the phase becomes Fetching; TearDown leaves Fetching alone, so
        // later teardowns keep it.
        TearDown();
        phase = Phase::Fetching;
        fetcher->Fetch(address, options.open_limit,
                       [this](FetchResult result) { OnFetched(std::move(result)); });
    }

    // Each outcome becomes a resolution call, whose step Follow carries out.
    void OnFetched(const FetchResult& result) {
        switch (result.outcome) {
            case FetchResult::Outcome::Failed:
                Follow(resolution.FetchFailed(result.error, result.http_status, Now()));
                break;
            case FetchResult::Outcome::Stream:
                Follow(resolution.FetchedStream(Now()));
                break;
            case FetchResult::Outcome::Body:
                Follow(resolution.FetchedBody(result.body, result.content_type, result.final_url,
                                              Now()));
                break;
        }
    }

    // Starts the pipeline on an address; why not when GStreamer refuses it at once.
    std::optional<StreamFailure> Open(const ResolveStep& step) {
        TearDown();
        phase = Phase::Opening;
        current_url = step.url;
        // The watchdog measures the open limit from here until the first audio.
        attempt_started_us = NowUs();
        // Cleared so a plugin named by an earlier attempt does not colour this attempt's failure.
        missing_plugin.clear();
        // False when GStreamer refuses the address at once; the sync error text may be empty,
        // which picks the shorter message.
        if (!pipeline->Open(step.url.toEncoded(), step.trust_content_type, step.hls)) {
            QString text = pipeline->TakeSyncError();
            text = text.isEmpty() ? QCoreApplication::translate("MediaPlayer", "Cannot open %1")
                                        .arg(step.url.toDisplayString())
                                  : QCoreApplication::translate("MediaPlayer", "Cannot open %1: %2")
                                        .arg(step.url.toDisplayString(), text);
            TearDown();
            // Idle, so events the pipeline posted before stopping are ignored.
            phase = Phase::Idle;
            return StreamFailure{text, true};
        }
        // The watchdog runs only for an open that was accepted.
        watchdog->start();
        return std::nullopt;
    }

    // An error from the running pipeline.
    void OnFailure(StreamFailure failure) {
        // While playing, a failure is a lost stream; while opening or filling, resolution picks
        // what to try next; in any other phase it is stale and ignored.
        if (phase == Phase::Playing || phase == Phase::Rebuffering) {
            StreamLost(std::move(failure));
            return;
        }
        if (phase != Phase::Opening && phase != Phase::Filling) {
            return;
        }
        TearDown();
        Follow(resolution.OpenFailed(std::move(failure), Now()));
    }

    void OnEndOfStream() {
        if (phase == Phase::Playing || phase == Phase::Rebuffering) {
            // A source with a length is a file, whose end is a normal finish.
            if (pipeline->SourceHasLength()) {
                // A file, not a station: it has simply been played to its end.
                Finish();
            } else {
                StreamLost(StreamFailure{
                    QCoreApplication::translate("MediaPlayer", "The station ended the stream")});
            }
        } else if (phase == Phase::Opening || phase == Phase::Filling) {
            // Ending before any sound counts as this attempt's failure.
            OnFailure(StreamFailure{QCoreApplication::translate(
                                        "MediaPlayer", "The stream at %1 ended before it played")
                                        .arg(current_url.toDisplayString())});
        }
    }

    // The server closed the connection. A live stream is reopened at once rather
    // than after the queued audio has played out; a file plays to its end.
    void OnSourceEnded() {
        // Set for files too: CheckFill then starts without the margin, and running dry at the end
        // does not pause.
        source_eos = true;
        if (pipeline->SourceHasLength()) {
            return;
        }
        const StreamFailure closed{
            QCoreApplication::translate("MediaPlayer", "The server closed the connection")};
        if (phase == Phase::Playing || phase == Phase::Rebuffering) {
            StreamLost(closed);
        } else if (phase == Phase::Opening || phase == Phase::Filling) {
            OnFailure(closed);
        }
    }

    void StreamLost(StreamFailure failure) {
        TearDown();
        // Resolution decides whether this loss ends the session or is retried.
        if (resolution.EndsSession(failure)) {
            GiveUp(failure.text);
        } else {
            ScheduleRetry(failure.text);
        }
    }

    void ScheduleRetry(const QString& reason) {
        TearDown();
        last_error = reason;
        // A play of at least kStablePlay resets the back-off: after 12 s of sound the next delay
        // is ReconnectDelay(0); after 3 s the count goes on.
        if (playing_since.isValid() &&
            playing_since.elapsed() >= std::chrono::milliseconds(kStablePlay).count()) {
            attempt = 0;
        }
        // The next play starts a new measure.
        playing_since.invalidate();
        phase = Phase::Waiting;
        // attempt is read and then raised, so successive retries ask ReconnectDelay(0), (1), (2)
        // and so on.
        retry_timer->start(ReconnectDelay(attempt++));
        Report(PlayState::Transitioning);
    }

    // Ready with want_sound false and last_error set is how a session that gave up shows; SetUrl
    // relies on this.
    void GiveUp(const QString& reason) {
        CancelWork();
        want_sound = false;
        last_error = reason;
        Report(PlayState::Ready);
    }

    void Finish() {
        // Ended first and without an error, so TearDown's lost-stream message is not used.
        EndRecording({});
        CancelWork();
        want_sound = false;
        Report(PlayState::Stopped);
    }

    // ---- starting the sound -----------------------------------------------

    void StartFill() {
        CheckFill();
        // The timer runs only while the phase still waits for the margin; OnPlaying stops it.
        if (phase == Phase::Filling || phase == Phase::Rebuffering) {
            fill_timer->start();
        }
    }

    void CheckFill() {
        // Example: headroom 400 ms with 250 ms queued waits another poll; at 410 ms Play is
        // called. After source_eos no more data can come, so the margin is not waited for.
        if (pipeline->QueuedTime() >= headroom || source_eos) {
            fill_timer->stop();
            pipeline->Play();
        }
    }

    void OnPlaying() {
        // Play requests from CheckFill end here; playing_since is kept across rebuffers, so a
        // refill does not restart the stable-play measure.
        if (phase != Phase::Filling && phase != Phase::Rebuffering) {
            return;
        }
        fill_timer->stop();
        phase = Phase::Playing;
        resolution.MarkPlayed();
        if (!playing_since.isValid()) {
            playing_since.start();
        }
        last_error.clear();
        Report(PlayState::Playing);
    }

    // The queue emptied. Between two links of a chained Ogg stream it does so for
    // a moment while the next decoder starts; only a queue still empty a little
    // later has really run dry.
    void OnRanDry() {
        if (phase != Phase::Playing || source_eos) {
            return;
        }
        // Rebuffers only if the pipeline's Generation is still the same 50 ms later; the callback
        // uses q as context, so it is dropped with the player.
        const quint64 now_generation = pipeline->Generation();
        QTimer::singleShot(kDryGrace, q, [this, now_generation] {
            if (now_generation == pipeline->Generation()) {
                Rebuffer();
            }
        });
    }

    void Rebuffer() {
        if (phase != Phase::Playing || source_eos) {
            return;
        }
        // Data arrived during the grace period.
        if (pipeline->QueuedBuffers() > 0) {
            return;  // refilled since
        }
        phase = Phase::Rebuffering;
        // Example: 300 ms becomes 600, then 1200, then 1500, where the cap holds it.
        headroom = std::min(headroom * 2,
                            std::chrono::duration_cast<std::chrono::milliseconds>(kMaxHeadroom));
        // Paused so the queue can refill; StartFill resumes once the new margin is reached.
        pipeline->Pause();
        StartFill();
        Report(PlayState::Buffering);
    }

    // Notices an open that never answers and a stream that stops sending.
    void Watch() {
        if (phase != Phase::Opening && phase != Phase::Filling && phase != Phase::Playing &&
            phase != Phase::Rebuffering) {
            return;
        }
        const qint64 now = NowUs();
        const qint64 last_audio = pipeline->LastAudioUs();
        // No audio yet: the open limit counts from the attempt's start; once audio has come, the
        // stall limit counts from its last arrival.
        if (last_audio == 0) {
            if (now - attempt_started_us > Us(options.open_limit)) {
                // The open limit is shown in whole seconds; OnFailure routes by phase.
                OnFailure(StreamFailure{
                    QCoreApplication::translate("MediaPlayer", "No sound from %1 within %2 s")
                        .arg(current_url.toDisplayString())
                        .arg(options.open_limit.count() / 1000)});
            }
            return;
        }
        if (now - last_audio > Us(options.stall_limit)) {
            OnFailure(
                StreamFailure{QCoreApplication::translate(
                                  "MediaPlayer", "The stream stalled: nothing arrived for %1 s")
                                  .arg(options.stall_limit.count() / 1000.0)});
        }
    }

    // ---- recording ----------------------------------------------------------

    void StartRecording(const QString& folder, const QString& station) {
        // A second start while recording changes nothing.
        if (recording) {
            return;
        }
        recording_error.clear();
        // Only a stream that is open or on its way can be recorded; the refusal is reported
        // through RecordingError and RecordingChange.
        if (!pipeline || (phase != Phase::Opening && phase != Phase::Filling &&
                          phase != Phase::Playing && phase != Phase::Rebuffering)) {
            recording_error =
                QCoreApplication::translate("MediaPlayer", "Nothing is playing to record");
            Q_EMIT q->RecordingChange();
            return;
        }
        // Reports are posted to q's thread and acted on only if serial is still current;
        // EndRecording raises recording_serial, so reports of an ended recording are dropped.
        const int serial = ++recording_serial;
        RecorderReports reports;
        reports.file_started = [this, serial](const QString& file) {
            QMetaObject::invokeMethod(
                q,
                [this, serial, file] {
                    if (serial == recording_serial && recording) {
                        recording_file = file;
                        Q_EMIT q->RecordingChange();
                    }
                },
                Qt::QueuedConnection);
        };
        reports.failed = [this, serial](const QString& error) {
            QMetaObject::invokeMethod(
                q,
                [this, serial, error] {
                    if (serial == recording_serial) {
                        EndRecording(error);
                    }
                },
                Qt::QueuedConnection);
        };
        // The tap on the pipeline feeds the recorder; Impl keeps the recorder until EndRecording.
        recorder = pipeline->Tap().StartRecording(folder, station, std::move(reports));
        recording = true;
        recording_file.clear();
        Q_EMIT q->RecordingChange();
    }

    // Closes the last file; error empty when the user ended it.
    void EndRecording(const QString& error, bool notify = true) {
        if (!recording) {
            return;
        }
        // Raised first, so queued reports of this recording find a stale serial.
        ++recording_serial;
        recording = false;
        if (pipeline) {
            // The tap stops before Finish, so no more audio reaches the recorder while it closes.
            pipeline->Tap().StopRecording();
        }
        recorder->Finish();
        // A given error wins; otherwise the recorder's own error, if any, is kept.
        recording_error = error.isEmpty() ? recorder->Error() : error;
        recorder.reset();
        recording_file.clear();
        // Only the destructor passes false.
        if (notify) {
            Q_EMIT q->RecordingChange();
        }
    }

    // ---- plumbing ---------------------------------------------------------

    // Stops the running pipeline; what it posted from now on is stale.
    void TearDown() {
        // Whatever stops the stream ends its recording; Stop, a new address and
        // the end of a file have ended it already, without an error.
        EndRecording(
            QCoreApplication::translate("MediaPlayer", "Recording stopped: the stream was lost"));
        fill_timer->stop();
        watchdog->stop();
        if (pipeline) {
            pipeline->Stop();
        }
        source_eos = false;
        // A teardown during a fetch or a wait for a retry keeps that phase; CancelWork sets Idle
        // itself.
        if (phase != Phase::Waiting && phase != Phase::Fetching) {
            phase = Phase::Idle;
        }
    }

    // Whatever runs from here on belongs to a newer start, stop or address.
    void CancelWork() {
        // Raising session makes any Begin still reporting skip its round.
        ++session;
        retry_timer->stop();
        fetcher->Cancel();
        resolution.Clear();
        // Idle before TearDown so that TearDown also leaves Waiting and Fetching, and again after
        // it.
        phase = Phase::Idle;
        TearDown();
        phase = Phase::Idle;
    }

    void ClearNowPlaying() {
        if (!station_name.isEmpty() || !title.isEmpty()) {
            station_name.clear();
            title.clear();
            Q_EMIT q->NowPlayingChange();
        }
    }

    void Report(PlayState next) {
        // Only a real change emits StatusChange.
        if (next == state) {
            return;
        }
        state = next;
        Q_EMIT q->StatusChange();
    }

    void ApplyVolume() const {
        if (pipeline) {
            pipeline->SetVolume(VolumeGain(volume));
        }
    }

    MediaPlayer* q;
    MediaPlayerOptions options;
    PlaylistFetcher* fetcher;
    QTimer* fill_timer;
    QTimer* watchdog;
    QTimer* retry_timer;
    std::unique_ptr<PlaybackPipeline> pipeline;

    // The address the user chose; current_url is the one being opened, which may be a playlist's
    // entry.
    QUrl url;
    QUrl current_url;
    StreamResolution resolution;
    QString unavailable;  // why there is no pipeline; empty when there is one
    Phase phase = Phase::Idle;
    PlayState state = PlayState::Undefined;
    int volume = kInitialVolume;
    bool want_sound = false;
    bool source_eos = false;
    int attempt = 0;
    int session = 0;
    // The queued time playback waits for: the start margin, doubled by each rebuffer up to
    // kMaxHeadroom.
    std::chrono::milliseconds headroom{};
    QElapsedTimer playing_since;
    qint64 attempt_started_us = 0;
    QString missing_plugin;
    QString station_name;
    QString title;
    QString last_error;

    std::shared_ptr<StreamRecorder> recorder;
    bool recording = false;
    int recording_serial = 0;
    QString recording_error;
    QString recording_file;
};

MediaPlayer::MediaPlayer(QObject* parent) : MediaPlayer(MediaPlayerOptions{}, parent) {}

MediaPlayer::MediaPlayer(MediaPlayerOptions options, QObject* parent)
    : PlayerControl(parent), impl_(std::make_unique<Impl>(this, std::move(options))) {
    // Run after impl_ exists, since the pipeline's callbacks reach into it; a failure leaves the
    // player without sound instead of throwing.
    impl_->Create();
}

MediaPlayer::~MediaPlayer() = default;

QString MediaPlayer::UnavailableReason() const {
    return impl_->unavailable;
}

void MediaPlayer::SetUrl(const QString& url) {
    const QString trimmed = url.trimmed();
    // An empty address stops everything and leaves Ready with no address.
    if (trimmed.isEmpty()) {
        impl_->EndRecording({});
        impl_->CancelWork();
        impl_->url = QUrl();
        impl_->want_sound = false;
        impl_->ClearNowPlaying();
        impl_->Report(PlayState::Ready);
        return;
    }
    const QUrl parsed(trimmed, QUrl::TolerantMode);
    // A scheme is required, so "example.com/stream" without one is refused.
    if (!parsed.isValid() || parsed.scheme().isEmpty()) {
        throw Error(
            QCoreApplication::translate("MediaPlayer", "Not a stream address: %1").arg(trimmed));
    }
    // Refused before anything of the old stream changes, like an address
    // GStreamer has no source for: the caller's error report shows why.
    const QString refusal = StreamAddressRefusal(parsed, LocalFilesAllowed());
    if (!refusal.isEmpty()) {
        throw Error(refusal);
    }
    // Ended without an error, so Begin's teardown does not report the recording as lost.
    impl_->EndRecording({});
    impl_->url = NormalisedStreamAddress(parsed);
    impl_->ClearNowPlaying();
    impl_->Begin();
    // Begin gave up at once: Ready with want_sound false. Without a pipeline nothing is thrown;
    // UnavailableReason gives the reason instead.
    if (impl_->state == PlayState::Ready && !impl_->want_sound && impl_->pipeline) {
        // Refused at once (an address GStreamer has no source for): the caller
        // hears about it now.
        throw Error(impl_->last_error);
    }
}

PlayState MediaPlayer::State() const {
    return impl_->state;
}

void MediaPlayer::Play() {
    if (impl_->url.isEmpty()) {
        // With no address, the error shown is the missing pipeline's reason, empty when there is a
        // pipeline.
        impl_->last_error = impl_->unavailable;
        impl_->Report(PlayState::Ready);
        return;
    }
    // Opening, playing or waiting for a retry already: Play changes nothing.
    if (impl_->want_sound) {
        return;
    }
    impl_->Begin();
}

void MediaPlayer::Stop() {
    impl_->EndRecording({});
    impl_->CancelWork();
    impl_->want_sound = false;
    // Without an address the state is left as it was.
    if (!impl_->url.isEmpty()) {
        impl_->Report(PlayState::Stopped);
    }
}

int MediaPlayer::Volume() const {
    return impl_->volume;
}

void MediaPlayer::SetVolume(int volume) {
    // Example: 130 becomes 100 and -5 becomes 0; stored even without a pipeline.
    impl_->volume = std::clamp(volume, 0, 100);
    impl_->ApplyVolume();
}

QString MediaPlayer::StationName() const {
    return impl_->station_name;
}

QString MediaPlayer::Title() const {
    return impl_->title;
}

QString MediaPlayer::LastError() const {
    return impl_->last_error;
}

void MediaPlayer::StartRecording(const QString& folder, const QString& station) {
    impl_->StartRecording(folder, station);
}

void MediaPlayer::StopRecording() {
    impl_->EndRecording({});
}

bool MediaPlayer::Recording() const {
    return impl_->recording;
}

QString MediaPlayer::RecordingError() const {
    return impl_->recording_error;
}

QString MediaPlayer::RecordingFile() const {
    return impl_->recording_file;
}

}  // namespace kavro
