// The station picker: a small skinned dialog in which the user chooses a station
// and starts it. Created hidden at start-up, kept for the whole run; UI thread only.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

namespace kavro {

class StationSession;
class WindowDrag;

class StationPicker : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize kClientSize{275, 79};

    // Shows the session's stations and follows its selection both ways;
    // `main_window` is the strip, beside which the picker opens.
    StationPicker(StationSession& session, QWidget& main_window);

    // Handlers, named after what the user did.
    void TitleBarPressed(QPoint cursor);
    void CloseMarkClicked();
    void OpenClicked();

    // Hands the selected station's address to the player, as Open does.
    void PlaySelected();
    // Selects the station `step` places on in the list (wrapping round) and plays it.
    void PlayNeighbour(int step);
    // The list name of the station last handed to the player.
    const QString& ChosenName() const;

    // The picker's parts, for tests.
    QWidget* TitleBar() const { return title_bar_; }
    QWidget* CloseMark() const { return close_mark_; }
    QComboBox* StationCombo() const { return station_combo_; }
    QPushButton* OpenButton() const { return open_button_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUpCompletion();
    bool HasChosenStation() const;
    void UpdateOpenButton();
    // Runs a handler; a close it asked for happens after it and its error report.
    template <typename Handler>
    void RunAndClose(Handler&& handler);

    StationSession& session_;
    QWidget& main_window_;
    QWidget* title_bar_ = nullptr;
    QWidget* close_mark_ = nullptr;
    QComboBox* station_combo_ = nullptr;
    QPushButton* open_button_ = nullptr;
    WindowDrag* drag_ = nullptr;
    bool shown_once_ = false;
    bool close_requested_ = false;
};

}  // namespace kavro
