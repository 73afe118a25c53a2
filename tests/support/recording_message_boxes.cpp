/*
 * Records message box requests for tests. Show appends each request to shown and then calls
 * on_show if one is set. InstallRecorder swaps a new recorder into the Application, and PrintTo
 * writes a request's caption, text, icon and modality into gtest failure output.
 */
#include "recording_message_boxes.h"

#include "desktop/application.h"

namespace kavro::test {

void RecordingMessageBoxes::Show(const MessageBoxRequest& request) {
    // Appended first, so on_show already finds this request in shown.
    shown.append(request);
    if (on_show) {
        on_show(request);
    }
}

RecordingMessageBoxes& InstallRecorder() {
    auto recorder = std::make_unique<RecordingMessageBoxes>();
    // The reference is taken before the unique_ptr is moved away; it points at the object now
    // handed to the Application.
    RecordingMessageBoxes& ref = *recorder;
    Application::Instance()->SetMessageBoxes(std::move(recorder));
    return ref;
}

}  // namespace kavro::test

namespace kavro {
void PrintTo(const MessageBoxRequest& request, std::ostream* out) {
    *out << "{caption \"" << request.caption.toStdString() << "\", text \""
         << request.text.toStdString() << "\", icon " << static_cast<int>(request.icon)
         << ", modality " << static_cast<int>(request.modality) << "}";
}
}  // namespace kavro
