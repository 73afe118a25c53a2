// Recording from the strip: the status menu's record item, the red mark on the
// strip while a recording is on, and the box when a recording ends by itself. UI
// thread only.
#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include "core/player_control.h"

class QAction;
class QWidget;

namespace kavro {

class RecordingMark;

class RecordingControls final : public QObject {
    Q_OBJECT

public:
    // The mark goes onto `strip`; `station_name` names the station as the user
    // knows it, for the recording's file.
    RecordingControls(PlayerControl& player, QWidget& strip, std::function<QString()> station_name);

    // The record item: starts a recording of the station playing, or ends it.
    void RecordClicked();
    // The player's recording started, ended or moved to another file.
    void RecordingChanged();
    // The record item is offered only when there is something to record.
    void UpdateOffer(PlayState state);
    // Before the menu opens: the item shows whether a recording is on.
    void ShowState();

    QAction* RecordAction() const { return record_action_; }
    QWidget* Mark() const;

Q_SIGNALS:
    // What the tooltips say of the recording has changed.
    void Shown();

private:
    PlayerControl& player_;
    std::function<QString()> station_name_;
    QAction* record_action_ = nullptr;
    RecordingMark* mark_ = nullptr;
    // Whether the last RecordingChanged found a recording on: its end by itself is
    // reported once.
    bool was_recording_ = false;
    // While the record item starts one: a recording that fails at once is reported
    // as well.
    bool recording_asked_ = false;
};

}  // namespace kavro
