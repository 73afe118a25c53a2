#include "ui/station_list_loading.h"

#include <QComboBox>
#include <QCoreApplication>

#include "core/station_list.h"
#include "core/text_codec.h"
#include "desktop/application.h"
#include "net/http_client.h"
#include "net/station_list_source.h"
#include "ui/station_list_model.h"

namespace kavro {

namespace {

void ShowReadFailure(StationListError::Kind kind) {
    QString text = QCoreApplication::translate(
        "StationListLoading",
        "The station list could not be fetched from the server.\r\n\r\nPlease try again later.");
    if (kind == StationListError::Kind::WebPage) {
        text += QStringLiteral("\r\n\r\n") +
                QCoreApplication::translate(
                    "StationListLoading", "The address gave a web page instead of a station list.");
    }
    Application::Instance()->Boxes().Show(
        {QStringLiteral("KavroRadio v3"), text, MessageIcon::None, MessageModality::None});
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

StationListLoad LoadStationList(const QUrl& address, const HttpClient& http, QComboBox& combo,
                                StationListLoadMode mode, const CancelToken* cancel) {
    StationListLoad load;
    QByteArray body;
    try {
        body = ReadStationList(address, http, cancel);
    } catch (const HttpCancelled&) {
        load.outcome = StationListLoad::Outcome::Cancelled;
        load.stations_shown = static_cast<int>(combo.count());
        return load;
    } catch (const StationListError& error) {
        load.outcome = StationListLoad::Outcome::Failed;
        ShowReadFailure(error.WhatWentWrong());
        if (mode == StationListLoadMode::Reload) {
            // The stations the user had stay playable.
            load.stations_shown = static_cast<int>(combo.count());
            return load;
        }
        Application::Instance()->RequestQuit();
        body = error.PartialBody();
    }

    ParsedStationList parsed = ParseStationListBody(body);
    body = QByteArray();  // a long list is held once at a time, not twice
    Fill(combo, parsed);
    load.stations_shown = static_cast<int>(combo.count());
    load.list_error = parsed.error;
    return load;
}

}  // namespace kavro
