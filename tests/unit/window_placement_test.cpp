/*
 * Checks the two placement functions with a 264 x 20 strip: CentredPosition on a desktop size, and
 * KeepWholeOnScreen, which pulls a strip rectangle back onto the nearest of several work areas.
 */
#include "core/window_placement.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(CentredPosition, Cases) {
    // Worked number: on 1024 x 768 the strip lands at ((1024 - 264) / 2, (768 - 20) / 2) = (380,
    // 374). At 1025 x 769 the halves 380.5 and 374.5 truncate to the same point.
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

TEST(KeepWholeOnScreen, PullsTheStripWhollyOntoTheScreenNearestItsCentre) {
    // In this area the strip sits flush with the bottom-right corner at (1280 - 264, 994 - 20) =
    // (1016, 974), the bounds used by the cases below.
    const QRect left(0, 0, 1280, 994);       // a work area above a bottom panel
    const QRect right(1280, 0, 1920, 1080);  // a second screen beside it
    const struct {
        const char* name;
        QList<QRect> areas;
        QPoint at;
        QPoint expected;
    } cases[] = {
        {"whole on the screen stays", {left}, {500, 300}, {500, 300}},
        {"flush with every edge stays", {left}, {1016, 974}, {1016, 974}},
        {"238 pixels off the left edge", {left}, {-238, 300}, {0, 300}},
        {"one pixel off the right edge", {left}, {1017, 300}, {1016, 300}},
        {"off the top", {left}, {500, -5}, {500, 0}},
        {"over the panel at the bottom", {left}, {500, 1000}, {500, 974}},
        {"off a corner", {left}, {-50, 2000}, {0, 974}},
        {"whole on the second screen stays", {left, right}, {2000, 500}, {2000, 500}},
        {"across the seam, centre on the left", {left, right}, {1100, 500}, {1016, 500}},
        {"across the seam, centre on the right", {left, right}, {1200, 500}, {1280, 500}},
        {"below the shorter screen, nearest the taller", {left, right}, {1300, 1070}, {1300, 1060}},
        {"far away, back onto the nearest", {left, right}, {9000, -400}, {2936, 0}},
        {"no screens leaves it", {}, {-238, 300}, {-238, 300}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Only the strip's top-left is compared; its size is the fixed 264 x 20.
        EXPECT_EQ(KeepWholeOnScreen(QRect(test.at, QSize(264, 20)), test.areas), test.expected);
    }
    // A screen narrower than the strip keeps its left edge.
    EXPECT_EQ(KeepWholeOnScreen(QRect(-40, 5, 264, 20), {QRect(0, 0, 200, 100)}), QPoint(0, 5));
}

}  // namespace
}  // namespace kavro
