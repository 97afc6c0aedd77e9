#pragma once
// The errors of the command languages. Each carries the text the log and the job's error
// event show.

#include <QString>
#include <stdexcept>

namespace rj::isa {

class IsaException : public std::runtime_error {
public:
    explicit IsaException(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// A command or answer the printer's language does not have.
class UnsupportedCommandException : public IsaException {
public:
    using IsaException::IsaException;
};

// A template that names no language this program speaks.
class UnsupportedPrinterException : public IsaException {
public:
    UnsupportedPrinterException() : IsaException(QStringLiteral("unsupported printer")) {}
};

// A print job that cannot be built from what it was given; nothing is sent.
class PrintImageException : public IsaException {
public:
    using IsaException::IsaException;
};

}  // namespace rj::isa
