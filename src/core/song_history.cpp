/*
 * Cleans raw stream titles and keeps the played-song list. CleanStreamTitle turns control and
 * replacement characters into spaces. TitleChangeFilter passes a title only when it differs from
 * the station names and from the last title accepted. SongHistory holds at most kLimit songs,
 * newest first, and writes them to and reads them back from versioned JSON. Parse applies the same
 * cleaning to the titles and station names it reads back.
 */
#include "core/song_history.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/now_playing.h"

namespace kavro {

namespace {

constexpr int kFileVersion = 1;

bool IsJunkCharacter(QChar c) {
    return c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter;
}

// Names and titles compared as a listener reads them: case and spacing aside.
QString Comparable(const QString& text) {
    return text.simplified().toCaseFolded();
}

}  // namespace

QString CleanStreamTitle(const QString& raw_title) {
    qsizetype junk = 0;
    QString text;
    text.reserve(raw_title.size());
    for (const QChar c : raw_title) {
        if (IsJunkCharacter(c)) {
            ++junk;
            text.append(QLatin1Char(' '));
        } else {
            text.append(c);
        }
    }
    // A title that is at least a quarter junk is dropped whole. For example, 3 junk characters in
    // 12 gives 12 >= 12 and an empty result, while 2 in 12 keeps the rest.
    if (junk * 4 >= raw_title.size() && junk > 0) {
        return QString();
    }
    return text.simplified();
}

std::optional<QString> TitleChangeFilter::Accept(const QString& raw_title,
                                                 const QStringList& station_names) {
    const QString title = CleanStreamTitle(raw_title);
    // A title whose split leaves no title part is refused, just as an empty one is.
    if (title.isEmpty() || SplitIcyTitle(title).title.isEmpty()) {
        return std::nullopt;
    }
    const QString comparable = Comparable(title);
    for (const QString& name : station_names) {
        if (!name.trimmed().isEmpty() && Comparable(name) == comparable) {
            return std::nullopt;
        }
    }
    // Compared with case and spacing aside, so a repeat that only changes case is not a new song.
    // last_title_ keeps the cleaned text, and Reset clears it so the next title passes.
    if (comparable == Comparable(last_title_)) {
        return std::nullopt;
    }
    last_title_ = title;
    return title;
}

void TitleChangeFilter::Reset() {
    last_title_.clear();
}

QString SongCopyText(const QString& title) {
    const IcyTitleParts parts = SplitIcyTitle(title);
    if (parts.artist.isEmpty()) {
        return parts.title;
    }
    return parts.artist + QStringLiteral(" - ") + parts.title;
}

void SongHistory::Add(const PlayedSong& song) {
    songs_.prepend(song);
    // The newest song goes first, and anything beyond kLimit is cut off the end.
    if (songs_.size() > kLimit) {
        songs_.resize(kLimit);
    }
}

QByteArray SongHistory::Serialize() const {
    QJsonArray songs;
    for (const PlayedSong& song : songs_) {
        songs.append(QJsonObject{
            {QStringLiteral("time"), song.played_at.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("station"), song.station},
            {QStringLiteral("title"), song.title},
        });
    }
    const QJsonObject file{{QStringLiteral("version"), kFileVersion},
                           {QStringLiteral("songs"), songs}};
    return QJsonDocument(file).toJson(QJsonDocument::Indented);
}

SongHistory SongHistory::Parse(const QByteArray& bytes) {
    SongHistory history;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return history;
    }
    const QJsonObject file = document.object();
    // A missing version reads as 0, so it yields an empty history, as any other number does.
    if (file.value(QStringLiteral("version")).toInt() != kFileVersion) {
        return history;
    }
    // Oldest last in the file: appended in order, newest stays first.
    for (const QJsonValue entry : file.value(QStringLiteral("songs")).toArray()) {
        if (history.songs_.size() == kLimit) {
            break;
        }
        const QJsonObject song = entry.toObject();
        const QDateTime played_at =
            QDateTime::fromString(song.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        // The file may have been edited by hand: what it holds is cleaned like a
        // stream's title before it reaches a menu.
        const QString title = CleanStreamTitle(song.value(QStringLiteral("title")).toString());
        // An entry with an unreadable time, or with a title cleaned to nothing, is skipped and
        // does not count toward kLimit.
        if (!played_at.isValid() || title.isEmpty()) {
            continue;
        }
        history.songs_.append({played_at.toUTC(),
                               CleanStreamTitle(song.value(QStringLiteral("station")).toString()),
                               title});
    }
    return history;
}

}  // namespace kavro
