// A media player that plays nothing: it records the calls made to it and reports
// the states a test drives it through.
#pragma once

#include <optional>

#include <QStringList>

#include "core/player_control.h"

namespace kavro::test {

class FakePlayer final : public PlayerControl {
    Q_OBJECT

public:
    void SetUrl(const QString& url) override;
    PlayState State() const override;
    void Play() override;
    void Stop() override;
    int Volume() const override;
    void SetVolume(int volume) override;
    QString StationName() const override { return station_name; }
    QString Title() const override { return title; }
    QString LastError() const override { return last_error; }
    void StartRecording(const QString& folder, const QString& station) override;
    void StopRecording() override;
    bool Recording() const override { return recording; }
    QString RecordingError() const override { return recording_error; }
    QString RecordingFile() const override { return recording_file; }

    // Drives the player to a state and notifies, as a real player would.
    void Report(PlayState state);

    // Ends a recording by itself, as a full disk would.
    void FailRecording(const QString& reason);

    // Every call, in order: "url <address>", "play", "stop", "volume <n>",
    // "record <folder> <station>", "stop recording".
    QStringList calls;
    PlayState state = PlayState::Undefined;
    int volume = 50;
    mutable int state_reads = 0;
    // When not empty, each read of the state takes the next of these instead.
    mutable QList<PlayState> states_to_read;
    // When set, the named operation throws this message.
    std::optional<QString> fail_set_url;
    std::optional<QString> fail_state_read;
    std::optional<QString> fail_volume_write;
    QString station_name;
    QString title;
    QString last_error;
    bool recording = false;
    QString recording_error;
    QString recording_file;
};

}  // namespace kavro::test
