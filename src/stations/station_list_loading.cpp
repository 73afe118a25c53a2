#include "stations/station_list_loading.h"

#include <QComboBox>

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
        if (const auto* http_error = dynamic_cast<const HttpError*>(&error)) {
            body = http_error->PartialBody();
        }
        Application* app = Application::Instance();
        app->Boxes().Show({QStringLiteral("KavroRadio v3"),
                           QStringLiteral("방송국 정보 리스트를 서버에서 가져오기가 실패하였습니다."
                                          "\r\n\r\n잠시 후 다시 시도해보세요."),
                           MessageIcon::None, MessageModality::None});
        app->RequestQuit();
    }
    return body;
}

}  // namespace

QString StationListPrompt() {
    return QStringLiteral("듣고자 하는 방송을 선택하세요");
}

void LoadStationList(const QUrl& address, const HttpClient& http, QComboBox& combo) {
    const QByteArray body = Download(address, http);
    const ParsedStationList parsed = ParseStationList(DecodeStationListBody(body));

    combo.clear();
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
        throw Error(parsed.error);
    }
}

}  // namespace kavro
