// The property panel's choice of panel, the text style toggles against the keyboard, and the
// code panel's symbology change on a real draw manager.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/settings/date_timer_service.h"
#include "editor/files/template_files.h"
#include "editor/model/draw_manager.h"
#include "editor/model/edit_save_template_state.h"
#include "editor/panels/canvas_page_indicator.h"
#include "editor/panels/code_info_side.h"
#include "editor/panels/date_info_side.h"
#include "editor/panels/font_selector_dropdown.h"
#include "editor/panels/pattern_item_info.h"
#include "editor/panels/text_info_side.h"
#include "element_model/items/text_limits.h"
#include "foundation/async/clock.h"
#include "l10n/locale_lookup.h"
#include "l10n/translate_keys.h"
#include "pages/main_tab/edit_main_shortcuts_listener.h"
#include "panels_test_support.h"
#include "support/icon_buttons.h"
#include "support/person_keys.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/forms/form_choices.h"
#include "widgets/forms/form_dropdowns.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/widget_test_support.h"

namespace qm::panels::test {
namespace {

// e, then other texts that leave the label's total room for `room` more characters.
DrawList withTextsLeaving(const DrawAttributeItem& e, qsizetype room) {
    // The element under test stays first; the fillers follow it unselected. With a total of 100,
    // an element of 3, a room of 3 and at most 40 per text, fill starts at 94 and the fillers get
    // 40, 40 and 14 characters. If the element and the room already use up the total, fill is zero
    // or less and no filler is added.
    DrawList items{e};
    qsizetype fill = model::kMaxTotalTextLength - model::textLength(e) - room;
    while (fill > 0) {
        auto other = element(EditType::text);
        other.selected = false;
        // No filler may pass the limit of a single text, or the list would break that rule before
        // the test has typed anything.
        other.textItem->content = QString(std::min(fill, model::kMaxTextLength), u'W');
        fill -= other.textItem->content.size();
        items << other;
    }
    return items;
}

// The element with this id as the draw manager holds it now.
DrawAttributeItem heldNow(editor::CanvasStateShareDrawManager& dm, const QString& id) {
    // Returns a copy, so a test must call again after an edit to see its effect. An unknown id
    // gives a default element, which has no text, code or serial item to read.
    for (const auto& x : dm.canvasState().drawList())
        if (x.id == id) return x;
    return DrawAttributeItem{};
}

// GoogleTest builds the fixture anew for each test, so the recorder starts with no selection and
// no calls.
class PropertyPanel : public ::testing::Test {
protected:
    void SetUp() override { qm::test::widgetApp(); }
    RecordingEditor ed;
};

TEST_F(PropertyPanel, SelectionOfNoneOneAndTwoSwitchesPanels) {
    // Built while the selection is empty, so the canvas panel must be there from the constructor,
    // before any signal.
    PatternItemInfo info(&ed);
    ASSERT_NE(info.current(), nullptr);
    EXPECT_EQ(info.current()->objectName(), "canvasInfoSide");

    ed.selection = {element(EditType::text)};
    emit ed.changed();
    // Runs the event loop, so a rebuild that the signal only queued is done before the panel is
    // read.
    QTest::qWait(1);
    ASSERT_NE(info.current(), nullptr);
    EXPECT_EQ(info.current()->objectName(), "textInfoSide");

    // With two elements there is no panel at all, not the canvas panel: null and the canvas panel
    // are different answers, and the last step checks that clearing the selection leads from one
    // to the other.
    ed.selection << element(EditType::shape);
    emit ed.changed();
    QTest::qWait(1);
    EXPECT_EQ(info.current(), nullptr);

    ed.selection.clear();
    emit ed.changed();
    QTest::qWait(1);
    ASSERT_NE(info.current(), nullptr);
    EXPECT_EQ(info.current()->objectName(), "canvasInfoSide");
}

// Here the panel is rebuilt by a direct call, without changed() or a wait, so each row can be
// checked at once.
TEST_F(PropertyPanel, EachKindGetsItsPanel) {
    struct Case {
        EditType kind;
        const char* panel;
        const char* title;
    };
    // Decal and border share one panel class name, so the title is what tells them apart; the
    // object name alone would not notice a mix-up of the two.
    const Case cases[] = {
        {EditType::text, "textInfoSide", "Text"},
        {EditType::twoCode, "qrcodeInfoSide", "Two Code"},
        {EditType::oneCode, "oneCodeInfoSide", "One Code"},
        {EditType::date, "dateInfoSide", "Time"},
        {EditType::serialNumber, "serialNumberInfoSide", "Serial Number"},
        {EditType::decal, "materialInfoSide", "Material"},
        {EditType::border, "materialInfoSide", "Border"},
        {EditType::shape, "shapeInfoSide", "Shape"},
        {EditType::picture, "pictureInfoSide", "Image"},
    };
    PatternItemInfo info(&ed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        ed.selection = {element(c.kind)};
        info.rebuild();
        ASSERT_NE(info.current(), nullptr);
        EXPECT_EQ(info.current()->objectName(), c.panel);
        auto* title = info.current()->findChild<QLabel*>("panelTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), c.title);
    }
    // A kind without a panel shows its id alone.
    ed.selection = {element(EditType::table)};
    // The fallback is the label itself, not a panel with a label in it, hence the cast of
    // current() in place of a child search.
    info.rebuild();
    auto* line = qobject_cast<QLabel*>(info.current());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), ed.selection.first().id);
}

// No heading of the code panels repeats the one right above it (the barcode panel said
// "Style" twice).
TEST_F(PropertyPanel, NoCodePanelHeadingRepeatsTheOneAboveIt) {
    PatternItemInfo info(&ed);
    info.resize(PatternItemInfo::kWidth, 900);
    info.show();
    // The panel must be shown and laid out before its labels have heights that can be compared,
    // which is why the window is shown above and the loop below waits after each rebuild.
    for (const EditType kind : {EditType::twoCode, EditType::oneCode}) {
        ed.selection = {element(kind)};
        // A barcode shows its text style rows only when its text has a position; with none the
        // font size row is missing and fewer headings would be compared.
        if (kind == EditType::oneCode)
            ed.selection.first().codeItem->textPosition = model::PTextPosition::bottom;
        info.rebuild();
        QTest::qWait(1);
        ASSERT_NE(info.current(), nullptr);
        std::vector<std::pair<int, QString>> lines;
        for (QLabel* label : info.current()->findChildren<QLabel*>()) {
            // Hidden and blank labels are not headings a user sees, and two blanks in a row would
            // count as a repeat.
            if (!label->isVisibleTo(&info) || label->text().trimmed().isEmpty()) continue;
            // Labels sit at different depths of the widget tree, so their heights are mapped to
            // the panel to be comparable.
            lines.emplace_back(label->mapTo(info.current(), QPoint()).y(), label->text());
        }
        // Pairs sort by height first and then by text, which puts the labels in reading order from
        // top to bottom whatever order findChildren gave.
        std::sort(lines.begin(), lines.end());
        // Lines of one row (a label and its measuring twin) share their height.
        for (size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].first == lines[i - 1].first) continue;
            EXPECT_NE(lines[i].second, lines[i - 1].second)
                << info.current()->objectName().toStdString() << " at " << lines[i].first;
        }
    }
}

// Every button that shows a picture or a lone letter (B, U, I, R, the alignments, the number
// fields' steps, the page arrows) says what it does in its tooltip, in the language shown.
TEST_F(PropertyPanel, IconButtonsSayWhatTheyDoInTheLanguage) {
    const EditType kinds[] = {EditType::text,  EditType::twoCode,      EditType::oneCode,
                              EditType::date,  EditType::serialNumber, EditType::decal,
                              EditType::shape, EditType::picture};
    // Returns the tooltips in the order the panels are walked. Both languages must take the same
    // walk, because the lists are compared index by index. The language is set before the panels
    // are built, so the texts are made in it.
    const auto tooltips = [&](const char* locale) {
        l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(QString::fromLatin1(locale)));
        std::vector<std::pair<QString, QString>> seen;  // button, tooltip
        const auto collect = [&](QWidget* root, const QString& where) {
            // The first part of the pair only names the button in a failure message: the panel's
            // kind and the object name. It plays no part in the comparison.
            for (QWidget* b : qm::test::iconOnlyButtons(root))
                seen.emplace_back(where + QLatin1Char('/') + b->objectName(), b->toolTip());
        };
        // A new panel for each language, so no tooltip made for the language before can be left
        // over.
        PatternItemInfo info(&ed);
        ed.selection.clear();
        info.rebuild();
        collect(info.current(), QStringLiteral("canvas"));
        for (EditType kind : kinds) {
            ed.selection = {element(kind)};
            info.rebuild();
            collect(info.current(), QString::number(int(kind)));
        }
        CanvasPageIndicator pages(1, 3, {});
        collect(&pages, QStringLiteral("pages"));
        return seen;
    };
    const auto english = tooltips("en");
    const auto german = tooltips("de");
    // The language is shared by the whole process; without this the tests that follow would read
    // German labels where they expect English ones.
    l10n::setCurrentLocalizations(std::nullopt);
    // The loop indexes both lists by the same counter, so unequal lengths must stop the test here.
    ASSERT_EQ(english.size(), german.size());
    // Guards against a search that finds nothing: two empty lists are equal in length and would
    // pass the loop without one check.
    EXPECT_GT(english.size(), 20u);
    for (std::size_t i = 0; i < english.size(); ++i) {
        SCOPED_TRACE(english[i].first.toStdString());
        EXPECT_FALSE(english[i].second.isEmpty());
        EXPECT_FALSE(german[i].second.isEmpty());
        // A tooltip that is the same in both languages counts as untranslated, so a word that
        // German and English share would fail here too.
        EXPECT_NE(german[i].second, english[i].second);
    }
}

// Every font size field names its unit, the label's millimetres, in the language shown.
TEST_F(PropertyPanel, FontSizeTitlesNameTheirUnit) {
    const EditType kinds[] = {EditType::text, EditType::date, EditType::serialNumber,
                              EditType::oneCode};
    for (const char* locale : {"en", "de", "zh"}) {
        l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(QString::fromLatin1(locale)));
        // The expected title is put together from the translation and the unit, so the test holds
        // no translated text of its own and follows a changed wording.
        const QString want = l10n::translate(QStringLiteral("Font Size")) + QStringLiteral(" (mm)");
        for (EditType kind : kinds) {
            ed.selection = {element(kind)};
            // Built after the language and the selection are set, as the constructor already makes
            // the panel for both.
            PatternItemInfo info(&ed);
            auto* row = info.current()->findChild<widgets::FormItemContainer*>("fontSizeField");
            ASSERT_NE(row, nullptr) << locale << " " << int(kind);
            EXPECT_EQ(row->titleLabel()->text(), want) << locale << " " << int(kind);
        }
    }
    // Back to the default language for the tests that follow.
    l10n::setCurrentLocalizations(std::nullopt);
}

// Covers the way out of the panel: what stands in the fields when the element stores nothing, and
// the one line each kind of edit sends. The recorder keeps the element unchanged, so each step
// starts from the same stored values.
TEST_F(PropertyPanel, TextFieldsShowDefaultsAndReportEachChange) {
    auto e = element(EditType::text);
    // With size, spacing and family unset the panel must fill in its own defaults, 5 and 0 for the
    // numbers. The stored path stays, to show that a path without a family does not choose the
    // font.
    e.textItem->textStyle.fontSize.reset();
    e.textItem->textStyle.letterSpacing.reset();
    e.textItem->textStyle.fontFamily.reset();
    e.textItem->fontPaths = QStringList{QStringLiteral("stored.ttf")};
    ed.selection = {e};
    PatternItemInfo info(&ed);
    info.show();
    // Focus changes need an active window; without one the end of an edit, which is a loss of
    // focus, would not come.
    QApplication::setActiveWindow(&info);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&info));
    EXPECT_EQ(numberIn(info.current(), "fontSizeField")->text(), "5");
    EXPECT_EQ(numberIn(info.current(), "letterSpacingField")->text(), "0");
    // No family named: the default font, whatever path is stored.
    auto* font = info.current()->findChild<widgets::FormCustomDropdown*>("fontName");
    ASSERT_NE(font, nullptr);
    // The default font is shown by a plain label, so the widget that draws a name in its own
    // family must be absent.
    EXPECT_EQ(font->findChild<FontPlaceholder*>(), nullptr);
    EXPECT_EQ(font->findChild<QLabel*>()->text(), "Default Font");

    // The keys come one by one, so the field passes through 1, 12 and 120. Values on the way may
    // be reported too, which is why only the last call is compared and the one above the limit is
    // looked for by name.
    typeAndLeave(numberIn(info.current(), "fontSizeField"), "120");
    // Nothing above the limit while typing; the clamped 110 when the edit ends.
    ASSERT_FALSE(ed.calls.isEmpty());
    EXPECT_EQ(ed.calls.last(), "style fontSize=110");
    EXPECT_FALSE(ed.calls.contains("style fontSize=120"));

    ed.calls.clear();
    // The recorder still holds abc, so the new panel starts from it and one typed letter gives
    // abcd. The content field is looked up after the rebuild because the old panel's children may
    // be gone.
    info.rebuild();
    auto* content = info.current()->findChild<QPlainTextEdit*>("contentField");
    content->setFocus();
    content->moveCursor(QTextCursor::End);
    QTest::keyClicks(content, "d");
    EXPECT_EQ(ed.calls, QStringList{"text string=abcd"});

    ed.calls.clear();
    // Left is x = -1 with y = 0 in the middle; both numbers go out in one edit.
    QTest::mouseClick(info.current()->findChild<QToolButton*>("alignLeft"), Qt::LeftButton);
    EXPECT_EQ(ed.calls, QStringList{"text align=-1,0"});
}

// The stored family is a name that belongs to neither file, so the label can only show Serif if it
// takes the name from the stored path.
TEST_F(PropertyPanel, FontFieldNamesTheStoredFontByItsFamily) {
    auto e = element(EditType::text);
    e.textItem->textStyle.fontFamily = QStringLiteral("Family");
    e.textItem->fontPaths = QStringList{QStringLiteral("fonts/Serif.ttf")};
    ed.selection = {e};
    // The stored path is second in the list, so taking the first font would show Sans and fail.
    ed.fonts = {QStringLiteral("fonts/Sans.ttf"), QStringLiteral("fonts/Serif.ttf")};
    PatternItemInfo info(&ed);
    auto* font = info.current()->findChild<widgets::FormCustomDropdown*>("fontName");
    ASSERT_NE(font, nullptr);
    auto* label = font->findChild<FontPlaceholder*>();
    ASSERT_NE(label, nullptr);
    // Not yet loaded: the family of the stored file, drawn in that family.
    EXPECT_EQ(label->shownText(), "Serif");
    EXPECT_EQ(label->shownFamily(), "Serif");
    // Showing an element must not edit it: a call here would mean that just selecting a text
    // changes the document.
    EXPECT_TRUE(ed.calls.isEmpty());
}

TEST_F(PropertyPanel, AlignmentOutsideTheThreeSelectsNoTab) {
    auto e = element(EditType::text);
    // x = -1 alone would match the left button, whose alignment is (-1, 0). No button may be
    // checked, so y has to count as well.
    e.textItem->alignment = Alignment{-1, -1};
    ed.selection = {e};
    PatternItemInfo info(&ed);
    for (const char* n : {"alignLeft", "alignCenter", "alignRight"})
        EXPECT_FALSE(info.current()->findChild<QToolButton*>(n)->isChecked()) << n;
}

// A family is set on the first element but no path, and the only font file is the upload referred
// to by the second. The path is then taken from the other selected element.
TEST_F(PropertyPanel, UploadedFontOfTheSelectionIsShownWhenNoPathIsStored) {
    auto a = element(EditType::text);
    a.textItem->textStyle.fontFamily = QStringLiteral("Family");
    a.textItem->fontPaths.reset();
    auto b = element(EditType::text);
    b.textItem->fontRef =
        model::KelFontRef::upload(QStringLiteral("mine.ttf"), QStringLiteral("Mine"));
    EXPECT_EQ(TextInfoSide::effectiveFontPath(a, {a, b}), QStringLiteral("mine.ttf"));
    // An empty family stands for the default font, so the same selection now gives no path,
    // although the uploaded file is still there.
    a.textItem->textStyle.fontFamily = QString();
    EXPECT_EQ(TextInfoSide::effectiveFontPath(a, {a, b}), std::nullopt);
}

// The panel's bold toggle and the bold key reach the same draw-manager operation: the toggle
// through the style command with a value, the key through the same command without one.
TEST_F(PropertyPanel, BoldByButtonAndByControlBGiveTheSameOperation) {
    // The keyboard layer reads its tab's real selection to enable the text keys.
    const QString tabId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The draw manager exists for its selection only. The edits of both the button and the key go
    // to the recorder, so the document in the manager is not what the test compares.
    model::PatternModel doc;
    doc.canvasInfo.size = QSizeF(60, 40);
    editor::EditSaveTemplateState::initState({.patternModel = doc}, tabId);
    auto& dm = editor::CanvasStateShareDrawManager::getOrAdd(tabId, doc);
    // A fixed measure keeps text sizes free of the fonts installed on the machine: three
    // characters give 6 by 5.
    dm.hooks.measure = [](const model::KELTextItem&, EditType, const QString& s) {
        return QSizeF(s.size() * 2.0, 5);
    };

    struct Case {
        std::optional<FontWeight> weight;
        const char* expected;
    };
    // The switch lies between 600 and 700. An unset weight, 400 and 600 count as not bold, so the
    // toggle asks for bold (0 1); from 700 on it asks to take bold away (0 0).
    const Case cases[] = {
        {std::nullopt, "fontStyle 0 1"},     {FontWeight::w400, "fontStyle 0 1"},
        {FontWeight::w600, "fontStyle 0 1"}, {FontWeight::w700, "fontStyle 0 0"},
        {FontWeight::w800, "fontStyle 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Empties the canvas of the text from the pass before, so that first() below is the text
        // just put.
        dm.initArgItem({});
        dm.putDrawText();
        ASSERT_TRUE(dm.hasSelectedText());
        auto e = dm.selectedList().first();
        // The weight is set on a copy for the recorder; the text in the draw manager keeps its
        // own.
        e.textItem->textStyle.fontWeight = c.weight;
        ed.selection = {e};
        ed.calls.clear();

        // The host lives for one pass. The widgets made with new below join its tree and go with
        // it, so no panel of an earlier weight is left to answer.
        QWidget host;
        // Installed on the host, above both the panel and the key listener, so one handler answers
        // the command from either side.
        installTextStyleIntentHandlers(&host, &ed);
        auto* content = new QWidget;
        auto* info = new PatternItemInfo(&ed, content);
        auto* keys = new pages::EditMainShortcutsListener(tabId, content, &host);
        auto* lay = new QVBoxLayout(&host);
        lay->addWidget(keys);
        host.resize(500, 900);
        host.show();
        QApplication::setActiveWindow(&host);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

        QTest::mouseClick(info->current()->findChild<widgets::FormSelectButton*>("boldButton"),
                          Qt::LeftButton);
        // Exactly one call, so a toggle that reported twice would stop the test before the calls
        // are compared by index.
        ASSERT_EQ(ed.calls.size(), 1);
        // The click may have left the focus on the button; the key has to reach the listener.
        keys->setFocus();
        QTest::keyClick(keys, Qt::Key_B, Qt::ControlModifier);
        ASSERT_EQ(ed.calls.size(), 2);
        EXPECT_EQ(ed.calls[0], c.expected);
        // The recorder does not apply the first call, so the key finds the same weight as the
        // button did and must ask for the same thing, not for its opposite.
        EXPECT_EQ(ed.calls[1], ed.calls[0]);
    }
    // The state of a tab is held by id outside the test and would outlive it. dm is a reference
    // into it and must not be used after this line.
    editor::CanvasStateShareDrawManager::remove(tabId);
    editor::EditSaveTemplateState::deleteState(tabId);
    model::CanvasState::deleteState(tabId);
}

// A real tab: choosing a symbology in the panel changes the element through its draw manager.
// The style toggles are the form's select buttons: the one in force shows the active look
// (pale green, green border), the others rest, light up under the pointer and darken while
// pressed; a tap reports the negation of what the panel was built with.
TEST_F(PropertyPanel, StyleTogglesAreSelectButtonsWithTheirLooks) {
    using widgets::FormSelectButton;
    using widgets::SelectButtonLook;
    auto e = element(EditType::text);
    // Bold is the one style in force, so the row holds one active toggle and others at rest to
    // compare it with.
    e.textItem->textStyle.fontWeight = FontWeight::w700;
    ed.selection = {e};
    // The toggles send the style commands, which the editor's table answers.
    QWidget host;
    installTextStyleIntentHandlers(&host, &ed);
    auto* info = new PatternItemInfo(&ed, &host);
    (new QVBoxLayout(&host))->addWidget(info);
    host.resize(500, 900);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // The list order is the expected order on screen, and the indexes below rely on it: 0 is bold
    // and 2 is italic.
    const char* names[] = {"boldButton", "underlineButton", "italicButton", "reverseButton"};
    std::vector<FormSelectButton*> toggles;
    for (const char* name : names) {
        auto* b = info->current()->findChild<FormSelectButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        toggles.push_back(b);
    }
    // In the row's order: bold, underline, italic, reverse.
    for (std::size_t i = 1; i < toggles.size(); ++i)
        EXPECT_LT(toggles[i - 1]->mapTo(&host, QPoint()).x(),
                  toggles[i]->mapTo(&host, QPoint()).x());
    EXPECT_EQ(toggles[0]->look(), SelectButtonLook::active);
    EXPECT_EQ(toggles[0]->background(), QColor::fromRgba(0xFFE1FAEB));
    EXPECT_EQ(toggles[0]->border(), QColor::fromRgba(0xFF00CC55));
    FormSelectButton* italic = toggles[2];
    EXPECT_EQ(italic->look(), SelectButtonLook::normal);
    EXPECT_EQ(italic->background(), QColor::fromRgba(0xFFF5F5F5));
    QTest::mouseMove(italic);
    // The look changes when the event loop delivers the pointer's arrival, so it is waited for,
    // not read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return italic->look() == SelectButtonLook::hover; }));
    EXPECT_EQ(italic->background(), QColor::fromRgba(0xFFE6E6E6));
    QTest::mousePress(italic, Qt::LeftButton);
    EXPECT_EQ(italic->look(), SelectButtonLook::pressed);
    EXPECT_EQ(italic->background(), QColor::fromRgba(0xFFD9D9D9));
    // Cleared between press and release, so the call compared next must come from the release; a
    // toggle that fired on the press would leave the list empty.
    ed.calls.clear();
    QTest::mouseRelease(italic, Qt::LeftButton);
    // 2 is the number of the italic style, and 1 asks for it to be switched on.
    EXPECT_EQ(ed.calls, QStringList{"fontStyle 2 1"});
    // Bold in force: pressing it reports not bold.
    ed.calls.clear();
    QTest::mouseClick(toggles[0], Qt::LeftButton);
    EXPECT_EQ(ed.calls, QStringList{"fontStyle 0 0"});
}

// The steps build on each other: PDF417 halves 40 by 40 to 40 by 20, the QR code then takes its
// height from the width and is 40 by 40 again, and the two square symbologies after it leave that
// size alone.
TEST_F(PropertyPanel, ChoosingPdf417HalvesTheHeightAndQrCodeSquaresItAgain) {
    const QString tabId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    model::PatternModel doc;
    doc.canvasInfo.size = QSizeF(100, 60);
    editor::EditSaveTemplateState::initState({.patternModel = doc}, tabId);
    auto& dm = editor::CanvasStateShareDrawManager::getOrAdd(tabId, doc);
    auto e = element(EditType::twoCode, QSizeF(40, 40));
    // The element goes in unselected and is selected through the manager, so the manager's own
    // selection is what the panel reads.
    e.selected = false;
    e.codeItem->barCodeType = model::CodeEncodingType::qrCode;
    dm.initArgItem({e});
    dm.checkItemOrOutSide(dm.canvasState().drawList().first());
    // The editor that writes to the draw manager, in place of the recorder: here the result in the
    // document counts, not the call.
    DrawManagerPanelEditor real(tabId, {});
    PatternItemInfo info(&real);
    ASSERT_EQ(info.current()->objectName(), "qrcodeInfoSide");

    const auto choose = [&](const QString& label) {
        // Looked up on each call, because a change of symbology may replace the panel and its box.
        auto* box = info.current()->findChild<QComboBox*>("encodingBox");
        ASSERT_NE(box, nullptr);
        const int index = box->findText(label);
        box->setCurrentIndex(index);
        // Qt emits activated only for a choice by the user, not for setCurrentIndex, so the test
        // sends it by hand; without it a panel that listens to that signal would not hear of the
        // choice.
        emit box->activated(index);
        QTest::qWait(1);
    };
    // Reads the size from the manager again at each step; a kept copy would show the size before
    // the change.
    const auto size = [&] { return dm.selectedList().first().size; };
    const struct {
        const char* label;
        QSizeF size;
    } steps[] = {{"PDF417", {40, 20}},
                 {"QR_CODE", {40, 40}},
                 {"DATA_MATRIX", {40, 40}},
                 {"AZTEC", {40, 40}}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.label);
        choose(QString::fromLatin1(s.label));
        EXPECT_EQ(size(), s.size);
    }
    // The changes went into the history, so the user can take them back.
    EXPECT_TRUE(dm.canUndo());
    editor::CanvasStateShareDrawManager::remove(tabId);
    editor::EditSaveTemplateState::deleteState(tabId);
    model::CanvasState::deleteState(tabId);
}

// A drag and the keys typed into the content field leave the panel as it is (its fields keep
// the caret); a style change, another element or a change of kind build it anew. A panel
// kept through a drag edits the element where the drag left it.
TEST_F(PropertyPanel, DragAndTypingKeepThePanelOtherChangesBuildIt) {
    const QString tabId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    model::PatternModel doc;
    doc.canvasInfo.size = QSizeF(100, 60);
    editor::EditSaveTemplateState::initState({.patternModel = doc}, tabId);
    auto& dm = editor::CanvasStateShareDrawManager::getOrAdd(tabId, doc);
    auto text = element(EditType::text);
    auto code = element(EditType::twoCode, QSizeF(20, 20));
    text.selected = code.selected = false;
    text.color = Color::black();  // as the editor makes texts
    dm.initArgItem({text, code});
    // Fetches a fresh copy each time, since the elements change under the test.
    const auto item = [&](const QString& id) { return heldNow(dm, id); };
    dm.checkItemOrOutSide(item(text.id));
    DrawManagerPanelEditor real(tabId, {});
    PatternItemInfo info(&real);
    info.show();
    // A QPointer turns null when its widget is destroyed. A plain pointer could equal a new panel
    // made at the same address, and the checks for a rebuild below would then fail by chance.
    QPointer<QWidget> panel = info.current();
    ASSERT_EQ(panel->objectName(), "textInfoSide");

    // The loop waits after every step of the drag, so a rebuild queued by any one of them would
    // have run before the pointers are compared.
    for (int i = 0; i < 5; ++i) {
        dm.move({3, 0}, false);
        QTest::qWait(1);
    }
    EXPECT_EQ(info.current(), panel.data());
    auto* field = panel->findChild<QPlainTextEdit*>("contentField");
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    // Each key changes the stored content and so notifies the panel about its own edit. If that
    // built a new panel, the second letter would go to a field that is no longer there and the
    // caret would be lost.
    QTest::keyClicks(field, "de");
    QTest::qWait(1);
    EXPECT_EQ(item(text.id).textItem->content, "abcde");
    EXPECT_EQ(info.current(), panel.data());
    EXPECT_EQ(QApplication::focusWidget(), field);

    // Shown values that changed elsewhere build the panel again.
    dm.upDataFontStyle(true, editor::FontStyleType::bold);
    QTest::qWait(1);
    EXPECT_NE(info.current(), panel.data());
    // The reference is moved to the new panel, so the next check tells whether one more rebuild
    // happened.
    panel = info.current();
    // The same property as the typing above, but from outside: the field shows abcde while the
    // document now says xyz, so here the panel has to be built anew.
    dm.upDateDrawText({.string = QStringLiteral("xyz")});
    QTest::qWait(1);
    ASSERT_NE(info.current(), panel.data());
    EXPECT_EQ(info.current()->findChild<QPlainTextEdit*>("contentField")->toPlainText(), "xyz");

    dm.checkItemOrOutSide(item(code.id));
    QTest::qWait(1);
    panel = info.current();
    ASSERT_EQ(panel->objectName(), "qrcodeInfoSide");
    // Taken before the drag, as the expected place is worked out from it.
    const QPointF start = item(code.id).origin;
    dm.move({6, 0}, false);
    dm.addMultipleHistory(true);
    QTest::qWait(1);
    EXPECT_EQ(info.current(), panel.data());
    // The name belongs to the row; the switch itself is a child of it.
    panel->findChild<QWidget*>("serialSwitch")->findChild<widgets::AdaptiveSwitch*>()->toggle();
    QTest::qWait(1);
    EXPECT_EQ(item(code.id).codeItem->contentType, model::CodeContentType::serial);
    // The drag is given in screen units and the origin in label units, so the shift is divided by
    // the scale: at a scale of 2, a drag of 6 moves the element by 3. An edit made from the
    // element as the panel first saw it would put it back at start.
    EXPECT_EQ(item(code.id).origin, start + QPointF(6, 0) / dm.canvasState().canvasScale());

    editor::CanvasStateShareDrawManager::remove(tabId);
    editor::EditSaveTemplateState::deleteState(tabId);
    model::CanvasState::deleteState(tabId);
}

// Tab and Shift+Tab leave the content field as they leave every field; a tab pasted into the
// text stays in it, as wide as one blank, as the canvas draws it.
TEST_F(PropertyPanel, TabLeavesTheContentFieldAPastedTabStays) {
    ed.selection = {element(EditType::text)};
    PatternItemInfo info(&ed);
    info.show();
    QApplication::setActiveWindow(&info);
    auto* field = info.current()->findChild<QPlainTextEdit*>("contentField");
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(field->hasFocus());
    // The number of calls is kept rather than the list cleared, so any edit caused by the Tab key
    // shows as a higher count.
    const int before = int(ed.calls.size());
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(field->toPlainText(), "abc");
    EXPECT_EQ(int(ed.calls.size()), before);
    // Sent to whichever widget the first Tab reached, so the test does not depend on which field
    // comes next in the panel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->toPlainText(), "abc");

    field->moveCursor(QTextCursor::End);
    // Inserted as text, because a Tab key would move the focus instead. The field must keep the
    // character and pass it on to the editor.
    field->insertPlainText(QStringLiteral("\tX"));
    EXPECT_EQ(field->toPlainText(), "abc\tX");
    ASSERT_FALSE(ed.calls.isEmpty());
    EXPECT_TRUE(ed.calls.last().contains(QStringLiteral("abc\tX")))
        << ed.calls.last().toStdString();
    // One pixel of tolerance, as the width of a blank is rounded to whole pixels in fontMetrics().
    EXPECT_NEAR(field->tabStopDistance(), field->fontMetrics().horizontalAdvance(' '), 1);
}

TEST_F(PropertyPanel, BarcodeStyleRowsFollowTheTextPosition) {
    auto e = element(EditType::oneCode);
    e.codeItem->barCodeType = model::CodeEncodingType::code128;
    // A code may hold a position for which the panel has no button. Neither button is checked
    // then, but the text is drawn, so its style rows must be there.
    e.codeItem->textPosition = model::PTextPosition::top;
    ed.selection = {e};
    PatternItemInfo info(&ed);
    auto* panel = info.current();
    EXPECT_FALSE(panel->findChild<QToolButton*>("textBottom")->isChecked());
    EXPECT_FALSE(panel->findChild<QToolButton*>("textNone")->isChecked());
    EXPECT_NE(panel->findChild<QWidget*>("fontSizeField"), nullptr);
    EXPECT_NE(panel->findChild<QToolButton*>("codeAlign1"), nullptr);

    // Without a text there is nothing to style: the font size and the text alignment go, while the
    // ratio switch concerns the bars and stays.
    ed.selection.first().codeItem->textPosition = model::PTextPosition::none;
    info.rebuild();
    // Fetched again, since the rebuild replaced the panel the pointer referred to.
    panel = info.current();
    EXPECT_EQ(panel->findChild<QWidget*>("fontSizeField"), nullptr);
    EXPECT_EQ(panel->findChild<QToolButton*>("codeAlign1"), nullptr);
    EXPECT_NE(panel->findChild<QWidget*>("equalRatioSwitch"), nullptr);

    QTest::mouseClick(panel->findChild<QToolButton*>("textBottom"), Qt::LeftButton);
    // Only the position is sent. -1 marks the two parts not given, so the click leaves symbology
    // and alignment as they are.
    EXPECT_EQ(ed.calls.last(), "code type=-1 pos=2 align=-1");
}

// The first half goes through the switch and compares the call; the second tests the rule behind
// it directly, without a panel.
TEST_F(PropertyPanel, SerialSwitchOnACodeCreatesTheDefaultSerialAndOffKeepsIt) {
    auto e = element(EditType::twoCode);
    ed.selection = {e};
    PatternItemInfo info(&ed);
    auto* sw = info.current()->findChild<QWidget*>("serialSwitch");
    ASSERT_NE(sw, nullptr);
    auto* control = sw->findChild<widgets::AdaptiveSwitch*>();
    control->toggle();
    // Content type 1 is the serial number. The code had no serial item, so one is made with an
    // empty prefix and suffix, start 00001 and interval 1.
    EXPECT_EQ(ed.calls.last(), "basic checked=" + e.id + " contentType=1 serial=|00001|1|");

    auto code = *e.codeItem;
    code.contentType = model::CodeContentType::serial;
    // Values unlike the defaults, so a serial item made anew would be noticed.
    code.serialNumberItem = model::KELSerialNumberItem{.prefixStr = "A", .startNumber = "007"};
    const auto off = CodeInfoSide::withSerialSwitch(code, false);
    EXPECT_EQ(off.contentType, model::CodeContentType::fixed);
    // Switching off changes the content type alone. The prefix A and the start 007 stay stored,
    // and switching on again brings them back instead of 00001.
    EXPECT_EQ(off.serialNumberItem, code.serialNumberItem);
    EXPECT_EQ(CodeInfoSide::withSerialSwitch(off, true).serialNumberItem, code.serialNumberItem);
}

}  // namespace
}  // namespace qm::panels::test

namespace qm::panels::test {
namespace {

TEST_F(PropertyPanel, SpreadsheetBoundContentIsReadOnly) {
    // One binding serves both elements, as the rule is the same for a text and a code.
    const model::ExcelDataItem binding{QStringLiteral("f"), {}, {}, true};
    auto text = element(EditType::text);
    text.textItem->excelDataItem = binding;
    auto code = element(EditType::twoCode);
    code.textItem->excelDataItem = binding;
    // The code is stored as a serial number on purpose: the binding must win over it and show the
    // plain content field.
    code.codeItem->contentType = model::CodeContentType::serial;
    for (const auto& e : {text, code}) {
        ed.selection = {e};
        PatternItemInfo info(&ed);
        auto* content = info.current()->findChild<QPlainTextEdit*>("contentField");
        ASSERT_NE(content, nullptr);
        EXPECT_FALSE(content->isEnabled());
        EXPECT_EQ(content->placeholderText(), "Content is auto-generated from Excel data");
        // The content comes from the sheet, so there must be no control left that could turn it
        // into a serial number.
        EXPECT_EQ(info.current()->findChild<QWidget*>("serialSwitch"), nullptr);
        EXPECT_EQ(info.current()->findChild<QWidget*>("serialNumberConfig"), nullptr);
    }
    // Unbound, the stored serial content type comes back.
    ed.selection.first().textItem->excelDataItem.reset();
    // The selection still holds the code from the last pass of the loop, with its binding just
    // removed; the text is no longer in it.
    PatternItemInfo info(&ed);
    // The serial settings take the place of the content field, so the two are not shown together.
    EXPECT_EQ(info.current()->findChild<QPlainTextEdit*>("contentField"), nullptr);
    EXPECT_NE(info.current()->findChild<QWidget*>("serialSwitch"), nullptr);
    EXPECT_NE(info.current()->findChild<QWidget*>("serialNumberConfig"), nullptr);
    // Back to fixed content, the field returns and can be edited again, with the code's own
    // content as its placeholder.
    ed.selection.first().codeItem->contentType = model::CodeContentType::fixed;
    info.rebuild();
    auto* content = info.current()->findChild<QPlainTextEdit*>("contentField");
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->isEnabled());
    EXPECT_EQ(content->placeholderText(), "123456");
}

// Every field that edits a text the label draws keeps what fits of an edit, by the length of
// one text and by what the label's other texts leave of their total, and says which: as
// typed and pasted into the running editor, whose label then saves and opens again.
TEST_F(PropertyPanel, EveryTextFieldKeepsWhatFitsOfOneTextAndOfAllAndSaysWhich) {
    using model::kMaxTextLength;
    using model::kMaxTotalTextLength;
    // A barcode whose content is already a serial number, so that the panel shows the prefix and
    // suffix fields from the start.
    const auto serialCode = [] {
        auto e = element(EditType::oneCode, QSizeF(30, 10));
        e.codeItem->contentType = model::CodeContentType::serial;
        e.codeItem->serialNumberItem = model::KELSerialNumberItem{};
        return e;
    };
    // Each row names an element, the object name of the field to type into and the way to read the
    // text back from the document. The fields differ in where their text is stored, and the loop
    // below treats them alike.
    const struct {
        const char* what;
        DrawAttributeItem element;
        const char* field;
        std::function<QString(const DrawAttributeItem&)> text;
    } fields[] = {
        {"a text's content", element(EditType::text), "contentField",
         [](const DrawAttributeItem& e) { return e.textItem->content; }},
        {"a code's content", element(EditType::oneCode, QSizeF(30, 10)), "contentField",
         [](const DrawAttributeItem& e) { return e.textItem->content; }},
        {"a serial number's prefix", element(EditType::serialNumber), "serialPrefix",
         [](const DrawAttributeItem& e) { return e.serialNumberItem->prefixStr; }},
        {"a serial number's suffix", element(EditType::serialNumber), "serialSuffix",
         [](const DrawAttributeItem& e) { return e.serialNumberItem->suffixStr; }},
        {"a code's serial prefix", serialCode(), "serialPrefix",
         [](const DrawAttributeItem& e) { return e.codeItem->serialNumberItem->prefixStr; }},
        {"a code's serial suffix", serialCode(), "serialSuffix",
         [](const DrawAttributeItem& e) { return e.codeItem->serialNumberItem->suffixStr; }},
    };
    // Built with the translation and the number format the user sees, so the grouping of digits in
    // the limit matches the toast.
    const QString oneText = l10n::fillPlaceholders(
        l10n::translate(
            QStringLiteral("A text holds at most %s characters. The rest was left out.")),
        {QLocale().toString(qlonglong(kMaxTextLength))});
    const QString allTexts = l10n::fillPlaceholders(
        l10n::translate(QString::fromLatin1(editor::kTemplateTextLengthLimitKey)),
        {QLocale().toString(qlonglong(kMaxTotalTextLength))});
    qm::test::DialogRoot root;  // hosts the toasts
    // Toasts stay until the clock moves: a slow machine sees them as a fast one does.
    qm::FakeClock clock;
    // Holds for the rest of the test; the real clock is back when useClock goes out of scope.
    qm::Clock::Override useClock(clock);
    const auto toast = [] {
        auto* t = widgets::AppToast::current();
        // No toast reads as an empty text, so a missing message fails as a plain comparison and
        // not as a null pointer.
        return t ? t->text() : QString();
    };
    for (const auto& f : fields) {
        // Two passes for each field: the limit of one text with the element alone on the label,
        // then the total with other texts that nearly fill it.
        for (const bool shared : {false, true}) {
            SCOPED_TRACE(std::string(f.what) + (shared ? ", the texts together" : ", one text"));
            const QString tabId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            model::PatternModel doc;
            doc.canvasInfo.size = QSizeF(100, 60);
            editor::EditSaveTemplateState::initState({.patternModel = doc}, tabId);
            auto& dm = editor::CanvasStateShareDrawManager::getOrAdd(tabId, doc);
            // A copy, because the table row is used again for the second pass and must keep its
            // start values.
            DrawAttributeItem e = f.element;
            e.selected = false;
            // Other texts leaving room for three more characters.
            dm.initArgItem(shared ? withTextsLeaving(e, 3) : DrawList{e});
            const auto current = [&] { return heldNow(dm, e.id); };
            dm.checkItemOrOutSide(current());
            DrawManagerPanelEditor real(tabId, {});
            PatternItemInfo info(&real);
            info.show();
            QApplication::setActiveWindow(&info);
            QTest::qWait(1);
            // Finds the field anew each time, as an edit can replace the panel. Null stands for
            // both no panel and no such field.
            const auto field = [&]() -> QWidget* {
                return info.current() ? info.current()->findChild<QWidget*>(f.field) : nullptr;
            };
            ASSERT_NE(field(), nullptr);
            field()->setFocus();
            // A key as a person presses it; the panel may be built anew while it is down.
            const auto click = [&](QWidget* to, auto key, Qt::KeyboardModifiers modifiers) {
                // Becomes null if the key press led to a rebuild that destroyed the field; the
                // release is then left out instead of going to a dead widget.
                QPointer<QWidget> w(to);
                QTest::qWait(10);
                if (w) QTest::keyPress(w, key, modifiers);
                QTest::qWait(10);
                if (w) QTest::keyRelease(w, key, modifiers);
            };
            // The expected text is this one plus the letters that fit, whatever the element starts
            // with.
            const QString before = f.text(current());
            clock.advanceMs(60'000);  // no toast of the row before
            // With no toast on screen, the message read later must come from this pass.
            ASSERT_EQ(toast(), QString()) << toast().toStdString();
            if (!shared) {
                // A paste over the whole text, past the length.
                QGuiApplication::clipboard()->setText(QString(kMaxTextLength + 5, u'V'));
                // All is selected first, so the paste replaces the old text and the room is the
                // full length of one text.
                click(field(), Qt::Key_A, Qt::ControlModifier);
                click(field(), Qt::Key_V, Qt::ControlModifier);
                QTest::qWait(1);
                // The paste is cut, not refused: its first part fills the text to the limit and
                // the last five characters are dropped.
                EXPECT_EQ(f.text(current()), QString(kMaxTextLength, u'V'));
                EXPECT_EQ(toast(), oneText);
            } else {
                // Typed at the end, one key at a time. A code's serial number shows as its
                // content, which is longer at first: the room runs out one key later.
                click(field(), Qt::Key_End, Qt::NoModifier);
                // Five letters for a room of three: v, w and x fit, and in most rows y and z are
                // refused. Five leaves a refused key even in the rows where one more fits.
                for (const char key : {'v', 'w', 'x', 'y', 'z'}) {
                    QWidget* w = field();
                    ASSERT_NE(w, nullptr);
                    // A new panel has a new field without the focus. The caret goes to its end
                    // again, or the next letter would be inserted before the ones already typed.
                    if (!w->hasFocus()) {
                        w->setFocus();
                        click(w, Qt::Key_End, Qt::NoModifier);
                    }
                    click(w, key, Qt::NoModifier);
                }
                QTest::qWait(1);
                const QString kept = f.text(current());
                // Checks only that the start is kept, as the rows differ by one letter in where
                // they stop.
                EXPECT_TRUE(kept.startsWith(before + "vwx")) << kept.toStdString();
                // At least one of the five letters must have been refused.
                EXPECT_LT(kept.size(), before.size() + 5);
                // The label is filled exactly: one character less would mean that a letter that
                // fits was refused, one more that the limit was passed.
                EXPECT_EQ(model::textLength(dm.canvasState().showDrawList()), kMaxTotalTextLength);
                EXPECT_EQ(toast(), allTexts);
            }
            // What the field kept saves.
            EXPECT_NO_THROW(
                editor::TemplateFiles::checkWritable(dm.patternModel({}, QLocale::c())));
            // A new tab is made for every pass, so its state is removed here and not at the end of
            // the test.
            editor::CanvasStateShareDrawManager::remove(tabId);
            editor::EditSaveTemplateState::deleteState(tabId);
            model::CanvasState::deleteState(tabId);
        }
    }
}

// A serial number's start is one of the label's texts (its width pads every number): zeros
// typed into it at a person's pace stay within what the other texts leave, the user is told,
// and the label holds the total once the edit ends.
TEST_F(PropertyPanel, ATypedSerialStartStaysWithinTheLabelsTotal) {
    using model::kMaxTextLength;
    using model::kMaxTotalTextLength;
    qm::test::DialogRoot root;  // hosts the toasts
    qm::FakeClock clock;
    qm::Clock::Override useClock(clock);
    const QString tabId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    model::PatternModel doc;
    doc.canvasInfo.size = QSizeF(100, 60);
    editor::EditSaveTemplateState::initState({.patternModel = doc}, tabId);
    auto& dm = editor::CanvasStateShareDrawManager::getOrAdd(tabId, doc);
    DrawAttributeItem e = element(EditType::serialNumber);
    e.selected = false;
    // Other texts leaving room for three more characters.
    dm.initArgItem(withTextsLeaving(e, 3));
    const auto serial = [&] { return heldNow(dm, e.id); };
    // Read from the document before typing, so the test does not assume which start number a new
    // serial item has.
    const QString before = serial().serialNumberItem->startNumber;
    dm.checkItemOrOutSide(serial());
    DrawManagerPanelEditor real(tabId, {});
    PatternItemInfo info(&real);
    info.show();
    QApplication::setActiveWindow(&info);
    QTest::qWait(1);
    auto* field = info.current()
                      ? info.current()->findChild<widgets::FormNumberField*>("serialStart")
                      : nullptr;
    ASSERT_NE(field, nullptr);
    QLineEdit* line = field->field()->lineEdit();
    QTest::mouseClick(line, Qt::LeftButton);
    // The caret goes to the front, so the zeros widen the number without changing its value: 7
    // becomes 0007.
    QTest::keyClick(line, Qt::Key_Home);
    clock.advanceMs(60'000);
    for (int i = 0; i < 6; ++i) {
        // Checked before each key, since a refusal or a rebuild that took the focus would send the
        // rest of the zeros elsewhere.
        ASSERT_EQ(QApplication::focusWidget(), line);
        // The pause lets the event loop run between two keys, as it does when a person types, so
        // work queued by one key is done before the next.
        QTest::qWait(qm::test::kPersonKeyMs / 10);
        QTest::keyClick(line, Qt::Key_0);
    }
    // Three zeros fit; the others are refused as they are typed.
    EXPECT_EQ(line->text(), "000" + before);
    // The fake clock has stood still since before the typing, so a toast shown at the first
    // refused key is still there.
    auto* toast = widgets::AppToast::current();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(),
              l10n::fillPlaceholders(
                  l10n::translate(QString::fromLatin1(editor::kTemplateTextLengthLimitKey)),
                  {QLocale().toString(qlonglong(kMaxTotalTextLength))}));
    // Ends the edit. The line above held the typed text of the field; the checks below read what
    // was stored in the document.
    QTest::keyClick(line, Qt::Key_Return);
    QTest::qWait(1);
    EXPECT_EQ(serial().serialNumberItem->startNumber, "000" + before);
    // The other texts and the widened number together use up the total and do not pass it.
    EXPECT_EQ(model::textLength(dm.canvasState().showDrawList()), kMaxTotalTextLength);
    editor::CanvasStateShareDrawManager::remove(tabId);
    editor::EditSaveTemplateState::deleteState(tabId);
    model::CanvasState::deleteState(tabId);
}

TEST_F(PropertyPanel, LiveDatePanelListensToTheTickerOnlyWhileShownAndLive) {
    auto e = element(EditType::date);
    // Other parts of the program may listen as well, so the test compares with the number found at
    // the start and not with zero.
    const int before = core::DateTimerService::listenerCount();
    {
        e.dateItem->isRealTime = false;
        // The block ends the panel's life, so its listener must be gone before the next count is
        // taken.
        DateInfoSide fixed(e, TextInfoCallbacks::common(&ed), &ed);
        EXPECT_EQ(core::DateTimerService::listenerCount(), before);
        EXPECT_TRUE(fixed.findChild<QWidget*>("ymdSelector")->isEnabled());
    }
    e.dateItem->isRealTime = true;
    {
        DateInfoSide live(e, TextInfoCallbacks::common(&ed), &ed);
        EXPECT_EQ(core::DateTimerService::listenerCount(), before + 1);
        // While the date is live it follows the clock, so both choosers are shown but cannot be
        // used.
        EXPECT_FALSE(live.findChild<QWidget*>("ymdSelector")->isEnabled());
        EXPECT_FALSE(live.findChild<QWidget*>("hmsSelector")->isEnabled());
        // Turning live off stores the moment of the switch as the fixed date and time.
        live.findChild<QWidget*>("realTimeSwitch")->findChild<widgets::AdaptiveSwitch*>()->toggle();
        // The switch sends three values in one call: live off and a moment for each of the two
        // parts. Sent apart, the date would for a while be fixed without the moment it was fixed
        // at.
        EXPECT_EQ(ed.calls.last(), "date live=0 ymdDateTime hmsDateTime");
    }
    // The panel is destroyed at the end of the block, and the count must be back where it began; a
    // listener left behind would be called for a panel that is gone.
    EXPECT_EQ(core::DateTimerService::listenerCount(), before);
    // Without the date part, no date chooser; the format list stays.
    e.dateItem->showYmd = false;
    // The element is still live here, where a chooser would be shown but disabled. It must be
    // missing altogether, so the check is for null and not for its state.
    DateInfoSide noDate(e, TextInfoCallbacks::common(&ed), &ed);
    EXPECT_EQ(noDate.findChild<QWidget*>("ymdSelector"), nullptr);
    EXPECT_NE(noDate.findChild<QWidget*>("ymdFormat"), nullptr);
}

}  // namespace
}  // namespace qm::panels::test
