/*
 * Builds the about box as a child of the strip, out of plain-text labels stacked beside the
 * program icon, with a grid of keys under them and a button row at the bottom. The box's own size
 * is fixed by its layout. The Read Me button works only when ReadmeAddress finds a file at
 * construction time. Each time the box is shown, showEvent places it beside the strip.
 */
#include "ui/about_dialog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/dialog_look.h"
#include "desktop/tray_icon.h"
#include "kavro_config.h"

namespace kavro {

namespace {

// Plain text means names, versions and translations are never taken as rich-text markup.
QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// The installed path comes first and is cleaned, so relative parts fold away. The first candidate
// that is an existing regular file wins. A default QUrl is invalid, and that disables the button
// below.
QUrl ReadmeAddress() {
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                        QLatin1String(config::kReadmeFromBinDir));
    for (const QString& path : {installed, QString::fromUtf8(config::kReadmeInSourceTree)}) {
        if (QFileInfo(path).isFile()) {
            return QUrl::fromLocalFile(path);
        }
    }
    return {};
}

// The hints keep only a title bar and a close button, and keep the box above other windows.
// Parenting to the strip makes the strip own it.
AboutDialog::AboutDialog(QWidget& strip)
    : QDialog(&strip, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(tr("About Kavro Radio"));
    ApplySkinLook(*this);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(LoadProgramIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);

    auto* name = PlainLabel(tr("Kavro Radio %1").arg(QString::fromLatin1(config::kVersion)), this);
    name->setObjectName(QStringLiteral("aboutName"));
    QFont heading = name->font();
    heading.setBold(true);
    // For example, a 10-point font becomes 12 points.
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    name->setFont(heading);

    QStringList facts{
        tr("A one-click internet-radio player by %1.").arg(QString::fromUtf8(config::kAuthor))};
    // The licence line is added only when the configured licence text is non-empty.
    if (const QString licence = QString::fromUtf8(config::kLicense); !licence.isEmpty()) {
        facts.append(tr("Licence: %1").arg(licence));
    }
    auto* about = PlainLabel(facts.join(QLatin1Char('\n')), this);
    about->setObjectName(QStringLiteral("aboutText"));

    // The strip's keys act while the strip has the focus; the picker's in the
    // picker. Kept short, so that the box fits beside the strip also at twice the
    // size on a small screen.
    QFont bold = about->font();
    bold.setBold(true);
    auto* keys = new QGridLayout;
    keys->setHorizontalSpacing(12);
    keys->setVerticalSpacing(0);
    // The action column takes all the spare width; the key column stays as wide as its widest key.
    keys->setColumnStretch(1, 1);
    const QString key_rows[][2] = {
        {tr("Left, Right"), tr("Volume down, up")},
        {tr("Down"), tr("Minimize to the tray")},
        {QStringLiteral("X"), tr("Quit")},
        {QStringLiteral("Ctrl+C"), tr("Copy the title now playing")},
        {QStringLiteral("Enter"), tr("In the station picker: open the station")},
        {QStringLiteral("Esc"), tr("In the station picker: close it")},
    };
    int row = 0;
    for (const auto& [key, action] : key_rows) {
        QLabel* key_label = PlainLabel(key, this);
        key_label->setFont(bold);
        keys->addWidget(key_label, row, 0, Qt::AlignLeft | Qt::AlignTop);
        keys->addWidget(PlainLabel(action, this), row, 1, Qt::AlignLeft | Qt::AlignTop);
        ++row;
    }
    auto* keys_box = new QWidget(this);
    keys_box->setObjectName(QStringLiteral("aboutKeys"));
    keys_box->setLayout(keys);
    // Zero margins line the grid up with the labels above it.
    keys->setContentsMargins(0, 0, 0, 0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    readme_button_ = buttons->addButton(tr("Read Me"), QDialogButtonBox::HelpRole);
    readme_button_->setObjectName(QStringLiteral("readmeButton"));
    // The button never becomes the dialog's default, so Enter does not open the read-me.
    readme_button_->setAutoDefault(false);
    const QUrl readme = ReadmeAddress();
    readme_button_->setEnabled(readme.isValid());
    // The address is captured by value. An invalid address leaves the button disabled, so the
    // lambda is never reached with it.
    connect(readme_button_, &QPushButton::clicked, this,
            [readme] { QDesktopServices::openUrl(readme); });
    // Close has the reject role, so it only hides the box, and the box can be shown again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(about);
    text->addSpacing(6);
    text->addWidget(keys_box);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // Fixes the dialog at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// This runs on every show, after the base handler, so the box follows the strip wherever it now
// stands.
void AboutDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QWidget* strip = parentWidget()) {
        PlaceBeside(*this, *strip);
    }
}

}  // namespace kavro
