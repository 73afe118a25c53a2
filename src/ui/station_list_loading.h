// Reads, recognises and parses the station list into the picker's combobox.
// Runs on the UI thread: at the main window's first activation, and when the
// user or a second start chooses another list. The UI thread never waits for it.
#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QUrl>

#include "net/http_client.h"

class QComboBox;

namespace kavro {

class StationListError;
class StationListReader;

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
        Shown,   // the picker holds the list's stations
        Failed,  // the list could not be read; its message was shown
        Empty,   // a reload's list held no station: the picker kept its own
    };
    Outcome outcome = Outcome::Shown;
    // Items in the picker afterwards.
    int stations_shown = 0;
    // The list's index error, when a line lacked its address: the caller reports it
    // once the rest of its work is done.
    QString list_error;
    // Why the list was not shown (Failed, Empty), in a sentence.
    QString refusal;
};

// Told the outcome as soon as it is known, before any message box waits for the
// user: an empty refusal when the list is shown.
using StationListDecided = std::function<void(const QString& refusal)>;

// Loads lists from their addresses (http, https, a file) into `combo`, one at a
// time: a list asked for while another loads follows it, and of several asked
// for meanwhile only the last. A download's failure message is the same whatever
// went wrong, with a word more when the address gave a web page; a file's names
// the file and the reason. At start-up the reason also goes to standard error,
// and the program is asked to end with a failure status.
class StationListLoader : public QObject {
    Q_OBJECT

public:
    StationListLoader(QComboBox& combo, HttpSettings http, QObject* parent = nullptr);
    ~StationListLoader() override;

    StationListLoader(const StationListLoader&) = delete;
    StationListLoader& operator=(const StationListLoader&) = delete;

    // `decided` hears the outcome as soon as it is known, also when a later list
    // takes this one's place before it starts, or the loader ends before the list.
    void Load(const QUrl& address, StationListLoadMode mode, StationListDecided decided = {});

Q_SIGNALS:
    // A list's load is over and its message, if any, was shown.
    void Loaded(const QUrl& address, kavro::StationListLoadMode mode,
                const kavro::StationListLoad& load);

private:
    struct Request {
        QUrl address;
        StationListLoadMode mode;
        StationListDecided decided;
    };

    void StartNext();
    // Runs the part of a load that shows its outcome, then ends the load however
    // that part ended.
    void Conclude(const std::function<StationListLoad()>& work);
    // Tells whoever waits for the list in hand, once.
    void Decide(const QString& refusal);
    StationListLoad OnFailed(const StationListError& error);
    StationListLoad Show(QByteArray body, StationListLoad load);
    void Done(const StationListLoad& load);

    QComboBox& combo_;
    HttpSettings http_;
    // The list being read, and the one asked for meanwhile.
    std::optional<Request> current_;
    std::optional<Request> next_;
    StationListReader* reader_ = nullptr;
};

}  // namespace kavro
