#pragma once
// What the account endpoints answer: sign-in results, the new-account check and QR tickets.

#include <QString>
#include <cstdint>
#include <optional>

#include "core/records/user_model.h"
#include "foundation/json.h"

namespace qm::services {

// Purpose of an e-mailed verification code.
enum class EmailCodeType { emailReregister, forgetPassword };
// The text the account API sends for it: "register" or "forgetPassword".
QString emailCodeTypeText(EmailCodeType type);

struct LoginResponseModel {
    QString token;
    core::UserModel user;

    // "token" and "user" are required.
    static LoginResponseModel fromJson(const Json& j);
    Json toJson() const;
    // The token is never written out.
    QString toString() const;
    bool operator==(const LoginResponseModel&) const = default;
};

struct JudgeNewAccountResult {
    bool isNew = false;

    static JudgeNewAccountResult fromJson(const Json& j);
    Json toJson() const { return Json{{"isNew", isNew}}; }
    QString toString() const;
    bool operator==(const JudgeNewAccountResult&) const = default;
};

struct QrLoginGenerateResult {
    QString qrId;
    QString qrSecret;
    QString content;
    std::int64_t expireSeconds = 0;
    QString status;

    // Every key is required except "status"; "expireSeconds" may be any number (truncated).
    static QrLoginGenerateResult fromJson(const Json& j);
    Json toJson() const;
    // The secret is never written out.
    QString toString() const;
    bool operator==(const QrLoginGenerateResult&) const = default;
};

enum class QrTicketStatus { waiting, scanned, confirmed, cancelled, expired };
QString qrTicketStatusText(QrTicketStatus status);
// Exact match of a status text; none for any other text.
std::optional<QrTicketStatus> tryParseQrTicketStatus(const QString& text);

struct QrLoginStatusResult {
    QString status;
    std::int64_t expireSeconds = 0;
    std::optional<LoginResponseModel> loginUser;

    static QrLoginStatusResult fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
    bool operator==(const QrLoginStatusResult&) const = default;
};

}  // namespace qm::services
