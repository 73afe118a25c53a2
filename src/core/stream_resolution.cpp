/*
 * Runs one round of finding a playable stream as a queue of candidate addresses, with the front
 * the one the player is working on. StartRound seeds the queue with the station's address. Each
 * outcome, reported through FetchedStream, FetchedBody, FetchFailed, OpenRefused or OpenFailed,
 * updates or pops the front, then Next picks the following step. A playlist's fresh entries go to
 * the front in their order, so the search is depth first. Failures collect in failures_; when the
 * queue empties or a bound is hit, RoundFailed uses them and ever_played_ to choose between Retry
 * and GiveUp.
 */
#include "core/stream_resolution.h"

#include <algorithm>

#include <QCoreApplication>

#include "core/playlist.h"

namespace kavro {

bool StreamResolution::EndsSession(const StreamFailure& failure) const {
    // A permanent failure ends the session, except a server refusal after the station has played:
    // the round then retries, as for a mount between sources.
    return failure.permanent && !(ever_played_ && failure.refused_by_server);
}

ResolveStep StreamResolution::StartRound(const QUrl& address, Clock now) {
    address_ = address;
    candidates_.clear();
    // The station's own address has depth 0, and it goes into met_ so that a playlist listing it
    // again adds no candidate.
    candidates_.emplace_back(address, 0);
    failures_.clear();
    met_.clear();
    met_.insert(address.toEncoded());
    fetches_ = 0;
    round_started_ = now;
    return Next(now);
}

ResolveStep StreamResolution::Next(Clock now) {
    if (candidates_.empty()) {
        return RoundFailed();
    }
    // Time is checked only when a step is chosen; a step already handed out is not cut short here.
    if (now - round_started_ > kMaxResolveTime) {
        return Abandon(
            QCoreApplication::translate("StreamResolution", "No stream found behind %1 within %2 s")
                .arg(address_.toDisplayString())
                .arg(kMaxResolveTime.count()));
    }
    const Candidate& candidate = candidates_.front();
    // An unfetched address that looks like a playlist is read first. Once FetchedStream marks it
    // fetched, the same candidate comes back here and is opened.
    if (!candidate.fetched && LooksLikePlaylistAddress(candidate.url)) {
        // fetches_ counts every FetchFront this round, including those started by OpenFailed; once
        // 16 fetches have been made, the next one abandons the round.
        if (fetches_ >= kMaxPlaylistFetches) {
            return Abandon(
                QCoreApplication::translate("StreamResolution",
                                            "The playlists behind %1 lead to more than %2 others")
                    .arg(address_.toDisplayString())
                    .arg(kMaxPlaylistFetches));
        }
        return FetchFront();
    }
    ResolveStep step;
    step.kind = ResolveStep::Kind::Open;
    step.url = candidate.url;
    step.trust_content_type = candidate.trust_content_type;
    // Set by FetchedBody when the fetch found an HLS playlist.
    step.hls = candidate.hls;
    return step;
}

ResolveStep StreamResolution::FetchFront() {
    ++fetches_;
    ResolveStep step;
    step.kind = ResolveStep::Kind::Fetch;
    step.url = candidates_.front().url;
    return step;
}

// The bounds of this round are reached: whatever is left is not tried.
ResolveStep StreamResolution::Abandon(const QString& reason) {
    // With the queue empty, a later OpenFailed or Next also ends in RoundFailed rather than
    // handing out more work.
    candidates_.clear();
    Record(StreamFailure{reason, true});
    return RoundFailed();
}

// Every candidate of this round failed.
ResolveStep StreamResolution::RoundFailed() const {
    // An empty failure list counts as permanent, since all_of over nothing is true, so that case
    // gives up.
    const bool permanent =
        std::all_of(failures_.begin(), failures_.end(),
                    [this](const StreamFailure& failure) { return EndsSession(failure); });
    ResolveStep step;
    // Retry needs both sound before and at least one failure that does not end the session; a
    // station that never played always gives up.
    step.kind = ever_played_ && !permanent ? ResolveStep::Kind::Retry : ResolveStep::Kind::GiveUp;
    // The reason shown is the last failure recorded: the last address tried, or the bound that
    // stopped the round.
    step.reason = failures_.empty()
                      ? QCoreApplication::translate("StreamResolution", "Nothing to play at %1")
                            .arg(address_.toDisplayString())
                      : failures_.back().text;
    return step;
}

ResolveStep StreamResolution::FetchFailed(const QString& error, int http_status, Clock now) {
    // Only a 4xx status is permanent; 5xx and 0 (no answer) are not. Every status of 400 or more
    // counts as a server refusal.
    StreamFailure failure{error, http_status >= 400 && http_status < 500};
    failure.refused_by_server = http_status >= 400;
    Record(std::move(failure));
    candidates_.pop_front();
    return Next(now);
}

ResolveStep StreamResolution::FetchedStream(Clock now) {
    Candidate& candidate = candidates_.front();
    candidate.fetched = true;
    // Set only when OpenFailed fetched the address after GStreamer failed on it. The fetch found
    // no playlist, so that failure stands and the candidate is dropped; otherwise the candidate
    // stays and Next opens it.
    if (candidate.gst_failure) {
        // GStreamer refused it, and it is no playlist either.
        Record(*candidate.gst_failure);
        candidates_.pop_front();
    }
    return Next(now);
}

ResolveStep StreamResolution::FetchedBody(QByteArrayView body, QByteArrayView content_type,
                                          const QUrl& final_url, Clock now) {
    const PlaylistKind kind = DetectPlaylist(body, content_type);
    // HLS is opened, not expanded: the playlist's own address goes to GStreamer with hls set.
    if (kind == PlaylistKind::None || kind == PlaylistKind::Hls) {
        candidates_.front().hls = kind == PlaylistKind::Hls;
        return FetchedStream(now);
    }
    // A copy, because pop_front would leave a reference dangling.
    const Candidate candidate = candidates_.front();
    candidates_.pop_front();
    const QString where = candidate.url.toDisplayString();
    // With a limit of 3, the station (0) leads to entries at 1, then 2, then 3; a playlist found
    // at depth 3 is not read.
    if (candidate.depth >= kMaxPlaylistDepth) {
        Record(StreamFailure{
            QCoreApplication::translate("StreamResolution", "Playlists nest too deep at %1")
                .arg(where),
            true});
        return Next(now);
    }
    const QList<QUrl> entries = PlaylistEntries(kind, body, final_url);
    if (entries.isEmpty()) {
        Record(StreamFailure{
            QCoreApplication::translate("StreamResolution", "The playlist %1 lists no stream")
                .arg(where),
            true});
    }
    // Each address is tried once a round, however often playlists list it.
    std::vector<QUrl> fresh;
    for (const QUrl& entry : entries) {
        if (met_.insert(entry.toEncoded()).second) {
            fresh.push_back(entry);
        }
    }
    if (!entries.isEmpty() && fresh.empty()) {
        Record(StreamFailure{
            QCoreApplication::translate("StreamResolution",
                                        "The playlist %1 lists only addresses already tried")
                .arg(where),
            true});
    }
    // Pushed in reverse to the front, so entries A, B, C come out as A, B, C, ahead of anything
    // queued before.
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
        candidates_.emplace_front(*it, candidate.depth + 1);
    }
    return Next(now);
}

ResolveStep StreamResolution::OpenRefused(StreamFailure failure, Clock now) {
    Record(std::move(failure));
    candidates_.pop_front();
    return Next(now);
}

ResolveStep StreamResolution::OpenFailed(StreamFailure failure, Clock now) {
    if (candidates_.empty()) {
        return RoundFailed();
    }
    Candidate& candidate = candidates_.front();
    // Only once per candidate: trust_content_type turns false and Next reopens the same address.
    // If trust was already off, the failure goes on to the checks below.
    if (failure.forced_caps && !failure.permanent) {
        // The server may have named the wrong format: once more, letting
        // GStreamer look at the data itself.
        failure.forced_caps = false;
        if (candidate.trust_content_type) {
            candidate.trust_content_type = false;
            return Next(now);
        }
    }
    // Content GStreamer could not read may be a playlist: the failure waits on the candidate while
    // the address is fetched once, and FetchedStream records it if no playlist turns up.
    if (failure.maybe_playlist && !candidate.fetched) {
        candidate.gst_failure = failure;
        return FetchFront();
    }
    return OpenRefused(std::move(failure), now);
}

}  // namespace kavro
