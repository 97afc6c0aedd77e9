/*
 * Checks the interface texts from two sides: through the compiled AppLocalizations getters, and
 * through the locale data files read as JSON. The loops turn 0 to kTextCount - 1 into TextId
 * values, so the ids have to run from zero without gaps. English is the yardstick for placeholder
 * counts and the last fallback for a key that a locale's file lacks. The tests share helpers and
 * tables but no changing state, so they can run in any order, and traces name the locale and
 * getter of a failure.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <map>
#include <set>
#include <type_traits>

#include "l10n/app_localizations.h"
#include "l10n_test_support.h"

using namespace qm;
using namespace qm::l10n;
using namespace qm::l10n::test;

namespace {

// Counts the plain "%s" only: "%s/%s" gives 2, while a numbered form such as "%1$s" gives 0 and is
// caught by the count of percent signs in the first test.
int placeholderCount(const QString& s) {
    return int(s.count(u"%s"));
}

// The name doubles as the key in the locale files, so it is the getter's name without the
// underscore some ids carry: delete_ gives "delete".
std::string name(TextId id) {
    return std::string(data::getterName(id));
}

TEST(CatalogueTest, EveryLocaleAnswersEveryGetterWithEnglishPlaceholderCount) {
    // Stops the test at once, since the loops below end at kTextCount and a smaller value would
    // silently pass over the remaining getters.
    ASSERT_EQ(kTextCount, kAllTextCount);
    const AppLocalizationsEn en;
    std::map<std::string, int> withPlaceholders;
    for (int i = 0; i < kTextCount; ++i) {
        const auto id = static_cast<TextId>(i);
        const int n = placeholderCount(en.get(id));
        // Zero counts stay out of the map, so a getter missing from the expected list is thereby
        // expected to have no placeholder.
        if (n > 0) withPlaceholders[name(id)] = n;
        for (LocaleId loc : kAllLocales) {
            const QString t = AppLocalizations(loc).get(id);
            SCOPED_TRACE(localeName(loc).toStdString() + " " + name(id));
            EXPECT_FALSE(t.isEmpty());
            EXPECT_EQ(placeholderCount(t), n);
            // No formatting syntax beside "%s".
            EXPECT_FALSE(t.contains(u'{') || t.contains(u'}'));
            // With the "%s" count already equal to n, this leaves no percent sign outside a
            // placeholder: "100%" has n = 0 but one sign, and fails.
            EXPECT_EQ(t.count(u'%'), n);
        }
    }
    const std::map<std::string, int> expected = {
        {"copyrightNotice", 1},
        {"currentPage", 2},
        {"deletePdfFileConfirmMsg", 1},
        {"disconnectedLabelsPrinted", 2},
        {"labelsPrintedCount", 2},
        {"labelsOneUnconfirmed", 3},
        {"labelsSomeUnconfirmed", 4},
        {"settingsResetKeptAs", 1},
        {"excelCellsLeftOut", 1},
        {"excelDeleteFailed", 1},
        {"excelDeleteFileConfirmMsg", 1},
        {"excelDeletedNFiles", 1},
        {"excelFileCount", 1},
        {"excelFileNotFound", 1},
        {"excelFileCouldNotBeRead", 1},
        {"excelFileOverSizeLimit", 1},
        {"excelFileTooLargeToRead", 1},
        {"excelMatchedRows", 1},
        {"excelOpenFailed", 1},
        {"excelQuoteNeverClosed", 1},
        {"excelReadNotAdvancing", 1},
        {"excelReadTooSlow", 1},
        {"excelPathIsFolder", 1},
        {"excelPathIsPipe", 1},
        {"excelPathIsDevice", 1},
        {"excelPathNotRegular", 1},
        {"excelFileEmpty", 1},
        {"excelPathIsLinkLoop", 1},
        {"excelFileUnreadable", 1},
        {"excelPreviewLabel", 2},
        {"excelPrintRows", 2},
        {"excelSelectedColumns", 2},
        {"excelSelectedCount", 1},
        {"excelSheetTooLarge", 2},
        {"excelUploadFailed", 1},
        {"failedToOpenPdfPleaseTryReimporting", 1},
        {"fontMissingMsg", 1},
        {"fontUnavailableTip", 1},
        {"fontUsageCount", 2},
        {"importMaxTip", 1},
        {"maxUploadCount", 1},
        {"notExist", 1},
        {"pdfImportMaxTip", 1},
        {"printProgressDetail", 2},
        {"printerNoAnswer", 2},
        {"sendProgressDetail", 2},
        {"softwareUpdateWithVersion", 1},
        {"templateCompatNoUpdateOtherPlatformMessage", 3},
        {"templateCompatNoUpdateSamePlatformMessage", 2},
        {"templateTextLengthLimitTip", 1},
        {"textLengthLimitTip", 1},
        {"uploadedFontCount", 2},
    };
    // Comparing whole maps fails on a missing entry as well as an extra one, so a placeholder
    // added to or dropped from an English text needs the list above changed too.
    EXPECT_EQ(withPlaceholders, expected);
}

TEST(CatalogueTest, WhiteSpaceAndLineBreaks) {
    // Only the English importMaxTip holds a line break, at its end; no written text begins or
    // ends with any other white space. (A locale without its own importMaxTip shows the
    // English one, line break included.)
    for (LocaleId loc : kAllLocales) {
        // Reads the file rather than the getters, so only texts the locale itself writes are
        // judged here, not those it falls back to.
        const Json file = readLocaleFile(loc);
        for (auto it = file.begin(); it != file.end(); ++it) {
            const QString t = q(it.value().get<std::string>());
            SCOPED_TRACE(localeName(loc).toStdString() + " " + it.key());
            if (loc == LocaleId::en && it.key() == "importMaxTip") {
                EXPECT_TRUE(t.endsWith(u'\n'));
                // Together with endsWith, a count of one puts the only line break at the very end.
                EXPECT_EQ(t.count(u'\n'), 1);
                // The checks below would fail for this text, because trimmed() also strips the
                // final line break.
                continue;
            }
            // trimmed() touches only the ends, so a line break inside a text needs this check of
            // its own.
            EXPECT_FALSE(t.contains(u'\n'));
            EXPECT_EQ(t.trimmed(), t);
        }
    }
    for (LocaleId loc : kAllLocales) {
        for (int i = 0; i < kTextCount; ++i) {
            const auto id = static_cast<TextId>(i);
            // Here the getters are read, fallback included, so importMaxTip is left out for all
            // locales and not just for English.
            if (id != TextId::importMaxTip) {
                EXPECT_FALSE(AppLocalizations(loc).get(id).contains(u'\n')) << name(id);
            }
        }
    }
}

TEST(CatalogueTest, CompiledTablesEqualTheDataFiles) {
    // The generator's escaping and fallback against an independent reader of the files.
    std::map<LocaleId, Json> files;
    // All files are loaded before comparing, because one locale's lookup may continue in another
    // locale's file.
    for (LocaleId loc : kAllLocales) files[loc] = readLocaleFile(loc);
    const Json& enFile = files[LocaleId::en];
    // English ends the fallback chain, so its file needs as many keys as there are getters.
    ASSERT_EQ(enFile.size(), std::size_t(kAllTextCount));
    for (LocaleId loc : kAllLocales) {
        for (int i = 0; i < kTextCount; ++i) {
            const auto id = static_cast<TextId>(i);
            const std::string key = name(id);
            const Json* src = &files[loc];
            // The order matters: a zhTw key missing from its own file is sought in zh and only
            // then in English, while a missing German key goes straight to English. The pointer
            // moves between files without copying them.
            if (!src->contains(key) && loc == LocaleId::zhTw) src = &files[LocaleId::zh];
            if (!src->contains(key)) src = &enFile;
            // Has to stop the test on failure: the lookup below uses operator[] on a const Json,
            // which does not check for a missing key.
            ASSERT_TRUE(src->contains(key)) << key;
            EXPECT_EQ(AppLocalizations(loc).get(id), q((*src)[key].get<std::string>()))
                << localeName(loc).toStdString() << " " << key;
        }
    }
}

TEST(CatalogueTest, GettersThatShareAnotherGettersText) {
    // Pairs of distinct getters whose texts agree in every locale, and printingStr, which
    // follows printingKey in nine locales and printLoading in the other fifteen. A locale's
    // file writes both getters of a pair or neither, so the pair also agrees once the locale
    // is translated.
    const std::set<LocaleId> printingKeyLocales = {LocaleId::en, LocaleId::ar, LocaleId::es,
                                                   LocaleId::ja, LocaleId::ko, LocaleId::th,
                                                   LocaleId::vi, LocaleId::zh, LocaleId::zhTw};
    for (LocaleId loc : kAllLocales) {
        const Json file = readLocaleFile(loc);
        const std::pair<const char*, const char*> pairs[] = {
            {"rotateStr", "rotate"},
            {"thresholdStr", "thresholdTitle"},
            {"normalStr", "normalKey"},
            {"printingStr", printingKeyLocales.count(loc) ? "printingKey" : "printLoading"},
        };
        for (const auto& [a, b] : pairs) {
            SCOPED_TRACE(localeName(loc).toStdString() + " " + a);
            EXPECT_EQ(file.contains(a), file.contains(b));
            // Neither key present is fine and leaves nothing to compare. The guard also keeps
            // operator[] on the const file from being used with a missing key after the check
            // above has failed.
            if (file.contains(a) && file.contains(b)) {
                EXPECT_EQ(file[a], file[b]);
            }
        }
    }
    // The same rule seen through compiled getters: English and Spanish follow printingKey and so
    // have no dots, while Czech is outside the set and follows printLoading, dots included.
    const AppLocalizationsEn en;
    EXPECT_EQ(en.rotateStr(), "Rotate");
    EXPECT_EQ(en.closeStr(), "Close");
    EXPECT_EQ(en.thresholdStr(), "Threshold");
    EXPECT_EQ(en.printingStr(), "Printing");
    EXPECT_EQ(en.normalStr(), "Normal");
    EXPECT_EQ(en.printLoading(), "Printing...");
    EXPECT_EQ(AppLocalizationsCs().printingStr(), "Tisk...");
    EXPECT_EQ(AppLocalizationsEs().printingStr(), "Imprimiendo");
}

TEST(CatalogueTest, TextsGivenForOtherLocales) {
    struct Case {
        LocaleId loc;
        TextId id;
        const char* text;
    };
    const Case cases[] = {
        {LocaleId::en, TextId::appName, "Quillmark Pro"},
        {LocaleId::zh, TextId::appName, "羽印桌面版"},
        {LocaleId::zhTw, TextId::appName, "羽印桌面版"},
        {LocaleId::ar, TextId::excelUnnamedFile, "unnamed.xlsx"},
        {LocaleId::ja, TextId::excelUnnamedFile, "unnamed.xlsx"},
        {LocaleId::da, TextId::ymd, "ÅMD"},
        {LocaleId::de, TextId::timeOffsetDay, "T"},
        {LocaleId::de, TextId::timeOffsetHour, "S"},
        {LocaleId::de, TextId::timeOffsetMinute, "Min"},
        {LocaleId::th, TextId::timeOffsetHour, "ชม."},
        {LocaleId::zhTw, TextId::timeOffsetHour, "時"},
        {LocaleId::he, TextId::scanLoginTip,
         "יש לסרוק את הקוד באמצעות אפליקציית Quillmark Pro לנייד"},
        {LocaleId::zhTw, TextId::scanLoginTip, "請使用 Quillmark Pro 行動端掃碼"},
        {LocaleId::fr, TextId::softwareUpdateWithVersion,
         "Mise à jour du logiciel (version actuelle : %s)"},
        {LocaleId::ko, TextId::excel, "엑셀"},
        {LocaleId::de, TextId::excel, "Excel"},
        {LocaleId::zh, TextId::originalImage, "原图"},
        {LocaleId::zh, TextId::importMaxTip, "每次最多可导入%s张图片，超出部分将不会被添加哦！"},
        {LocaleId::de, TextId::excelSelectedCount, "%s"},
        {LocaleId::en, TextId::oneCode, "Barcode"},
        {LocaleId::en, TextId::serialNumber, "Sequence"},
        {LocaleId::en, TextId::saveAsOrSave, "Please choose \"Save As\" or \"Save\"."},
        {LocaleId::en, TextId::excelListFetchRetrying,
         "Failed to fetch the cloud file list. Auto-retrying…"},
        {LocaleId::en, TextId::areYouSureYouWantToExitTheApp, "Whether to exit Quillmark Pro?"},
        {LocaleId::en, TextId::delete_, "Delete"},
        {LocaleId::en, TextId::template_, "Template"},
        {LocaleId::en, TextId::register_, "Register"},
        {LocaleId::de, TextId::cancel, "Abbrechen"},
        // Traditional Chinese: its own text where the script differs, else the simplified one.
        {LocaleId::zhTw, TextId::rotate, "旋轉"},
        {LocaleId::zhTw, TextId::sendProgressDetail, "正在傳送第 %s 份，共 %s 份"},
        {LocaleId::zhTw, TextId::year, "年"},
        {LocaleId::zhTw, TextId::rectangle, "矩形"},
    };
    // The expected texts are plain char literals, so they are decoded as UTF-8 explicitly; read as
    // Latin-1, "旋轉" would become six characters instead of two.
    for (const Case& c : cases)
        EXPECT_EQ(AppLocalizations(c.loc).get(c.id), QString::fromUtf8(c.text))
            << localeName(c.loc).toStdString() << " " << name(c.id);
    // This text has no words to translate, and its two placeholders match the count of 2 listed in
    // the first test.
    for (LocaleId loc : kAllLocales) EXPECT_EQ(AppLocalizations(loc).fontUsageCount(), "%s/%s");
}

TEST(CatalogueTest, GettersAreTheOnesOfTheirNames) {
    // An id ending in an underscore, needed where the name is a C++ keyword, still has to give the
    // bare name, since the file lookups use it as their key.
    EXPECT_EQ(data::getterName(TextId::delete_), "delete");
    EXPECT_EQ(data::getterName(TextId::appName), "appName");
    EXPECT_EQ(AppLocalizationsEn().dataError(), "Network or data abnormality");
    EXPECT_EQ(AppLocalizationsZh().rotate(), "旋转");
}

TEST(CatalogueTest, TextsPointIntoTheSharedTables) {
    // A getter copies nothing: two reads, and equal texts of two locales, share storage.
    const QString a = AppLocalizationsEn().excel();
    const QString b = AppLocalizationsDe().excel();
    // Compares addresses, not characters: equal texts in separate buffers would fail. Both strings
    // are still alive here, so a freed and reused buffer cannot pass for sharing.
    EXPECT_EQ(a.constData(), b.constData());
    EXPECT_EQ(AppLocalizationsEn().cancel().constData(), AppLocalizationsEn().cancel().constData());
    // One entry for each getter in each of the 24 locales would reach this number exactly, so the
    // strict comparison demands that at least one text is shared.
    EXPECT_LT(data::distinctTextCount(), 24 * kAllTextCount);
}

TEST(CatalogueTest, LocaleClasses) {
    static_assert(std::is_base_of_v<AppLocalizationsZh, AppLocalizationsZhTw>);
    static_assert(std::is_base_of_v<AppLocalizations, AppLocalizationsAr>);
    // AppLocalizationsZhTw derives from AppLocalizationsZh, so this makes sure it reports its own
    // locale and not the one of its base.
    EXPECT_EQ(AppLocalizationsZhTw().localeId(), LocaleId::zhTw);
    EXPECT_EQ(AppLocalizationsZh().localeId(), LocaleId::zh);
    EXPECT_EQ(localeName(LocaleId::zhTw), "zh_TW");
    // Copying into the base type cuts off the derived part, so the locale has to be held in the
    // base for the copy to remain Hungarian.
    const AppLocalizations copy = AppLocalizationsHu();
    EXPECT_EQ(copy, AppLocalizations(LocaleId::hu));
}

}  // namespace
