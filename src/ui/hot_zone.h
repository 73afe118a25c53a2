// An invisible rectangle over the skin that carries a cursor, a hint and mouse
// handlers: the strip's buttons are painted, and these lie over them.
#pragma once

#include <QPoint>
#include <QWidget>

namespace kavro {

class HotZone : public QWidget {
    Q_OBJECT

public:
    HotZone(QWidget* parent, const QString& name, const QRect& geometry, Qt::CursorShape cursor,
            const QString& hint = QString());

Q_SIGNALS:
    // A press of any button, with the cursor's screen position.
    void Pressed(Qt::MouseButton button, QPoint cursor);
    // Pointer moves while a button is held (the zone holds the mouse meanwhile).
    void Dragged(QPoint cursor);
    void Released();
    // The left button pressed and released inside the zone.
    void Clicked();
    void DoubleClicked(QPoint cursor);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace kavro
