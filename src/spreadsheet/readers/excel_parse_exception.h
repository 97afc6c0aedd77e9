#pragma once
// No reader could turn a file into sheets; the message holds each reader's note.

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace qm::sheets {

class ExcelParseException : public std::runtime_error {
public:
    // Why the file was not read, which is what the user is told in their language; the message
    // holds each reader's note, for the log.
    enum class Reason {
        unreadable,         // no reader found data
        tooLarge,           // reading would hold more than `limit` bytes (in `sheet`, if named)
        fileTooLarge,       // the file is larger than `limit` bytes, so it was not read
        passwordProtected,  // encrypted
        // The reader process met a limit the system enforces, or stopped: `limit` holds the
        // memory limit in bytes; for timeLimit (it stopped advancing), the wall seconds the
        // read had taken.
        memoryLimit,
        timeLimit,
        readerStopped,
        unclosedQuote,  // a csv quote never closed: `limit` holds the row it opened in
        // The reader took more processor time than a file of its size may (read_budget.h):
        // `limit` holds the processor seconds it had used. Said by the program, never by a
        // reader.
        tooSlow,
    };

    explicit ExcelParseException(const QString& message, Reason reason = Reason::unreadable,
                                 std::int64_t limit = 0, QString sheet = {})
        : std::runtime_error(message.toStdString()),
          message_(message),
          reason_(reason),
          limit_(limit),
          sheet_(std::move(sheet)) {}
    const QString& message() const { return message_; }
    Reason reason() const { return reason_; }
    std::int64_t limit() const { return limit_; }
    const QString& sheet() const { return sheet_; }

private:
    QString message_;
    Reason reason_;
    std::int64_t limit_;
    QString sheet_;
};

// A csv whose quote opened in `row` (from 1) is never closed, and whose read would otherwise
// hold no data or pass the cap: the file is refused saying where the quote opened.
class UnclosedQuoteError : public std::runtime_error {
public:
    explicit UnclosedQuoteError(std::int64_t row)
        : std::runtime_error("a quote opened in row " + std::to_string(row) + " is never closed"),
          row_(row) {}
    std::int64_t row() const { return row_; }

private:
    std::int64_t row_;
};

// The user cancelled the reading of a file; nothing to tell them.
class ExcelImportCancelled : public std::runtime_error {
public:
    ExcelImportCancelled() : std::runtime_error("the import was cancelled") {}
};

// How the message reads: the prefix, the notes joined, the suffix. A note on a reader that
// found nothing is its name and kNoDataNote.
inline const QString kFailedPrefix = QStringLiteral("无法解析 Excel 文件（");
inline const QString kFailedSuffix = QStringLiteral("）");
inline const QString kNoteSeparator = QStringLiteral("；");
inline const QString kNoDataNote = QStringLiteral(": 解析成功但无有效数据");

// A reader's note on an encrypted workbook, whatever its format: nothing in it can be read
// without its password.
inline constexpr const char* kPasswordProtected =
    "工作簿受密码保护（password-protected），无法读取";

// Notes that say what a file is when no reader reads its kind.
inline constexpr const char* kXlsbNotSupported = "xlsb workbooks are not supported";
inline constexpr const char* kNotASpreadsheet = "not a spreadsheet";

}  // namespace qm::sheets
