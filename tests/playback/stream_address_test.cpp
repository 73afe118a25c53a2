// Which addresses the player opens, as a table: the schemes of radio stations,
// local files only when allowed, and what GStreamer knows but no station is.
#include "core/stream_address.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(StreamAddress, StationsPassAndTheRestIsRefusedWithTheAddressNamed) {
    const struct {
        const char* address;
        bool allowed;        // with local files refused
        bool allowed_local;  // with local files allowed
    } cases[] = {
        {"http://radio.example/live", true, true},
        {"https://radio.example:8443/live.mp3", true, true},
        {"HTTP://radio.example/upper", true, true},
        {"icy://radio.example:8000/", true, true},
        {"mmsh://radio.example/stream", true, true},
        {"mms://radio.example/stream", true, true},
        {"rtsp://radio.example/audio", true, true},
        {"rtmp://radio.example/app/stream", true, true},
        {"file:///home/user/music/a.mp3", false, true},
        {"file://otherhost/share/a.mp3", false, false},
        {"fd://0", false, false},
        {"udp://0.0.0.0:5004", false, false},
        {"data:audio/mpeg;base64,AAAA", false, false},
        {"appsrc://", false, false},
        {"javascript:alert(1)", false, false},
        {"http:///no-host", false, false},
        {"radio.example/live", false, false},
    };
    // SCOPED_TRACE names the failing row in any expectation failure.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.address);
        const QUrl url(QString::fromLatin1(test.address));
        EXPECT_EQ(IsAllowedStreamAddress(url, false), test.allowed);
        EXPECT_EQ(IsAllowedStreamAddress(url, true), test.allowed_local);
        // For refused rows the message must contain the address in display form, and the full
        // message is printed on failure.
        if (!test.allowed) {
            EXPECT_TRUE(StreamAddressRefusal(url, false).contains(url.toDisplayString()))
                << StreamAddressRefusal(url, false).toStdString();
        }
    }
}

// icy and mmsh schemes, in any letter case, become http with host, port and path kept; mms and
// https stay as they are.
TEST(StreamAddress, OldHttpSchemesBecomeHttpAndOthersStay) {
    const struct {
        const char* address;
        const char* normalised;
    } cases[] = {
        {"icy://radio.example:8000/live", "http://radio.example:8000/live"},
        {"ICYX://radio.example/live", "http://radio.example/live"},
        {"mmsh://radio.example/live", "http://radio.example/live"},
        {"mms://radio.example/live", "mms://radio.example/live"},
        {"https://radio.example/live", "https://radio.example/live"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.address);
        // Compares whole QUrl values, so a changed port or path fails just as a wrong scheme
        // would.
        EXPECT_EQ(NormalisedStreamAddress(QUrl(QString::fromLatin1(test.address))),
                  QUrl(QString::fromLatin1(test.normalised)));
    }
}

}  // namespace
}  // namespace kavro
