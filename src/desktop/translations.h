// The program speaks the desktop's language: its texts are written in English
// and translated by Qt's translation system from the catalogues compiled into
// the program. UI thread, once the application exists.
#pragma once

#include <QLocale>
#include <QStringList>

namespace kavro {

// Installs the program's catalogue for `locale` and, where the system has it,
// Qt's own (the texts of standard dialogs and buttons). Returns the catalogues
// installed; none for English or a language without a translation.
QStringList InstallTranslations(const QLocale& locale = QLocale::system());

}  // namespace kavro
