/*
 * Keeps the pointer's offset from the window's top-left, taken at Begin, and moves the window
 * there, through any correction, while active.
 */
#include "ui/window_drag.h"

#include <QWidget>

namespace kavro {

WindowDrag::WindowDrag(QWidget& window) : QObject(&window), window_(window) {}

void WindowDrag::Begin(QPoint cursor) {
    offset_ = cursor - window_.pos();
    active_ = true;
}

void WindowDrag::MoveTo(QPoint cursor) {
    if (!active_) {
        return;
    }
    // Pressed at (110,20) on a window at (100,0), a move to (210,50) proposes top-left (200,50).
    QRect proposed(cursor - offset_, window_.size());
    if (correction_) {
        proposed = correction_(proposed, cursor);
    }
    if (proposed.topLeft() != window_.pos()) {
        window_.move(proposed.topLeft());
    }
}

}  // namespace kavro
