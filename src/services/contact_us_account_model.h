#pragma once
// An after-sales contact account of one interface language.

#include <QString>
#include <QTime>
#include <optional>
#include <vector>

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
    int secondsOfDay() const { return hour * 3600 + minute * 60 + second; }
    // Start included, end excluded; a start after the end spans midnight, equal ones are empty.
    bool isInRange(const ContactUsTimeOfDay& start, const ContactUsTimeOfDay& end) const;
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
    // Only a time-range account with both times applies at a moment; the date is ignored.
    bool isEffectiveAt(const QTime& localTime) const;
    QString displayEmail() const;
    QString displayWhatsapp() const;
    bool operator==(const ContactUsAccountModel&) const = default;
};

// The account to show: among those with an e-mail or WhatsApp account, the first whose window
// holds now, else the first default one, else the first; the fallback when none qualifies.
ContactUsAccountModel selectDisplayAccount(const std::vector<ContactUsAccountModel>& accounts,
                                           const QString& languageCode, const QTime& now);
ContactUsAccountModel selectDisplayAccount(const std::vector<ContactUsAccountModel>& accounts,
                                           const QString& languageCode);

}  // namespace qm::services
