// Finding the stream behind a station's address: which address to try next,
// which playlists to read on the way, when one start has tried enough, and
// whether a failure ends the session or only waits for the next round. Pure
// rules over plain values: the player fetches, opens, keeps the timers and
// tells these rules what came of each step.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <set>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include "core/stream_failure.h"

namespace kavro {

// What the player does next.
struct ResolveStep {
    enum class Kind {
        Fetch,   // read `url`: it may be a playlist
        Open,    // hand `url` to GStreamer
        Retry,   // this round failed; wait, then start another
        GiveUp,  // the session ends with `reason`
    };

    Kind kind = Kind::GiveUp;
    QUrl url;
    bool trust_content_type = true;  // Open: let the server's Content-Type decide
    bool hls = false;                // Open: the address is an HLS playlist
    QString reason;                  // Retry, GiveUp
};

class StreamResolution {
public:
    using Clock = std::chrono::microseconds;  // any monotonic time

    // Bounds on one round: a playlist that lists itself or fans out without
    // end must not keep the player fetching.
    static constexpr int kMaxPlaylistDepth = 3;
    static constexpr int kMaxPlaylistFetches = 16;
    static constexpr std::chrono::seconds kMaxResolveTime{45};

    // A new start: nothing of this station has played yet.
    void BeginSession() { ever_played_ = false; }
    // Sound came out: from now on a lost stream is reconnected.
    void MarkPlayed() { ever_played_ = true; }

    // Whether a failure ends the session rather than waiting for the next try.
    bool EndsSession(const StreamFailure& failure) const;

    // One pass over `address` and whatever it lists, until something plays.
    ResolveStep StartRound(const QUrl& address, Clock now);
    // Forgets the round: nothing is pending any more.
    void Clear() { candidates_.clear(); }

    // What came of the last Fetch: the answer was a stream rather than a
    // document, a whole document, or nothing (`http_status` 0 when no server
    // answered).
    ResolveStep FetchedStream(Clock now);
    ResolveStep FetchedBody(QByteArrayView body, QByteArrayView content_type, const QUrl& final_url,
                            Clock now);
    ResolveStep FetchFailed(const QString& error, int http_status, Clock now);

    // The last Open was refused on the spot; the next address is tried.
    ResolveStep OpenRefused(StreamFailure failure, Clock now);
    // The stream of the last Open failed before it played.
    ResolveStep OpenFailed(StreamFailure failure, Clock now);

private:
    struct Candidate {
        Candidate(QUrl address, int nesting) : url(std::move(address)), depth(nesting) {}

        QUrl url;
        int depth = 0;
        bool fetched = false;  // its content has been looked at
        bool hls = false;      // its content is an HLS playlist
        bool trust_content_type = true;
        std::optional<StreamFailure> gst_failure;  // why GStreamer refused it before the fetch
    };

    ResolveStep Next(Clock now);
    ResolveStep FetchFront();
    ResolveStep Abandon(const QString& reason);
    ResolveStep RoundFailed() const;
    void Record(StreamFailure failure) { failures_.push_back(std::move(failure)); }

    QUrl address_;
    std::deque<Candidate> candidates_;
    std::vector<StreamFailure> failures_;
    std::set<QByteArray> met_;  // every address met this round
    int fetches_ = 0;
    Clock round_started_{};
    bool ever_played_ = false;
};

}  // namespace kavro
