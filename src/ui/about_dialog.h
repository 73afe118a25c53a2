// The about box: the program's icon, name, version and licence, the keys of the
// strip and the picker, and the way to the read-me. Shown beside the strip, which
// keeps working meanwhile. UI thread only.
#pragma once

#include <QDialog>
#include <QUrl>

class QPushButton;

namespace kavro {

// The read-me installed with the program, else the one beside the sources of a
// build that is not installed; empty when neither is there.
QUrl ReadmeAddress();

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget& strip);

    QPushButton* ReadmeButton() const { return readme_button_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* readme_button_ = nullptr;
};

}  // namespace kavro
