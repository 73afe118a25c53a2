// BitmapSlider: the skinned slider. Owns its two pictures and its numbers
// (SliderState); draws itself from a tiled back picture and a colour-keyed
// thumb and follows the pointer while the left button is held. UI thread only.
#pragma once

#include <optional>

#include <QImage>
#include <QWidget>

#include "core/slider_state.h"

namespace kavro {

class BitmapSlider : public QWidget {
    Q_OBJECT

public:
    explicit BitmapSlider(QWidget* parent = nullptr);

    // Writers refuse, silently and without a repaint, a value that would break
    // Minimum < Maximum or Minimum <= Value <= Maximum. None raises ValueDragged.
    int Minimum() const { return state_.minimum; }
    void SetMinimum(int minimum);
    int Maximum() const { return state_.maximum; }
    void SetMaximum(int maximum);
    int Value() const { return state_.value; }
    void SetValue(int value);

    // Takes effect at the next paint; the thumb keeps its coordinate, now on the
    // other axis, until the next resize or value write.
    SliderOrientation Orientation() const { return state_.orientation; }
    void SetOrientation(SliderOrientation orientation);

    // Tiled over the whole control as an opaque copy. A null image leaves the
    // control's own background.
    const QImage& BackBitmap() const { return back_bitmap_; }
    void SetBackBitmap(const QImage& bitmap);

    // Drawn at the thumb box's top-left corner at its own size, skipping the
    // pixels of the transparent colour: the explicit one given with the picture,
    // else the colour of its bottom-left pixel. A null image draws no thumb.
    const QImage& ThumbBitmap() const { return thumb_bitmap_; }
    std::optional<QRgb> ThumbTransparentColor() const { return thumb_transparent_color_; }
    void SetThumbBitmap(const QImage& bitmap, std::optional<QRgb> transparent_color = std::nullopt);

    // The derived geometry, as of the last paint, resize or pointer move.
    const SliderRect& HitRect() const { return state_.hit_rect; }
    const SliderRect& TrackRect() const { return state_.track_rect; }
    const SliderRect& ThumbRect() const { return state_.thumb_rect; }
    int ThumbPos() const { return state_.thumb_pos; }
    int TravelStart() const { return state_.travel_start; }
    int TravelEnd() const { return state_.travel_end; }

Q_SIGNALS:
    // Raised by the pointer only (a left press on the track, and every move with
    // the left button held that counts), also when the value stayed the same;
    // after the repaint has been requested.
    void ValueDragged(int value);

protected:
    void Paint();
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint point);
    void Resize();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SliderState state_;
    QImage back_bitmap_;
    QImage thumb_bitmap_;
    std::optional<QRgb> thumb_transparent_color_;
    // What is actually drawn: the back picture forced opaque, the thumb with its
    // transparent colour keyed out. Rebuilt when a picture is written.
    QImage back_opaque_;
    QImage thumb_keyed_;
};

}  // namespace kavro
