#include "ui/station_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include "desktop/application.h"
#include "fake_player.h"
#include "recording_message_boxes.h"
#include "ui/main_window.h"
#include "wait.h"

namespace kavro {
namespace {

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override { boxes_ = &test::InstallRecorder(); }

    // Fills the combobox as the station-list loading leaves it.
    void Fill(const QList<std::pair<QString, QByteArray>>& stations) {
        combo_.clear();
        combo_.setEditText(QStringLiteral("듣고자 하는 방송을 선택하세요"));
        for (const auto& [name, url] : stations) {
            combo_.addItem(name, url);
        }
        combo_.setCurrentIndex(-1);
    }

    void Open() {
        main_.show();
        picker_.show();
        ASSERT_TRUE(test::WaitUntil([&] { return picker_.isVisible(); }));
    }

    // A station name typed as the user would, in the field.
    void Type(const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(combo_.lineEdit(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(combo_.lineEdit(), &release);
        }
    }

    test::RecordingMessageBoxes* boxes_ = nullptr;
    test::FakePlayer player_;
    MainWindow main_{player_, QUrl()};
    StationPicker& picker_ = *main_.Picker();
    QComboBox& combo_ = *picker_.StationCombo();
};

TEST_F(PickerTest, IsASmallBorderlessDialogWithItsControlsInPlace) {
    EXPECT_TRUE(picker_.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(picker_.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(picker_.isModal());
    EXPECT_EQ(picker_.size(), QSize(275, 79));
    EXPECT_EQ(picker_.windowTitle(), QStringLiteral("방송국 선택"));
    EXPECT_EQ(combo_.geometry(), QRect(16, 39, 189, 21));
    EXPECT_EQ(picker_.OpenButton()->geometry(), QRect(207, 39, 51, 21));
    EXPECT_EQ(picker_.OpenButton()->text(), QStringLiteral("열기"));
    EXPECT_EQ(picker_.CloseMark()->geometry(), QRect(258, 0, 15, 17));
    EXPECT_TRUE(combo_.isEditable());
    EXPECT_EQ(combo_.maxVisibleItems(), 8);
    EXPECT_EQ(combo_.currentText(), QStringLiteral("stationCombo"));
}

TEST_F(PickerTest, OpenWithNothingSelectedReportsTheIndexErrorOverTheOpenDialog) {
    Fill({{QStringLiteral("Alpha"), "http://a/"}});
    Open();
    bool open_during_report = false;
    boxes_->on_show = [&](const MessageBoxRequest&) { open_during_report = picker_.isVisible(); };
    picker_.OpenButton()->click();

    ASSERT_EQ(boxes_->shown.size(), 1);
    EXPECT_EQ(boxes_->shown[0],
              (MessageBoxRequest{QStringLiteral("Kavro Radio"),
                                 QStringLiteral("List index out of bounds (-1)"),
                                 MessageIcon::Error, MessageModality::Application}));
    EXPECT_TRUE(open_during_report);
    EXPECT_FALSE(picker_.isVisible());
    EXPECT_TRUE(player_.calls.isEmpty());
}

TEST_F(PickerTest, OpenedBeforeTheFirstFillingHasNothingToOpen) {
    Open();
    EXPECT_EQ(combo_.count(), 0);
    EXPECT_EQ(combo_.currentText(), QStringLiteral("stationCombo"));
    picker_.OpenButton()->click();
    ASSERT_EQ(boxes_->shown.size(), 1);
    EXPECT_EQ(boxes_->shown[0].text, QStringLiteral("List index out of bounds (-1)"));
    EXPECT_TRUE(player_.calls.isEmpty());
}

TEST_F(PickerTest, TypingSelectsTheFirstStationInListOrderInAnyCase) {
    Fill({{QStringLiteral("Jazz Radio"), "http://j/"},
          {QStringLiteral("Kavro Lounge"), "http://k1/"},
          {QStringLiteral("Kavro Beats"), "http://k2/"},
          {QStringLiteral("한국 방송"), "http://\xc7\xd1/"}});
    Open();
    const struct {
        const char* name;
        QString typed;
        int selected;
    } cases[] = {
        {"lower case", QStringLiteral("ka"), 1},
        {"upper case", QStringLiteral("KAVRO"), 1},
        {"more letters pick a later one", QStringLiteral("kavro b"), 2},
        {"Hangul", QStringLiteral("한"), 3},
        {"no station begins so", QStringLiteral("xyz"), -1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        combo_.lineEdit()->clear();
        combo_.setCurrentIndex(-1);
        Type(test.typed);
        EXPECT_EQ(combo_.currentIndex(), test.selected);
        if (test.selected >= 0) {
            EXPECT_EQ(combo_.currentText(), combo_.itemText(test.selected));
            // The completed remainder is highlighted, so typing on replaces it.
            EXPECT_EQ(combo_.lineEdit()->selectedText(),
                      combo_.itemText(test.selected).mid(test.typed.size()));
        }
    }

    combo_.lineEdit()->clear();
    Type(QStringLiteral("kavro b"));
    picker_.OpenButton()->click();
    EXPECT_EQ(player_.calls, QStringList{QStringLiteral("url http://k2/")});
    EXPECT_FALSE(picker_.isVisible());
    EXPECT_TRUE(boxes_->shown.isEmpty());
}

TEST_F(PickerTest, BackspaceLeavesNoStationSelected) {
    Fill({{QStringLiteral("Kavro Lounge"), "http://k1/"}});
    Open();
    Type(QStringLiteral("ka"));
    ASSERT_EQ(combo_.currentIndex(), 0);
    QTest::keyClick(combo_.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(combo_.currentIndex(), -1);
    // Completion showed the station's own spelling; Backspace took the remainder.
    EXPECT_EQ(combo_.currentText(), QStringLiteral("Ka"));
    picker_.OpenButton()->click();
    ASSERT_EQ(boxes_->shown.size(), 1);
    EXPECT_EQ(boxes_->shown[0].text, QStringLiteral("List index out of bounds (-1)"));
}

TEST_F(PickerTest, ReopeningShowsTheLastStationStillSelectedAndOpensItAgain) {
    Fill({{QStringLiteral("Alpha"), "http://a/"}, {QStringLiteral("Beta"), "http://b/"}});
    Open();
    combo_.setCurrentIndex(1);
    picker_.OpenButton()->click();
    ASSERT_FALSE(picker_.isVisible());

    Open();
    EXPECT_EQ(combo_.currentIndex(), 1);
    EXPECT_EQ(combo_.currentText(), QStringLiteral("Beta"));
    picker_.OpenButton()->click();
    EXPECT_EQ(player_.calls,
              (QStringList{QStringLiteral("url http://b/"), QStringLiteral("url http://b/")}));
}

TEST_F(PickerTest, TheAddressIsShownAsTextBeforeThePlayerGetsIt) {
    Fill({{QStringLiteral("CP949"), "http://r.example/\xb9\xe6\xbc\xdb"},
          {QStringLiteral("UTF-8"), QStringLiteral("http://r.example/방송").toUtf8()}});
    Open();
    combo_.setCurrentIndex(0);
    picker_.OpenButton()->click();
    Open();
    combo_.setCurrentIndex(1);
    picker_.OpenButton()->click();
    EXPECT_EQ(player_.calls, (QStringList{QStringLiteral("url http://r.example/방송"),
                                          QStringLiteral("url http://r.example/방송")}));
}

TEST_F(PickerTest, ARefusedAddressIsReportedAndTheDialogClosesAllTheSame) {
    Fill({{QStringLiteral("Alpha"), "http://a/"}});
    Open();
    combo_.setCurrentIndex(0);
    player_.fail_set_url = QStringLiteral("Cannot open the address");
    picker_.OpenButton()->click();
    ASSERT_EQ(boxes_->shown.size(), 1);
    EXPECT_EQ(boxes_->shown[0].text, QStringLiteral("Cannot open the address."));
    EXPECT_FALSE(picker_.isVisible());
}

TEST_F(PickerTest, EnterOpensOnlyFromTheButtonAndEscNeverCloses) {
    Fill({{QStringLiteral("Alpha"), "http://a/"}});
    Open();
    combo_.setCurrentIndex(0);

    QTest::keyClick(combo_.lineEdit(), Qt::Key_Return);
    QTest::keyClick(&picker_, Qt::Key_Escape);
    QTest::keyClick(combo_.lineEdit(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(picker_.isVisible());
    EXPECT_TRUE(player_.calls.isEmpty());

    QTest::keyClick(picker_.OpenButton(), Qt::Key_Return);
    EXPECT_FALSE(picker_.isVisible());
    EXPECT_EQ(player_.calls, QStringList{QStringLiteral("url http://a/")});
}

TEST_F(PickerTest, TheCloseMarkClosesWithoutTouchingPlayback) {
    Fill({{QStringLiteral("Alpha"), "http://a/"}});
    Open();
    combo_.setCurrentIndex(0);
    QTest::mouseClick(picker_.CloseMark(), Qt::LeftButton, {}, QPoint(7, 8));
    EXPECT_FALSE(picker_.isVisible());
    EXPECT_TRUE(player_.calls.isEmpty());
    EXPECT_EQ(combo_.currentIndex(), 0);
}

TEST_F(PickerTest, FocusGoesToTheListFirstThenToWhicheverControlHeldIt) {
    // The control that takes the focus when the dialog becomes active.
    Open();
    EXPECT_EQ(picker_.focusWidget(), &combo_);

    picker_.OpenButton()->setFocus();
    picker_.CloseMarkClicked();
    picker_.reject();
    Open();
    EXPECT_EQ(picker_.focusWidget(), picker_.OpenButton());
}

TEST_F(PickerTest, FirstShowingIsCentredOnTheMainWindowsMonitorThenWhereLeft) {
    Open();
    const QRect monitor = main_.screen()->geometry();
    EXPECT_EQ(picker_.pos(), QPoint(monitor.left() + (monitor.width() - 275) / 2,
                                    monitor.top() + (monitor.height() - 79) / 2));

    // Dragging the skin moves the dialog; the next opening keeps the place.
    const QPoint start = picker_.pos();
    QTest::mousePress(picker_.TitleBar(), Qt::RightButton, {}, QPoint(100, 70));
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 50),
                     picker_.TitleBar()->mapToGlobal(QPointF(130, 50)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(picker_.TitleBar(), &move);
    QTest::mouseRelease(picker_.TitleBar(), Qt::RightButton, {}, QPoint(130, 50));
    EXPECT_EQ(picker_.pos(), start + QPoint(30, -20));
    const QPoint left_at = picker_.pos();
    picker_.hide();
    Open();
    EXPECT_EQ(picker_.pos(), left_at);
}

}  // namespace
}  // namespace kavro

namespace kavro {
namespace {

TEST_F(PickerTest, NeighboursPlayInListOrderAndWrapRound) {
    Fill({{QStringLiteral("A"), "http://a/"},
          {QStringLiteral("B"), "http://b/"},
          {QStringLiteral("C"), "http://c/"}});
    const struct {
        int step;
        const char* played;
    } steps[] = {{+1, "url http://a/"},
                 {+1, "url http://b/"},
                 {-1, "url http://a/"},
                 {-1, "url http://c/"},
                 {+1, "url http://a/"}};
    QStringList expected;
    for (const auto& step : steps) {
        picker_.PlayNeighbour(step.step);
        expected.append(QString::fromLatin1(step.played));
    }
    EXPECT_EQ(player_.calls, expected);
    EXPECT_EQ(combo_.currentIndex(), 0);
    EXPECT_EQ(picker_.ChosenName(), QStringLiteral("A"));

    // From nothing selected, backwards starts at the end.
    combo_.setCurrentIndex(-1);
    picker_.PlayNeighbour(-1);
    EXPECT_EQ(player_.calls.last(), QStringLiteral("url http://c/"));
}

// The tooltip as the user reads it: it is handed over as markup that shows the
// plain text.
struct ShownTooltip {
    const QLabel& label;
    QString toolTip() const {
        QTextDocument document;
        document.setHtml(label.toolTip());
        return document.toPlainText();
    }
};

TEST_F(PickerTest, TheStatusDisplaysTooltipTellsWhatIsPlaying) {
    Fill({{QStringLiteral("Alpha FM"), "http://a/"}});
    combo_.setCurrentIndex(0);
    picker_.OpenButton()->click();
    const ShownTooltip status{*main_.StatusLabel()};
    player_.Report(PlayState::Transitioning);
    EXPECT_EQ(status.toolTip(), QStringLiteral("Alpha FM"));

    player_.title = QStringLiteral("Artist - Song");
    Q_EMIT player_.NowPlayingChange();
    EXPECT_EQ(status.toolTip(), QStringLiteral("Alpha FM\nArtist - Song"));

    // The stream's own name does not replace the one the list gave the station.
    player_.station_name = QStringLiteral("Alpha on air");
    Q_EMIT player_.NowPlayingChange();
    EXPECT_EQ(status.toolTip(), QStringLiteral("Alpha FM\nArtist - Song"));

    player_.title.clear();
    player_.last_error = QStringLiteral("Not Found (404)");
    player_.Report(PlayState::Ready);
    EXPECT_EQ(status.toolTip(), QStringLiteral("Alpha FM\nCannot play: Not Found (404)"));
}

}  // namespace
}  // namespace kavro
