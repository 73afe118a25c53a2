#include "ui/station_picker.h"

#include <QAbstractProxyModel>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

#include "desktop/application.h"
#include "desktop/dialog_look.h"
#include "desktop/skin_palette.h"
#include "ui/station_list_model.h"
#include "ui/station_session.h"
#include "ui/window_drag.h"

namespace kavro {

namespace {

// The dialog's skin: a title strip with the title, a line of instruction and the
// close mark, over a sunken panel that holds the two controls. Painted rather than
// loaded, so it stays crisp at every scale factor.
class PickerSkin final : public QWidget {
public:
    explicit PickerSkin(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect all = rect();

        // The strip's metal: its face rows make the title strip, and the body
        // continues the same gradient from its top to its bottom colour.
        for (int y = 1; y < 16; ++y) {
            p.fillRect(QRect(0, y, all.width(), 1), skin::FaceRow(y));
        }
        p.fillRect(QRect(0, 16, all.width(), 1), QColor(skin::kSeparator));
        QLinearGradient face(0, 17, 0, all.height() - 1);
        face.setColorAt(0, QColor(skin::kFaceTop));
        face.setColorAt(1, QColor(skin::kFaceBottom));
        p.fillRect(QRect(0, 17, all.width(), all.height() - 17), face);

        // In the strip's ink. Smoothed: Hangul drawn without it at this size loses
        // strokes (a final consonant reads as another), while Latin stays sharp.
        QFont title = font();
        title.setPixelSize(11);
        title.setBold(true);
        title.setStyleStrategy(QFont::PreferAntialias);
        title.setHintingPreference(QFont::PreferFullHinting);
        p.setFont(title);
        p.setPen(QColor(skin::kInk));
        const QRect title_box(6, 0, 80, 16);
        QRect used;
        p.drawText(title_box, Qt::AlignLeft | Qt::AlignVCenter,
                   QCoreApplication::translate("kavro::StationPicker", "Stations"), &used);
        QFont hint = title;
        hint.setBold(false);
        p.setFont(hint);
        p.drawText(QRect(used.right() + 8, 0, 250 - used.right() - 8, 16),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QCoreApplication::translate("kavro::StationPicker", "Pick one and press Open"));

        // The close mark inside the close zone (258, 0, 15 x 17), drawn as the
        // strip draws its own: a light cross on a black box.
        static constexpr const char* kCloseMark[] = {
            "##....##", "###..###", ".######.", "..####..",
            "..####..", ".######.", "###..###", "##....##",
        };
        p.fillRect(QRect(260, 3, 12, 12), QColor(skin::kLabelBox));
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                if (kCloseMark[y][x] == '#') {
                    p.fillRect(QRect(262 + x, 5 + y, 1, 1), QColor(skin::kLabelInk));
                }
            }
        }

        // The sunken panel around the combobox and the button, pressed into the
        // metal as the strip's status display is: dark above and left, light below.
        const QRect panel(8, 27, all.width() - 16, 45);
        p.fillRect(panel, QColor(skin::kFaceTop));
        p.setPen(QColor(skin::kSeparator));
        p.drawLine(panel.topLeft(), panel.topRight());
        p.drawLine(panel.topLeft(), panel.bottomLeft());
        p.setPen(QColor(skin::kEmboss));
        p.drawLine(panel.bottomLeft(), panel.bottomRight());
        p.drawLine(panel.topRight(), panel.bottomRight());

        // Outer frame.
        p.setPen(QColor(skin::kFrame));
        p.drawRect(all.adjusted(0, 0, -1, -1));
    }
};

// An invisible zone that reports clicks: pressed and released inside.
class HotZone final : public QWidget {
public:
    HotZone(QWidget* parent, std::function<void()> on_click)
        : QWidget(parent), on_click_(std::move(on_click)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            on_click_();
        }
    }

private:
    std::function<void()> on_click_;
};

// The station combobox. Its drop-down list is placed from the dialog's window
// position as Qt's platform layer holds it. Under openbox, after the first showing
// of the frameless dialog that position was measured at (0, 0) while the dialog
// stood centred and the widget's own position was right: the list opened at the
// screen's top-left. The widget's position is handed down again before the list
// opens.
class StationComboBox final : public QComboBox {
public:
    using QComboBox::QComboBox;

    void showPopup() override {
        QWidget* top = window();
        QWindow* handle = top->windowHandle();
        if (handle != nullptr && handle->position() != top->pos()) {
            handle->setPosition(top->pos());
        }
        QComboBox::showPopup();
    }
};

}  // namespace

StationPicker::StationPicker(StationSession& session, QWidget& main_window)
    : QDialog(&main_window, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      session_(session),
      main_window_(main_window) {
    setObjectName(QStringLiteral("stationPicker"));
    setWindowTitle(tr("Choose a Station"));
    setFixedSize(kClientSize);
    setModal(true);
    ApplySkinLook(*this);

    title_bar_ = new PickerSkin(this);
    title_bar_->setObjectName(QStringLiteral("titleBar"));
    title_bar_->setGeometry(0, 0, 275, 79);
    drag_ = new WindowDrag(*this);
    title_bar_->installEventFilter(this);

    close_mark_ = new HotZone(this, [this] { RunAndClose([this] { CloseMarkClicked(); }); });
    close_mark_->setObjectName(QStringLiteral("closeMark"));
    close_mark_->setGeometry(258, 0, 15, 17);

    station_combo_ = new StationComboBox(this);
    station_combo_->setObjectName(QStringLiteral("stationCombo"));
    station_combo_->setGeometry(16, 39, 189, 21);
    station_combo_->setModel(&session_.Stations());
    station_combo_->setEditable(true);
    station_combo_->setInsertPolicy(QComboBox::NoInsert);
    station_combo_->setMaxVisibleItems(8);
    station_combo_->setEditText(QStringLiteral("stationCombo"));
    SetUpCompletion();

    open_button_ = new QPushButton(tr("Open"), this);
    open_button_->setObjectName(QStringLiteral("openButton"));
    open_button_->setGeometry(207, 39, 51, 21);
    // Neither default nor auto-default: the field's own Enter handling opens only a
    // chosen station, and a default button would open nothing with the same key.
    open_button_->setAutoDefault(false);
    open_button_->setDefault(false);
    open_button_->installEventFilter(this);
    connect(open_button_, &QPushButton::clicked, this,
            [this] { RunAndClose([this] { OpenClicked(); }); });

    // Open is offered only while a station is chosen: the prompt, typed text that
    // completed to none, or a deleted completion leave nothing to open.
    connect(station_combo_, &QComboBox::currentIndexChanged, this,
            &StationPicker::UpdateOpenButton);
    const QAbstractItemModel* stations = station_combo_->model();
    connect(stations, &QAbstractItemModel::rowsInserted, this, &StationPicker::UpdateOpenButton);
    connect(stations, &QAbstractItemModel::rowsRemoved, this, &StationPicker::UpdateOpenButton);
    connect(stations, &QAbstractItemModel::modelReset, this, &StationPicker::UpdateOpenButton);
    UpdateOpenButton();
    // The session holds the selection; the combobox shows it and the user changes it here.
    connect(station_combo_, &QComboBox::currentIndexChanged, &session_, &StationSession::Select);
    connect(&session_, &StationSession::SelectionChanged, station_combo_, [this](int row) {
        if (station_combo_->currentIndex() != row) {
            station_combo_->setCurrentIndex(row);
        }
    });
    session_.Select(station_combo_->currentIndex());
    station_combo_->installEventFilter(this);
    station_combo_->lineEdit()->installEventFilter(this);

    setTabOrder(station_combo_, open_button_);
    station_combo_->setFocus();
}

bool StationPicker::HasChosenStation() const {
    const int index = station_combo_->currentIndex();
    return index >= 0 && index < station_combo_->count();
}

void StationPicker::UpdateOpenButton() {
    open_button_->setEnabled(HasChosenStation());
}

void StationPicker::SetUpCompletion() {
    QCompleter* completer = station_combo_->completer();
    completer->setCompletionMode(QCompleter::InlineCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchStartsWith);
    completer->setModelSorting(QCompleter::UnsortedModel);

    // QComboBox completes the text inline but never selects the completed item.
    // Select it, keeping the completed remainder highlighted after the caret.
    connect(completer, qOverload<const QModelIndex&>(&QCompleter::highlighted), this,
            [this, completer](const QModelIndex& index) {
                QLineEdit* edit = station_combo_->lineEdit();
                const int caret = edit->cursorPosition();
                const auto* proxy =
                    qobject_cast<const QAbstractProxyModel*>(completer->completionModel());
                const int row = proxy != nullptr ? proxy->mapToSource(index).row() : -1;
                if (row < 0) {
                    return;
                }
                station_combo_->setCurrentIndex(row);
                const QString text = station_combo_->itemText(row);
                edit->setText(text);
                edit->setSelection(static_cast<int>(text.size()),
                                   caret - static_cast<int>(text.size()));
            });
    // Any edit by the user leaves no item selected until completion picks one.
    connect(station_combo_->lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (station_combo_->currentIndex() != -1) {
            const QLineEdit* edit = station_combo_->lineEdit();
            const QString text = edit->text();
            const int caret = edit->cursorPosition();
            station_combo_->setCurrentIndex(-1);
            station_combo_->lineEdit()->setText(text);
            station_combo_->lineEdit()->setCursorPosition(caret);
        }
    });
}

template <typename Handler>
void StationPicker::RunAndClose(Handler&& handler) {
    RunHandler(std::forward<Handler>(handler));
    if (close_requested_) {
        close_requested_ = false;
        reject();
    }
}

void StationPicker::TitleBarPressed(QPoint cursor) {
    drag_->Begin(cursor);
}

void StationPicker::CloseMarkClicked() {
    close_requested_ = true;
}

void StationPicker::OpenClicked() {
    if (!HasChosenStation()) {
        // Nothing to open: the picker stays, for the user to choose.
        return;
    }
    // The dialog closes whatever happens below; the close takes effect after the
    // error report, so the report appears over the open dialog.
    struct CloseAtEnd {
        bool& flag;
        ~CloseAtEnd() { flag = true; }
    } close_at_end{close_requested_};
    PlaySelected();
}

void StationPicker::PlaySelected() {
    session_.PlaySelected();
}

void StationPicker::PlayNeighbour(int step) {
    session_.PlayNeighbour(step);
}

const QString& StationPicker::ChosenName() const {
    return session_.ChosenName();
}

void StationPicker::showEvent(QShowEvent* event) {
    // Beside the strip the first time, and again whenever the place it was left
    // would now cover the strip (the strip moved under it): never over the strip,
    // which the window manager keeps on top of other windows.
    if (!shown_once_ || frameGeometry().intersects(main_window_.frameGeometry())) {
        PlaceBeside(*this, main_window_);
    }
    shown_once_ = true;
    // Every opening is ready for typing: the field has the focus, its text selected
    // so that the first letter starts a new name.
    station_combo_->setFocus();
    station_combo_->lineEdit()->selectAll();
    QDialog::showEvent(event);
}

bool StationPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_bar_) {
        // Only a mouse event may be read as one: the image sees paint, show and
        // resize events too.
        const auto mouse = [event] { return static_cast<QMouseEvent*>(event); };
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                RunHandler([&] { TitleBarPressed(mouse()->globalPosition().toPoint()); });
                return true;
            case QEvent::MouseMove:
                if (mouse()->buttons() != Qt::NoButton) {
                    drag_->MoveTo(mouse()->globalPosition().toPoint());
                }
                return true;
            case QEvent::MouseButtonRelease:
                if (mouse()->buttons() == Qt::NoButton) {
                    drag_->End();
                }
                return true;
            default:
                break;
        }
    }
    // The field's keys reach the combobox, which hands them to its line edit
    // directly; a test or input method may send them to the line edit itself.
    if ((watched == station_combo_ || watched == station_combo_->lineEdit()) &&
        event->type() == QEvent::KeyPress) {
        // Enter opens the completed or chosen station. Without one it does nothing:
        // the typed text is no address.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (HasChosenStation()) {
                open_button_->click();
            }
            return true;
        }
    }
    if (watched == open_button_ && event->type() == QEvent::KeyPress) {
        // Enter presses the button while it has the focus, as Space does.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            open_button_->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kavro
