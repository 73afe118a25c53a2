#include "core/window_placement.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(CentredPosition, Cases) {
    const QSize strip(264, 20);
    const struct {
        const char* name;
        QSize desktop;
        QPoint expected;
    } cases[] = {
        {"1024 x 768", {1024, 768}, {380, 374}},
        {"odd remainders round toward zero", {1025, 769}, {380, 374}},
        {"1280 x 1024", {1280, 1024}, {508, 502}},
        {"two monitors side by side", {2944, 1080}, {1340, 530}},
        {"desktop narrower than the strip", {200, 10}, {0, 0}},
        {"one pixel short", {263, 19}, {0, 0}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(CentredPosition(test.desktop, strip), test.expected);
    }
}

}  // namespace
}  // namespace kavro
