/*
 * Exercises the station picker that MainWindow owns. The tests cover its fixed layout, completion
 * as the user types in the editable combo, when Open is enabled, Enter, Esc and the close mark,
 * where the dialog opens, the smoothing of its title lettering, stepping to neighbouring stations
 * and the status label's tooltip. The fixture fills the combo directly, the way station-list
 * loading leaves it, under a window built with an empty list address. It then reads what reached
 * FakePlayer from its calls and what was reported from the recorded message boxes.
 */
#include "ui/station_picker.h"

#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include "desktop/application.h"
#include "desktop/skin_palette.h"
#include "fake_player.h"
#include "recording_message_boxes.h"
#include "ui/main_window.h"
#include "wait.h"

namespace kavro {
namespace {

// player_ is declared before main_, which is built with it; picker_ and combo_ are references into
// main_, so the declaration order is what makes them valid.
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override { boxes_ = &test::InstallRecorder(); }

    // Fills the combobox as the station-list loading leaves it.
    void Fill(const QList<std::pair<QString, QByteArray>>& stations) {
        // Each Fill starts from an empty combo. The prompt is set as the edit text, and the URL
        // bytes are stored as item data for Open to read.
        combo_.clear();
        combo_.setEditText(QStringLiteral("듣고자 하는 방송을 선택하세요"));
        for (const auto& [name, url] : stations) {
            combo_.addItem(name, url);
        }
        // QComboBox selects the first item added to an empty combo, so the index is reset
        // afterwards to leave no station chosen.
        combo_.setCurrentIndex(-1);
    }

    void Open() {
        main_.show();
        picker_.show();
        ASSERT_TRUE(test::WaitUntil([&] { return picker_.isVisible(); }));
    }

    // A station name typed as the user would, in the field.
    void Type(const QString& text) {
        // Each character goes as a press and release with Key_unknown and only text, so the line
        // edit inserts it as typed input and the completion runs after each one.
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
    // Before any filling, the field shows this text rather than the prompt; the next test sees it
    // too.
    EXPECT_EQ(combo_.currentText(), QStringLiteral("stationCombo"));
}

TEST_F(PickerTest, WithNoStationChosenOpenIsUnavailableAndThePickerStays) {
    const struct {
        const char* name;
        std::function<void()> leave;
    } cases[] = {
        {"the prompt", [] {}},
        {"typed text that begins no station", [&] { Type(QStringLiteral("Jazz")); }},
        {"a completion taken back",
         [&] {
             // "al" completes to Alpha; Backspace then removes the completion and leaves no
             // station selected.
             Type(QStringLiteral("al"));
             QTest::keyClick(combo_.lineEdit(), Qt::Key_Backspace);
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Fill({{QStringLiteral("Alpha"), "http://a/"}});
        Open();
        test.leave();
        ASSERT_EQ(combo_.currentIndex(), -1);
        EXPECT_FALSE(picker_.OpenButton()->isEnabled());
        // A click, Return in the combo and Return on the button must all leave the picker open and
        // the player untouched.
        picker_.OpenButton()->click();
        QTest::keyClick(&combo_, Qt::Key_Return);
        QTest::keyClick(picker_.OpenButton(), Qt::Key_Return);
        EXPECT_TRUE(picker_.isVisible());
        picker_.hide();
    }
    EXPECT_TRUE(boxes_->shown.isEmpty());
    EXPECT_TRUE(player_.calls.isEmpty());

    // Choosing one offers Open at once.
    Open();
    combo_.setCurrentIndex(0);
    EXPECT_TRUE(picker_.OpenButton()->isEnabled());
    picker_.OpenButton()->click();
    EXPECT_EQ(player_.calls, QStringList{QStringLiteral("url http://a/")});
}

TEST_F(PickerTest, OpenedBeforeTheFirstFillingHasNothingToOpenUntilTheListArrives) {
    Open();
    EXPECT_EQ(combo_.count(), 0);
    EXPECT_EQ(combo_.currentText(), QStringLiteral("stationCombo"));
    EXPECT_FALSE(picker_.OpenButton()->isEnabled());

    // The list arrives while the picker is open; a refilling takes the choice away.
    Fill({{QStringLiteral("Alpha"), "http://a/"}});
    combo_.setCurrentIndex(0);
    EXPECT_TRUE(picker_.OpenButton()->isEnabled());
    // Refilling resets the index to -1, so Open is disabled again while the picker stays open.
    Fill({{QStringLiteral("Beta"), "http://b/"}});
    EXPECT_FALSE(picker_.OpenButton()->isEnabled());
    EXPECT_TRUE(picker_.isVisible());
    EXPECT_TRUE(boxes_->shown.isEmpty());
}

TEST_F(PickerTest, TypingSelectsTheFirstStationInListOrderInAnyCase) {
    // Two names start with "Kavro", so the match must be the earlier one in list order, not the
    // better one.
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
    // Open plays the completed station and closes the picker.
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
    // The two items store their address data as different bytes; the test expects the player to be
    // given the same text for both.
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
    // The fake player refuses set_url with this message.
    player_.fail_set_url = QStringLiteral("Cannot open the address");
    picker_.OpenButton()->click();
    ASSERT_EQ(boxes_->shown.size(), 1);
    // The box shows the refusal with a full stop added, and the picker closes all the same.
    EXPECT_EQ(boxes_->shown[0].text, QStringLiteral("Cannot open the address."));
    EXPECT_FALSE(picker_.isVisible());
}

TEST_F(PickerTest, EnterOpensTheCompletedOrChosenStationAndEscCloses) {
    Fill({{QStringLiteral("Alpha"), "http://a/"}, {QStringLiteral("Kavro Lounge"), "http://k/"}});
    // A completion is opened by the first Enter, not taken as the end of typing.
    Open();
    Type(QStringLiteral("ka"));
    // A single Return opens the completed station; it does not stop at accepting the completion.
    QTest::keyClick(&combo_, Qt::Key_Return);
    EXPECT_FALSE(picker_.isVisible());
    EXPECT_EQ(player_.calls, QStringList{QStringLiteral("url http://k/")});

    // Reopened with that station still chosen, Enter opens it again.
    Open();
    // Key_Enter, the keypad key, opens just as Return does.
    QTest::keyClick(combo_.lineEdit(), Qt::Key_Enter);
    EXPECT_FALSE(picker_.isVisible());
    EXPECT_EQ(player_.calls.size(), 2);

    // Enter on the button opens as well; Esc closes and leaves playback alone.
    Open();
    QTest::keyClick(picker_.OpenButton(), Qt::Key_Return);
    EXPECT_FALSE(picker_.isVisible());
    EXPECT_EQ(player_.calls.size(), 3);
    // Esc closes the picker whether the combo or the button has focus, and plays nothing.
    for (QWidget* focus :
         {static_cast<QWidget*>(&combo_), static_cast<QWidget*>(picker_.OpenButton())}) {
        Open();
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_FALSE(picker_.isVisible());
    }
    EXPECT_EQ(player_.calls.size(), 3);
    EXPECT_TRUE(boxes_->shown.isEmpty());
}

TEST_F(PickerTest, TheCloseMarkClosesWithoutTouchingPlayback) {
    Fill({{QStringLiteral("Alpha"), "http://a/"}});
    Open();
    combo_.setCurrentIndex(0);
    // The click lands at (7, 8), inside the 15 by 17 mark.
    QTest::mouseClick(picker_.CloseMark(), Qt::LeftButton, {}, QPoint(7, 8));
    EXPECT_FALSE(picker_.isVisible());
    EXPECT_TRUE(player_.calls.isEmpty());
    // Closing keeps the chosen station selected.
    EXPECT_EQ(combo_.currentIndex(), 0);
}

TEST_F(PickerTest, EveryOpeningIsReadyForTypingANewName) {
    Fill({{QStringLiteral("Alpha"), "http://a/"}, {QStringLiteral("Beta"), "http://b/"}});
    Open();
    EXPECT_EQ(picker_.focusWidget(), &combo_);
    combo_.setCurrentIndex(0);
    picker_.OpenButton()->setFocus();
    picker_.OpenButton()->click();

    // Left with the button focused, and the last station's name in the field.
    Open();
    EXPECT_EQ(picker_.focusWidget(), &combo_);
    // The whole last name is selected, so typing replaces it: "b" then completes to Beta at index
    // 1.
    EXPECT_EQ(combo_.lineEdit()->selectedText(), QStringLiteral("Alpha"));
    Type(QStringLiteral("b"));
    EXPECT_EQ(combo_.currentIndex(), 1);
    EXPECT_EQ(combo_.currentText(), QStringLiteral("Beta"));
}

TEST_F(PickerTest, TheTitleStripsLetteringIsSmoothedAtEveryScale) {
    // Hangul drawn without smoothing at this size loses strokes ("송" read as
    // "솧"): the lettering must carry the in-between shades of smoothed outlines.
    ASSERT_EQ(QLocale::system().language(), QLocale::Korean);
    for (const qreal scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const QSize size = picker_.TitleBar()->size() * scale;
        QImage image(size, QImage::Format_RGB32);
        image.setDevicePixelRatio(scale);
        picker_.TitleBar()->render(&image);
        int ink = 0;
        int shades = 0;
        // The title strip's rows 1 to 15 are each one colour of the metal, left of
        // the close mark.
        for (int y = static_cast<int>(scale); y < static_cast<int>(16 * scale); ++y) {
            // The expected background colour of each logical row comes from the skin's face rows.
            const QRgb metal = skin::FaceRow(static_cast<int>(y / scale)).rgb();
            for (int x = 0; x < static_cast<int>(255 * scale); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (pixel == QColor(skin::kInk).rgb()) {
                    ++ink;
                } else if (pixel != metal) {
                    ++shades;
                }
            }
        }
        EXPECT_GT(ink, 0);
        // Pixels that are neither exact ink nor the row's metal colour count as shades; 200 ink
        // pixels, for example, need more than 100 of them.
        EXPECT_GT(shades, ink / 2);
    }
}

TEST_F(PickerTest, OpensBesideTheStripNeverOverItThenWhereLeft) {
    const QRect work_area = main_.screen()->availableGeometry();
    // The strip where it starts, in the middle of the screen, where the picker
    // would otherwise open centred over it.
    main_.move(work_area.center() - QPoint(132, 10));
    Open();
    EXPECT_TRUE(work_area.contains(picker_.frameGeometry()));
    EXPECT_FALSE(picker_.frameGeometry().intersects(main_.frameGeometry()));
    EXPECT_EQ(picker_.parentWidget(), &main_);

    // Dragging the skin moves the dialog; the next opening keeps the place.
    const QPoint start = picker_.pos();
    // A right-button drag on the title strip from (100, 70) to (130, 90) moves the dialog by the
    // same (30, 20).
    QTest::mousePress(picker_.TitleBar(), Qt::RightButton, {}, QPoint(100, 70));
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 90),
                     picker_.TitleBar()->mapToGlobal(QPointF(130, 90)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(picker_.TitleBar(), &move);
    QTest::mouseRelease(picker_.TitleBar(), Qt::RightButton, {}, QPoint(130, 90));
    EXPECT_EQ(picker_.pos(), start + QPoint(30, 20));
    const QPoint left_at = picker_.pos();
    picker_.hide();
    Open();
    EXPECT_EQ(picker_.pos(), left_at);

    // The strip moved to where the picker was left: the picker steps aside.
    picker_.hide();
    // The strip is put where the picker was left, so the remembered place would now overlap it.
    main_.move(left_at);
    Open();
    EXPECT_FALSE(picker_.frameGeometry().intersects(main_.frameGeometry()));
}

}  // namespace
}  // namespace kavro

namespace kavro {
namespace {

// Fill leaves the index at -1, so the first step forward plays A. Then forward gives B, back gives
// A, back again wraps to C, and forward wraps to A.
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
    // The tooltip is markup; it is turned into plain text here so the checks compare what the user
    // reads.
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
    // While the stream is starting, the tooltip shows only the name the list gave the station.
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
    // With the title cleared and Ready reported with an error, the second line becomes "Cannot
    // play:" followed by the player's error.
    player_.last_error = QStringLiteral("Not Found (404)");
    player_.Report(PlayState::Ready);
    EXPECT_EQ(status.toolTip(), QStringLiteral("Alpha FM\nCannot play: Not Found (404)"));
}

}  // namespace
}  // namespace kavro
