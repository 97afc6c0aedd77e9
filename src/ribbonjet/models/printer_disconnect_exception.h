#pragma once
// Raised by every transport when the link drops during a write.

#include <QString>
#include <stdexcept>

namespace rj::models {

class PrinterDisconnectException : public std::runtime_error {
public:
    explicit PrinterDisconnectException(
        const QString& message = QStringLiteral("Printer disconnect"))
        : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& message() const { return message_; }
    QString toString() const {
        return QStringLiteral("PrinterDisconnectException{message: ") + message_ + QLatin1Char('}');
    }

private:
    QString message_;
};

}  // namespace rj::models
