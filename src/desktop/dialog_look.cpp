#include "desktop/dialog_look.h"

#include <algorithm>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "desktop/skin_palette.h"

namespace kavro {

namespace {

// Between the strip and a dialog beside it.
constexpr int kGap = 6;
// A window manager's title bar and borders, before the first showing tells them.
constexpr QMargins kFrameAllowance{4, 24, 4, 4};

QPointer<QWidget>& Owner() {
    static QPointer<QWidget> owner;
    return owner;
}

bool Fits(const QRect& candidate, const QRect& owner, const QRect& work_area) {
    return work_area.contains(candidate) && !candidate.intersects(owner);
}

}  // namespace

QPalette SkinPalette() {
    QPalette palette;
    const QColor face(skin::kFaceTop);
    const QColor ink(skin::kInk);
    palette.setColor(QPalette::Window, face);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Button, QColor(skin::kFaceHighlight));
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::Base, QColor(skin::kEmboss));
    palette.setColor(QPalette::AlternateBase, face);
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::PlaceholderText, QColor(skin::kSeparator));
    palette.setColor(QPalette::ToolTipBase, QColor(skin::kEmboss));
    palette.setColor(QPalette::ToolTipText, ink);
    palette.setColor(QPalette::Highlight, QColor(skin::kAccent));
    palette.setColor(QPalette::HighlightedText, QColor(skin::kEmboss));
    palette.setColor(QPalette::Link, QColor(skin::kAccent));
    palette.setColor(QPalette::LinkVisited, QColor(skin::kAccent));
    palette.setColor(QPalette::Light, QColor(skin::kEmboss));
    palette.setColor(QPalette::Midlight, QColor(skin::kFaceHighlight));
    palette.setColor(QPalette::Mid, QColor(skin::kFaceBottom));
    palette.setColor(QPalette::Dark, QColor(skin::kSeparator));
    palette.setColor(QPalette::Shadow, QColor(skin::kFrame));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        palette.setColor(QPalette::Disabled, role, QColor(skin::kSeparator));
    }
    palette.setColor(QPalette::Disabled, QPalette::Button, face);
    return palette;
}

void ApplySkinLook(QWidget& dialog) {
    // Its controls take it from the dialog, and a combobox hands it to its list.
    dialog.setPalette(SkinPalette());
}

void SetDialogOwner(QWidget* owner) {
    Owner() = owner;
}

QWidget* ShownDialogOwner() {
    QWidget* owner = Owner().data();
    if (owner == nullptr || !owner->isVisible() || owner->isMinimized()) {
        return nullptr;
    }
    return owner;
}

QPoint BesidePosition(const QRect& owner, const QSize& outer, const QRect& work_area) {
    const QRect clear = owner.marginsAdded(QMargins(kGap, kGap, kGap, kGap));
    const int centred_x = owner.left() + (owner.width() - outer.width()) / 2;
    const int x = std::clamp(centred_x, work_area.left(),
                             std::max(work_area.left(), work_area.right() + 1 - outer.width()));
    const int y = std::clamp(owner.top(), work_area.top(),
                             std::max(work_area.top(), work_area.bottom() + 1 - outer.height()));
    const QPoint candidates[] = {
        {x, clear.bottom() + 1},
        {x, clear.top() - outer.height()},
        {clear.right() + 1, y},
        {clear.left() - outer.width(), y},
    };
    for (const QPoint& candidate : candidates) {
        if (Fits(QRect(candidate, outer), owner, work_area)) {
            return candidate;
        }
    }
    // No side has room (a screen smaller than the dialog and the strip): below or
    // above, whichever leaves more, kept inside the work area.
    const bool below = work_area.bottom() - owner.bottom() >= owner.top() - work_area.top();
    const int preferred_y = below ? clear.bottom() + 1 : clear.top() - outer.height();
    return {x, std::clamp(preferred_y, work_area.top(),
                          std::max(work_area.top(), work_area.bottom() + 1 - outer.height()))};
}

void PlaceBeside(QWidget& window, const QWidget& owner) {
    const QScreen* screen = owner.screen();
    const QRect work_area =
        screen != nullptr ? screen->availableGeometry() : QRect(QPoint(), window.size());
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    if (outer != inner || window.windowFlags().testFlag(Qt::FramelessWindowHint)) {
        // The frame is known (or there is none): the position is the frame's.
        window.move(BesidePosition(owner.frameGeometry(), outer.size(), work_area));
        return;
    }
    // Not mapped yet, the frame unknown: the window manager keeps the client area
    // where it is asked for and puts its title bar above it, so the frame is
    // reckoned in and the client area placed inside it.
    const QPoint frame_at =
        BesidePosition(owner.frameGeometry(), inner.size().grownBy(kFrameAllowance), work_area);
    window.move(frame_at + QPoint(kFrameAllowance.left(), kFrameAllowance.top()));
}

}  // namespace kavro
