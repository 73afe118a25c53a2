#include "ui/station_list_loading.h"

#include <cstdlib>
#include <functional>
#include <utility>

#include <QComboBox>
#include <QCoreApplication>

#include "core/station_list.h"
#include "core/text_codec.h"
#include "desktop/application.h"
#include "kavro_config.h"
#include "net/station_list_source.h"
#include "ui/station_list_model.h"

namespace kavro {

namespace {

constexpr auto kBoxCaption = config::kVersionCaption;

void ShowReadFailure(const QUrl& address, const StationListError& error) {
    QString text;
    if (address.isLocalFile()) {
        // The message names the file and the system's reason; no server is involved.
        text = QCoreApplication::translate("StationListLoading",
                                           "The station list could not be read.") +
               QStringLiteral("\r\n\r\n") + error.Message();
    } else {
        text = QCoreApplication::translate("StationListLoading",
                                           "The station list could not be fetched from the "
                                           "server.\r\n\r\nPlease try again later.");
    }
    if (error.WhatWentWrong() == StationListError::Kind::WebPage) {
        text += QStringLiteral("\r\n\r\n") +
                QCoreApplication::translate(
                    "StationListLoading", "The address gave a web page instead of a station list.");
    }
    Application::Instance()->Boxes().Show(
        {QLatin1String(kBoxCaption), text, MessageIcon::None, MessageModality::None});
}

void ShowNoStations(const QUrl& address) {
    const QString text = QCoreApplication::translate(
                             "StationListLoading", "%1 holds no station. The stations shown stay.")
                             .arg(address.toDisplayString(QUrl::PreferLocalFile));
    Application::Instance()->Boxes().Show(
        {QLatin1String(kBoxCaption), text, MessageIcon::None, MessageModality::None});
}

void Tell(const StationListDecided& decided, const QString& refusal) {
    if (decided) {
        decided(refusal);
    }
}

void Fill(QComboBox& combo, ParsedStationList& parsed) {
    combo.clear();
    combo.setEditText(StationListPrompt());
    std::vector<StationListModel::Station> stations;
    stations.reserve(static_cast<std::size_t>(parsed.entries.size()));
    for (StationEntry& entry : parsed.entries) {
        // The address stays bytes until the picker hands it to the player.
        stations.push_back({DisplayText(entry.name), std::move(entry.url)});
        entry.name = QByteArray();
    }
    parsed.entries.clear();
    if (auto* model = qobject_cast<StationListModel*>(combo.model())) {
        model->SetStations(std::move(stations));
    } else {
        for (StationListModel::Station& station : stations) {
            combo.addItem(station.name, station.address);
        }
    }
    // QComboBox selects the first item added to an empty list; the list is
    // loaded with none selected and the prompt showing.
    combo.setCurrentIndex(-1);
    combo.setEditText(StationListPrompt());
}

}  // namespace

QString StationListPrompt() {
    return QCoreApplication::translate("StationListLoading", "Choose a station");
}

StationListLoader::StationListLoader(QComboBox& combo, HttpSettings http, QObject* parent)
    : QObject(parent), combo_(combo), http_(std::move(http)) {}

StationListLoader::~StationListLoader() {
    // The program ends with lists still to come: whoever waits for them hears so.
    const QString ended = QStringLiteral("The player ended before the list was loaded");
    if (current_) {
        Tell(current_->decided, ended);
    }
    if (next_) {
        Tell(next_->decided, ended);
    }
}

void StationListLoader::Load(const QUrl& address, StationListLoadMode mode,
                             StationListDecided decided) {
    Request request{address, mode, std::move(decided)};
    if (current_) {
        if (next_) {
            Tell(next_->decided, QStringLiteral("Another list was asked for before it was loaded"));
        }
        next_ = std::move(request);
        return;
    }
    current_ = std::move(request);
    StartNext();
}

void StationListLoader::StartNext() {
    reader_ = new StationListReader(current_->address, http_, this);
    connect(reader_, &StationListReader::Read, this,
            [this](const QByteArray& body) { Conclude([&] { return Show(body, {}); }); });
    connect(reader_, &StationListReader::Failed, this,
            [this](const StationListError& error) { Conclude([&] { return OnFailed(error); }); });
    reader_->Start();
}

void StationListLoader::Conclude(const std::function<StationListLoad()>& work) {
    StationListLoad load;
    load.outcome = StationListLoad::Outcome::Failed;
    RunHandler([&] { load = work(); });
    // Had an error cut the work short (it was reported), the next list still
    // loads, and whoever waits for this one hears of it.
    Decide(QStringLiteral("The list could not be shown"));
    load.stations_shown = static_cast<int>(combo_.count());
    Done(load);
}

void StationListLoader::Decide(const QString& refusal) {
    Tell(std::exchange(current_->decided, {}), refusal);
}

StationListLoad StationListLoader::OnFailed(const StationListError& error) {
    const QUrl& address = current_->address;
    StationListLoad load;
    load.outcome = StationListLoad::Outcome::Failed;
    load.refusal = error.Message();
    Decide(load.refusal);
    if (current_->mode == StationListLoadMode::StartUp) {
        // Said where a terminal sees it too, before the box waits for the user,
        // with the address when the reason (a refused connection) lacks it.
        const QString shown = address.toDisplayString(QUrl::PreferLocalFile);
        const QString line = error.Message().contains(shown)
                                 ? error.Message()
                                 : QStringLiteral("%1: %2").arg(shown, error.Message());
        qCritical("kavro-radio: %s", qPrintable(line));
    }
    ShowReadFailure(address, error);
    if (current_->mode == StationListLoadMode::Reload) {
        // The stations the user had stay playable.
        return load;
    }
    Application::Instance()->RequestQuit(EXIT_FAILURE);
    return Show(error.PartialBody(), load);
}

StationListLoad StationListLoader::Show(QByteArray body, StationListLoad load) {
    const QUrl& address = current_->address;
    ParsedStationList parsed = ParseStationListBody(body);
    body = QByteArray();  // a long list is held once at a time, not twice
    if (current_->mode == StationListLoadMode::Reload && parsed.entries.isEmpty()) {
        // Nothing to play in place of what the user had (a wrong file, a page of
        // other text): keep that.
        load.outcome = StationListLoad::Outcome::Empty;
        load.refusal = QStringLiteral("%1 holds no station")
                           .arg(address.toDisplayString(QUrl::PreferLocalFile));
        Decide(load.refusal);
        ShowNoStations(address);
        return load;
    }
    Fill(combo_, parsed);
    load.list_error = parsed.error;
    if (load.outcome == StationListLoad::Outcome::Shown) {
        Decide(QString());
    }
    return load;
}

void StationListLoader::Done(const StationListLoad& load) {
    reader_->deleteLater();
    reader_ = nullptr;
    // Still the list in hand while its receivers run: one asked for meanwhile waits.
    Q_EMIT Loaded(current_->address, current_->mode, load);
    current_ = std::exchange(next_, std::nullopt);
    if (current_) {
        StartNext();
    }
}

}  // namespace kavro
