#include "ui/bitmap_slider.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>

namespace kavro {

namespace {

// A blit copies colours and ignores alpha; so does the back picture's tiling.
QImage OpaqueCopy(const QImage& bitmap) {
    if (bitmap.isNull()) {
        return {};
    }
    QImage opaque = bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < opaque.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(opaque.scanLine(y));
        for (int x = 0; x < opaque.width(); ++x) {
            line[x] |= 0xff000000u;
        }
    }
    opaque.reinterpretAsFormat(QImage::Format_RGB32);
    opaque.setDevicePixelRatio(bitmap.devicePixelRatio());
    return opaque;
}

QImage KeyedCopy(const QImage& bitmap, std::optional<QRgb> transparent_color) {
    if (bitmap.isNull()) {
        return {};
    }
    QImage keyed = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = transparent_color.value_or(keyed.pixel(0, keyed.height() - 1));
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if (line[x] == key) {
                line[x] = 0;
            }
        }
    }
    keyed.setDevicePixelRatio(bitmap.devicePixelRatio());
    return keyed;
}

// The pixel under the pointer; positions are fractional at scale factors above 1.
QPoint PixelAt(QPointF position) {
    return {static_cast<int>(std::floor(position.x())), static_cast<int>(std::floor(position.y()))};
}

}  // namespace

BitmapSlider::BitmapSlider(QWidget* parent) : QWidget(parent) {
    // Without a back picture the control shows a background of its own, not
    // whatever lies beneath it.
    setAutoFillBackground(true);
    resize(150, 24);
}

void BitmapSlider::SetMinimum(int minimum) {
    if (WriteMinimum(state_, minimum)) {
        update();
    }
}

void BitmapSlider::SetMaximum(int maximum) {
    if (WriteMaximum(state_, maximum)) {
        update();
    }
}

void BitmapSlider::SetValue(int value) {
    if (WriteValue(state_, value)) {
        update();
    }
}

void BitmapSlider::SetOrientation(SliderOrientation orientation) {
    state_.orientation = orientation;
    update();
}

void BitmapSlider::SetBackBitmap(const QImage& bitmap) {
    back_bitmap_ = bitmap;
    back_opaque_ = OpaqueCopy(bitmap);
    update();
}

void BitmapSlider::SetThumbBitmap(const QImage& bitmap, std::optional<QRgb> transparent_color) {
    thumb_bitmap_ = bitmap;
    thumb_transparent_color_ = transparent_color;
    thumb_keyed_ = KeyedCopy(bitmap, transparent_color);
    update();
}

void BitmapSlider::Paint() {
    LayOutForPaint(state_, size());
    QPainter painter(this);
    const QSize back_size = back_opaque_.deviceIndependentSize().toSize();
    if (back_size.width() > 0 && back_size.height() > 0) {
        for (const QPoint& origin :
             TileOrigins(width(), height(), back_size.width(), back_size.height())) {
            painter.drawImage(origin, back_opaque_);
        }
    }
    if (!thumb_keyed_.isNull()) {
        painter.drawImage(QPoint(state_.thumb_rect.left, state_.thumb_rect.top), thumb_keyed_);
    }
}

void BitmapSlider::MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers /*modifiers*/,
                             QPoint point) {
    if (!TrackPointer(state_, size(), buttons.testFlag(Qt::LeftButton), point)) {
        return;
    }
    update();
    Q_EMIT ValueDragged(state_.value);
}

void BitmapSlider::Resize() {
    LayOutForResize(state_, size());
    update();
}

void BitmapSlider::paintEvent(QPaintEvent* /*event*/) {
    Paint();
}

// Presses and releases are the slider's: taking them keeps them from reaching the
// window below, and the press starts the implicit grab that routes the drag's
// moves here even outside the slider. A left press on the track puts the thumb
// there at once, as a move to that point would: people click where they want it.
void BitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        MouseMove(event->buttons(), event->modifiers(), PixelAt(event->position()));
    }
    event->accept();
}

void BitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void BitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    MouseMove(event->buttons(), event->modifiers(), PixelAt(event->position()));
    event->accept();
}

void BitmapSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Resize();
}

}  // namespace kavro
