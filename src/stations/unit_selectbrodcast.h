// The station picker: a small skinned dialog holding the station combobox.
// Created hidden at start-up and kept for the whole run; UI thread only.
#pragma once

#include <QDialog>

class QComboBox;

namespace kavro {

class PlayerControl;

class TfrmSelectBrodcast : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSelectBrodcast(PlayerControl& player, QWidget* parent = nullptr);

    QComboBox* cbBrodcastList = nullptr;

private:
    PlayerControl& player_;
};

}  // namespace kavro
