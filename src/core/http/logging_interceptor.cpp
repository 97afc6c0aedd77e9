/*
 * Writes each exchange to the network log and replaces the values of known secret names with a
 * fixed mask. The three hooks build their text through helpers that decide by name:
 * isSecretHeader() for headers, isSecretField() for JSON keys, form fields and query members.
 * Masking works on copies, so the request and the answer go on unchanged. When the log is off, the
 * hooks return before building any text.
 */
#include "core/http/logging_interceptor.h"

#include <QUrlQuery>
#include <algorithm>
#include <array>

#include "foundation/app_logger.h"

namespace qm::core {

namespace {

// The sizes are compared first, so std::equal cannot read past b. The casts are needed because
// std::tolower is undefined for negative char values, which bytes of UTF-8 text can have.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Gives one line such as {Accept: text/plain, Authorization: ******}, in the order of the list.
QString headersText(const HeaderList& headers) {
    QStringList parts;
    for (const auto& [k, v] : headers) {
        const QString value = LoggingInterceptor::isSecretHeader(k) ? LoggingInterceptor::maskText()
                                                                    : QString::fromUtf8(v);
        parts << QString::fromUtf8(k) + QStringLiteral(": ") + value;
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString jsonText(const Json& value) {
    return QString::fromUtf8(json::dump(LoggingInterceptor::maskJson(value)));
}

QString bodyText(const HttpResponse& response) {
    // Binary comes first and yields only its size in bytes. JSON is preferred to the raw body
    // because fields can be masked only in the parsed form.
    if (response.binary) return QStringLiteral("Binary Data: %1").arg(response.body.size());
    if (response.json) return jsonText(*response.json);
    return QString::fromUtf8(response.body);
}

}  // namespace

const QString& LoggingInterceptor::maskText() {
    static const QString mask = QStringLiteral("******");
    return mask;
}

bool LoggingInterceptor::isSecretHeader(const QByteArray& name) {
    return name.compare("Authorization", Qt::CaseInsensitive) == 0 ||
           name.compare("Qr-Secret", Qt::CaseInsensitive) == 0;
}

// The declared size must match the number of names: with fewer names the spare entries would be
// empty and match an empty key.
bool LoggingInterceptor::isSecretField(std::string_view name) {
    // Secrets, and the e-mail addresses and phone numbers that name a person.
    static constexpr std::array<std::string_view, 14> secret = {
        "password",         "authCode",    "token",    "qrSecret",     "verifyCode",
        "verificationCode", "newPassword", "email",    "emailAccount", "phone",
        "phoneNumber",      "mobile",      "userName", "contactWay"};
    // Whole names are compared, without case: "Token" is masked, "tokenId" is not.
    return std::any_of(secret.begin(), secret.end(),
                       [&](std::string_view s) { return equalsNoCase(s, name); });
}

// Recurses through objects and arrays. A secret key hides its whole value, even an object, without
// descending into it, while null stays null so that the log shows the field was unset:
// {"token":"abc","list":[{"phone":null,"id":1}]} becomes
// {"token":"******","list":[{"phone":null,"id":1}]}.
Json LoggingInterceptor::maskJson(const Json& value) {
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            out[it.key()] = isSecretField(it.key()) && !it.value().is_null() ? json::str(maskText())
                                                                             : maskJson(it.value());
        }
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& e : value) out.push_back(maskJson(e));
        return out;
    }
    return value;
}

QString LoggingInterceptor::maskedUrl(const QUrl& url) {
    QUrlQuery query(url);
    // Items stay percent-encoded, so those that are not masked go back into the address unaltered.
    auto items = query.queryItems(QUrl::FullyEncoded);
    bool masked = false;
    for (auto& [k, v] : items) {
        // The key is decoded before the comparison, so the spelling %74oken is recognised as
        // token.
        if (isSecretField(QUrl::fromPercentEncoding(k.toUtf8()).toStdString())) {
            v = maskText();
            masked = true;
        }
    }
    // Without a secret member the address is returned as it came and the query is not rebuilt.
    if (!masked) return url.toString();
    QUrl out(url);
    QUrlQuery q;
    q.setQueryItems(items);
    out.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return out.toString();
}

// Bodies are only walked for masking when the log is written at all.
QCoro::Task<void> LoggingInterceptor::onRequest(HttpRequest& request) {
    if (!AppLogger::isEnabled()) co_return;
    AppLogger::network(QStringLiteral("🚀 REQUEST[%1] => %2")
                           .arg(QString::fromLatin1(request.method), maskedUrl(request.url)));
    AppLogger::network(QStringLiteral("Headers: ") + headersText(request.headers));
    // A request without a body matches neither branch and writes no data line.
    if (const Json* body = std::get_if<Json>(&request.body)) {
        AppLogger::network(QStringLiteral("Data: ") + jsonText(*body));
    } else if (const MultipartForm* form = std::get_if<MultipartForm>(&request.body)) {
        QStringList fields;
        for (const auto& [name, value] : form->textFields()) {
            fields << QStringLiteral("%1: %2").arg(
                name, isSecretField(name.toStdString()) ? maskText() : value);
        }
        AppLogger::network(QStringLiteral("Data: FormData ") + QLatin1Char('[') +
                           fields.join(QStringLiteral(", ")) + QLatin1Char(']'));
    }
    if (request.query.is_object() && !request.query.empty()) {
        AppLogger::network(QStringLiteral("QueryParameters: ") + jsonText(request.query));
    }
    co_return;
}

void LoggingInterceptor::onResponse(const HttpRequest& request, HttpResponse& response) {
    if (!AppLogger::isEnabled()) return;
    AppLogger::network(
        QStringLiteral("✅ RESPONSE[%1] => %2").arg(response.status).arg(maskedUrl(request.url)));
    AppLogger::network(QStringLiteral("Data: ") + bodyText(response));
}

void LoggingInterceptor::onError(const HttpRequest& request, const NetworkException& error,
                                 const HttpResponse* response) {
    if (!AppLogger::isEnabled()) return;
    // A failure without an answer, such as a connect time-out, is logged as "null", and so is a
    // status of 0.
    const QString status = response && response->status > 0 ? QString::number(response->status)
                                                            : QStringLiteral("null");
    AppLogger::network(QStringLiteral("❌ ERROR[%1] => %2").arg(status, maskedUrl(request.url)));
    AppLogger::network(QStringLiteral("Message: %1 %2").arg(error.message(), error.toString()));
    if (response && !response->body.isEmpty()) {
        AppLogger::network(QStringLiteral("Error Data: ") + bodyText(*response));
    }
}

}  // namespace qm::core
