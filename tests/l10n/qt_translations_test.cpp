// Qt's own texts follow the program's language: the translator of the installed Qt
// translations is replaced as a whole on each switch, and a language Qt has no texts for
// leaves Qt's English.

#include "l10n/qt_translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <map>

#include "l10n/app_localizations.h"
#include "l10n/locale_id.h"
#include "l10n/translate_keys.h"
#include "support/core_app.h"

using namespace qm::l10n;

namespace {

QString lookIn() {
    return QCoreApplication::translate("QFileDialog", "Look in:");
}

LocaleCode codeOf(LocaleId id) {
    return LocaleCode::parse(localeName(id));
}

TEST(QtTranslations, EveryLocaleGetsQtsOwnTextsWhereQtHasThem) {
    qm::test::coreApp();
    ASSERT_TRUE(QDir(qtTranslationsFolder()).exists(QStringLiteral("qtbase_de.qm")))
        << "Qt's translations are installed by scripts/install-deps";
    // Qt ships no texts for these; their screens keep Qt's English.
    const std::map<LocaleId, bool> withoutQtTexts = {{LocaleId::el, true}, {LocaleId::id, true},
                                                     {LocaleId::ms, true}, {LocaleId::sv, true},
                                                     {LocaleId::th, true}, {LocaleId::vi, true}};
    std::map<LocaleId, QString> seen;
    for (LocaleId id : kAllLocales) {
        SCOPED_TRACE(localeName(id).toStdString());
        const bool none = withoutQtTexts.count(id) > 0;
        EXPECT_EQ(installQtTranslations(codeOf(id)), !none);
        seen[id] = lookIn();
        if (none || id == LocaleId::en) {
            EXPECT_EQ(seen[id], QStringLiteral("Look in:"));
        } else {
            EXPECT_NE(seen[id], QStringLiteral("Look in:"));
        }
    }
    EXPECT_EQ(seen[LocaleId::de], QStringLiteral("Suchen in:"));
    // Simplified and traditional Chinese are two files.
    EXPECT_NE(seen[LocaleId::zh], seen[LocaleId::zhTw]);
    // Switching back leaves no earlier translator behind.
    ASSERT_TRUE(installQtTranslations(codeOf(LocaleId::de)));
    ASSERT_TRUE(installQtTranslations(codeOf(LocaleId::en)));
    EXPECT_EQ(lookIn(), QStringLiteral("Look in:"));
    EXPECT_FALSE(installQtTranslations(codeOf(LocaleId::sv)));
    EXPECT_EQ(lookIn(), QStringLiteral("Look in:"));
}

TEST(QtTranslations, MissingFolderKeepsEnglish) {
    qm::test::coreApp();
    ASSERT_TRUE(installQtTranslations(codeOf(LocaleId::de)));
    EXPECT_FALSE(installQtTranslations(codeOf(LocaleId::fr), QStringLiteral("/nonexistent")));
    EXPECT_EQ(lookIn(), QStringLiteral("Look in:"));
}

// The type column of Qt's file dialog names a folder in the program's language: Qt's own
// text where its translation has one, the catalogue's where it has none or no file at all.
TEST(QtTranslations, FolderTypeFollowsTheLanguage) {
    qm::test::coreApp();
    const auto folderType = [] {
        return QCoreApplication::translate("QAbstractFileIconProvider", "Folder",
                                           "All other platforms");
    };
    struct Case {
        LocaleId id;
        const char* folder;
    };
    const Case cases[] = {{LocaleId::zh, "文件夹"},      {LocaleId::ar, "مجلد"},
                          {LocaleId::sv, "Mapp"},        {LocaleId::ja, "フォルダー"},
                          {LocaleId::de, "Verzeichnis"}, {LocaleId::en, "Folder"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(localeName(c.id).toStdString());
        setCurrentLocalizations(AppLocalizations(c.id));
        installQtTranslations(codeOf(c.id));
        EXPECT_EQ(folderType(), QString::fromUtf8(c.folder));
    }
    setCurrentLocalizations(std::nullopt);
    installQtTranslations(codeOf(LocaleId::en));
}

}  // namespace
