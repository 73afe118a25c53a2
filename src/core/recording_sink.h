// Where a recording's files go: the cutter decides what each file holds and
// when the next begins; a sink keeps them (on disk, or in memory for a test).
// Each call answers with an empty text, or with why it failed, ready for the user.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace kavro {

class RecordingSink {
public:
    virtual ~RecordingSink() = default;

    // A new file for a song, of the type `extension` names. partial: the
    // recording came in during the song.
    virtual QString Open(const QString& title, const QString& extension, bool partial) = 0;
    // Bytes for the open file, all or none: one that fails leaves it as it was,
    // so it still ends where a frame does.
    virtual QString Write(QByteArrayView bytes) = 0;
    // Ends the open file; one that holds no bytes is not kept.
    virtual QString Close() = 0;

protected:
    RecordingSink() = default;
    RecordingSink(const RecordingSink&) = default;
    RecordingSink& operator=(const RecordingSink&) = default;
};

}  // namespace kavro
