#include "desktop/message_box.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>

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

}  // namespace

void DesktopMessageBoxes::Show(const MessageBoxRequest& request) {
    QPointer<QMessageBox> box =
        new QMessageBox(ToQt(request.icon), request.caption, request.text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Texts carry station names and addresses from outside: shown as typed, so
    // that markup in them draws no picture and offers no link to follow.
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    if (request.modality == MessageModality::Application) {
        box->exec();
        return;
    }
    // Without an owner the box must not block the other windows: wait for it
    // with a loop of our own instead of QDialog::exec's application modality.
    box->setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(box, &QMessageBox::finished, &loop, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    loop.exec();
}

}  // namespace kavro
