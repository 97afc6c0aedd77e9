/*
 * Turns an exception from reading a spreadsheet into the sentence shown to the user, or into
 * nothing when the exception is of another type. textOf makes the choice, first by the kind of a
 * SourceReadError, then by the reason of an ExcelParseException, and gets the translation as a
 * callable. The two public overloads differ just in that callable: one passes on the localizations
 * it was given, the other translates without them. The reader's own message goes to the log and is
 * not part of the returned text.
 */
#include "spreadsheet/excel_error_text.h"

#include "foundation/app_logger.h"
#include "l10n/app_localizations.h"
#include "l10n/translate_keys.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/excel_source.h"

namespace qm::spreadsheet {

namespace {

using Reason = sheets::ExcelParseException::Reason;

// Whole MiB, as the limits are set.
qlonglong mib(std::int64_t bytes) {
    // The shift drops a partial MiB: 209715200 bytes gives 200, while 1048575 bytes gives 0.
    return qlonglong(bytes >> 20);
}

// `tr` gets a sentence and a list of arguments that fill its %s marks in order, so a reworded
// sentence needs its list changed with it. An empty optional means the exception is neither of the
// two known types, and the caller has to report it in another way.
template <class Translate>
std::optional<QString> textOf(const std::exception& e, const Translate& tr) {
    if (const auto* missing = dynamic_cast<const sheets::SourceReadError*>(&e)) {
        using Kind = sheets::SourceReadError::Kind;
        // `missing` leaves the switch for the "File not found" text below it, as would a kind that
        // has no case here.
        switch (missing->kind()) {
            case Kind::missing:
                break;
            case Kind::folder:
                return tr(QStringLiteral("“%s” is a folder, not a spreadsheet file"),
                          {missing->path()});
            case Kind::pipe:
                return tr(QStringLiteral("“%s” is a named pipe, not a spreadsheet file"),
                          {missing->path()});
            case Kind::device:
                return tr(QStringLiteral("“%s” is a device, not a spreadsheet file"),
                          {missing->path()});
            case Kind::other:
                return tr(QStringLiteral("“%s” is not a regular file and cannot be opened"),
                          {missing->path()});
            case Kind::empty:
                return tr(QStringLiteral("“%s” is empty: there is nothing in it to read"),
                          {missing->path()});
            case Kind::loop:
                return tr(QStringLiteral("“%s” is a loop of symbolic links and leads to no file"),
                          {missing->path()});
            case Kind::unreadable:
                return tr(QStringLiteral("“%s” cannot be read: the system refused access to it "
                                         "or failed to read it"),
                          {missing->path()});
        }
        return tr(QStringLiteral("File not found: %s"), {missing->path()});
    }
    const auto* parse = dynamic_cast<const sheets::ExcelParseException*>(&e);
    // An exception of a foreign type leaves before the log line, so nothing is written for it
    // here.
    if (!parse) return std::nullopt;
    AppLogger::warning(QStringLiteral("spreadsheet not read: %1").arg(parse->message()));
    // limit() has no fixed unit; the reason decides how it is read: bytes for the two size
    // reasons, seconds for the two time reasons, a row number for an unclosed quote.
    switch (parse->reason()) {
        case Reason::tooLarge:
            // A sheet name narrows the message to that sheet; without one the whole file is named
            // as too large.
            if (!parse->sheet().isEmpty())
                return tr(QStringLiteral("The sheet “%s” is too large to open: reading it needs "
                                         "more than %s MB of memory"),
                          {parse->sheet(), mib(parse->limit())});
            return tr(QStringLiteral("The file is too large to open: reading it needs more than "
                                     "%s MB of memory"),
                      {mib(parse->limit())});
        case Reason::fileTooLarge:
            return tr(QStringLiteral("The file is larger than %s MB and cannot be opened"),
                      {mib(parse->limit())});
        case Reason::passwordProtected:
            return tr(QStringLiteral("The workbook is password-protected and cannot be read"), {});
        case Reason::memoryLimit:
            return tr(QStringLiteral("The file needs more memory than allowed to read"), {});
        case Reason::timeLimit:
            // It stopped advancing, however large the file or busy the machine: the seconds
            // are the wall time the user waited.
            return tr(QStringLiteral("Reading the file was stopped after %s s because it was not "
                                     "advancing"),
                      {qlonglong(parse->limit())});
        case Reason::tooSlow:
            // Far more processor time than a file of its size needs: its shape, not the
            // machine.
            return tr(QStringLiteral("Reading the file was stopped: it took %s s of processor "
                                     "time, far more than a file of its size needs"),
                      {qlonglong(parse->limit())});
        case Reason::readerStopped:
            return tr(QStringLiteral("The spreadsheet reader stopped unexpectedly. The file was "
                                     "not opened."),
                      {});
        case Reason::unclosedQuote:
            return tr(QStringLiteral("A quote opened in row %s is never closed"),
                      {qlonglong(parse->limit())});
        // Shares the general text after the switch, which also catches a reason added later
        // without a case.
        case Reason::unreadable:
            break;
    }
    return tr(QStringLiteral("Failed to parse the Excel file. Please check the file format."), {});
}

}  // namespace

// The lambda lives just for this call, which is enough because textOf uses it before returning and
// does not keep it.
std::optional<QString> excelErrorText(const std::exception& e) {
    return textOf(e, [](const QString& text, const QVariantList& args) {
        return l10n::translateWithArgs(text, args);
    });
}

std::optional<QString> excelErrorText(const l10n::AppLocalizations& localizations,
                                      const std::exception& e) {
    return textOf(e, [&](const QString& text, const QVariantList& args) {
        return l10n::translateWithArgs(localizations, text, args);
    });
}

}  // namespace qm::spreadsheet
