#pragma once
// Interface texts are written as source texts and turned into the interface language when
// they are shown. The key map binds each source text to one getter of the catalogue.

#include <QHash>
#include <QString>
#include <QStringView>
#include <QVariantList>
#include <optional>
#include <span>

#include "l10n/app_localizations.h"

namespace qm::l10n {

// Source text → getter. The binding does not depend on the locale, so the map is built once
// for the process; a lookup then reads the getter of whichever catalogue is asked.
class TranslationKeyMap {
public:
    static const TranslationKeyMap& instance();

    // Exact match: case, blanks and punctuation count.
    std::optional<TextId> find(QStringView sourceText) const;
    // All entries in map order. A key that occurs twice is bound to its later entry.
    std::span<const KeyMapEntry> entries() const;
    qsizetype distinctKeyCount() const { return map_.size(); }

private:
    TranslationKeyMap();
    QHash<QStringView, TextId> map_;
};

// The catalogue the interface shows; none until the interface has been given a language.
// translate() leaves every text as written while there is none.
void setCurrentLocalizations(std::optional<AppLocalizations> localizations);
std::optional<AppLocalizations> currentLocalizations();

// The source text in the catalogue's language, or the text itself when it is no key.
QString translate(const AppLocalizations& localizations, const QString& sourceText);
// Same in the current catalogue.
QString translate(const QString& sourceText);

// Fills the "%s" placeholders of text with the arguments, in one pass from left to right:
// surplus placeholders stay, surplus arguments are dropped, and a "%s" inside an argument
// is shown as it is. Whole numbers are written in decimal, texts as they stand.
QString fillPlaceholders(const QString& text, const QVariantList& args);

// translate() and then fillPlaceholders(). Without a current catalogue the text is returned
// as written, placeholders unfilled.
QString translateWithArgs(const AppLocalizations& localizations, const QString& sourceText,
                          const QVariantList& args);
QString translateWithArgs(const QString& sourceText, const QVariantList& args);

}  // namespace qm::l10n
