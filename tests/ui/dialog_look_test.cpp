// The dialogs and message boxes as one family with the strip: its palette, its
// icon, transient for it (stacked above the always-on-top strip) and beside it.
#include "desktop/dialog_look.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "desktop/application.h"
#include "desktop/skin_palette.h"
#include "fake_player.h"
#include "kavro_config.h"
#include "recording_message_boxes.h"
#include "test_http_server.h"
#include "ui/about_dialog.h"
#include "ui/hot_zone.h"
#include "ui/main_window.h"
#include "ui/recent_songs_window.h"
#include "ui/station_list_dialog.h"
#include "wait.h"

namespace kavro {
namespace {

// Takes the addresses the program asks the desktop to open.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    // Must be a slot: QDesktopServices::setUrlHandler reaches it by the name "Open", which the moc
    // include at the end makes available.
    void Open(const QUrl& url) { opened.append(url); }
};

TEST(BesidePosition, PutsTheWindowClearOfTheStripAndInsideTheWorkArea) {
    const QRect work(0, 0, 1280, 994);
    const QSize dialog(300, 200);
    const struct {
        const char* name;
        QRect strip;
        QSize dialog;
        QPoint expected;
    } cases[] = {
        {"centred strip: centred under it", {508, 487, 264, 20}, dialog, {490, 513}},
        {"strip at the bottom: over it", {508, 974, 264, 20}, dialog, {490, 768}},
        {"strip in the top-left corner: under it, at the edge", {0, 0, 264, 20}, dialog, {0, 26}},
        {"strip at the right edge: under it, kept on the screen",
         {1016, 300, 264, 20},
         dialog,
         {980, 326}},
        {"too tall for above or below: to the right", {100, 400, 264, 20}, {300, 600}, {370, 394}},
        {"too tall, strip at the right: to the left", {1016, 400, 264, 20}, {300, 600}, {710, 394}},
        {"larger than the screen: kept at its top-left", {508, 487, 264, 20}, {1300, 1000}, {0, 0}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const QPoint at = BesidePosition(test.strip, test.dialog, work);
        EXPECT_EQ(at, test.expected);
        // Containment is only checked for boxes that can fit in the work area; the oversized case
        // only pins the top-left corner.
        if (test.dialog.width() <= work.width() && test.dialog.height() <= work.height()) {
            EXPECT_TRUE(work.contains(QRect(at, test.dialog)));
        }
    }
}

class DialogFamilyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh recorder, so shown starts empty.
        boxes_ = &test::InstallRecorder();
        main_.show();
        main_.activateWindow();
        // The strip must have finished its own activation before dialogs are opened beside it.
        ASSERT_TRUE(test::WaitUntil([&] { return activated_.count() == 1; }));
        // Centred, as the strip starts: where a centred dialog would cover it.
        const QRect work = main_.screen()->availableGeometry();
        // 132 and 10 are half the strip's 264 x 20, as in the BesidePosition cases.
        main_.move(work.center() - QPoint(132, 10));
    }

    // One of the family: the strip's palette, no minimise button, transient for
    // the strip and clear of it.
    void ExpectOfTheFamily(QWidget& window) {
        EXPECT_EQ(window.palette().color(QPalette::Window), QColor(skin::kFaceTop));
        EXPECT_EQ(window.palette().color(QPalette::ButtonText), QColor(skin::kInk));
        EXPECT_EQ(window.palette().color(QPalette::Highlight), QColor(skin::kAccent));
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::CustomizeWindowHint));
        EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        ASSERT_NE(window.windowHandle(), nullptr);
        EXPECT_EQ(window.windowHandle()->transientParent(), main_.windowHandle());
        EXPECT_FALSE(window.frameGeometry().intersects(main_.frameGeometry()));
        EXPECT_TRUE(main_.screen()->availableGeometry().contains(window.frameGeometry()));
    }

    test::RecordingMessageBoxes* boxes_ = nullptr;
    // player_ and server_ are declared before main_, which is built from them, and activated_
    // after main_, which it watches; members are built in this order.
    test::FakePlayer player_;
    test::TestHttpServer server_{test::HttpAnswer(200, QByteArray("A|http://a/\n"))};
    MainWindow main_{player_, server_.Url()};
    QSignalSpy activated_{&main_, &MainWindow::ActivationHandled};
};

TEST_F(DialogFamilyTest, MessageBoxesBelongToTheStrip) {
    for (const MessageModality modality : {MessageModality::Application, MessageModality::None}) {
        SCOPED_TRACE(static_cast<int>(modality));
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        // The poll runs in the event loop while Show is in progress. It checks the first visible
        // QMessageBox and clicks OK, and seen keeps a box that is still closing from being checked
        // twice.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (box == nullptr || !box->isVisible() || seen) {
                    continue;
                }
                seen = true;
                EXPECT_EQ(box->parentWidget(), &main_);
                ExpectOfTheFamily(*box);
                box->button(QMessageBox::Ok)->click();
            }
        });
        poll.start();
        DesktopMessageBoxes().Show({QStringLiteral("Kavro Radio"),
                                    QStringLiteral("The stream holds no sound."),
                                    MessageIcon::Error, modality});
        // Holds only if the box appeared and was handled before Show returned.
        EXPECT_TRUE(seen);
    }
}

TEST_F(DialogFamilyTest, TheStationListDialogBelongsToTheStrip) {
    // A parent is given, so the dialog should still come out transient for the strip and beside
    // it.
    StationListDialog dialog(QStringLiteral("/tmp/stations.txt"), &main_);
    dialog.show();
    ASSERT_TRUE(test::WaitUntil([&] { return dialog.isVisible(); }));
    ExpectOfTheFamily(dialog);
}

TEST_F(DialogFamilyTest, TheWindowOfEveryRecentSongBelongsToTheStrip) {
    main_.ShowAllSongs();
    // ShowAllSongs makes the songs window a child of the strip, which is how findChild reaches it.
    auto* songs = main_.findChild<RecentSongsWindow*>();
    ASSERT_NE(songs, nullptr);
    ASSERT_TRUE(test::WaitUntil([&] { return songs->isVisible(); }));
    ExpectOfTheFamily(*songs);
}

TEST_F(DialogFamilyTest, TheAboutBoxShowsTheProgramItsKeysAndItsReadMe) {
    // Double-clicking the grip zone opens the about box.
    QTest::mouseDClick(main_.GripZone(), Qt::LeftButton, {}, QPoint(5, 10));
    auto* about = main_.findChild<AboutDialog*>();
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(test::WaitUntil([&] { return about->isVisible(); }));
    ExpectOfTheFamily(*about);
    // Not a message box any more, and the strip is not blocked by it.
    EXPECT_TRUE(boxes_->shown.isEmpty());
    EXPECT_FALSE(about->isModal());

    // Korean on a Korean desktop, with the program's icon and version.
    EXPECT_EQ(about->windowTitle(), QStringLiteral("Kavro Radio 정보"));
    const auto* icon = about->findChild<QLabel*>(QStringLiteral("aboutIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    QStringList texts;
    for (const QLabel* label : about->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    const QString all = texts.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QLatin1String(config::kVersion)));
    for (const char* key : {"X", "Ctrl+C", "Enter", "Esc"}) {
        // The key names must be whole label texts, since contains on a list matches whole entries
        // only.
        EXPECT_TRUE(texts.contains(QLatin1String(key))) << key;
    }
    EXPECT_TRUE(all.contains(QStringLiteral("음량"))) << all.toStdString();

    // The read-me opens through the desktop, from the box and from the tray.
    OpenedUrls urls;
    // Only file addresses are caught, and the handler is removed again, so later tests reach the
    // desktop as before.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "Open");
    ASSERT_TRUE(about->ReadmeButton()->isEnabled());
    about->ReadmeButton()->click();
    main_.HomePageAction()->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(urls.opened.size(), 2);
    // The button and the tray action must open the same read-me.
    EXPECT_EQ(urls.opened[0], urls.opened[1]);
    EXPECT_TRUE(urls.opened[0].isLocalFile());
    QFile readme(urls.opened[0].toLocalFile());
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_TRUE(readme.readLine().startsWith("# Kavro Radio"));

    // A second double-click brings back the same box.
    about->hide();
    QTest::mouseDClick(main_.GripZone(), Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_TRUE(about->isVisible());
    // The second double-click shows the kept dialog again, so the strip never holds more than one.
    EXPECT_EQ(main_.findChildren<AboutDialog*>().size(), 1);
}

}  // namespace
}  // namespace kavro

#include "dialog_look_test.moc"
