/*
 * Chooses which station list to load at start, and offers a dialog for typing another list's
 * address or picking a file. StartUpStationList prefers the command-line argument, then the saved
 * settings text if it parses to a valid address, then the default address. In the dialog,
 * Address() parses the field the same way the saved setting is parsed, and the Ok button is
 * enabled only while that result is valid. Choosing a file writes its path into the field, which
 * runs that check again through textChanged.
 */
#include "ui/station_list_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/dialog_look.h"
#include "desktop/settings.h"
#include "net/station_list_source.h"

namespace kavro {

QUrl StartUpStationList(const std::optional<QUrl>& argument, const Settings& settings) {
    // An argument is returned as given, valid or not; only the saved text is checked.
    if (argument) {
        return *argument;
    }
    const QUrl saved = StationListAddressFromText(settings.StationList());
    // Saved text that parses to an invalid URL, such as an unreadable setting, falls back to the
    // default address.
    return saved.isValid() ? saved : DefaultStationListAddress();
}

StationListDialog::StationListDialog(const QString& current, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("stationListDialog"));
    setWindowTitle(tr("Station List"));
    ApplySkinLook(*this);

    auto* prompt = new QLabel(tr("Address of a station list, or a file on this computer:"), this);
    prompt->setTextFormat(Qt::PlainText);

    address_edit_ = new QLineEdit(current, this);
    address_edit_->setObjectName(QStringLiteral("addressEdit"));
    address_edit_->setMinimumWidth(360);
    address_edit_->setClearButtonEnabled(true);
    prompt->setBuddy(address_edit_);

    browse_button_ = new QPushButton(tr("Choose file…"), this);
    browse_button_->setObjectName(QStringLiteral("browseButton"));
    // Not auto-default, so having the focus does not make it the button that Enter presses.
    browse_button_->setAutoDefault(false);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->setObjectName(QStringLiteral("buttons"));

    auto* field = new QHBoxLayout;
    field->addWidget(address_edit_, 1);
    field->addWidget(browse_button_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addLayout(field);
    layout->addWidget(buttons_);

    connect(browse_button_, &QPushButton::clicked, this, &StationListDialog::ChooseFile);
    connect(address_edit_, &QLineEdit::textChanged, this, &StationListDialog::UpdateOk);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Setting the initial text in the constructor came before the connection, so Ok's state is set
    // here once.
    UpdateOk();
}

void StationListDialog::showEvent(QShowEvent* event) {
    // The base class handles the show first; placement follows, and only when there is a parent to
    // place beside.
    QDialog::showEvent(event);
    // Beside the strip it belongs to, which would otherwise cover its middle.
    if (const QWidget* strip = parentWidget()) {
        PlaceBeside(*this, *strip);
    }
}

QUrl StationListDialog::Address() const {
    return StationListAddressFromText(address_edit_->text());
}

void StationListDialog::ChooseFile() {
    const QUrl current = Address();
    // A current local file opens the chooser in its folder: for "/lists/radio.txt" that is
    // "/lists". Any other address opens it in the home folder.
    const QString start =
        current.isLocalFile() ? QFileInfo(current.toLocalFile()).absolutePath() : QDir::homePath();
    const QString file =
        QFileDialog::getOpenFileName(this, tr("Choose a station list"), start,
                                     tr("Station lists (*.txt *.cfg *.lst);;All files (*)"));
    // A cancelled chooser returns an empty name, and the field keeps its text.
    if (!file.isEmpty()) {
        address_edit_->setText(file);
    }
}

void StationListDialog::UpdateOk() {
    // The box was built with an Ok button, so button() finds one here.
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(Address().isValid());
}

}  // namespace kavro
