#pragma once
// Qt's own texts (file dialogs, standard buttons, the menus of text fields) in the program's
// language, read from the translations installed with Qt and switched with the catalogue.

#include <QString>

#include "l10n/locale_lookup.h"

namespace qm::l10n {

// Where Qt's translation files are looked for: Qt's own translations folder.
QString qtTranslationsFolder();

// Replaces the translator of Qt's texts installed by an earlier call with the one of the
// locale. Returns false, leaving Qt's English texts, when Qt has none for the language or
// there is no application object.
bool installQtTranslations(const LocaleCode& locale,
                           const QString& folder = qtTranslationsFolder());

}  // namespace qm::l10n
