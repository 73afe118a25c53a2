// Reads, recognises and parses the station list into the picker's combobox.
// Runs on the UI thread: at the main window's first activation, and when the
// user or a second start chooses another list.
#pragma once

#include <QString>
#include <QUrl>

class QComboBox;

namespace kavro {

class CancelToken;
class HttpClient;

// The prompt shown in the combobox once the list has been loaded.
QString StationListPrompt();

enum class StationListLoadMode {
    // A list that cannot be read ends the program after its message, and the
    // picker shows what had arrived of it.
    StartUp,
    // A list that cannot be read leaves the picker as it was; the program goes on.
    Reload,
};

struct StationListLoad {
    enum class Outcome {
        Shown,      // the picker holds the list's stations
        Failed,     // the list could not be read; its message was shown
        Cancelled,  // given up on the caller's request; nothing was shown
    };
    Outcome outcome = Outcome::Shown;
    // Items in the picker afterwards.
    int stations_shown = 0;
    // The list's index error, when a line lacked its address: the caller reports it
    // once the rest of its work is done.
    QString list_error;
};

// Reads the list from `address` (http, https, a file) and fills `combo`. The
// failure message is the same for every way a list cannot be read, with a word
// more when the address gave a web page.
StationListLoad LoadStationList(const QUrl& address, const HttpClient& http, QComboBox& combo,
                                StationListLoadMode mode, const CancelToken* cancel = nullptr);

}  // namespace kavro
