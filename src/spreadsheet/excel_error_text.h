#pragma once
// What a spreadsheet that would not open says to the user, in the interface language. The
// readers' own notes are for the log: they name readers and parts the user never chose.

#include <QString>
#include <exception>
#include <optional>

namespace qm::l10n {
class AppLocalizations;
}

namespace qm::spreadsheet {

// The text of a failure to read or parse a spreadsheet; nothing for any other failure.
std::optional<QString> excelErrorText(const std::exception& e);
std::optional<QString> excelErrorText(const l10n::AppLocalizations& localizations,
                                      const std::exception& e);

}  // namespace qm::spreadsheet
