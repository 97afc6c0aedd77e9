// Version comparison of the update check and the choice of the contact account to show.

#include <gtest/gtest.h>

#include <QTime>

#include "foundation/async/clock.h"
#include "services/cloud_models.h"
#include "services/contact_us_account_model.h"

namespace qm::services {
namespace {

TEST(VersionCompare, ReadsAndCompares) {
    struct Case {
        const char* a;
        const char* b;
        bool greater;
    };
    // Parts compare as numbers, so 1.2.10 beats 1.2.9, and missing parts count as 0, so V2.0
    // equals 2.0.0. One leading v or V is dropped, but "vv1" is unreadable. If either side is
    // unreadable the answer is false in both directions, as 1.x against 0.1 shows.
    const Case cases[] = {
        {"1.2.10", "1.2.9", true}, {"1.2.9", "1.2.10", false}, {"1.10.0", "1.9.9", true},
        {"V2.0", "2.0.0", false},  {"2.0.0", "v2.0", false},   {"2.0.1", "2.0", true},
        {"2.0", "2.0.1", false},   {"3-beta", "2.9", true},    {"3.1beta", "3.0.9", true},
        {"1.x", "0.1", false},     {"0.1", "1.x", false},      {"", "0", false},
        {"1..2", "0", false},      {" 1.0.1 ", "1.0", true},   {"v", "0", false},
        {"2.0.0", "2.0.0", false}, {"10", "9.99.99", true},    {"vv1", "0", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            VersionCheckResult::isVersionGreater(QString::fromUtf8(c.a), QString::fromUtf8(c.b)),
            c.greater)
            << c.a << " > " << c.b;
    }
    // Split at the dots, this gives "3", "2-rc1" and "07". Only the leading digits of a part
    // count, hence 3, 2 and 7.
    EXPECT_EQ(VersionCheckResult::parseVersion(QStringLiteral("v3.2-rc1.07")),
              (std::vector<std::int64_t>{3, 2, 7}));
    // The trailing dot leaves an empty last part, which makes the whole version unreadable.
    EXPECT_FALSE(VersionCheckResult::parseVersion(QStringLiteral("1.")));
}

TEST(VersionCompare, UpdateOverRunningVersion) {
    struct Case {
        std::int64_t code;
        std::optional<QString> latest;
        bool update;
    };
    const QString running = QStringLiteral("2.0.0");
    // Code 0 leaves the decision to the comparison with the running version, and an unreadable or
    // absent version then means no update. The non-zero codes here, even -1, announce an update
    // whatever the version says, so 1.0.0 counts over 2.0.0.
    const Case cases[] = {
        {0, QStringLiteral("2.0.1"), true}, {0, QStringLiteral("2.0"), false},
        {0, QStringLiteral("x.1"), false},  {0, std::nullopt, false},
        {1, QStringLiteral("1.0.0"), true}, {2, std::nullopt, true},
        {7, QStringLiteral("2.0.0"), true}, {-1, QStringLiteral("0"), true},
    };
    for (const Case& c : cases) {
        VersionCheckResult r;
        r.updateCode = c.code;
        r.latestVersion = c.latest;
        EXPECT_EQ(r.hasUpdateOver(running), c.update) << r.toString().toStdString();
    }
}

// Builds a time-range account from texts. A text that parse refuses, such as "24:00", leaves that
// end of the window empty.
ContactUsAccountModel windowAccount(const char* start, const char* end, const char* email) {
    ContactUsAccountModel a;
    a.rule = ContactUsAccountRule::timeRange;
    a.startTime = ContactUsTimeOfDay::parse(Json(start));
    a.endTime = ContactUsTimeOfDay::parse(Json(end));
    a.emailCode = QString::fromUtf8(email);
    return a;
}

TEST(ContactChoice, ServiceWindows) {
    struct Case {
        const char* start;
        const char* end;
        QTime at;
        bool applies;
    };
    // The start belongs to the window and the end does not. A start later than the end crosses
    // midnight: 22:00 to 06:00 holds at 05:59:59 but not at 06:00. Equal ends cover no time rather
    // than a whole day, which includes "9:30" and "9:30:xx", as both read as 09:30:00. A window
    // with an unreadable end never applies.
    const Case cases[] = {
        {"22:00", "06:00", QTime(23, 30), true},     {"22:00", "06:00", QTime(5, 59, 59), true},
        {"22:00", "06:00", QTime(6, 0), false},      {"22:00", "06:00", QTime(21, 59, 59), false},
        {"22:00", "06:00", QTime(22, 0), true},      {"22:00", "06:00", QTime(0, 0), true},
        {"09:00", "09:00", QTime(9, 0), false},      {"09:00", "09:00", QTime(8, 59, 59), false},
        {"09:00", "09:00", QTime(21, 0), false},     {"09:00", "18:00", QTime(9, 0), true},
        {"09:00", "18:00", QTime(17, 59, 59), true}, {"09:00", "18:00", QTime(18, 0), false},
        {"9:30", "9:30:xx", QTime(9, 30), false},    {"24:00", "06:00", QTime(23, 0), false},
    };
    for (const Case& c : cases) {
        const auto a = windowAccount(c.start, c.end, "w@x.co");
        EXPECT_EQ(a.isEffectiveAt(c.at), c.applies)
            << c.start << "-" << c.end << " at " << c.at.toString().toStdString();
    }
    // A default account has no window, whatever its times say.
    auto d = windowAccount("00:00", "23:59", "d@x.co");
    // The rule is changed after the times are set, so noon lies inside them and only the rule can
    // cause the refusal.
    d.rule = ContactUsAccountRule::defaultTime;
    EXPECT_FALSE(d.isEffectiveAt(QTime(12, 0)));
}

TEST(ContactChoice, PicksTheAccountToShow) {
    ContactUsAccountModel def;
    def.emailCode = QStringLiteral("default@x.co");
    const auto day = windowAccount("09:00", "18:00", "day@x.co");
    const auto night = windowAccount("22:00", "06:00", "night@x.co");
    ContactUsAccountModel empty;  // neither e-mail nor WhatsApp: never shown
    // This window covers noon, so the account is passed over only because it has no contact to
    // show.
    empty.rule = ContactUsAccountRule::timeRange;
    empty.startTime = ContactUsTimeOfDay{0, 0, 0};
    empty.endTime = ContactUsTimeOfDay{23, 59, 59};
    ContactUsAccountModel whatsOnly;
    whatsOnly.whatsappAccount = QStringLiteral("+4412345");

    struct Case {
        std::vector<ContactUsAccountModel> list;
        QTime at;
        QString email;
    };
    // An account whose window holds the moment comes first. Otherwise the first listed account
    // with an e-mail or WhatsApp number is taken, so at 20:00 the order of day and night decides.
    // An account with only WhatsApp can win too, and its displayed e-mail is then the support
    // address.
    const Case cases[] = {
        {{def, day}, QTime(10, 0), QStringLiteral("day@x.co")},
        {{def, day}, QTime(8, 59, 59), QStringLiteral("default@x.co")},
        {{day, night}, QTime(20, 0), QStringLiteral("day@x.co")},
        {{night, day}, QTime(20, 0), QStringLiteral("night@x.co")},
        {{night, day}, QTime(23, 0), QStringLiteral("night@x.co")},
        {{empty, def}, QTime(12, 0), QStringLiteral("default@x.co")},
        {{empty}, QTime(12, 0), ContactUsAccountModel::supportEmail()},
        {{}, QTime(12, 0), ContactUsAccountModel::supportEmail()},
        {{whatsOnly, day}, QTime(7, 0), ContactUsAccountModel::supportEmail()},
    };
    for (const Case& c : cases) {
        const auto chosen = selectDisplayAccount(c.list, QStringLiteral("de"), c.at);
        EXPECT_EQ(chosen.displayEmail(), c.email) << c.at.toString().toStdString();
    }
    const auto fallback = selectDisplayAccount({empty}, QStringLiteral("fr"), QTime(1, 0));
    // Comparing the whole account also checks that the fallback carries the requested language.
    EXPECT_EQ(fallback, ContactUsAccountModel::fallback(QStringLiteral("fr")));
    EXPECT_EQ(
        selectDisplayAccount({whatsOnly}, QStringLiteral("de"), QTime(1, 0)).displayWhatsapp(),
        QStringLiteral("+4412345"));
}

TEST(ContactChoice, DefaultMomentIsTheClocksLocalTime) {
    FakeClock clock;
    // Declared after the clock, the override is destroyed before it and never refers to a dead
    // clock.
    Clock::Override use(clock);
    const auto day = windowAccount("09:00", "18:00", "day@x.co");
    ContactUsAccountModel def;
    def.emailCode = QStringLiteral("default@x.co");
    // The moment is built in local time, so the test gives the same result in any time zone.
    // Milliseconds times 1000 gives the microseconds the clock takes.
    clock.setNowMicros(QDateTime(QDate(2026, 3, 2), QTime(8, 59, 50)).toMSecsSinceEpoch() * 1000);
    EXPECT_EQ(selectDisplayAccount({def, day}, QStringLiteral("en")).emailCode,
              QStringLiteral("default@x.co"));
    // Ten seconds after 08:59:50 is 09:00:00 exactly, the first moment inside the window.
    clock.advanceMs(10'000);
    EXPECT_EQ(selectDisplayAccount({def, day}, QStringLiteral("en")).emailCode,
              QStringLiteral("day@x.co"));
}

}  // namespace
}  // namespace qm::services
