// The program speaks the desktop's language. These run under en_US.UTF-8 (see
// CMakeLists.txt): every text the program writes itself is English there, while
// the Korean catalogue compiled into the program still holds the Korean texts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QXmlStreamReader>

#include "desktop/application.h"
#include "desktop/translations.h"
#include "fake_player.h"
#include "recording_message_boxes.h"
#include "test_http_server.h"
#include "ui/about_dialog.h"
#include "ui/hot_zone.h"
#include "ui/main_window.h"
#include "ui/station_picker.h"
#include "wait.h"

namespace kavro {
namespace {

// Hangul syllables, jamo and compatibility jamo.
bool HasHangul(const QString& text) {
    // Reads the text one UTF-16 unit at a time, which is enough because all three ranges lie below
    // 0x10000 and need no surrogate pairs. The loop returns at the first match, so "abc가" is true
    // at its fourth unit, and an empty text is false.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0xAC00 && u <= 0xD7A3) || (u >= 0x1100 && u <= 0x11FF) ||
            (u >= 0x3130 && u <= 0x318F)) {
            return true;
        }
    }
    return false;
}

// Gathers every text the program writes on its own: titles, the picker's text and button, the hot
// zones' tool tips, tray items, the about box and the failure box. None may be blank or hold
// Hangul, and a few must match exact English wording.
TEST(EnglishDesktopTest, TheProgramsOwnTextsAreEnglish) {
    // The locale is checked first, so a badly set environment fails here with LANG in the message
    // instead of as a string of Hangul failures.
    ASSERT_EQ(QLocale::system().language(), QLocale::English)
        << "the test runs under en_US.UTF-8; LANG is " << qgetenv("LANG").constData();
    // The recorder goes in before the window is built, because the failure box appears during the
    // first activation.
    test::RecordingMessageBoxes& boxes = test::InstallRecorder();
    // A list that cannot be had: the failure box is among the texts.
    test::TestHttpServer server(test::HttpAnswer(404, "missing"));
    test::FakePlayer player;
    MainWindow main(player, server.Url());
    // The spy is made before show() so that the first ActivationHandled is not missed.
    QSignalSpy handled(&main, &MainWindow::ActivationHandled);
    main.show();
    main.activateWindow();
    // The failure box is recorded before ActivationHandled is emitted, as the main window tests
    // show, so once this wait ends it is already in `boxes.shown`.
    ASSERT_TRUE(test::WaitUntil([&] { return handled.count() > 0; }));
    main.GripDoubleClicked();  // the about box
    const auto* about = main.findChild<AboutDialog*>();
    ASSERT_NE(about, nullptr);

    const StationPicker& picker = *main.Picker();
    QStringList texts{main.windowTitle(), picker.windowTitle(),
                      picker.StationCombo()->currentText(), picker.OpenButton()->text()};
    for (const HotZone* zone : main.findChildren<HotZone*>()) {
        texts.append(zone->toolTip());
    }
    // Separators are skipped because they carry no text and would fail the check against blank
    // texts.
    for (const QAction* item : main.TrayMenu()->actions()) {
        if (!item->isSeparator()) {
            texts.append(item->text());
        }
    }
    texts.append(about->windowTitle());
    // Labels with no text are left out for the same reason. Every button is taken, so a button
    // without text fails the test.
    for (const QLabel* label : about->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts.append(label->text());
        }
    }
    for (const QAbstractButton* button : about->findChildren<QAbstractButton*>()) {
        texts.append(button->text());
    }
    // There must be exactly one box, the download failure, and `constFirst()` below relies on it
    // being there.
    ASSERT_EQ(boxes.shown.size(), 1);
    for (const MessageBoxRequest& box : boxes.shown) {
        texts << box.caption << box.text;
    }

    // SCOPED_TRACE puts the offending text into any failure. trimmed() also catches a text made
    // only of spaces.
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.trimmed().isEmpty());
        EXPECT_FALSE(HasHangul(text));
    }
    // Worded for an English desktop, not left as placeholders.
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Choose a Station"));
    // The first tray action is taken to be the show item.
    EXPECT_EQ(main.TrayMenu()->actions().constFirst()->text(), QStringLiteral("&Show Radio"));
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Kavro Radio"));
    EXPECT_EQ(main.HomePageAction()->text(), QStringLiteral("Read Me"));
    EXPECT_TRUE(boxes.shown.constFirst().text.startsWith(
        QStringLiteral("The station list could not be fetched")));
}

// Loads the compiled catalogue from the ":/i18n" resource prefix. QTranslator tries "kavro-radio_"
// followed by the locale's UI language names and ends with ".qm", so a file named for ko_KR or for
// ko both match.
TEST(EnglishDesktopTest, TheKoreanCatalogueTravelsInsideTheProgram) {
    // No file beside the program: the catalogue is read from its resources.
    QTranslator korean;
    ASSERT_TRUE(korean.load(QLocale(QLocale::Korean, QLocale::SouthKorea),
                            QStringLiteral("kavro-radio"), QStringLiteral("_"),
                            QStringLiteral(":/i18n")));
    // The context has to be the one the text was extracted under. translate() gives an empty
    // string when the context or source is not found, and that empty string fails the comparison.
    EXPECT_EQ(korean.translate("kavro::TrayMenu", "&Show Radio"),
              QStringLiteral("라디오 보이기(&V)"));
    // The source must match character for character, including both "\r\n" pairs.
    EXPECT_EQ(korean.translate("StationListLoading",
                               "The station list could not be fetched from the server.\r\n\r\n"
                               "Please try again later."),
              QStringLiteral("방송국 목록을 서버에서 가져오기가 실패하였습니다.\r\n\r\n"
                             "잠시 후 다시 시도해보세요."));
    // English needs no catalogue of ours.
    EXPECT_FALSE(InstallTranslations(QLocale(QLocale::English, QLocale::UnitedStates))
                     .contains(QStringLiteral("kavro-radio")));
}

// Reads the .ts XML straight from the source tree, not the compiled catalogue, so every message's
// source and translation can be compared as text.
TEST(KoreanCatalogueTest, TheStationListHasOneNameEverywhere) {
    // Every Korean text about the station list calls it the same; two names read
    // as two things.
    QFile catalogue(QStringLiteral(KAVRO_SOURCE_DIR "/resources/translations/kavro-radio_ko.ts"));
    ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&catalogue);
    // In a .ts file each message's <source> comes before its <translation>, so `source` still
    // holds the matching source when the translation is read.
    QString source;
    int about_the_list = 0;
    while (!xml.atEnd()) {
        // Only start elements are handled. readElementText then reads on to the matching end
        // element.
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.name() == QLatin1String("translation")) {
            const QString translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            SCOPED_TRACE(source.toStdString());
            // The match ignores case, so "Station list" at the start of a sentence is counted too.
            if (source.contains(QLatin1String("station list"), Qt::CaseInsensitive)) {
                ++about_the_list;
                EXPECT_TRUE(translation.contains(QStringLiteral("방송국 목록")))
                    << translation.toStdString();
            }
            // This word is refused in every translation, not only in those whose source names the
            // station list.
            EXPECT_FALSE(translation.contains(QStringLiteral("리스트")))
                << translation.toStdString();
        }
    }
    // atEnd() also turns true on a parse error, so hasError() tells a broken file apart from a
    // file read to its end.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // At least five messages must be counted, so the test cannot pass on a file in which nothing
    // matched.
    EXPECT_GE(about_the_list, 5);
}

}  // namespace
}  // namespace kavro
