/*
 * Turns contact account JSON into models and picks the one to show for a language and moment.
 * fromJson reads tolerant input through readText, the rule parser and the time-of-day parser, so a
 * bad field becomes a default, not an error. selectDisplayAccount then drops accounts without
 * contact data and ranks the rest with isEffectiveAt, which compares seconds of the day. The
 * display methods and fallback fill gaps from the built-in support contact.
 */
#include "services/contact_us_account_model.h"

#include <QStringList>

#include "foundation/async/clock.h"

#ifndef QM_SUPPORT_WHATSAPP
// Used unless the build defines its own value, which must be a quoted literal because
// QStringLiteral is applied to it.
#define QM_SUPPORT_WHATSAPP "+10000000000"
#endif
#ifndef QM_SUPPORT_EMAIL
#define QM_SUPPORT_EMAIL "support@quillmark.example"
#endif

namespace qm::services {

namespace {

// Any JSON value as text: a string as it is, other scalars as written in JSON.
QString valueText(const Json& v) {
    // Null has to leave first: dumped as JSON it would become the visible text "null".
    if (v.is_null()) return QString();
    if (v.is_string()) return json::toQString(v.get<std::string>());
    return QString::fromUtf8(json::dump(v));
}

// Keys are tried in the order given, and a null or blank value moves on to the next one. With
// whatsappAccount "  " and whatsapp "123" the result is "123".
QString readText(const Json& j, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        const Json& v = json::at(j, k);
        if (v.is_null()) continue;
        const QString t = valueText(v).trimmed();
        if (!t.isEmpty()) return t;
    }
    return QString();
}

std::optional<int> intPart(const QString& s) {
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

}  // namespace

QString contactUsAccountType(ContactUsAccountRule rule) {
    return rule == ContactUsAccountRule::defaultTime ? QStringLiteral("1") : QStringLiteral("2");
}

ContactUsAccountRule parseContactUsAccountRule(const Json& value) {
    // Going through text lets the number 1 and the string "1" select the same rule.
    const QString t = valueText(value);
    if (t == QLatin1String("1")) return ContactUsAccountRule::defaultTime;
    if (t == QLatin1String("2")) return ContactUsAccountRule::timeRange;
    return ContactUsAccountRule::defaultTime;
}

std::optional<ContactUsTimeOfDay> ContactUsTimeOfDay::parse(const Json& value) {
    if (value.is_null()) return std::nullopt;
    const QStringList parts = valueText(value).split(QLatin1Char(':'));
    if (parts.size() < 2) return std::nullopt;
    const auto h = intPart(parts[0]);
    const auto m = intPart(parts[1]);
    // Seconds are optional, and unreadable ones count as 0: "9:05" gives 9, 5, 0. Numeric seconds
    // still have to pass the range check below.
    const int s = parts.size() > 2 ? intPart(parts[2]).value_or(0) : 0;
    if (!h || !m || *h < 0 || *h > 23 || *m < 0 || *m > 59 || s < 0 || s > 59) return std::nullopt;
    return ContactUsTimeOfDay{*h, *m, s};
}

QString ContactUsTimeOfDay::toString() const {
    return QStringLiteral("%1:%2:%3")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'));
}

ContactUsAccountModel ContactUsAccountModel::fromJson(const Json& j) {
    ContactUsAccountModel m;
    if (!j.is_object()) return m;
    m.languageCode = readText(j, {"languageCode", "language"});
    const Json& type = json::at(j, "accountType");
    // The older-style key "type" is consulted only when accountType is null; an unknown
    // accountType such as "3" gives defaultTime without looking further.
    m.rule = parseContactUsAccountRule(type.is_null() ? json::at(j, "type") : type);
    m.whatsappAccount = readText(j, {"whatsappAccount", "whatsAppAccount", "whatsapp"});
    m.emailCode = readText(j, {"emailCode", "email", "emailAccount"});
    m.startTime = ContactUsTimeOfDay::parse(json::at(j, "startTime"));
    m.endTime = ContactUsTimeOfDay::parse(json::at(j, "endTime"));
    return m;
}

// Writes the first key name that fromJson tries for each field, and null for a missing time, which
// parse reads back as none.
Json ContactUsAccountModel::toJson() const {
    return Json{{"languageCode", json::toStd(languageCode)},
                {"accountType", json::toStd(contactUsAccountType(rule))},
                {"whatsappAccount", json::toStd(whatsappAccount)},
                {"emailCode", json::toStd(emailCode)},
                {"startTime", startTime ? json::str(startTime->toString()) : Json()},
                {"endTime", endTime ? json::str(endTime->toString()) : Json()}};
}

QString ContactUsAccountModel::supportWhatsapp() {
    return QStringLiteral(QM_SUPPORT_WHATSAPP);
}
QString ContactUsAccountModel::supportEmail() {
    return QStringLiteral(QM_SUPPORT_EMAIL);
}

ContactUsAccountModel ContactUsAccountModel::fallback(const QString& languageCode) {
    ContactUsAccountModel m;
    m.languageCode = languageCode;
    m.whatsappAccount = supportWhatsapp();
    m.emailCode = supportEmail();
    return m;
}

bool ContactUsTimeOfDay::isInRange(const ContactUsTimeOfDay& start,
                                   const ContactUsTimeOfDay& end) const {
    const int s = start.secondsOfDay();
    const int e = end.secondsOfDay();
    const int t = secondsOfDay();
    // For 09:00 to 17:00, 09:00:00 is inside and 17:00:00 is already outside.
    if (s <= e) return s <= t && t < e;
    // The window crosses midnight, so either side of it matches. For 22:00 to 06:00, s is 79200
    // and e is 21600: 23:30 (84600) passes the first test, 05:00 (18000) the second.
    return t >= s || t < e;
}

bool ContactUsAccountModel::isEffectiveAt(const QTime& localTime) const {
    if (rule != ContactUsAccountRule::timeRange || !startTime || !endTime) return false;
    const ContactUsTimeOfDay t{localTime.hour(), localTime.minute(), localTime.second()};
    return t.isInRange(*startTime, *endTime);
}

// E-mail and WhatsApp fall back separately, so an account with only one of them is shown with the
// built-in other.
QString ContactUsAccountModel::displayEmail() const {
    const QString e = emailCode.trimmed();
    return e.isEmpty() ? supportEmail() : e;
}

QString ContactUsAccountModel::displayWhatsapp() const {
    const QString w = whatsappAccount.trimmed();
    return w.isEmpty() ? supportWhatsapp() : w;
}

ContactUsAccountModel selectDisplayAccount(const std::vector<ContactUsAccountModel>& accounts,
                                           const QString& languageCode, const QTime& now) {
    // Pointers into accounts avoid copying; they stay valid because the vector is not changed
    // here, and the chosen account is returned as a copy.
    std::vector<const ContactUsAccountModel*> kept;
    for (const auto& a : accounts)
        if (!a.emailCode.isEmpty() || !a.whatsappAccount.isEmpty()) kept.push_back(&a);
    if (kept.empty()) return ContactUsAccountModel::fallback(languageCode);
    for (const auto* a : kept)
        if (a->isEffectiveAt(now)) return *a;
    // Reached when no window holds now, so a matching time-range account wins over a default one
    // wherever it stands in the list.
    for (const auto* a : kept)
        if (a->rule == ContactUsAccountRule::defaultTime) return *a;
    return *kept.front();
}

ContactUsAccountModel selectDisplayAccount(const std::vector<ContactUsAccountModel>& accounts,
                                           const QString& languageCode) {
    return selectDisplayAccount(accounts, languageCode, Clock::current().now().time());
}

}  // namespace qm::services
