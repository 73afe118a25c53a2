// The ID3v2 tag a recorded MP3 or AAC file starts with, so that music players
// list it by station and song. Pure.
#pragma once

#include <QByteArray>
#include <QString>

namespace kavro {

// An ID3v2.4 tag, text in UTF-8 (which never holds the byte 0xFF, so nothing in
// the tag looks like the start of an audio frame): the station as the album
// (TALB) and as the radio station (TRSN); the stream title as the title (TIT2),
// split into artist (TPE1) and title where it reads "Artist - Title". Fields
// left empty are left out; control characters are dropped. Empty when there is
// nothing to write.
QByteArray Id3v2Tag(const QString& station, const QString& stream_title);

}  // namespace kavro
