#include "ui/station_list_loading.h"

#include <cstdlib>

#include <QComboBox>
#include <QCoreApplication>

#include "core/station_list.h"
#include "core/text_codec.h"
#include "desktop/application.h"
#include "kavro_config.h"
#include "net/http_client.h"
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

StationListLoad LoadStationList(const QUrl& address, const HttpClient& http, QComboBox& combo,
                                StationListLoadMode mode, const CancelToken* cancel,
                                const StationListDecided& decided) {
    StationListLoad load;
    QByteArray body;
    try {
        body = ReadStationList(address, http, cancel);
    } catch (const HttpCancelled&) {
        load.outcome = StationListLoad::Outcome::Cancelled;
        load.stations_shown = static_cast<int>(combo.count());
        load.refusal = QStringLiteral("The player ended before the list was loaded");
        Tell(decided, load.refusal);
        return load;
    } catch (const StationListError& error) {
        load.outcome = StationListLoad::Outcome::Failed;
        load.refusal = error.Message();
        Tell(decided, load.refusal);
        if (mode == StationListLoadMode::StartUp) {
            // Said where a terminal sees it too, before the box waits for the user,
            // with the address when the reason (a refused connection) lacks it.
            const QString shown = address.toDisplayString(QUrl::PreferLocalFile);
            const QString line = error.Message().contains(shown)
                                     ? error.Message()
                                     : QStringLiteral("%1: %2").arg(shown, error.Message());
            qCritical("kavro-radio: %s", qPrintable(line));
        }
        ShowReadFailure(address, error);
        if (mode == StationListLoadMode::Reload) {
            // The stations the user had stay playable.
            load.stations_shown = static_cast<int>(combo.count());
            return load;
        }
        Application::Instance()->RequestQuit(EXIT_FAILURE);
        body = error.PartialBody();
    }

    ParsedStationList parsed = ParseStationListBody(body);
    body = QByteArray();  // a long list is held once at a time, not twice
    if (mode == StationListLoadMode::Reload && parsed.entries.isEmpty()) {
        // Nothing to play in place of what the user had (a wrong file, a page of
        // other text): keep that.
        load.outcome = StationListLoad::Outcome::Empty;
        load.stations_shown = static_cast<int>(combo.count());
        load.refusal = QStringLiteral("%1 holds no station")
                           .arg(address.toDisplayString(QUrl::PreferLocalFile));
        Tell(decided, load.refusal);
        ShowNoStations(address);
        return load;
    }
    Fill(combo, parsed);
    load.stations_shown = static_cast<int>(combo.count());
    load.list_error = parsed.error;
    if (load.outcome == StationListLoad::Outcome::Shown) {
        Tell(decided, QString());
    }
    return load;
}

}  // namespace kavro
