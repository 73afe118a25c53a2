#include "desktop/message_box.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>

#include "desktop/dialog_look.h"

namespace kavro {

namespace {

QMessageBox::Icon ToQt(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// Placed once Qt has given the box its size, which it works out only when shown.
class PlacedMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (const QWidget* owner = parentWidget()) {
            PlaceBeside(*this, *owner);
        }
    }
};

}  // namespace

void DesktopMessageBoxes::Show(const MessageBoxRequest& request) {
    // Transient for the strip, which stays on top of everything else: the window
    // manager keeps the box above it, and it is placed beside it rather than under.
    // A box only says something and waits for OK: it has nothing to minimise.
    constexpr Qt::WindowFlags kFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                       Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;
    QPointer<QMessageBox> box =
        new PlacedMessageBox(ToQt(request.icon), request.caption, request.text, QMessageBox::Ok,
                             ShownDialogOwner(), kFlags);
    box->setAttribute(Qt::WA_DeleteOnClose);
    ApplySkinLook(*box);
    // Texts carry station names and addresses from outside: shown as typed, so
    // that markup in them draws no picture and offers no link to follow.
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (request.modality == MessageModality::Application) {
        box->exec();
        return;
    }
    // Without an owner the box must not block the other windows: wait for it
    // with a loop of our own instead of QDialog::exec's application modality.
    box->setWindowModality(Qt::NonModal);
    // QMessageBox gives itself plain dialog flags again with a new modality.
    box->setWindowFlags(kFlags);
    QEventLoop loop;
    QObject::connect(box, &QMessageBox::finished, &loop, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    loop.exec();
}

}  // namespace kavro
