// What a spreadsheet that will not open tells the user: each reader failure read through the
// real pipeline, then told in every language of the catalogue.

#include "spreadsheet/excel_error_text.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QScopeGuard>
#include <functional>

#include "l10n/app_localizations.h"
#include "l10n/locale_id.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/excel_parse_pipeline.h"
#include "spreadsheet/readers/excel_source.h"
#include "spreadsheet/readers/parse_budget.h"
#include "spreadsheet/readers/xls_writer.h"

namespace qm::spreadsheet {
namespace {

using l10n::AppLocalizations;
using l10n::LocaleId;

// The failure the call ends with.
std::exception_ptr failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

std::optional<QString> textIn(LocaleId locale, const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return excelErrorText(AppLocalizations(locale), e);
    }
}

bool hasHan(const QString& s) {
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return s.contains(han);
}

TEST(ExcelErrorText, EveryReaderFailureIsToldInTheUsersLanguage) {
    QByteArray csv = "a,b,c\n";
    for (int i = 0; i < 50'000; ++i) csv += "1,2,3\n";
    namespace xls = sheets::test;
    const QByteArray encryptedXls = xls::compoundFile(xls::workbookStream(
        xls::record(0x002F, xls::le16(0) + xls::le16(0x1234) + xls::le16(0x5678)), {}));
    const struct {
        const char* what;
        std::function<void()> call;
        const char* english;
        const char* chinese;
    } cases[] = {
        {"a file that is gone",
         [] { sheets::readBytes(sheets::ExcelPathSource{QStringLiteral("/nonexistent/a.xlsx")}); },
         "File not found: /nonexistent/a.xlsx", "文件不存在：/nonexistent/a.xlsx"},
        {"a file past the size limit", [] { sheets::checkInputSize(sheets::kMaxInputBytes + 1); },
         "The file is larger than 256 MB and cannot be opened", "文件超过 256 MB，无法打开"},
        {"a sheet past the memory cap",
         [&] {
             sheets::ParseBudget::setDefaultCap(std::int64_t(1) << 20);
             const auto reset = qScopeGuard([] { sheets::ParseBudget::setDefaultCap(0); });
             sheets::parseBytes(csv, QStringLiteral("big.csv"));
         },
         "The sheet “Sheet1” is too large to open: reading it needs more than 1 MB of memory",
         "工作表“Sheet1”太大，无法打开：读取需要超过 1 MB 内存"},
        {"an encrypted workbook",
         [&] { sheets::parseBytes(encryptedXls, QStringLiteral("a.xls")); },
         "The workbook is password-protected and cannot be read", "工作簿受密码保护，无法读取"},
        {"a file no reader reads",
         [] { sheets::parseBytes("\x89PNG\r\n\x1a\n", QStringLiteral("a.csv")); },
         "Failed to parse the Excel file. Please check the file format.",
         "Excel文件解析失败，请检查文件格式。"},
    };
    for (const auto& c : cases) {
        const std::exception_ptr failure = failureOf(c.call);
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(textIn(LocaleId::en, failure), QString::fromUtf8(c.english)) << c.what;
        EXPECT_EQ(textIn(LocaleId::zh, failure), QString::fromUtf8(c.chinese)) << c.what;
        for (const LocaleId locale : l10n::kAllLocales) {
            const auto text = textIn(locale, failure);
            ASSERT_TRUE(text) << c.what;
            EXPECT_FALSE(text->contains(u"%s")) << c.what << ' ' << int(locale);
            // Chinese characters only where the language writes them.
            if (locale != LocaleId::zh && locale != LocaleId::zhTw && locale != LocaleId::ja) {
                EXPECT_FALSE(hasHan(*text)) << c.what << ' ' << text->toStdString();
            }
            if (locale != LocaleId::en) {
                EXPECT_NE(*text, textIn(LocaleId::en, failure)) << c.what << ' ' << int(locale);
            }
        }
    }
    // Any other failure is not a spreadsheet's to word.
    EXPECT_FALSE(excelErrorText(AppLocalizations(LocaleId::en), std::runtime_error("x")));
}

}  // namespace
}  // namespace qm::spreadsheet
