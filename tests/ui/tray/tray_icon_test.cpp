// The tray icon's state on the offscreen platform, where there is no tray: frames
// and cycling, the hint, the default item, the taskbar button, and the artwork.
#include "desktop/tray_icon.h"

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QWidget>

#include "wait.h"

namespace kavro {
namespace {

// Frames told apart by their cache keys: the icon hands the very frame on.
int FrameOnShow(const TrayIcon& tray) {
    // Finds the shown frame by comparing QIcon cache keys with each entry of the list, so the
    // index comes from the icon actually handed on rather than from the tray's own counter. It
    // returns -1 when no entry shares the key, as with an empty list.
    const qint64 key = tray.Icon().cacheKey();
    for (int i = 0; i < tray.IconList().size(); ++i) {
        if (tray.IconList().at(i).cacheKey() == key) {
            return i;
        }
    }
    return -1;
}

// Each test gets a fresh owner widget and a tray built on it, with the three built-in frames
// already attached. Every test therefore starts at frame 0 with cycling off.
class TrayIconTest : public ::testing::Test {
protected:
    TrayIconTest() { tray_.SetIconList(LoadTrayFrames()); }

    // Declared before tray_ so that it is built first and destroyed last, because tray_ is
    // initialised from it.
    QWidget owner_;
    TrayIcon tray_{owner_};
};

// One row of the transition table: an action applied to the fixture's tray, and the state expected
// straight after it.
struct Step {
    const char* name;
    std::function<void(TrayIcon&)> action;
    int frame;   // the frame on show after the step
    bool timer;  // whether the cycle timer runs after it
};

TEST_F(TrayIconTest, FramesAndCyclingFollowTheirTransitions) {
    // Rows run in order on one tray, and each starts from the state the row before left. Inserting
    // or reordering rows changes what later rows must expect. With three frames an index of 5 or 7
    // clamps to 2 and -1 clamps to 0, and ticks go 0, 1, 2, 0.
    const std::vector<Step> steps = {
        {"attaching the list shows frame 0", [](TrayIcon&) {}, 0, false},
        {"an index past the last frame shows the last", [](TrayIcon& t) { t.SetIconIndex(5); }, 2,
         false},
        {"a negative index shows the first", [](TrayIcon& t) { t.SetIconIndex(-1); }, 0, false},
        {"index 1", [](TrayIcon& t) { t.SetIconIndex(1); }, 1, false},
        {"cycling on shows frame 0 at once", [](TrayIcon& t) { t.SetCycleIcons(true); }, 0, true},
        {"tick", [](TrayIcon& t) { t.AdvanceFrame(); }, 1, true},
        {"switching on again does not restart", [](TrayIcon& t) { t.SetCycleIcons(true); }, 1,
         true},
        {"tick", [](TrayIcon& t) { t.AdvanceFrame(); }, 2, true},
        {"cycling off keeps frame 2", [](TrayIcon& t) { t.SetCycleIcons(false); }, 2, false},
        {"cycling on again starts at frame 0", [](TrayIcon& t) { t.SetCycleIcons(true); }, 0, true},
        {"tick", [](TrayIcon& t) { t.AdvanceFrame(); }, 1, true},
        {"tick", [](TrayIcon& t) { t.AdvanceFrame(); }, 2, true},
        {"a tick after the last shows the first", [](TrayIcon& t) { t.AdvanceFrame(); }, 0, true},
        {"an index past the end while cycling", [](TrayIcon& t) { t.SetIconIndex(7); }, 2, true},
        {"and the next tick wraps from the frame on show", [](TrayIcon& t) { t.AdvanceFrame(); }, 0,
         true},
        {"off", [](TrayIcon& t) { t.SetCycleIcons(false); }, 0, false},
        {"switching off again changes nothing", [](TrayIcon& t) { t.SetCycleIcons(false); }, 0,
         false},
        {"a new list selects frame 0",
         [](TrayIcon& t) {
             // Index 2 is set first, so frame 0 afterwards shows that the new list resets the
             // selection rather than keeping it.
             t.SetIconIndex(2);
             t.SetIconList(LoadTrayFrames());
         },
         0, false},
    };
    // Checked once before the table, because the first row's "no timer" expectation relies on
    // cycling starting off.
    EXPECT_FALSE(tray_.CycleIcons());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.action(tray_);
        // Both the tray's reported index and the index recovered from the handed-on icon must
        // match, so a counter that moved without the icon changing fails here.
        EXPECT_EQ(tray_.ShownFrame(), step.frame);
        EXPECT_EQ(FrameOnShow(tray_), step.frame);
        EXPECT_EQ(tray_.CycleTimerRunning(), step.timer);
        // The flag and the timer are expected to agree after every row: cycling is never on with
        // the timer stopped, or the reverse.
        EXPECT_EQ(tray_.CycleIcons(), step.timer);
    }
}

TEST_F(TrayIconTest, TheTimerStepsTheFramesAtTheCycleInterval) {
    EXPECT_EQ(tray_.CycleInterval(), kDefaultCycleInterval);
    // A short interval keeps the wait for five frames brief.
    tray_.SetCycleInterval(20);
    // Attached before cycling starts, so the immediate show of frame 0 on switching on is recorded
    // as the first signal.
    QSignalSpy shown(&tray_, &TrayIcon::FrameShown);
    tray_.SetCycleIcons(true);
    ASSERT_TRUE(test::WaitUntil([&] { return shown.count() >= 5; }));
    std::vector<int> frames;
    for (const QList<QVariant>& signal : shown) {
        frames.push_back(signal.at(0).toInt());
    }
    // Only the first five are compared, because the timer can fire again before the wait returns
    // and leave more signals in the spy.
    EXPECT_EQ(std::vector<int>(frames.begin(), frames.begin() + 5),
              (std::vector<int>{0, 1, 2, 0, 1}));
    tray_.SetCycleIcons(false);
    // Switching off must stop the real timer as well as the flag.
    EXPECT_FALSE(tray_.CycleTimerRunning());
}

TEST_F(TrayIconTest, AnIntervalTooShortToSeeIsRaisedToTheMinimum) {
    // Zero and negative intervals are both raised to the minimum rather than rejected.
    tray_.SetCycleInterval(0);
    EXPECT_EQ(tray_.CycleInterval(), kMinimumCycleInterval);
    tray_.SetCycleInterval(-5);
    EXPECT_EQ(tray_.CycleInterval(), kMinimumCycleInterval);
}

// Without a list, indices, cycling and ticks are all accepted without effect: the shown frame
// stays -1 and the icon stays null.
TEST(TrayIconWithoutFrames, ShowsNothingAndTicksHarmlessly) {
    QWidget owner;
    TrayIcon tray(owner);
    EXPECT_EQ(tray.ShownFrame(), -1);
    tray.SetIconIndex(3);
    tray.SetCycleIcons(true);
    tray.AdvanceFrame();
    EXPECT_EQ(tray.ShownFrame(), -1);
    EXPECT_TRUE(tray.Icon().isNull());
}

TEST_F(TrayIconTest, PassesOnAtMost127CharactersOfTheHint) {
    // In UTF-16 the emoji is a surrogate pair, so it counts as two units toward the limit.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xBB");  // one character, two units
    struct Case {
        const char* name;
        QString hint;
        QString passed;
    } cases[] = {
        {"the program's hint", QStringLiteral("Kavro Radio"), QStringLiteral("Kavro Radio")},
        {"empty", QString(), QString()},
        {"exactly 127", QString(127, QLatin1Char('a')), QString(127, QLatin1Char('a'))},
        {"128 loses the last", QString(128, QLatin1Char('a')), QString(127, QLatin1Char('a'))},
        {"Hangul counts by characters, not bytes", QString(200, QChar(0xD55C)),
         QString(127, QChar(0xD55C))},
        {"a character across the limit is left out whole", QString(126, QLatin1Char('a')) + emoji,
         QString(126, QLatin1Char('a'))},
        {"a character just inside the limit stays",
         QString(125, QLatin1Char('a')) + emoji + QLatin1Char('b'),
         QString(125, QLatin1Char('a')) + emoji},
    };
    // The limit is 127 UTF-16 units, cut without splitting a pair. 126 'a' plus the emoji is 128
    // units, so the whole pair goes. 125 'a', the emoji and 'b' is also 128 units, so only the 'b'
    // goes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tray_.SetHint(c.hint);
        // The stored hint keeps the full text; only the tooltip passed to the system icon is cut.
        EXPECT_EQ(tray_.Hint(), c.hint);
        EXPECT_EQ(tray_.SystemIcon().toolTip(), c.passed);
    }
}

// Pure functions of host and reason, so no tray is built. In these rows a double-click runs the
// default item on every host and Trigger is a click on every host, while Context, MiddleClick and
// Unknown are neither.
TEST(TrayActivation, ASingleClickIsAClickAndOnlyADoubleClickRunsTheDefaultItem) {
    using Reason = QSystemTrayIcon::ActivationReason;
    struct Case {
        TrayHost host;
        Reason reason;
        bool runs;
        bool click;
    } cases[] = {
        {TrayHost::XEmbed, Reason::DoubleClick, true, false},
        {TrayHost::XEmbed, Reason::Trigger, false, true},  // a single left click
        {TrayHost::XEmbed, Reason::Context, false, false},
        {TrayHost::XEmbed, Reason::MiddleClick, false, false},
        // Its left click: a click that shows or hides the strip, not the show item
        // as well, which would bring back a strip the click has just hidden.
        {TrayHost::StatusNotifierItem, Reason::Trigger, false, true},
        {TrayHost::StatusNotifierItem, Reason::DoubleClick, true, false},
        {TrayHost::StatusNotifierItem, Reason::Context, false, false},
        {TrayHost::StatusNotifierItem, Reason::MiddleClick, false, false},
        {TrayHost::None, Reason::DoubleClick, true, false},
        {TrayHost::None, Reason::Trigger, false, true},
        {TrayHost::None, Reason::Unknown, false, false},
    };
    for (const Case& c : cases) {
        // Cast to int because the enums have no stream output for gtest.
        SCOPED_TRACE(testing::Message() << "host " << static_cast<int>(c.host) << " reason "
                                        << static_cast<int>(c.reason));
        EXPECT_EQ(ActivationRunsDefaultItem(c.host, c.reason), c.runs);
        EXPECT_EQ(ActivationIsClick(c.reason), c.click);
    }
}

TEST_F(TrayIconTest, AnActivationRunsTheMenusDefaultItemOnlyWhenItCan) {
    auto* menu = new QMenu(&owner_);
    QAction* show = menu->addAction(QStringLiteral("라디오 보이기(&V)"));
    menu->addSeparator();
    QAction* exit = menu->addAction(QStringLiteral("종료(&X)"));
    QSignalSpy shown(show, &QAction::triggered);
    QSignalSpy exited(exit, &QAction::triggered);

    QSignalSpy clicks(&tray_, &TrayIcon::Clicked);
    // With no menu attached, a double-click must simply do nothing.
    tray_.HandleActivation(QSystemTrayIcon::DoubleClick);  // no menu yet
    tray_.SetPopupMenu(menu);
    EXPECT_EQ(tray_.SystemIcon().contextMenu(), menu);
    // A menu without a default action runs no item either, as the count below shows.
    tray_.HandleActivation(QSystemTrayIcon::DoubleClick);  // no default item yet
    EXPECT_EQ(shown.count() + exited.count(), 0);

    menu->setDefaultAction(show);
    tray_.HandleActivation(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(shown.count(), 1);
    // Without a tray here the host is none: a single activation is a plain click.
    tray_.HandleActivation(QSystemTrayIcon::Trigger);
    // Context is neither a click nor a default-item activation, so the counts below stay at one.
    tray_.HandleActivation(QSystemTrayIcon::Context);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(clicks.count(), 1);

    // A disabled default item is not triggered, and no other item is run in its place.
    show->setEnabled(false);
    tray_.HandleActivation(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(exited.count(), 0);

    // Deleting the menu leaves the tray's pointer null rather than dangling; the last activation
    // must then do nothing.
    delete menu;
    EXPECT_EQ(tray_.PopupMenu(), nullptr);
    tray_.HandleActivation(QSystemTrayIcon::DoubleClick);
}

// With no tray the visibility request is still remembered while the system icon stays hidden. One
// tick after switching cycling on moves from frame 0 to frame 1.
TEST_F(TrayIconTest, KeepsItsStateWhereThereIsNoTray) {
    QMenu menu;
    tray_.SetPopupMenu(&menu);
    tray_.SetHint(QStringLiteral("Kavro Radio"));
    tray_.SetIconVisible(true);
    tray_.SetCycleIcons(true);
    tray_.AdvanceFrame();

    EXPECT_TRUE(tray_.IconVisible());
    EXPECT_EQ(tray_.Host(), TrayHost::None);
    EXPECT_FALSE(tray_.SystemIcon().isVisible());
    EXPECT_EQ(tray_.ShownFrame(), 1);
    EXPECT_EQ(tray_.SystemIcon().toolTip(), QStringLiteral("Kavro Radio"));
    EXPECT_EQ(tray_.PopupMenu(), &menu);

    tray_.SetIconVisible(false);
    EXPECT_FALSE(tray_.IconVisible());
}

TEST_F(TrayIconTest, HidesTheTaskbarButtonOnlyOfAVisibleOwner) {
    // The owner has not been shown yet, so nothing is hidden.
    tray_.HideTaskbarButton();
    EXPECT_FALSE(tray_.TaskbarButtonHidden());
    owner_.show();
    tray_.HideTaskbarButton();
    EXPECT_TRUE(tray_.TaskbarButtonHidden());
    EXPECT_TRUE(owner_.isVisible());
}

TEST(TrayArtwork, IsBuiltInWithTheSizesAndColoursDescribed) {
    const QList<QIcon> frames = LoadTrayFrames();
    ASSERT_EQ(frames.size(), 3);
    std::vector<QImage> images;
    for (const QIcon& frame : frames) {
        ASSERT_EQ(frame.availableSizes(),
                  (QList<QSize>{QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32)}));
        // Converted to ARGB32, so qAlpha reads unpremultiplied values whatever format the pixmap
        // used.
        images.push_back(frame.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32));
        // A mask: the border's corners let the panel show through.
        EXPECT_EQ(qAlpha(images.back().pixel(0, 0)), 0);
        // Centre opaque, corner clear: the frame is shaped rather than a filled square.
        EXPECT_EQ(qAlpha(images.back().pixel(8, 8)), 255);
    }
    // Each frame adds an arc to the one before: it keeps every pixel of it in
    // the waves' light teal, the skin's brightest track colour.
    auto wave_pixels = [](const QImage& image) {
        std::set<std::pair<int, int>> wave;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == qRgb(0x8A, 0xEB, 0xE0)) {
                    wave.insert({x, y});
                }
            }
        }
        return wave;
    };
    // The first frame has no waves at all, so each later frame's arcs are all its own.
    EXPECT_TRUE(wave_pixels(images[0]).empty());
    for (int i = 1; i < 3; ++i) {
        const auto before = wave_pixels(images[i - 1]);
        const auto after = wave_pixels(images[i]);
        EXPECT_GT(after.size(), before.size());
        // std::includes needs sorted ranges, which std::set iteration provides.
        EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
    }

    // Every panel size has frames drawn for it, not a smaller frame scaled up: a
    // rim of one whole pixel, clear corners, and waves that grow frame by frame.
    for (const int size : {22, 24, 32}) {
        SCOPED_TRACE(size);
        std::vector<QImage> drawn;
        for (int i = 0; i < 3; ++i) {
            // Compared as a pixmap holds them: premultiplied.
            const QImage file =
                QImage(QStringLiteral(":/icons/tray-frame-%1-%2.png").arg(i).arg(size))
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            ASSERT_EQ(file.size(), QSize(size, size));
            EXPECT_EQ(frames[i]
                          .pixmap(size, size)
                          .toImage()
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                      file);
            // Below half alpha rather than zero, which leaves room for a softened corner.
            EXPECT_LT(qAlpha(file.pixel(0, 0)), 128);
            // For size 22 this reads (11,0), (11,21) and (11,1). The top and bottom rims match and
            // are opaque, and the pixel just inside differs, which makes the rim exactly one pixel
            // thick.
            EXPECT_EQ(file.pixel(size / 2, 0), file.pixel(size / 2, size - 1));
            EXPECT_EQ(qAlpha(file.pixel(size / 2, 0)), 255);
            EXPECT_NE(file.pixel(size / 2, 0), file.pixel(size / 2, 1));
            drawn.push_back(file);
        }
        // Assumes equal sizes, which the assertion on each file guarantees.
        auto differing = [](const QImage& a, const QImage& b) {
            int count = 0;
            for (int y = 0; y < a.height(); ++y) {
                for (int x = 0; x < a.width(); ++x) {
                    count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
                }
            }
            return count;
        };
        EXPECT_GT(differing(drawn[0], drawn[1]), 0);
        // Frame 2 must differ from frame 0 more than frame 1 does, so the waves grow at this size
        // too.
        EXPECT_GT(differing(drawn[0], drawn[2]), differing(drawn[0], drawn[1]));
    }

    const QIcon program = LoadProgramIcon();
    for (const int size : {16, 32, 48, 64, 128}) {
        EXPECT_TRUE(program.availableSizes().contains(QSize(size, size))) << size;
    }
    const QImage icon32(QStringLiteral(":/icons/kavro-radio-32.png"));
    ASSERT_EQ(icon32.size(), QSize(32, 32));
    // colorCount is non-zero only for an indexed image, so these bounds together require a palette
    // of at most 16 colours.
    EXPECT_LE(icon32.colorCount(), 16);
    EXPECT_GT(icon32.colorCount(), 0);
}

}  // namespace
}  // namespace kavro
