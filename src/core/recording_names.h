// Where a recording goes and what its files are called: names made from what a
// station sends (its name, its titles) that every file system a music folder
// may live on takes (ext4, FAT, NTFS, encrypted home folders), and the file
// type the stream's own bytes make. Pure.
#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include "core/audio_frames.h"

namespace kavro {

// eCryptfs, used for encrypted home folders, takes names of up to 143 bytes;
// the others take 255.
inline constexpr int kMaxFileNameBytes = 143;

// `text` as one name inside a folder: no / \ : * ? " < > | or control
// characters (each becomes _), no dot or space at either end, no name that
// Windows reserves for a device (CON, NUL, COM1...), at most max_bytes of UTF-8
// cut between characters. Never empty, "." or "..": "_" stands in.
QString SafeFileName(const QString& text, int max_bytes = kMaxFileNameBytes);

// "<YYYY-MM-DD HH.MM.SS> <title>.<extension>", the title left out when there
// is none, " (partial)" after it for a song the recording came in on, and
// " (copy)" before the extension when copy > 1 (a second file started within
// the same second). At most kMaxFileNameBytes.
QString RecordingFileName(const QDateTime& start, const QString& title, const QString& extension,
                          int copy = 1, bool partial = false);

// The framing of a stream, from its first bytes where they tell (servers name
// AAC audio/mpeg now and then), else from its Content-Type.
AudioContainer SniffContainer(QByteArrayView content_type, QByteArrayView stream_start);

// The file name extension for a stream: mp3, aac, ogg, or opus for Opus in Ogg
// (told by stream_start, which holds the first page); for other types one
// that the Content-Type names, else "bin".
QString RecordingExtension(AudioContainer container, QByteArrayView content_type,
                           QByteArrayView stream_start);

}  // namespace kavro
