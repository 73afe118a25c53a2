// What the program needs of a media player: six operations, the play states and a
// status-change notification. MediaPlayer implements it on GStreamer; UI tests use
// a fake. Lives on the UI thread; notifications arrive there.
#pragma once

#include <QObject>
#include <QString>

namespace kavro {

// The states as the program tests them; a player may report other values too.
enum class PlayState : int {
    Undefined = 0,  // no stream address yet
    Stopped = 1,
    Playing = 3,
    Buffering = 6,
    Transitioning = 9,  // opening a stream, or connecting again
    Ready = 10,         // could not play, or nothing to play
};

class PlayerControl : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Sets the stream address; playback starts by itself.
    virtual void SetUrl(const QString& url) = 0;
    virtual PlayState State() const = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // 0 to 100.
    virtual int Volume() const = 0;
    virtual void SetVolume(int volume) = 0;

    // What is on: the station's own name and the current title, either may be
    // empty; and why the last stream could not be played.
    virtual QString StationName() const = 0;
    virtual QString Title() const = 0;
    virtual QString LastError() const = 0;

    // Recording keeps the stream's own bytes, as the station sends them, in files
    // in a folder named after station inside folder (both made when missing), a new
    // file at each title change. It ends with Stop, another address, the player's
    // end, or by itself on an error that RecordingError() then names.
    // RecordingChange tells each start and end.
    virtual void StartRecording(const QString& folder, const QString& station) = 0;
    virtual void StopRecording() = 0;
    virtual bool Recording() const = 0;
    // Why the last recording ended by itself; empty when the user ended it.
    virtual QString RecordingError() const = 0;
    // The file being written now; empty when none.
    virtual QString RecordingFile() const = 0;

    void SetLocalFilesAllowed(bool allowed) { local_files_allowed_ = allowed; }
    bool LocalFilesAllowed() const { return local_files_allowed_; }

Q_SIGNALS:
    // After every change of State(), and only then.
    void StatusChange();
    // After StationName() or Title() changed.
    void NowPlayingChange();
    // After Recording() changed, or the recording moved to a new file.
    void RecordingChange();

private:
    bool local_files_allowed_ = false;
};

}  // namespace kavro
