/*
 * Fills the station picker from the server. It downloads the body, decodes and parses it, then
 * loads each entry's name and address into the combobox with nothing selected.
 */
#include "stations/station_list_loading.h"

#include <QComboBox>
#include <QCoreApplication>

#include "platform/application.h"
#include "platform/http_client.h"
#include "stations/station_list.h"
#include "stations/text_codec.h"

namespace kavro {

namespace {

QByteArray Download(const QUrl& address, const HttpClient& http) {
    QByteArray body;
    try {
        body = http.Get(address);
    } catch (const std::exception& error) {
        // Only an HttpError carries the bytes received before the failure. Any other
        // std::exception leaves body empty, and exceptions not derived from std::exception are not
        // caught here.
        if (const auto* http_error = dynamic_cast<const HttpError*>(&error)) {
            body = http_error->PartialBody();
        }
        Application* app = Application::Instance();
        app->Boxes().Show({QStringLiteral("KavroRadio v3"),
                           QCoreApplication::translate("StationListLoading",
                                                       "The station list could not be fetched "
                                                       "from the server.\r\n\r\nPlease try again "
                                                       "later."),
                           MessageIcon::None, MessageModality::None});
        app->RequestQuit();
    }
    return body;
}

}  // namespace

QString StationListPrompt() {
    return QCoreApplication::translate("StationListLoading", "Choose the station you want to hear");
}

void LoadStationList(const QUrl& address, const HttpClient& http, QComboBox& combo) {
    const QByteArray body = Download(address, http);
    const ParsedStationList parsed = ParseStationList(DecodeStationListBody(body));

    combo.clear();
    // The prompt is set before any items are added, so it stays showing when the list has no
    // entries and the index remains -1.
    combo.setEditText(StationListPrompt());
    for (const StationEntry& entry : parsed.entries) {
        // The address stays bytes until the picker hands it to the player.
        combo.addItem(DisplayText(entry.name), entry.url);
    }
    // QComboBox selects the first item added to an empty list; the list is
    // loaded with none selected and the prompt showing.
    if (combo.currentIndex() != -1) {
        combo.setCurrentIndex(-1);
        combo.setEditText(StationListPrompt());
    }
    if (!parsed.error.isEmpty()) {
        // This is thrown only after the combobox holds the good entries, so those entries stay
        // loaded for a caller that catches it.
        throw Error(parsed.error);
    }
}

}  // namespace kavro
