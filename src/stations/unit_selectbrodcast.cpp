/*
 * Builds the station picker dialog: a frameless, always-on-top window of fixed size with one
 * editable combobox. It keeps a reference to the player, so the player must outlive the dialog.
 */
#include "stations/unit_selectbrodcast.h"

#include <QComboBox>

#include "playback/player_control.h"

namespace kavro {

TfrmSelectBrodcast::TfrmSelectBrodcast(PlayerControl& player, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), player_(player) {
    setObjectName(QStringLiteral("frmSelectBrodcast"));
    setWindowTitle(QStringLiteral("방송국 선택"));
    setFixedSize(275, 79);

    cbBrodcastList = new QComboBox(this);
    cbBrodcastList->setObjectName(QStringLiteral("cbBrodcastList"));
    cbBrodcastList->setGeometry(16, 39, 189, 21);
    cbBrodcastList->setEditable(true);
    // NoInsert keeps typed text from being added to the list as an item.
    cbBrodcastList->setInsertPolicy(QComboBox::NoInsert);
    cbBrodcastList->setMaxVisibleItems(8);
    cbBrodcastList->setEditText(QStringLiteral("cbBrodcastList"));
}

}  // namespace kavro
