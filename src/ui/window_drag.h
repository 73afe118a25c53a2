// Moves a frameless top-level window with the pointer while a mouse button is
// held on one of its handles: the owner feeds it the press and the moves. Done by hand rather than
// with a system move, because only this way does every step's proposed position pass through the
// program (the strip snaps to the work area's edges). UI thread only.
#pragma once

#include <functional>

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

namespace kavro {

class WindowDrag : public QObject {
    Q_OBJECT

public:
    // Turns a proposed window rectangle into the one the window takes, given the
    // pointer position that proposed it.
    using Correction = std::function<QRect(const QRect& proposed, QPoint cursor)>;

    explicit WindowDrag(QWidget& window);

    void SetCorrection(Correction correction) { correction_ = std::move(correction); }

    // The press that starts the move: records where the pointer holds the window.
    void Begin(QPoint cursor);
    // A pointer position while the button is held.
    void MoveTo(QPoint cursor);
    void End() { active_ = false; }

private:
    QWidget& window_;
    Correction correction_;
    QPoint offset_;
    bool active_ = false;
};

}  // namespace kavro
