/*
 * Feeds literal JSON to the cloud and contact models and checks how forgiving each reader is. The
 * version check and contact readers fall back to defaults on odd input, while several record types
 * throw JsonTypeError when a required field is absent or of the wrong type. Some results are
 * dumped again to pin key names, key order and number forms. The tests share no state, so they can
 * run in any order.
 */
#include <gtest/gtest.h>

#include "services/account_models.h"
#include "services/cloud_models.h"
#include "services/contact_us_account_model.h"

using namespace qm;
using namespace qm::services;

TEST(CloudModels, VersionCheckReading) {
    struct Case {
        const char* json;
        std::int64_t code;
        std::optional<QString> version;
        std::optional<QString> url;
    };
    // Numbers are truncated, so 1.9 gives 1, and numeric text is trimmed, so " 3 " gives 3. Other
    // text, a boolean and 18446744073709551615, which exceeds a signed 64-bit integer, give 0. A
    // blank newestVersion yields to version, and a root that is no object reads like an empty one.
    const Case cases[] = {
        {R"({"code":2,"newestVersion":" 1.4.0 ","downloadUrl":"http://d"})", 2, "1.4.0",
         "http://d"},
        {R"({"code":1.9,"newestVersion":"  ","version":"1.3","url":"u"})", 1, "1.3", "u"},
        {R"({"code":" 3 ","download":"dl"})", 3, std::nullopt, "dl"},
        {R"({"code":"x"})", 0, std::nullopt, std::nullopt},
        {R"({"code":true,"version":5})", 0, std::nullopt, std::nullopt},
        {R"({"code":18446744073709551615})", 0, std::nullopt, std::nullopt},
        {R"([1])", 0, std::nullopt, std::nullopt},
        {R"(null)", 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto r = VersionCheckResult::fromJson(json::parse(c.json));
        EXPECT_EQ(r.updateCode, c.code);
        EXPECT_EQ(r.latestVersion, c.version);
        EXPECT_EQ(r.downloadUrl, c.url);
    }
}

TEST(CloudModels, StrictRecords) {
    // 3.0 is accepted as an id because it is whole, and it is written back as 3.
    const auto tab = PatternTabModel::fromJson(json::parse(
        R"({"catId":3.0,"name":"Food","children":[{"catId":4,"name":"Jars","children":[]}]})"));
    EXPECT_EQ(tab.catId, 3);
    ASSERT_EQ(tab.children.size(), 1u);
    EXPECT_EQ(json::dump(tab.toJson()),
              R"({"catId":3,"name":"Food","children":[{"catId":4,"name":"Jars","children":[]}]})");
    // Each text breaks one rule: children is absent, catId is text, name is null. An empty
    // children list must still be present.
    for (const char* bad :
         {R"({"catId":1,"name":"x"})", R"({"catId":"1","name":"x","children":[]})",
          R"({"catId":1,"name":null,"children":[]})"})
        EXPECT_THROW(PatternTabModel::fromJson(json::parse(bad)), JsonTypeError) << bad;

    // A fraction or a value past the signed 64-bit range throws here instead of being truncated or
    // zeroed as in the version check.
    EXPECT_THROW(ExcelFileModel::fromJson(json::parse(R"({"id":1.5})")), JsonTypeError);
    EXPECT_THROW(ExcelFileModel::fromJson(json::parse(R"({"id":18446744073709551615})")),
                 JsonTypeError);
    const auto file = ExcelFileModel::fromJson(json::parse(R"({"id":2,"fileSize":3})"));
    // fileSize is a floating-point value, so 3 comes out as 3.0. Absent fields are written as
    // null, not left out.
    EXPECT_EQ(
        json::dump(file.toJson()),
        R"({"id":2,"fileName":null,"filePath":null,"fileSize":3.0,"uuid":null,"createTime":null,"updateTime":null})");
    EXPECT_TRUE(CheckFontFileResult::fromJson(Json::object()).needUpload);
    EXPECT_EQ(FontNamePageConfig::fromJson(json::parse(R"({"id":5.0,"name":"Serif"})")).id, 5);
}

TEST(CloudModels, AccountRecords) {
    EXPECT_THROW(LoginResponseModel::fromJson(json::parse(R"({"token":"t"})")), JsonTypeError);
    EXPECT_THROW(JudgeNewAccountResult::fromJson(json::parse(R"({})")), JsonTypeError);
    EXPECT_TRUE(JudgeNewAccountResult::fromJson(json::parse(R"({"isNew":true})")).isNew);
    // Compared with a complete answer, qrSecret is the field left out.
    EXPECT_THROW(QrLoginGenerateResult::fromJson(
                     json::parse(R"({"qrId":"a","content":"c","expireSeconds":1})")),
                 JsonTypeError);
    const auto status =
        QrLoginStatusResult::fromJson(json::parse(R"({"status":"WAITING","expireSeconds":9.7})"));
    // 9.7 is truncated to 9, not rounded.
    EXPECT_EQ(status.expireSeconds, 9);
    EXPECT_FALSE(status.loginUser);
    EXPECT_EQ(tryParseQrTicketStatus("EXPIRED"), QrTicketStatus::expired);
    // The match is case-sensitive, and an unknown text gives nullopt rather than a default state.
    EXPECT_EQ(tryParseQrTicketStatus("waiting"), std::nullopt);
    EXPECT_EQ(emailCodeTypeText(EmailCodeType::emailReregister), "register");
}

TEST(ContactModel, Reading) {
    // The input uses alternative key names, while toJson writes one fixed set. The blank email
    // counts as absent, so emailAccount supplies the address.
    const auto a = ContactUsAccountModel::fromJson(json::parse(
        R"({"language":"fr","type":"2","whatsAppAccount":" 331 ","email":"  ","emailAccount":"x@y","startTime":"9:30:zz","endTime":"18:00:05"})"));
    EXPECT_EQ(a.languageCode, "fr");
    EXPECT_EQ(a.rule, ContactUsAccountRule::timeRange);
    EXPECT_EQ(a.whatsappAccount, "331");
    EXPECT_EQ(a.emailCode, "x@y");
    // Unreadable seconds become 0 and the hour is padded, so "9:30:zz" gives 09:30:00.
    EXPECT_EQ(a.startTime->toString(), "09:30:00");
    EXPECT_EQ(a.endTime->toString(), "18:00:05");
    EXPECT_EQ(
        json::dump(a.toJson()),
        R"({"languageCode":"fr","accountType":"2","whatsappAccount":"331","emailCode":"x@y","startTime":"09:30:00","endTime":"18:00:05"})");

    EXPECT_EQ(parseContactUsAccountRule(json::parse("2")), ContactUsAccountRule::timeRange);
    // The text is compared untrimmed: the leading space is enough to lose the match and fall back
    // to the default rule.
    EXPECT_EQ(parseContactUsAccountRule(json::parse(R"(" 2")")), ContactUsAccountRule::defaultTime);
    EXPECT_EQ(parseContactUsAccountRule(Json()), ContactUsAccountRule::defaultTime);
    // Hour and minute are strict where seconds are not: the hour must be below 24, the minute
    // below 60, and both must be there.
    for (const char* t : {R"("24:00")", R"("9")", R"("ab:10")", R"("10:60")", "null"})
        EXPECT_FALSE(ContactUsTimeOfDay::parse(json::parse(t))) << t;
    const auto fb = ContactUsAccountModel::fallback("ja");
    EXPECT_EQ(fb.languageCode, "ja");
    EXPECT_EQ(fb.rule, ContactUsAccountRule::defaultTime);
    EXPECT_FALSE(fb.emailCode.isEmpty());
}
