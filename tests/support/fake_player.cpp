/*
 * Stands in for the player control in tests. Each command appends a text entry to calls, and the
 * optional fail_ messages make SetUrl, State and SetVolume throw Error. Report and the recording
 * methods first change the public fields and then emit the matching signal, so a listener reads
 * the new values.
 */
#include "fake_player.h"

#include "core/error.h"

namespace kavro::test {

void FakePlayer::SetUrl(const QString& url) {
    if (fail_set_url) {
        throw Error(*fail_set_url);
    }
    calls.append(QStringLiteral("url ") + url);
}

PlayState FakePlayer::State() const {
    // Counted before the failure check, so a read that throws still counts.
    ++state_reads;
    if (fail_state_read) {
        throw Error(*fail_state_read);
    }
    // Queued states are used up one per read, even from const code, since the list is mutable;
    // once it is empty, reads fall back to state.
    if (!states_to_read.isEmpty()) {
        return states_to_read.takeFirst();
    }
    return state;
}

void FakePlayer::Play() {
    calls.append(QStringLiteral("play"));
}

void FakePlayer::Stop() {
    calls.append(QStringLiteral("stop"));
}

int FakePlayer::Volume() const {
    return volume;
}

void FakePlayer::SetVolume(int new_volume) {
    // Logged before the failure check: a failing write still shows in calls but leaves volume as
    // it was.
    calls.append(QStringLiteral("volume %1").arg(new_volume));
    if (fail_volume_write) {
        throw Error(*fail_volume_write);
    }
    volume = new_volume;
}

void FakePlayer::StartRecording(const QString& folder, const QString& station) {
    calls.append(QStringLiteral("record %1 %2").arg(folder, station));
    recording = true;
    recording_error.clear();
    // For example, folder "/tmp" and station "A" give "/tmp/A/recording.mp3".
    recording_file = QStringLiteral("%1/%2/recording.mp3").arg(folder, station);
    Q_EMIT RecordingChange();
}

void FakePlayer::StopRecording() {
    calls.append(QStringLiteral("stop recording"));
    recording = false;
    recording_file.clear();
    Q_EMIT RecordingChange();
}

void FakePlayer::FailRecording(const QString& reason) {
    // Unlike StopRecording, this adds nothing to calls, since no command was given; the reason
    // stays readable through RecordingError.
    recording = false;
    recording_error = reason;
    recording_file.clear();
    Q_EMIT RecordingChange();
}

void FakePlayer::Report(PlayState new_state) {
    state = new_state;
    Q_EMIT StatusChange();
}

}  // namespace kavro::test
