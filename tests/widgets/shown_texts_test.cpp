// A language switch changes the program's words and nothing else: views keep the keys of the
// texts they show and set them again; the user's words, even when they read like a text of
// the catalogue, stay as they are; each view hears of the switch once.

#include "widgets/helpers/shown_texts.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/qt_translations.h"
#include "l10n/translate_keys.h"
#include "support/widget_app.h"
#include "widgets/buttons/app_button.h"
#include "widgets/helpers/elided_label.h"
#include "widgets/menus/app_context_menu.h"

namespace qm::widgets {
namespace {

const bool kAppForShownTextsTest = (test::widgetApp(), true);

const l10n::AppLocalizations en = l10n::AppLocalizationsEn();
const l10n::AppLocalizations de = l10n::AppLocalizationsDe();
const l10n::AppLocalizations zh = l10n::AppLocalizationsZh();

class ShownTextsTest : public ::testing::Test {
protected:
    void SetUp() override { l10n::setCurrentLocalizations(en); }
    void TearDown() override { l10n::setCurrentLocalizations(std::nullopt); }
    void switchTo(const l10n::AppLocalizations& to) {
        l10n::setCurrentLocalizations(to);
        announceLanguageChange();
    }
};

// Counts the LanguageChange events a view gets.
class Counter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) ++count;
        return false;
    }
};

TEST_F(ShownTextsTest, KeysFollowAndTheUsersWordsStayThroughEveryLanguage) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // The program's words: by key, by what translate() gave, put together, with arguments.
    QLabel* byKey = newLabel(l10n::uiText("Print"));
    QLabel* given = newLabel(l10n::translate(QStringLiteral("Save")));
    QLabel* composed = newLabel(l10n::uiText("Width") + QStringLiteral(" (mm)"));
    QLabel* filled = newLabel(l10n::uiText("Current %s/%s Page", {1, 2}));
    auto* field = new QLineEdit;
    showText(field, "placeholderText", l10n::uiText("Date"));
    // The user's words that read like the catalogue's, in every kind of view.
    QLabel* file = newLabel(QStringLiteral("Print.pdf"));
    QLabel* sheet = newLabel(QStringLiteral("Label"));
    auto* column_ = new QLabel;
    showText(column_, "toolTip", QStringLiteral("Date"));
    auto* named = new ElidedLabel(QStringLiteral("Save.png"));
    auto* button = AppButton::primary({}, QStringLiteral("Print"));
    // A label that showed the catalogue's text and then the user's: the user's stays.
    QLabel* replaced = newLabel(l10n::uiText("Delete"));
    replaced->setText(QStringLiteral("Date.xlsx"));
    for (QWidget* w : std::initializer_list<QWidget*>{byKey, given, composed, filled, field, file,
                                                      sheet, column_, named, button, replaced})
        column->addWidget(w);

    for (const l10n::AppLocalizations language : {de, zh, en}) {
        SCOPED_TRACE(l10n::localeName(language.localeId()).toStdString());
        switchTo(language);
        EXPECT_EQ(byKey->text(), language.printStr());
        EXPECT_EQ(given->text(), language.save());
        EXPECT_EQ(composed->text(), language.width() + QStringLiteral(" (mm)"));
        EXPECT_EQ(filled->text(), l10n::fillPlaceholders(language.currentPage(), {1, 2}));
        EXPECT_EQ(field->placeholderText(), language.date());
        EXPECT_EQ(file->text(), QStringLiteral("Print.pdf"));
        EXPECT_EQ(sheet->text(), QStringLiteral("Label"));
        EXPECT_EQ(column_->toolTip(), QStringLiteral("Date"));
        EXPECT_EQ(named->fullText(), QStringLiteral("Save.png"));
        EXPECT_EQ(button->text(), QStringLiteral("Print"));
        EXPECT_EQ(replaced->text(), QStringLiteral("Date.xlsx"));
    }
    // The words differ, so the checks above saw a change.
    ASSERT_NE(de.printStr(), en.printStr());
    ASSERT_NE(de.save(), en.save());
    ASSERT_NE(de.date(), en.date());
}

TEST_F(ShownTextsTest, OurOwnViewsKeepTheKeyTheyAreGiven) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* button = AppButton::primary({}, l10n::translate(QStringLiteral("Print")));
    auto* elided = new ElidedLabel(l10n::uiText("Save"));
    column->addWidget(button);
    column->addWidget(elided);
    switchTo(de);
    EXPECT_EQ(button->text(), de.printStr());
    EXPECT_EQ(elided->fullText(), de.save());
    // Given the user's words later: they stay.
    button->setText(QStringLiteral("Print"));
    elided->setFullText(QStringLiteral("Save"));
    switchTo(zh);
    EXPECT_EQ(button->text(), QStringLiteral("Print"));
    EXPECT_EQ(elided->fullText(), QStringLiteral("Save"));
}

TEST_F(ShownTextsTest, EntriesKeepTheirValueAsDataAndTheirTitleByKey) {
    QWidget window;
    auto* sheets = new QComboBox(&window);
    // A sheet named like a text of the catalogue: its name is the value, never translated.
    sheets->addItem(QStringLiteral("Label"), QStringLiteral("Label"));
    auto* kinds = new QComboBox(&window);
    onLanguageChange(kinds, [kinds] {
        const int at = kinds->currentIndex();
        kinds->clear();
        kinds->addItem(l10n::translate(QStringLiteral("Print")), 1);
        kinds->setCurrentIndex(at);
    });
    kinds->setCurrentIndex(0);
    switchTo(de);
    EXPECT_EQ(sheets->itemText(0), QStringLiteral("Label"));
    EXPECT_EQ(sheets->itemData(0).toString(), QStringLiteral("Label"));
    EXPECT_EQ(kinds->itemText(0), de.printStr());
    EXPECT_EQ(kinds->currentData().toInt(), 1);
}

TEST_F(ShownTextsTest, EveryViewHearsOfASwitchOnce) {
    // A deep view of a window, one of a dialog over it, and one of a window of its own.
    QWidget window;
    QWidget* deep = &window;
    for (int i = 0; i < 8; ++i) {
        auto* child = new QWidget(deep);
        deep = child;
    }
    auto* dialog = new QDialog(&window);
    auto* inDialog = new QLabel(new QWidget(dialog));
    QWidget other;
    auto* inOther = new QLabel(&other);
    window.show();
    dialog->show();
    other.show();
    Counter counters[3];
    deep->installEventFilter(&counters[0]);
    inDialog->installEventFilter(&counters[1]);
    inOther->installEventFilter(&counters[2]);
    // Qt posts a LanguageChange of its own for its translators; the switch sends one.
    const std::pair<l10n::AppLocalizations, const char*> rounds[] = {
        {de, "de"}, {zh, "zh"}, {en, "en"}};
    for (const auto& [language, code] : rounds) {
        for (Counter& c : counters) c.count = 0;
        l10n::setCurrentLocalizations(language);
        l10n::installQtTranslations(l10n::LocaleCode::parse(QString::fromLatin1(code)));
        announceLanguageChange();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        for (const Counter& c : counters) EXPECT_EQ(c.count, 1) << code;
    }
}

TEST_F(ShownTextsTest, AnOpenMenuFollowsWithItsEntries) {
    QWidget window;
    auto item = std::make_shared<AppContextMenuItemModel>();
    item->title = l10n::uiText("Print");
    auto user = std::make_shared<AppContextMenuItemModel>();
    user->title = QStringLiteral("Print");
    EXPECT_EQ(item->title->shown(), en.printStr());
    l10n::setCurrentLocalizations(de);
    EXPECT_EQ(item->title->shown(), de.printStr());
    EXPECT_EQ(user->title->shown(), QStringLiteral("Print"));
}

}  // namespace
}  // namespace qm::widgets
