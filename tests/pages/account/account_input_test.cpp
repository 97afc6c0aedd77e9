// The local checks of the sign-in, registration and reset forms: the first failing rule wins.

#include <gtest/gtest.h>

#include "pages/account/account_forms.h"
#include "pages/account/login_with_qr_page.h"

using namespace qm::pages;
namespace T = AccountInputText;

namespace {

const QString kGood = QStringLiteral("user@example.com");

// One form and the text it should be refused with; no expected value means the form is accepted.
// The input lists e-mail, code, password and consent. A code of nullopt stands for a page without
// a code field, while an empty string is a code field left blank.
struct InputCase {
    const char* name;
    AccountInput input;
    std::optional<QString> expected;
};

QString chars(int n) {
    return QString(n, QLatin1Char('p'));
}

}  // namespace

TEST(AccountInputTest, FirstFailingRuleIsReported) {
    // Passwords of 6 to 20 characters pass, both ends included. Eight spaces count as empty
    // although the length would do, yet "ab cd " passes with its six characters as typed, since
    // trimming would leave five. The emoji takes two UTF-16 units, so QString::size() gives 6 for
    // that password, but it has only 5 characters and must be refused.
    const std::vector<InputCase> cases = {
        {"all good", {kGood, std::nullopt, chars(8), true}, std::nullopt},
        {"6 characters", {kGood, std::nullopt, chars(6), true}, std::nullopt},
        {"20 characters", {kGood, std::nullopt, chars(20), true}, std::nullopt},
        {"5 characters", {kGood, std::nullopt, chars(5), true}, T::passwordInvalid},
        {"21 characters", {kGood, std::nullopt, chars(21), true}, T::passwordInvalid},
        {"spaces only", {kGood, std::nullopt, QStringLiteral("        "), true}, T::passwordEmpty},
        {"six with a space inside",
         {kGood, std::nullopt, QStringLiteral("ab cd "), true},
         std::nullopt},
        {"emoji counts once",
         {kGood, std::nullopt, QStringLiteral("abcd😀"), true},
         T::passwordInvalid},
        {"empty e-mail", {QString(), std::nullopt, chars(8), true}, T::emailEmpty},
        {"blank e-mail", {QStringLiteral("   "), std::nullopt, chars(8), true}, T::emailEmpty},
        {"e-mail with blanks around",
         {QStringLiteral("  a@b.cd "), std::nullopt, chars(8), true},
         std::nullopt},
        {"bad e-mail beats bad password",
         {QStringLiteral("a@b"), std::nullopt, QString(), false},
         T::emailInvalid},
        {"consent only", {kGood, std::nullopt, chars(8), false}, T::consentMissing},
        {"code page: empty code", {kGood, QStringLiteral(" "), chars(8), true}, T::codeEmpty},
        {"code page: code before password", {kGood, QString(), QString(), true}, T::codeEmpty},
        {"code page: all good", {kGood, QStringLiteral("1234"), chars(8), true}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(checkAccountInput(c.input), c.expected) << c.name;
}

// Doubled dots inside the name are accepted, but a dot at its end or a hyphen at its start is not.
// The last part of the domain needs at least two characters and "c0" is refused; capitals are
// fine.
TEST(AccountInputTest, EmailPattern) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"ab@cd.io", true},         {"a..b@example.com", true}, {"a.b-c_d@sub.example.org", true},
        {"a@example.c", false},     {"a@example.c0", false},    {"ab.@example.com", false},
        {"-ab@example.com", false}, {"ab@-example.com", false}, {"ab@example", false},
        {"ab@@example.com", false}, {"Ab@Example.COM", true},   {"a b@example.com", false},
    };
    // The check returns an error text or nothing, so a valid address is the one without a value.
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(checkEmailOnly(QString::fromUtf8(text)).has_value(), !valid) << text;
}

TEST(AccountInputTest, QrPlaceholderIsSixtyFiveCharacters) {
    EXPECT_EQ(qrPlaceholderText().size(), 65);
    EXPECT_TRUE(qrPlaceholderText().startsWith(QStringLiteral("Quillmark Pro 干杯 ")));
}
