#pragma once
// The failure of a cloud call: a negative code for failures without an HTTP status, else
// the status itself.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

#include "foundation/json.h"

namespace qm::core {

class NetworkException : public std::runtime_error {
public:
    enum Code : std::int64_t {
        failure = -1,
        unknown = -1000,
        connectTimeout = -1001,
        sendTimeout = -1002,
        receiveTimeout = -1003,
        badResponseWithoutStatus = -1004,
        cancelled = -1005,
        connectionError = -1006,
        badCertificate = -1007,
    };

    NetworkException(std::int64_t code, QString message, std::optional<QString> details = {},
                     std::optional<Json> responseData = {});

    std::int64_t code() const { return code_; }
    const QString& message() const { return message_; }
    const std::optional<QString>& details() const { return details_; }
    const std::optional<Json>& responseData() const { return responseData_; }
    QString toString() const;

    // A failure of one of the client's own kinds, with the table's texts.
    static NetworkException ofKind(Code kind, const QString& clientMessage = {});
    // An answer whose status lies outside 200 to 299.
    static NetworkException badResponse(int status, const QString& reasonPhrase,
                                        std::optional<Json> body);
    // Any other failure inside a call: code -1, the untranslated prefix and the error's text.
    static NetworkException other(const QString& prefix, const QString& error);

    // The translated text of an HTTP status.
    static QString errorMessage(int status);

    // Turns a source text into the interface language; the identity until one is installed.
    using Translator = std::function<QString(const QString&)>;
    static void setTranslator(Translator translator);
    static QString translate(const QString& source);

private:
    std::int64_t code_;
    QString message_;
    std::optional<QString> details_;
    std::optional<Json> responseData_;
};

}  // namespace qm::core
