// The red dot at the right end of the status display that shows a recording is
// on. Drawn pixel for pixel at 1x and as a smooth disc on denser screens; lets the
// mouse through to the status text under it. UI thread only.
#pragma once

#include <QWidget>

namespace kavro {

class RecordingMark : public QWidget {
    Q_OBJECT

public:
    // Inside the status text's rectangle, clear of the words it shows.
    static constexpr QRect kGeometry{237, 6, 5, 5};

    explicit RecordingMark(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kavro
