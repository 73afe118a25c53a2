// Station names, addresses and stream titles come from outside the program. Every
// widget that shows them must show the characters as they are: markup in them
// draws no picture and makes no link.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include "desktop/application.h"
#include "desktop/message_box.h"
#include "desktop/tray_icon.h"
#include "fake_player.h"
#include "recording_message_boxes.h"
#include "ui/main_window.h"
#include "ui/station_picker.h"
#include "wait.h"

namespace kavro {
namespace {

// A name that is nothing but an image tag: rendered as markup it would load a picture and show no
// text, so any rendering of it fails the text comparisons below.
const QString kHostileName = QStringLiteral(R"(<img src="file:///etc/hostname">)");
// An address that mixes an image tag and a link. It is used wherever outside text is quoted inside
// a longer message, so the markup sits after plain prose.
const QString kHostileAddress =
    QStringLiteral(R"(<img src=/tmp/x.png><a href="file:///etc/passwd">click</a>)");

// What a tooltip or label shows of `text`: Qt renders anything that looks like
// markup as markup, so a plain-text reading of the rendered document is what the
// user reads.
QString Rendered(const QString& text, Qt::TextFormat format = Qt::AutoText) {
    // For AutoText, the same Qt::mightBeRichText guess that labels and tooltips make decides
    // whether the text is parsed as HTML. A string with no tag-like start comes back exactly as
    // given.
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) {
        return text;
    }
    // Parsing the text as HTML and reading it back as plain text drops the tags. kHostileName then
    // no longer equals itself unless the widget escaped it first.
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Whether rendering `text` would load a picture or offer a link.
bool HasImageOrLink(const QString& text, Qt::TextFormat format = Qt::AutoText) {
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) {
        return false;
    }
    QTextDocument document;
    document.setHtml(text);
    // Read back as HTML, escaped markup stays text, so an img or anchor tag here means live markup
    // reached the widget.
    const QString html = document.toHtml();
    return html.contains(QLatin1String("<img"), Qt::CaseInsensitive) ||
           html.contains(QLatin1String("<a "), Qt::CaseInsensitive);
}

// Each case selects a list row, plays it, sets what the fake player reports and emits
// NowPlayingChange, so the status label rebuilds its tooltip from those values.
TEST(OutsideText, TheStatusTooltipShowsNamesAndTitlesAsTyped) {
    test::InstallRecorder();
    test::FakePlayer player;
    MainWindow main_window(player, QUrl());
    QComboBox& list = *main_window.Picker()->StationCombo();
    list.addItem(kHostileName, QByteArray("http://127.0.0.1:9/"));
    // A station the list leaves unnamed goes by the stream's own name.
    list.addItem(QString(), QByteArray("http://127.0.0.1:9/unnamed"));

    // list_item is the combo row to play. station, title and error are the player's reports. shown
    // is the text a user reads: the station, then a newline and the title or "Cannot play: " with
    // the error.
    const struct {
        const char* name;
        int list_item;
        QString station;
        QString title;
        QString error;
        QString shown;
    } cases[] = {
        {"a list name that looks like a picture", 0, {}, {}, {}, kHostileName},
        {"a stream title with a link",
         1,
         QStringLiteral("A & B"),
         kHostileAddress,
         {},
         QStringLiteral("A & B\n") + kHostileAddress},
        {"an error that quotes the address",
         1,
         QStringLiteral("<b>Bold</b> FM"),
         {},
         QStringLiteral("Not a stream address: ") + kHostileAddress,
         QStringLiteral("<b>Bold</b> FM\nCannot play: Not a stream address: ") + kHostileAddress},
        {"an entity stays an entity",
         1,
         QStringLiteral("Rock &lt;3"),
         QStringLiteral("a  b"),
         {},
         QStringLiteral("Rock &lt;3\na  b")},
    };
    // In the third case the shown text is "<b>Bold</b> FM", a newline, "Cannot play: Not a stream
    // address: " and the address. The station's tags must stay literal even though the error line
    // follows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Playing the selected row makes it current before the player's values change. Row 1 has
        // no name, so the player's station name stands in for it.
        list.setCurrentIndex(c.list_item);
        main_window.Picker()->PlaySelected();
        player.station_name = c.station;
        player.title = c.title;
        player.last_error = c.error;
        Q_EMIT player.NowPlayingChange();
        const QString tooltip = main_window.StatusLabel()->toolTip();
        // The raw tooltip is printed on failure, which shows whether and how it was escaped.
        EXPECT_EQ(Rendered(tooltip), c.shown) << qPrintable(tooltip);
        EXPECT_FALSE(HasImageOrLink(tooltip)) << qPrintable(tooltip);
    }
}

// A 4096-character title must come out as 99 characters plus one ellipsis (U+2026), 100 in all,
// after the station line.
TEST(OutsideText, TheStatusTooltipElidesALongTitle) {
    test::InstallRecorder();
    test::FakePlayer player;
    MainWindow main_window(player, QUrl());
    player.station_name = QStringLiteral("Station");
    player.title = QString(4096, QLatin1Char('x'));
    Q_EMIT player.NowPlayingChange();
    const QString shown = Rendered(main_window.StatusLabel()->toolTip());
    EXPECT_EQ(shown, QStringLiteral("Station\n") + QString(99, QLatin1Char('x')) + QChar(0x2026));
}

TEST(OutsideText, ThePickerListsNamesAsTyped) {
    test::InstallRecorder();
    test::FakePlayer player;
    MainWindow main_window(player, QUrl());
    QComboBox& list = *main_window.Picker()->StationCombo();
    list.addItem(kHostileName, QByteArray("http://127.0.0.1:9/"));
    list.setCurrentIndex(0);
    EXPECT_EQ(list.currentText(), kHostileName);
    // The drop-down's items are drawn by the view's delegate as display text.
    const QModelIndex item = list.view()->model()->index(0, 0);
    EXPECT_EQ(item.data(Qt::DisplayRole).toString(), kHostileName);
}

// The desktop's message boxes, shown for real: the box open on screen is read and
// closed from a timer, as a user would read and press OK.
class DesktopBoxTest : public ::testing::Test {
protected:
    // Seen keeps what the box reports and what its inner label reports, because the label's own
    // format and link setting decide what is drawn.
    struct Seen {
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        Qt::TextInteractionFlags interaction;
        QString label_text;
        Qt::TextFormat label_format = Qt::AutoText;
        bool open_external_links = false;
    };

    // Returns the first visible message box among top-level windows, or nullptr when none is open
    // yet.
    static QMessageBox* OpenBox() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (box != nullptr && box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    }

    // The 10 ms timer runs while Show waits on the box. The first poll that finds one records it
    // once, guarded by read, then presses OK so Show can return. If no poll ever sees a box, read
    // stays false and the test fails.
    Seen ShowAndRead(const MessageBoxRequest& request) {
        Seen seen;
        bool read = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QMessageBox* box = OpenBox();
            if (box == nullptr || read) {
                return;
            }
            read = true;
            seen.text = box->text();
            seen.format = box->textFormat();
            seen.interaction = box->textInteractionFlags();
            // qt_msgbox_label is the object name Qt gives the box's text label. If it is not
            // found, the label fields keep their defaults and the label checks fail.
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                seen.label_text = label->text();
                seen.label_format = label->textFormat();
                seen.open_external_links = label->openExternalLinks();
            }
            box->button(QMessageBox::Ok)->click();
        });
        poll.start();
        DesktopMessageBoxes().Show(request);
        EXPECT_TRUE(read);
        return seen;
    }
};

TEST_F(DesktopBoxTest, ShowsAnAddressWithMarkupAsPlainTextWithoutLinks) {
    // Both modalities must give the same plain-text box with no link interaction.
    for (const MessageModality modality : {MessageModality::Application, MessageModality::None}) {
        SCOPED_TRACE(static_cast<int>(modality));
        const QString text =
            QStringLiteral("Not a stream address: ") + kHostileAddress + QLatin1Char('.');
        const Seen seen =
            ShowAndRead({QStringLiteral("Kavro Radio"), text, MessageIcon::Error, modality});
        EXPECT_EQ(seen.text, text);
        EXPECT_EQ(seen.format, Qt::PlainText);
        EXPECT_EQ(seen.label_text, text);
        EXPECT_EQ(seen.label_format, Qt::PlainText);
        EXPECT_EQ(Rendered(seen.label_text, seen.label_format), text);
        EXPECT_FALSE(HasImageOrLink(seen.label_text, seen.label_format));
        // The interaction flags are checked too, so links stay unreachable by mouse or keyboard
        // whatever the format.
        EXPECT_FALSE(seen.interaction.testFlag(Qt::LinksAccessibleByMouse));
        EXPECT_FALSE(seen.interaction.testFlag(Qt::LinksAccessibleByKeyboard));
    }
}

// Opening fails with the fake player's fail_set_url message. Exactly one box must be recorded,
// carrying the address unescaped and followed by a full stop.
TEST(OutsideText, TheNotAStreamAddressReportCarriesTheAddressAsTyped) {
    test::RecordingMessageBoxes& boxes = test::InstallRecorder();
    test::FakePlayer player;
    MainWindow main_window(player, QUrl());
    QComboBox& list = *main_window.Picker()->StationCombo();
    list.addItem(kHostileName, kHostileAddress.toUtf8());
    list.setCurrentIndex(0);
    player.fail_set_url = QStringLiteral("Not a stream address: ") + kHostileAddress;
    main_window.Picker()->OpenButton()->click();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("Not a stream address: ") + kHostileAddress + QLatin1Char('.'));
}

TEST(OutsideText, TheTrayHintIsPlainTextForEveryHost) {
    const QString hint = QStringLiteral("Kavro Radio ") + kHostileName;
    for (const TrayHost host : {TrayHost::None, TrayHost::XEmbed, TrayHost::StatusNotifierItem}) {
        SCOPED_TRACE(static_cast<int>(host));
        const QString passed = HintForHost(host, hint);
        // The StatusNotifierItem host renders a subset of HTML; Qt's own tooltip
        // decides by the text; with no host nothing renders it.
        const Qt::TextFormat format =
            host == TrayHost::StatusNotifierItem ? Qt::RichText : Qt::AutoText;
        // With no host nothing renders the hint, so only hosts that show it are checked for
        // pictures and links.
        if (host != TrayHost::None) {
            EXPECT_EQ(Rendered(passed, format), hint) << qPrintable(passed);
            EXPECT_FALSE(HasImageOrLink(passed, format)) << qPrintable(passed);
        }
    }
    // The program's own hint reaches a StatusNotifierItem host unchanged.
    EXPECT_EQ(HintForHost(TrayHost::StatusNotifierItem, QStringLiteral("Kavro Radio")),
              QStringLiteral("Kavro Radio"));
    // An empty hint passes through empty.
    EXPECT_EQ(HintForHost(TrayHost::XEmbed, QString()), QString());
}

}  // namespace
}  // namespace kavro
