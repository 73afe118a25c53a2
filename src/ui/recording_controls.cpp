#include "ui/recording_controls.h"

#include <utility>

#include <QAction>
#include <QTimer>

#include "desktop/application.h"
#include "desktop/message_box.h"
#include "desktop/settings.h"
#include "ui/recording_mark.h"

namespace kavro {

RecordingControls::RecordingControls(PlayerControl& player, QWidget& strip,
                                     std::function<QString()> station_name)
    : QObject(&strip), player_(player), station_name_(std::move(station_name)) {
    setObjectName(QStringLiteral("recordingControls"));
    mark_ = new RecordingMark(&strip);
    record_action_ = new QAction(tr("Record"), this);
    record_action_->setObjectName(QStringLiteral("recordAction"));
    record_action_->setCheckable(true);
    // There is nothing to record until a station plays.
    record_action_->setEnabled(false);
}

QWidget* RecordingControls::Mark() const {
    return mark_;
}

void RecordingControls::ShowState() {
    record_action_->setChecked(player_.Recording());
}

void RecordingControls::RecordClicked() {
    if (player_.Recording()) {
        player_.StopRecording();
    } else {
        // A recording that cannot even start is reported as one that ended.
        recording_asked_ = true;
        struct ClearAtEnd {
            bool& flag;
            ~ClearAtEnd() { flag = false; }
        } clear_at_end{recording_asked_};
        player_.StartRecording(Settings::RecordingsFolder(), station_name_());
        if (recording_asked_ && !player_.Recording()) {
            RecordingChanged();
        }
    }
    record_action_->setChecked(player_.Recording());
}

void RecordingControls::RecordingChanged() {
    const bool recording = player_.Recording();
    record_action_->setChecked(recording);
    UpdateOffer(player_.State());
    mark_->setVisible(recording);
    // The tooltips, the tray's too, name the file.
    Q_EMIT Shown();
    const bool ended_by_itself =
        (was_recording_ || recording_asked_) && !recording && !player_.RecordingError().isEmpty();
    was_recording_ = recording;
    if (recording || ended_by_itself) {
        recording_asked_ = false;
    }
    if (!ended_by_itself) {
        return;
    }
    // Out of the player's notification: the box waits for the user, the sound
    // goes on meanwhile. The player's message says that recording stopped, and why.
    const QString message = player_.RecordingError();
    QTimer::singleShot(0, this, [message] {
        RunHandler([&] {
            Application* app = Application::Instance();
            app->Boxes().Show({app->Title(), message, MessageIcon::Error, MessageModality::None});
        });
    });
}

void RecordingControls::UpdateOffer(PlayState state) {
    // Offered while a station plays (a moment of buffering included), and while a
    // recording is on, so that it can always be ended.
    const bool sounding = state == PlayState::Playing || state == PlayState::Buffering;
    record_action_->setEnabled(sounding || player_.Recording());
}

}  // namespace kavro
