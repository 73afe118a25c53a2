// Which station list the program loads, and the small dialog in which the user
// types the address of another list or picks a file for it. UI thread only.
#pragma once

#include <optional>

#include <QDialog>
#include <QUrl>

class QDialogButtonBox;
class QLineEdit;
class QPushButton;

namespace kavro {

class Settings;

// The list to start with: the one given on the command line, else the one the
// user chose (kept in the settings), else the starter list.
QUrl StartUpStationList(const std::optional<QUrl>& argument, const Settings& settings);

class StationListDialog : public QDialog {
    Q_OBJECT

public:
    explicit StationListDialog(const QString& current, QWidget* parent = nullptr);

    // What was typed or chosen, as a list address; invalid while the field is empty.
    QUrl Address() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ChooseFile();
    void UpdateOk();

    QLineEdit* address_edit_ = nullptr;
    QPushButton* browse_button_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace kavro
