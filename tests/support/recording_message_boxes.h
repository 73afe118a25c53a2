// Records every message box instead of showing it. A test can act while a box
// would be open (OnShow), as a user would before pressing OK.
#pragma once

#include <functional>
#include <ostream>

#include <QList>

#include "desktop/message_box.h"

namespace kavro::test {

class RecordingMessageBoxes final : public MessageBoxes {
public:
    void Show(const MessageBoxRequest& request) override;

    QList<MessageBoxRequest> shown;
    std::function<void(const MessageBoxRequest&)> on_show;
};

// Installs a fresh recorder into the Application and returns it.
RecordingMessageBoxes& InstallRecorder();

}  // namespace kavro::test

namespace kavro {
// Readable failures for EXPECT_EQ on recorded boxes.
void PrintTo(const MessageBoxRequest& request, std::ostream* out);
}  // namespace kavro
