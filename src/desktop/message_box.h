// The seam through which the program shows every message box. The desktop
// implementation uses QMessageBox; tests install a recorder so that nothing blocks.
#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace kavro {

enum class MessageIcon { None, Error, Information };

enum class MessageModality {
    Application,  // blocks input to every window of the program until closed
    None,         // has no owner: the program's windows stay usable meanwhile
};

struct MessageBoxRequest {
    QString caption;
    QString text;
    MessageIcon icon = MessageIcon::None;
    MessageModality modality = MessageModality::Application;

    friend bool operator==(const MessageBoxRequest&, const MessageBoxRequest&) = default;
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box with an OK button and returns when the user has closed it.
    virtual void Show(const MessageBoxRequest& request) = 0;
};

class DesktopMessageBoxes final : public MessageBoxes {
public:
    void Show(const MessageBoxRequest& request) override;
};

}  // namespace kavro
