/*
 * Turns mouse input over a transparent, focusless rectangle into signals, reporting screen
 * positions for presses, drags and double-clicks.
 */
#include "ui/hot_zone.h"

#include <QMouseEvent>

namespace kavro {

HotZone::HotZone(QWidget* parent, const QString& name, const QRect& geometry,
                 Qt::CursorShape cursor, const QString& hint)
    : QWidget(parent) {
    setObjectName(name);
    setGeometry(geometry);
    setCursor(cursor);
    setToolTip(hint);
    // The keyboard focus stays with the window that holds the zone.
    setFocusPolicy(Qt::NoFocus);
    // Paints nothing: the skin beneath shows through.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

void HotZone::mousePressEvent(QMouseEvent* event) {
    Q_EMIT Pressed(event->button(), event->globalPosition().toPoint());
}

void HotZone::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton) {
        Q_EMIT Dragged(event->globalPosition().toPoint());
    }
}

void HotZone::mouseReleaseEvent(QMouseEvent* event) {
    // Clicked fires only for a left release inside the zone. Released waits until no button is
    // held, so releasing left while right is still down emits Clicked but not Released.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT Clicked();
    }
    if (event->buttons() == Qt::NoButton) {
        Q_EMIT Released();
    }
}

void HotZone::mouseDoubleClickEvent(QMouseEvent* event) {
    Q_EMIT DoubleClicked(event->globalPosition().toPoint());
}

}  // namespace kavro
