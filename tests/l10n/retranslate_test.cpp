#include "l10n/retranslate.h"

#include <gtest/gtest.h>

#include "l10n/translate_keys.h"
#include "l10n_test_support.h"

using namespace qm;
using namespace qm::l10n;
using namespace qm::l10n::test;

namespace {

// A copy in storage of its own: what a view holds after the text passed through other hands.
QString copyOf(const QString& text) {
    return QString(text.constData(), text.size());
}

QString told(const QString& shown, const AppLocalizations& from, const AppLocalizations& to) {
    return retranslated(shown, from, to).value_or(shown);
}

TEST(RetranslateTest, EveryTextOfEveryLocaleFollowsIntoEveryOther) {
    // The catalogue's own strings name their getter, also where two getters read the same.
    for (LocaleId a : kAllLocales) {
        for (LocaleId b : kAllLocales) {
            const AppLocalizations from(a), to(b);
            for (int i = 0; i < kTextCount; ++i) {
                const auto id = TextId(i);
                ASSERT_EQ(told(from.get(id), from, to), to.get(id))
                    << localeName(a).toStdString() << " -> " << localeName(b).toStdString() << " "
                    << data::getterName(id);
            }
        }
    }
}

TEST(RetranslateTest, GettersThatReadTheSameAreToldApartByTheirStorage) {
    const AppLocalizationsDe de;
    const AppLocalizationsEn en;
    ASSERT_EQ(de.restore(), de.resetStr());
    EXPECT_EQ(told(de.restore(), de, en), "Restore");
    EXPECT_EQ(told(de.resetStr(), de, en), "Reset");
    ASSERT_EQ(en.printingStr(), en.printingKey());
    EXPECT_EQ(told(en.printingStr(), en, de), de.printingStr());
    EXPECT_EQ(told(en.printingKey(), en, de), de.printingKey());
    // Through translate(), as views get their texts.
    EXPECT_EQ(told(translate(de, QStringLiteral("还原")), de, en), "Reset");
    EXPECT_EQ(told(translate(de, QStringLiteral("Restore")), de, en), "Restore");
}

TEST(RetranslateTest, CopiesPatternsAndTails) {
    const AppLocalizationsEn en;
    const AppLocalizationsDe de;
    struct Case {
        QString shown;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        // A copy: found by what it reads.
        {copyOf(en.width()), de.width()},
        {copyOf(en.cancel()), de.cancel()},
        // Placeholders filled: the arguments stay.
        {translateWithArgs(en, QStringLiteral("Current %s/%s Page"), {1, 2}),
         fillPlaceholders(de.currentPage(), {1, 2})},
        {translateWithArgs(en, QStringLiteral("Current %s/%s Page"), {12, 340}),
         fillPlaceholders(de.currentPage(), {12, 340})},
        // A tail of its own after a sign.
        {en.width() + QStringLiteral(" (mm)"), de.width() + QStringLiteral(" (mm)")},
        {en.width() + QStringLiteral("(inch)"), de.width() + QStringLiteral("(inch)")},
        {en.cancel() + QStringLiteral(": 3"), de.cancel() + QStringLiteral(": 3")},
        // Not the catalogue's: the user's words, numbers, a text that goes on with a word.
        {QStringLiteral("My shipping label"), std::nullopt},
        {en.cancel() + QStringLiteral(" order"), std::nullopt},
        {QStringLiteral("12.5"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("Current page"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(retranslated(c.shown, en, de), c.expected) << c.shown.toStdString();
    // The way back.
    EXPECT_EQ(told(copyOf(de.width()) + QStringLiteral(" (mm)"), de, en), "Width (mm)");
    EXPECT_EQ(told(fillPlaceholders(de.currentPage(), {1, 2}), de, en), "Current 1/2 Page");
}

TEST(RetranslateTest, ATextAlreadyInTheNewLanguageStays) {
    const AppLocalizationsEn en;
    const AppLocalizationsDe de;
    EXPECT_EQ(retranslated(de.width(), en, de), std::nullopt);
    EXPECT_EQ(retranslated(en.excel(), en, de), std::nullopt);  // reads the same in both
    EXPECT_EQ(retranslated(copyOf(en.width()), en, en), std::nullopt);
}

}  // namespace
