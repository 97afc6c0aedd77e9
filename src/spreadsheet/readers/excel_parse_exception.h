#pragma once
// No reader could turn a file into sheets; the message holds each reader's note.

#include <QString>
#include <stdexcept>

namespace qm::sheets {

class ExcelParseException : public std::runtime_error {
public:
    explicit ExcelParseException(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// A reader's note on an encrypted workbook, whatever its format: nothing in it can be read
// without its password.
inline constexpr const char* kPasswordProtected =
    "工作簿受密码保护（password-protected），无法读取";

// Notes that say what a file is when no reader reads its kind.
inline constexpr const char* kXlsbNotSupported = "xlsb workbooks are not supported";
inline constexpr const char* kNotASpreadsheet = "not a spreadsheet";

}  // namespace qm::sheets
