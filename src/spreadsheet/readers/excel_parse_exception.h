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

}  // namespace qm::sheets
