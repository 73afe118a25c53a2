#include "core/window_placement.h"

#include <algorithm>

namespace kavro {

QPoint CentredPosition(QSize desktop, QSize window) {
    // C++ integer division rounds toward zero, as the placement rule asks.
    const int left = (desktop.width() - window.width()) / 2;
    const int top = (desktop.height() - window.height()) / 2;
    return {std::max(left, 0), std::max(top, 0)};
}

QPoint CentredOnMonitor(const QRect& monitor, QSize dialog, bool primary) {
    QPoint corner(monitor.left() + (monitor.width() - dialog.width()) / 2,
                  monitor.top() + (monitor.height() - dialog.height()) / 2);
    if (primary) {
        corner = {std::max(corner.x(), 0), std::max(corner.y(), 0)};
    }
    return corner;
}

}  // namespace kavro
