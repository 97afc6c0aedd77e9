#pragma once
// The errors of the connection object besides the languages' and the transports' own.

#include <QString>
#include <stdexcept>
#include <vector>

#include "ribbonjet/enums/printer_state.h"

namespace rj::commands {

class CommandException : public std::runtime_error {
public:
    explicit CommandException(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// A request whose write or answer did not come in time.
class RequestTimeoutException : public CommandException {
public:
    explicit RequestTimeoutException(const QString& what)
        : CommandException(QStringLiteral("time-out waiting for the ") + what) {}
};

// An access-point printer refused the print job; the same image may be sent again.
class ApPrinterPrintJobFailed : public CommandException {
public:
    ApPrinterPrintJobFailed() : CommandException(QStringLiteral("ApPrinterPrintJobFailed")) {}
};

// A printer the user added by address gave no usable answer to its model's first query in
// time: the model (its display name) is likely not the printer's.
class PrinterNoAnswerException : public CommandException {
public:
    PrinterNoAnswerException(const QString& model, const QString& address)
        : CommandException(QStringLiteral("No answer from %1 at %2: is it the right model?")
                               .arg(model, address)),
          model_(model),
          address_(address) {}
    const QString& model() const { return model_; }
    const QString& address() const { return address_; }

private:
    QString model_;
    QString address_;
};

// Printing is refused before any byte is sent: the printer's language has no way to carry
// the image.
class PrintNotSupportedException : public CommandException {
public:
    PrintNotSupportedException()
        : CommandException(QStringLiteral("printing is not supported on this printer")) {}
};

// A page would have gone out without a dot though the label it carries has some (or it has no
// dots at all): it is never sent, and never counted as printed.
class BlankPageException : public CommandException {
public:
    explicit BlankPageException(const QString& why)
        : CommandException(QStringLiteral("blank page not sent: ") + why) {}
};

// The link stayed up but the printer never showed that it got the whole page.
class PageNotConfirmedException : public CommandException {
public:
    PageNotConfirmedException()
        : CommandException(QStringLiteral("the printer did not confirm the page")) {}
};

// The printer answered after a page that it cannot print it (out of paper, lid open, ...).
class PrinterStateException : public CommandException {
public:
    explicit PrinterStateException(std::vector<enums::PrinterState> states)
        : CommandException(QStringLiteral("the printer reports a state it cannot print in")),
          states_(std::move(states)) {}
    const std::vector<enums::PrinterState>& states() const { return states_; }

private:
    std::vector<enums::PrinterState> states_;
};

// The link stayed up but the printer stopped answering.
class PrinterNotAnsweringException : public CommandException {
public:
    PrinterNotAnsweringException()
        : CommandException(QStringLiteral("the printer is not answering")) {}
};

// A network printer refused a request for a reason asking again will not change (an
// attribute it does not support); the reason is the printer's own.
class IppRequestRefusedException : public CommandException {
public:
    explicit IppRequestRefusedException(const QString& reason)
        : CommandException(reason), reason_(reason) {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

// A network printer that answered neither in the standard IPP form with PWG raster nor in
// the label printers' own form.
class IppDialectUnsupportedException : public CommandException {
public:
    IppDialectUnsupportedException()
        : CommandException(
              QStringLiteral("the printer speaks neither standard IPP with PWG raster nor the "
                             "label printers' IPP")) {}
};

}  // namespace rj::commands
