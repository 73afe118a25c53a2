// The program's media player: plays one stream address on GStreamer, reports its
// state and holds the volume. Lives on the UI thread; GStreamer's threads only
// post to it, and every notification is emitted there.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/player_control.h"

typedef struct _GstElement GstElement;  // NOLINT: GStreamer's own C declaration

namespace kavro {

struct MediaPlayerOptions {
    // Makes the element the sound goes to; the player owns the reference it
    // returns, floating or not. When empty, the desktop's default output.
    std::function<GstElement*()> make_audio_sink;
    // A stream that sends nothing for this long is taken as stalled.
    std::chrono::milliseconds stall_limit = std::chrono::seconds(5);
    // Sound starts once this much decoded audio waits behind the first sample:
    // the room a stream has to arrive late before the sound runs dry. Each time
    // it does run dry the margin doubles, up to 1.5 s.
    std::chrono::milliseconds start_margin = std::chrono::milliseconds(150);
    // Opening an address may take this long before it counts as failed.
    std::chrono::milliseconds open_limit = std::chrono::seconds(15);
    // A PEM file of the certificate authorities HTTPS servers are checked
    // against, instead of the system's; empty for the system's. Tests use it
    // to trust an authority of their own.
    QString certificate_authorities;
};

class MediaPlayer : public PlayerControl {
    Q_OBJECT

public:
    explicit MediaPlayer(QObject* parent = nullptr);
    explicit MediaPlayer(MediaPlayerOptions options, QObject* parent = nullptr);
    ~MediaPlayer() override;

    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    void SetUrl(const QString& url) override;
    PlayState State() const override;
    void Play() override;
    void Stop() override;
    int Volume() const override;
    void SetVolume(int volume) override;
    QString StationName() const override;
    QString Title() const override;
    QString LastError() const override;
    void StartRecording(const QString& folder, const QString& station) override;
    void StopRecording() override;
    bool Recording() const override;
    QString RecordingError() const override;
    QString RecordingFile() const override;

    // Why this player cannot play at all (a GStreamer element is missing),
    // naming what to install; empty when it can. Every start then ends in
    // state Ready with this as LastError.
    QString UnavailableReason() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kavro
