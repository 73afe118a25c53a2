// What the net tests serve: the fixture lists, and a folder for nginx to serve.
#pragma once

#include <ostream>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include "core/base64.h"
#include "core/station_list.h"

// Failures show bytes and texts as text, not as lists of characters.
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kavro::test {

inline QByteArray ReadFixture(const QString& name) {
    QFile file(QStringLiteral(KAVRO_NET_FIXTURES_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The entries of fixtures/net/stations.txt (radio.cfg is its encoding).
inline QList<StationEntry> FixtureEntries() {
    return {
        {"KBS 클래식 FM", "http://127.0.0.1:8000/classic"},
        {"MBC FM4U", "http://127.0.0.1:8000/fm4u.mp3"},
        {" #not a comment", "http://127.0.0.1:8000/space"},
        {"Jazz \"Late Night\"", "http://127.0.0.1:8000/jazz"},
        {"", "http://127.0.0.1:8000/nameless"},
    };
}

// A list whose second line lacks its address: the index error, after both entries.
inline constexpr char kBrokenListText[] =
    "First|http://127.0.0.1:8000/first\nno address\n\nSecond|http://127.0.0.1:8000/second\n";

// Fills `root` with the bodies the nginx tests fetch:
//   radio.cfg        the encoded fixture list
//   empty.cfg, one.cfg, two.cfg, three.cfg   bodies of 0 to 3 bytes
//   broken.cfg       kBrokenListText encoded
inline bool FillServedFolder(const QString& root) {
    return WriteFile(root + QStringLiteral("/radio.cfg"),
                     ReadFixture(QStringLiteral("radio.cfg"))) &&
           WriteFile(root + QStringLiteral("/empty.cfg"), "") &&
           WriteFile(root + QStringLiteral("/one.cfg"), "~") &&
           WriteFile(root + QStringLiteral("/two.cfg"), "~~") &&
           WriteFile(root + QStringLiteral("/three.cfg"), "~~~") &&
           WriteFile(root + QStringLiteral("/broken.cfg"), "~~~" + EncodeText(kBrokenListText));
}

// Redirects to a list that exists, so that following one would succeed.
inline constexpr char kRedirectLocations[] =
    "    location = /moved-permanently.cfg { return 301 /radio.cfg; }\n"
    "    location = /moved-temporarily.cfg { return 302 /radio.cfg; }\n";

}  // namespace kavro::test
