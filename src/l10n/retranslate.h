#pragma once
// A text already on show, told again in another language. The views keep what they were
// given, not the source text it came from; when the language changes, this finds the source
// again so that every view can follow without building itself anew.

#include <QString>
#include <optional>

#include "l10n/app_localizations.h"

namespace qm::l10n {

// The shown text in `to`, when it is a text of the catalogue; none when it is not (the
// user's own words, a number) or when it reads the same in both languages. In this order:
//  - a string still pointing into the catalogue's storage names its getter exactly;
//  - a whole text of `from`;
//  - a text of `from` with placeholders, its arguments kept as they stand
//    ("Current 1/2 Page");
//  - a text of `from` followed by a part of its own, kept
//    as it stands ("Width (mm)", "Copies: 3"); the part begins with a sign after any blanks.
// Two getters that read the same in `from` but not in `to` are told apart only by the first
// road; the later ones take the first getter in the catalogue's order.
std::optional<QString> retranslated(const QString& shown, const AppLocalizations& from,
                                    const AppLocalizations& to);

}  // namespace qm::l10n
