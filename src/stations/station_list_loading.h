// Downloads, decodes and parses the station list into the picker's combobox.
// Runs on the UI thread, inside the main window's first activation.
#pragma once

#include <QUrl>

class QComboBox;

namespace kavro {

class HttpClient;

// The prompt shown in the combobox once the list has been loaded.
QString StationListPrompt();

// A failed download shows its own message, asks the program to quit, and goes on
// with whatever part of the body had arrived. A malformed list keeps the entries
// before the bad line and then throws the list's index error.
void LoadStationList(const QUrl& address, const HttpClient& http, QComboBox& combo);

}  // namespace kavro
