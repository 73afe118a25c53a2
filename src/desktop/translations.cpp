#include "desktop/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kavro {

namespace {

bool Install(const QLocale& locale, const QString& name, const QString& directory) {
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    // Tries the desktop's languages in order of preference (LANGUAGE, then the
    // locale), each from the most to the least specific form: ko_KR, then ko.
    if (!translator->load(locale, name, QStringLiteral("_"), directory)) {
        return false;
    }
    QCoreApplication::installTranslator(translator.release());
    return true;
}

}  // namespace

QStringList InstallTranslations(const QLocale& locale) {
    QStringList installed;
    // Embedded in the program, so that an installed or moved copy finds it.
    if (Install(locale, QStringLiteral("kavro-radio"), QStringLiteral(":/i18n"))) {
        installed.append(QStringLiteral("kavro-radio"));
    }
    if (Install(locale, QStringLiteral("qtbase"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installed.append(QStringLiteral("qtbase"));
    }
    return installed;
}

}  // namespace kavro
