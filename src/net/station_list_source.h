// Where a station list comes from and how its bytes are read: an http or https
// address, a file: URL or a local path. Shared by the program and kavro-stations,
// so that both read a list the same way. Runs on the caller's thread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include "core/error.h"
#include "net/http_client.h"

namespace kavro {

// A list that could not be read: the download failed, the file is missing or too
// large, or the address gave a web page. PartialBody is what had arrived of a
// success answer before a download broke off; the rest of the list is lost.
class StationListError : public Error {
public:
    enum class Kind { Unreadable, WebPage };

    StationListError(const QString& message, Kind kind, QByteArray partial_body = {})
        : Error(message), kind_(kind), partial_body_(std::move(partial_body)) {}

    Kind WhatWentWrong() const { return kind_; }
    const QByteArray& PartialBody() const { return partial_body_; }

private:
    Kind kind_;
    QByteArray partial_body_;
};

// Reads the list's bytes as its source holds them. A web answer of type
// text/html, or a body whose first non-blank byte is "<", is a web page, not a
// list. Only regular files are read, never waiting (a named pipe or a device is
// refused), and they are held to the same size limit as downloads. Ends with
// exactly one of Read and Failed, from the event loop and never from within
// Start; deleted before then, it ends at once and says nothing.
class StationListReader : public QObject {
    Q_OBJECT

public:
    StationListReader(QUrl address, HttpSettings http, QObject* parent = nullptr);

    void Start();

Q_SIGNALS:
    void Read(const QByteArray& body);
    void Failed(const kavro::StationListError& error);

private:
    void ReadHere();

    QUrl address_;
    HttpSettings http_;
};

// Downloads are read from http and https addresses; everything else is read here.
bool IsWebStationList(const QUrl& address);
// A list read from this computer, without waiting. Throws StationListError.
QByteArray ReadLocalStationList(const QUrl& address, qsizetype max_size);
// What a failed download of the list means for the list.
StationListError StationListDownloadError(const QUrl& address, const HttpError& error);
// The list in a download's answer. Throws StationListError for a web page.
QByteArray StationListFromAnswer(const QUrl& address, HttpAnswer answer);

// A list on this computer, which the user chose: its stations may be local files.
bool IsLocalStationList(const QUrl& address);

// What a person types or passes on the command line: an http(s) or file: URL,
// or else a path (relative to the current folder, "~" for the home folder).
// Invalid when the text is empty.
QUrl StationListAddressFromText(const QString& text);

// The list the program starts with when none is chosen: the build's fixed address
// when it was given one, otherwise the starter list installed beside the program
// (found relative to the executable, so that a moved prefix still works), and for
// a build that is not installed, the copy in its source tree.
QUrl DefaultStationListAddress();

}  // namespace kavro
