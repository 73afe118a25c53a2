// Reads, recognises and parses the station list into the picker's combobox.
// Runs on the UI thread: at the main window's first activation, and when the
// user or a second start chooses another list.
#pragma once

#include <functional>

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
    // A list that cannot be read, or holds no station, leaves the picker as it
    // was; the program goes on.
    Reload,
};

struct StationListLoad {
    enum class Outcome {
        Shown,      // the picker holds the list's stations
        Failed,     // the list could not be read; its message was shown
        Empty,      // a reload's list held no station: the picker kept its own
        Cancelled,  // given up on the caller's request; nothing was shown
    };
    Outcome outcome = Outcome::Shown;
    // Items in the picker afterwards.
    int stations_shown = 0;
    // The list's index error, when a line lacked its address: the caller reports it
    // once the rest of its work is done.
    QString list_error;
    // Why the list was not shown (Failed, Empty, Cancelled), in a sentence.
    QString refusal;
};

// Told the outcome as soon as it is known, before any message box waits for the
// user: an empty refusal when the list is shown.
using StationListDecided = std::function<void(const QString& refusal)>;

// Reads the list from `address` (http, https, a file) and fills `combo`. A
// download's failure message is the same whatever went wrong, with a word more
// when the address gave a web page; a file's names the file and the reason. At
// start-up the reason also goes to standard error, and the program is asked to
// end with a failure status.
StationListLoad LoadStationList(const QUrl& address, const HttpClient& http, QComboBox& combo,
                                StationListLoadMode mode, const CancelToken* cancel = nullptr,
                                const StationListDecided& decided = {});

}  // namespace kavro
