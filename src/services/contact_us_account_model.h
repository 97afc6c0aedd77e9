#pragma once
// An after-sales contact account of one interface language.

#include <QString>
#include <optional>

#include "foundation/json.h"

namespace qm::services {

enum class ContactUsAccountRule { defaultTime, timeRange };
// "1" for defaultTime, "2" for timeRange.
QString contactUsAccountType(ContactUsAccountRule rule);
// The value's text compared with "1" then "2"; anything else gives defaultTime.
ContactUsAccountRule parseContactUsAccountRule(const Json& value);

struct ContactUsTimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;

    // "H:m[:s]"; none for anything out of range or unreadable.
    static std::optional<ContactUsTimeOfDay> parse(const Json& value);
    QString toString() const;  // "HH:mm:ss"
    bool operator==(const ContactUsTimeOfDay&) const = default;
};

struct ContactUsAccountModel {
    QString languageCode;
    ContactUsAccountRule rule = ContactUsAccountRule::defaultTime;
    QString whatsappAccount;
    QString emailCode;
    std::optional<ContactUsTimeOfDay> startTime;
    std::optional<ContactUsTimeOfDay> endTime;

    // Never fails.
    static ContactUsAccountModel fromJson(const Json& j);
    Json toJson() const;
    // The built-in support contact of a language.
    static ContactUsAccountModel fallback(const QString& languageCode);
    static QString supportWhatsapp();
    static QString supportEmail();
    bool operator==(const ContactUsAccountModel&) const = default;
};

}  // namespace qm::services
