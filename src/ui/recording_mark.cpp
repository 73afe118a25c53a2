#include "ui/recording_mark.h"

#include <QPainter>

namespace kavro {

namespace {

const QColor kDotColour(214, 24, 24);
const QColor kRimColour(120, 0, 0);

}  // namespace

RecordingMark::RecordingMark(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recordingMark"));
    setGeometry(kGeometry);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

void RecordingMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (devicePixelRatioF() >= 2.0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kRimColour, 0.5));
        painter.setBrush(kDotColour);
        painter.drawEllipse(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
        return;
    }
    // Five by five with its corners cut: round enough at this size, and every
    // pixel solid, where a smoothed circle would be a pink smudge.
    painter.fillRect(1, 0, 3, 5, kDotColour);
    painter.fillRect(0, 1, 5, 3, kDotColour);
}

}  // namespace kavro
