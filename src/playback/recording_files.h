// A recording's files on disk: the station's folder, one file a song named by
// its start time and title, writes that keep a file whole-framed when the disk
// fills. Lives on the recorder's writer thread.
#pragma once

#include <functional>

#include <QString>

#include "core/recording_sink.h"
#include "playback/file_descriptor.h"

namespace kavro {

class RecordingFiles final : public RecordingSink {
public:
    // folder: the station's folder is made inside it, named after `station`.
    // file_started hears each file's path once it is created.
    RecordingFiles(const QString& folder, const QString& station,
                   std::function<void(const QString& file)> file_started);

    // Makes the station's folder and any missing above it: empty, or why not.
    QString MakeFolder();

    QString Open(const QString& title, const QString& extension, bool partial) override;
    QString Write(QByteArrayView bytes) override;
    QString Close() override;

private:
    QString FolderFailed(int error_number) const;
    QString WriteFailed(int error_number) const;

    QString base_;    // as the user chose it
    QString folder_;  // the station's, inside it
    std::function<void(const QString& file)> file_started_;
    FileDescriptor file_;
    QString path_;
    qint64 size_ = 0;
};

}  // namespace kavro
