// The panels in the running editor screen: beside the canvas, following the tab's selection,
// and the palette adding through the screen's add command.

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>

#include "canvas_kit/element_painter.h"
#include "core/settings/supported_language.h"
#include "editor/model/draw_manager.h"
#include "editor/panels/excel/excel_association_widget.h"
#include "editor/panels/pattern_item_info.h"
#include "editor/panels/pattern_items_side.h"
#include "editor/panels/text_info_side.h"
#include "editor/view/canvas_view.h"
#include "editor/view/edit_custom_appbar_pc.h"
#include "editor/view/edit_main_screen.h"
#include "element_model/items/text_limits.h"
#include "foundation/async/clock.h"
#include "l10n/translate_keys.h"
#include "panels_test_support.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "spreadsheet/excel_state.h"
#include "support/await_task.h"
#include "support/icon_buttons.h"
#include "support/ink_lines.h"
#include "support/layout_misfits.h"
#include "support/person_keys.h"
#include "widgets/app_theme.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/forms/form_focus.h"
#include "widgets/forms/form_text_field.h"
#include "widgets/shortcuts/editor_intents.h"
#include "widgets/shortcuts/intent_actions.h"
#include "widgets/widget_test_support.h"

namespace qm::panels::test {
namespace {

using editor::CanvasStateShareDrawManager;
using editor::EditMainScreen;

class EditorScreenPanels : public ::testing::Test {
protected:
    void SetUp() override {
        qm::test::widgetApp();
        tabId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        screen = std::make_unique<EditMainScreen>(tabId, EditMainScreen::newLabel(QSizeF(60, 40)));
        screen->resize(1400, 900);
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        // Without a window manager (Xvfb) activation may never come; offscreen it does.
        QApplication::setActiveWindow(screen.get());
        activated = QTest::qWaitForWindowActive(screen.get(), 1000);
        ASSERT_TRUE(screen->loaded());
        info = screen->findChild<PatternItemInfo*>();
        palette = screen->findChild<PatternItemsSide*>();
        ASSERT_NE(info, nullptr);
        ASSERT_NE(palette, nullptr);
    }
    void TearDown() override { screen.reset(); }
    CanvasStateShareDrawManager& dm() { return CanvasStateShareDrawManager::getOrAdd(tabId); }
    // A new text holding "xy", its content field clicked into; null when there is none.
    QPlainTextEdit* newTextInItsField() {
        dm().unCheckList();
        dm().putDrawText();
        QTest::qWait(20);
        dm().upDateDrawText({.string = QStringLiteral("xy")});
        QTest::qWait(20);
        auto* content = info->findChild<QPlainTextEdit*>("contentField");
        if (content) QTest::mouseClick(content->viewport(), Qt::LeftButton);
        return content;
    }
    PatternItemsSideButton* button(EditType kind) {
        for (auto* b : palette->buttons())
            if (b->model().editType == kind) return b;
        return nullptr;
    }
    // The screen made anew in the language, right to left in Arabic.
    void restartIn(const char* code) {
        const auto language =
            core::SupportedLanguageExt::fromCode(QString::fromLatin1(code)).value();
        l10n::setCurrentLocalizations(core::appLocalizations(language));
        const bool rtl = QString::fromLatin1(code) == QStringLiteral("ar");
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        TearDown();
        SetUp();
    }
    QString shown() {
        QTest::qWait(5);
        return info->current() ? info->current()->objectName() : QString();
    }

    QString tabId;
    bool activated = false;
    std::unique_ptr<EditMainScreen> screen;
    PatternItemInfo* info = nullptr;
    PatternItemsSide* palette = nullptr;
};

TEST_F(EditorScreenPanels, PanelsSitBesideTheCanvasAndFollowTheSelection) {
    const QRect canvas(screen->canvas()->mapTo(screen.get(), QPoint(0, 0)),
                       screen->canvas()->size());
    const QRect left(palette->mapTo(screen.get(), QPoint(0, 0)), palette->size());
    const QRect right(info->mapTo(screen.get(), QPoint(0, 0)), info->size());
    EXPECT_LE(left.right(), canvas.left());
    EXPECT_GE(right.left(), canvas.right());
    EXPECT_EQ(info->width(), PatternItemInfo::kWidth);
    EXPECT_EQ(shown(), "canvasInfoSide");

    button(EditType::oneCode)->press();
    EXPECT_EQ(shown(), "oneCodeInfoSide");
    dm().putDrawDate();
    EXPECT_EQ(shown(), "dateInfoSide");
    // With Control held the next element joins the selection.
    dm().hooks.controlHeld = [] { return true; };
    dm().putDrawSerialNumber();
    ASSERT_EQ(dm().selectedList().size(), 2);
    EXPECT_EQ(shown(), "");
    dm().unCheckList();
    EXPECT_EQ(shown(), "canvasInfoSide");
}

TEST_F(EditorScreenPanels, AddingTextLeavesTheCaretInTheContentField) {
    if (!activated) GTEST_SKIP() << "no active window on this display";
    button(EditType::text)->press();
    QTest::qWait(20);
    EXPECT_EQ(shown(), "textInfoSide");
    auto* content = info->findChild<QPlainTextEdit*>("contentField");
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->hasFocus());
    // Typing edits the element as it goes and keeps the caret in the rebuilt field.
    content->moveCursor(QTextCursor::End);
    QTest::keyClicks(QApplication::focusWidget(), "xy");
    QTest::qWait(5);
    EXPECT_TRUE(dm().selectedList().first().textItem->content.endsWith("xy"));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "contentField");
    // The field is the form's text field: while it has the caret the one-key shortcuts rest.
    auto* field = info->findChild<widgets::FormTextField*>();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isAncestorOf(QApplication::focusWidget()));
    EXPECT_TRUE(widgets::FormFocusNodeManager::instance().hasFormEditableTextFieldFocus());
    QApplication::focusWidget()->clearFocus();
    EXPECT_FALSE(widgets::FormFocusNodeManager::instance().hasFormEditableTextFieldFocus());
}

// The serial number's texts are form fields too.
TEST_F(EditorScreenPanels, SerialNumberTextsRegisterWithTheFormFocus) {
    if (!activated) GTEST_SKIP() << "no active window on this display";
    dm().putDrawSerialNumber();
    QTest::qWait(5);
    ASSERT_EQ(shown(), "serialNumberInfoSide");
    for (const char* name : {"serialPrefix", "serialSuffix"}) {
        auto* edit = info->findChild<QLineEdit*>(name);
        ASSERT_NE(edit, nullptr) << name;
        edit->setFocus();
        EXPECT_TRUE(edit->hasFocus()) << name;
        EXPECT_TRUE(widgets::FormFocusNodeManager::instance().hasFormEditableTextFieldFocus())
            << name;
        QApplication::focusWidget()->clearFocus();
        EXPECT_FALSE(widgets::FormFocusNodeManager::instance().hasFormEditableTextFieldFocus())
            << name;
    }
}

TEST_F(EditorScreenPanels, TheLabelSettingsShowTheTurnedSize) {
    ASSERT_EQ(shown(), "canvasInfoSide");
    struct Case {
        bool withSelection;
        QString width, height;
    };
    // Open on the label settings, and back from a selected element (the turn clears it).
    const Case cases[] = {{false, "40", "60"}, {true, "60", "40"}};
    for (const Case& c : cases) {
        if (c.withSelection) {
            dm().putDrawDate();
            ASSERT_EQ(shown(), "dateInfoSide");
        }
        editor::EditCustomAppbarPc::rotation(tabId);
        ASSERT_EQ(shown(), "canvasInfoSide");
        auto* w = numberIn(info, "widthField");
        auto* h = numberIn(info, "heightField");
        ASSERT_NE(w, nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(w->text(), c.width);
        EXPECT_EQ(h->text(), c.height);
    }
}

// In a 1280 x 720 window (the tab strip above the editor) the whole palette, "Shape" last,
// is in sight without scrolling; a tall window keeps the full-size buttons.
TEST_F(EditorScreenPanels, ThePaletteFitsA720HighWindowWithoutScrolling) {
    for (const int height : {720 - 33, 900}) {
        SCOPED_TRACE(height);
        screen->resize(1280, height);
        QTest::qWait(20);
        PatternItemsSideButton* shape = button(EditType::shape);
        ASSERT_NE(shape, nullptr);
        const QRect inView(shape->mapTo(palette->viewport(), QPoint()), shape->size());
        EXPECT_TRUE(palette->viewport()->rect().contains(inView))
            << inView.bottom() << " > " << palette->viewport()->height();
        EXPECT_EQ(palette->verticalScrollBar()->maximum(), 0);
        EXPECT_TRUE(
            screen->rect().contains(QRect(shape->mapTo(screen.get(), QPoint()), shape->size())));
        if (height == 900) {
            EXPECT_EQ(shape->height(), PatternItemsSideButton::kHeight);
        }
    }
}

// The shape picker has a visible frame and opens clear of the ruler that runs along the
// palette, on either side.
TEST_F(EditorScreenPanels, TheShapePickerIsFramedAndLeavesTheRulerUncovered) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "rtl" : "ltr");
        screen->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        QTest::qWait(20);
        button(EditType::shape)->press();
        QFrame* popup = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "shapeAttachPopup" && w->isVisible())
                    popup = qobject_cast<QFrame*>(w);
            return popup != nullptr;
        }));
        const QRect side(palette->mapToGlobal(QPoint()), palette->size());
        const QRect at = popup->geometry();
        // The ruler band: 20 wide along the palette's end edge.
        if (rtl)
            EXPECT_LE(at.right(), side.left() - 20);
        else
            EXPECT_GE(at.left(), side.right() + 1 + 20);
        // The border shows all round: the list stays inside it.
        auto* list = popup->findChild<QWidget*>(QStringLiteral("shapeAttachWidget"));
        ASSERT_NE(list, nullptr);
        const QRect inner(list->mapTo(popup, QPoint()), list->size());
        EXPECT_GE(inner.left(), 1);
        EXPECT_GE(inner.top(), 1);
        EXPECT_LE(inner.right(), popup->width() - 2);
        EXPECT_LE(inner.bottom(), popup->height() - 2);
        popup->close();
        QTest::qWait(5);
    }
}

// A keyboard command names no anchor: the shape picker opens beside the palette's Shape
// button, not in the screen's corner.
TEST_F(EditorScreenPanels, TheShapeKeyOpensThePickerBesideThePalette) {
    widgets::maybeInvoke(screen.get(), widgets::LabelAddItemIntent(EditType::shape));
    QFrame* popup = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "shapeAttachPopup" && w->isVisible())
                popup = qobject_cast<QFrame*>(w);
        return popup != nullptr;
    }));
    PatternItemsSideButton* shape = button(EditType::shape);
    ASSERT_NE(shape, nullptr);
    const QRect anchor(shape->mapToGlobal(QPoint()), shape->size());
    EXPECT_GE(popup->geometry().left(), anchor.left());
    EXPECT_LT(std::abs(popup->geometry().top() - anchor.top()), 120);
    popup->close();
}

// Near the window's bottom the pickers are lifted to end inside it, and in right-to-left
// layouts they open on the palette's other side.
TEST_F(EditorScreenPanels, PickersEndInsideTheWindowOnTheAnchorsEndSide) {
    screen->resize(1400, 720);
    for (const bool rtl : {false, true}) {
        screen->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        QTest::qWait(20);
        const QRect window(screen->mapToGlobal(QPoint()), screen->size());
        const std::pair<EditType, const char*> pickers[] = {
            {EditType::shape, "shapeAttachPopup"}, {EditType::border, "materialAttachPopup"}};
        for (const auto& [kind, name] : pickers) {
            SCOPED_TRACE(std::string(name) + (rtl ? " rtl" : " ltr"));
            widgets::maybeInvoke(screen.get(), widgets::LabelAddItemIntent(kind));
            QWidget* popup = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == name && w->isVisible()) popup = w;
                return popup != nullptr;
            }));
            PatternItemsSideButton* b = button(kind);
            ASSERT_NE(b, nullptr);
            const QRect anchor(b->mapToGlobal(QPoint()), b->size());
            const QRect at = popup->geometry();
            EXPECT_LE(at.bottom(), window.bottom());
            EXPECT_GE(at.top(), window.top());
            if (rtl) {
                EXPECT_LE(at.right(), anchor.right());
            } else {
                EXPECT_GE(at.left(), anchor.left());
            }
            popup->close();
            QTest::qWait(5);
        }
    }
}

// The keyboard walks each element's panel: from its first field (the text's content field,
// where adding a text leaves the caret) Tab visits the panel's fields in turn, each one visible
// and drawn differently while it has the focus, and Shift+Tab walks them back, changing
// nothing, in English, German, Chinese and Arabic (right to left).
TEST_F(EditorScreenPanels, TabWalksEveryPanelInEachLanguage) {
    if (!activated) GTEST_SKIP() << "no active window on this display";
    widgets::AppTheme::apply(*qApp);
    const auto takesTab = [](QWidget* w) {
        return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
    };
    for (const char* code : {"en", "de", "zh", "ar"}) {
        SCOPED_TRACE(code);
        restartIn(code);
        for (const EditType kind : {EditType::text, EditType::oneCode, EditType::twoCode,
                                    EditType::date, EditType::serialNumber}) {
            SCOPED_TRACE(int(kind));
            dm().unCheckList();
            button(kind)->press();
            QTest::qWait(20);
            ASSERT_NE(info->current(), nullptr);
            QWidget* first = nullptr;
            if (kind == EditType::text) {
                first = info->findChild<QPlainTextEdit*>("contentField");
                ASSERT_NE(first, nullptr);
                ASSERT_TRUE(first->hasFocus());
            } else {
                for (QWidget* w = info->current()->nextInFocusChain(); w && info->isAncestorOf(w);
                     w = w->nextInFocusChain())
                    if (takesTab(w)) {
                        first = w;
                        break;
                    }
                ASSERT_NE(first, nullptr);
                first->setFocus(Qt::TabFocusReason);
            }
            const model::DrawAttributeItem before = dm().selectedList().first();
            QList<QWidget*> stops{first};
            QStringList unmarked;
            for (int i = 0; i < 80; ++i) {
                QWidget* from = QApplication::focusWidget();
                ASSERT_NE(from, nullptr);
                QWidget* next = from->nextInFocusChain();
                while (next && next != from && !takesTab(next)) next = next->nextInFocusChain();
                const QImage resting = next ? next->grab().toImage() : QImage();
                QTest::keyClick(from, Qt::Key_Tab);
                QWidget* now = QApplication::focusWidget();
                ASSERT_NE(now, nullptr);
                if (!info->isAncestorOf(now)) break;
                ASSERT_FALSE(stops.contains(now)) << now->objectName().toStdString();
                EXPECT_TRUE(now->isVisible()) << now->objectName().toStdString();
                if (now == next && now->grab().toImage() == resting)
                    unmarked << QString::fromLatin1(now->metaObject()->className()) + ' ' +
                                    now->objectName();
                stops << now;
            }
            EXPECT_GE(stops.size(), 2) << "the panel's fields take the keyboard";
            EXPECT_EQ(unmarked.join('\n').toStdString(), "") << "no sign of the focus";
            for (qsizetype i = stops.size() - 1; i >= 0; --i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
                ASSERT_EQ(QApplication::focusWidget(), stops[i]) << i;
            }
            model::DrawAttributeItem after = dm().selectedList().first();
            if (after.dateItem && before.dateItem) {
                // A real-time date follows the clock while the walk runs.
                after.dateItem->ymdDateTime = before.dateItem->ymdDateTime;
                after.dateItem->hmsDateTime = before.dateItem->hmsDateTime;
                if (after.textItem && before.textItem)
                    after.textItem->content = before.textItem->content;
                after.size = before.size;
                after.origin = before.origin;
            }
            EXPECT_TRUE(after == before) << "the walk changed the element:\n"
                                         << before.toJson().dump() << "\n"
                                         << after.toJson().dump();
        }
    }
    l10n::setCurrentLocalizations(std::nullopt);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    qApp->setStyleSheet(QString());
}

// The number fields of every element panel, each typed into at a person's pace: the panel is
// built anew from the element on every change, yet no key is lost, the element takes the
// typed value when Tab ends the edit, and the focus is on the stop Tab went to.
TEST_F(EditorScreenPanels, EveryPanelNumberFieldKeepsEveryTypedKey) {
    if (!activated) GTEST_SKIP() << "no active window on this display";
    // Where a stop is in the panel: its nearest named holder and its rank among the holder's
    // stops (a live date's choosers are made anew every second, so ranks in the whole panel
    // move).
    const auto placeOf = [this](QWidget* w) {
        if (!w || !info->current() || !info->current()->isAncestorOf(w)) return QString();
        QWidget* holder = w;
        while (holder != info->current() && holder->objectName().isEmpty())
            holder = holder->parentWidget();
        int rank = 0;
        for (QWidget* c : holder->findChildren<QWidget*>()) {
            if (c == w) break;
            if (c->focusPolicy() != Qt::NoFocus) ++rank;
        }
        return holder->objectName() + QStringLiteral("#%1").arg(rank);
    };
    const auto numberFields = [this] {
        QList<widgets::FormNumberField*> out;
        for (auto* f : info->current()->findChildren<widgets::FormNumberField*>())
            if (f->isVisible() && f->field()->lineEdit()->isEnabled()) out << f;
        return out;
    };
    // A value inside the bounds, of more than one key, whose first key alone is a value too.
    const auto valueFor = [](const widgets::FormNumberFieldConfig& c, const QString& shown) {
        const double unit = std::pow(10.0, -c.decimals);
        double v = std::round((c.min.toDouble() + c.max.toDouble()) / 2 / unit) * unit;
        if (c.decimals > 0) v += unit;
        QString t = widgets::removeTrailingZeros(QString::number(v, 'f', c.decimals));
        if (t == shown)
            t = widgets::removeTrailingZeros(QString::number(v + 2 * unit, 'f', c.decimals));
        return t;
    };
    struct Kind {
        const char* name;
        std::function<void()> put;
        int fields;  // at least
    };
    const Kind kinds[] = {
        {"text", [this] { dm().putDrawText(); }, 3},
        {"one-dimensional code", [this] { dm().putDrawBarCode(EditType::oneCode); }, 1},
        // Shows no text, so no font size either.
        {"two-dimensional code", [this] { dm().putDrawBarCode(EditType::twoCode); }, 0},
        {"real-time date", [this] { dm().putDrawDate(); }, 6},
        {"fixed date",
         [this] {
             dm().putDrawDate();
             dm().upDateDrawDate({.isRealTime = false});
         }},
        {"serial number", [this] { dm().putDrawSerialNumber(); }},
        {"rounded rectangle", [this] { dm().putDrawShape(model::ShapeType::roundedRectangle); }},
    };
    int walked = 0;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        dm().unCheckList();
        kind.put();
        QTest::qWait(20);
        ASSERT_NE(info->current(), nullptr);
        const int count = int(numberFields().size());
        EXPECT_GE(count, kind.fields);
        for (int i = 0; i < count; ++i) {
            auto* f = numberFields().value(i);
            ASSERT_NE(f, nullptr) << i;
            QLineEdit* line = f->field()->lineEdit();
            const QString typed = valueFor(f->config(), f->text());
            SCOPED_TRACE(testing::Message()
                         << i << " " << f->parentWidget()->objectName().toStdString() << " typed "
                         << typed.toStdString());
            info->ensureWidgetVisible(line);
            QTest::mouseClick(line, Qt::LeftButton);
            ASSERT_TRUE(line->hasFocus());
            qm::test::keyLikeAPerson(screen.get(), Qt::Key_A, Qt::ControlModifier, 40);
            qm::test::typeLikeAPerson(screen.get(), typed, 40);
            // The field typed into is still there, with the caret and every key.
            ASSERT_EQ(QApplication::focusWidget(), line);
            EXPECT_EQ(line->text(), typed);
            QTest::keyClick(line, Qt::Key_Tab);
            const QString next = placeOf(QApplication::focusWidget());
            QTest::qWait(40);
            // The panel shows the element again, which holds the typed value.
            auto* again = numberFields().value(i);
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->text(), typed);
            if (!next.isEmpty()) {
                EXPECT_EQ(placeOf(QApplication::focusWidget()), next) << "not where Tab went";
            }
            ++walked;
        }
        if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    }
    EXPECT_GE(walked, 20);
}

// An edit of a text keeps every character it holds: no-break spaces and separators that the
// plain text editor would show as spaces or line breaks stay as they were, and what is typed
// goes in as typed.
TEST_F(EditorScreenPanels, EditingATextKeepsEveryCharacterItHolds) {
    if (!activated) GTEST_SKIP() << "no active window on this display";
    struct Case {
        const char* name;
        QString content;
    };
    const Case cases[] = {
        {"no-break space", QStringLiteral("10\u00A0kg")},
        {"narrow no-break space", QStringLiteral("10\u202Fkg")},
        {"line separator", QStringLiteral("a\u2028b")},
        {"paragraph separator", QStringLiteral("a\u2029b")},
        {"carriage return", QStringLiteral("a\rb")},
        {"carriage return and line feed", QStringLiteral("a\r\nb")},
        {"tab and line feed", QStringLiteral("a\tb\nc")},
        {"all together", QStringLiteral("\u00A0a\u2028\u2029\r\n\u00A0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm().unCheckList();
        dm().putDrawText();
        QTest::qWait(20);
        dm().upDateDrawText({.string = c.content});
        QTest::qWait(20);
        auto* content = info->findChild<QPlainTextEdit*>("contentField");
        ASSERT_NE(content, nullptr);
        QTest::mouseClick(content->viewport(), Qt::LeftButton);
        ASSERT_TRUE(content->hasFocus());
        const auto now = [this] { return dm().selectedList().first().textItem->content; };
        // At the end, at the start, then a line break with and without Shift.
        qm::test::keyLikeAPerson(screen.get(), Qt::Key_End, Qt::ControlModifier, 40);
        qm::test::typeLikeAPerson(screen.get(), "x", 40);
        EXPECT_EQ(now(), c.content + "x");
        qm::test::keyLikeAPerson(screen.get(), Qt::Key_Home, Qt::ControlModifier, 40);
        qm::test::typeLikeAPerson(screen.get(), "y", 40);
        EXPECT_EQ(now(), "y" + c.content + "x");
        qm::test::keyLikeAPerson(screen.get(), Qt::Key_Return, Qt::ShiftModifier, 40);
        qm::test::keyLikeAPerson(screen.get(), Qt::Key_Return, Qt::NoModifier, 40);
        qm::test::keyLikeAPerson(screen.get(), Qt::Key_Delete, Qt::NoModifier, 40);
        QTest::qWait(40);
        EXPECT_EQ(now(), "y\n\n" + c.content.mid(1) + "x");
        // The caret stayed in the field all along.
        EXPECT_EQ(QApplication::focusWidget()->objectName(), "contentField");
        QApplication::focusWidget()->clearFocus();
    }
}

// A paste into the content field brings every character as it was copied: separators the plain
// text editor would read as line breaks or spaces included; a line break copied from Windows is
// one line break.
TEST_F(EditorScreenPanels, APasteKeepsEveryCharacterAsCopied) {
    if (!activated) GTEST_SKIP() << "no active window on this display";
    struct Case {
        const char* name;
        QString copied;
        QString kept;
    };
    const Case cases[] = {
        {"paragraph separator", QStringLiteral("a\u2029b"), QStringLiteral("a\u2029b")},
        {"line separator", QStringLiteral("a\u2028b"), QStringLiteral("a\u2028b")},
        {"no-break spaces", QStringLiteral("10\u00A0kg 5\u202Fg"),
         QStringLiteral("10\u00A0kg 5\u202Fg")},
        {"carriage return", QStringLiteral("a\rb"), QStringLiteral("a\rb")},
        {"line breaks from Windows", QStringLiteral("a\r\nb\r\n"), QStringLiteral("a\nb\n")},
        {"tab, line feed and a face", QStringLiteral("a\tb\nc\U0001F600"),
         QStringLiteral("a\tb\nc\U0001F600")},
        {"all together", QStringLiteral("\u2029\u00A0\u2028\r\n\u202F\u2029"),
         QStringLiteral("\u2029\u00A0\u2028\n\u202F\u2029")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* content = newTextInItsField();
        ASSERT_NE(content, nullptr);
        ASSERT_TRUE(content->hasFocus());
        QGuiApplication::clipboard()->setText(c.copied);
        // Between x and y, then over the selected y.
        qm::test::keyLikeAPerson(screen.get(), Qt::Key_Home, Qt::ControlModifier, 40);
        qm::test::keyLikeAPerson(screen.get(), Qt::Key_Right, Qt::NoModifier, 40);
        qm::test::keyLikeAPerson(screen.get(), Qt::Key_V, Qt::ControlModifier, 40);
        QTest::qWait(40);
        const auto now = [this] { return dm().selectedList().first().textItem->content; };
        EXPECT_EQ(now().toStdString(), ("x" + c.kept + "y").toStdString());
        qm::test::keyLikeAPerson(screen.get(), Qt::Key_End, Qt::ControlModifier, 40);
        qm::test::keyLikeAPerson(screen.get(), Qt::Key_Left, Qt::ShiftModifier, 40);
        qm::test::keyLikeAPerson(screen.get(), Qt::Key_V, Qt::ControlModifier, 40);
        QTest::qWait(40);
        EXPECT_EQ(now().toStdString(), ("x" + c.kept + c.kept).toStdString());
        QApplication::focusWidget()->clearFocus();
    }
}

// What the content field shows as lines the canvas draws as lines: a pasted text with each
// kind of separator, the lines the field's document lays out against the lines of ink the
// element's painter draws.
TEST_F(EditorScreenPanels, TheCanvasDrawsEveryLineTheContentFieldShows) {
    if (!activated) GTEST_SKIP() << "no active window on this display";
    const QString copied[] = {
        QStringLiteral(u"Line1\u2029Line2\u2028Line3\nLine4"),
        QStringLiteral(u"Line1\rLine2\r\nLine3"),
        QStringLiteral(u"Line1\u000BLine2\nLine3\u000CLine4\u0085Line5"),
        QStringLiteral(u"Line1\uFDD0Line2"),
    };
    for (const QString& c : copied) {
        SCOPED_TRACE(c.size());
        auto* content = newTextInItsField();
        ASSERT_NE(content, nullptr);
        ASSERT_TRUE(content->hasFocus());
        QGuiApplication::clipboard()->setText(c);
        qm::test::keyLikeAPerson(screen.get(), Qt::Key_A, Qt::ControlModifier, 40);
        qm::test::keyLikeAPerson(screen.get(), Qt::Key_V, Qt::ControlModifier, 40);
        QTest::qWait(40);
        int shownLines = 0;
        for (QTextBlock b = content->document()->begin(); b.isValid(); b = b.next())
            shownLines += b.layout()->lineCount();
        const model::DrawAttributeItem e = dm().selectedList().first();
        ASSERT_GT(e.size.width(), 0);
        constexpr double dotsPerMm = 8;
        // Twice the box's height: a line drawn past the box counts too.
        QImage drawn(
            QSize(int(e.size.width() * dotsPerMm) + 8, int(e.size.height() * 2 * dotsPerMm) + 8),
            QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            p.scale(dotsPerMm, dotsPerMm);
            p.translate(-e.origin);
            canvas::CanvasCaseItemWidget::paint(p, e, canvas::ShowItemType::canvas);
        }
        EXPECT_GT(shownLines, 1);
        EXPECT_EQ(qm::test::inkLines(drawn), shownLines);
        QApplication::focusWidget()->clearFocus();
    }
}

// A paste longer than a text holds goes into the field once, already cut to what the text
// keeps: the field's document takes one edit of that many characters and the field tells its
// change once, where it once took all of it, cut it and was set again, each edit laying out
// the whole text anew. One unbroken word and words alike.
TEST_F(EditorScreenPanels, ALongPasteGoesInOnceCutToWhatTheTextHolds) {
    if (!activated) GTEST_SKIP() << "no active window on this display";
    qm::FakeClock clock;  // the toast stays until the clock moves
    qm::Clock::Override useClock(clock);
    qm::test::DialogRoot root;  // hosts the toasts
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root.navigator, 1000));
    QApplication::setActiveWindow(screen.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get(), 1000));
    const QString toldLength = l10n::fillPlaceholders(
        l10n::translate(
            QStringLiteral("A text holds at most %s characters. The rest was left out.")),
        {QLocale().toString(qlonglong(model::kMaxTextLength))});
    for (const bool words : {false, true}) {
        SCOPED_TRACE(words ? "words" : "one unbroken word");
        clock.advanceMs(60'000);
        ASSERT_EQ(widgets::AppToast::current(), nullptr);
        auto* content = newTextInItsField();
        ASSERT_NE(content, nullptr);
        ASSERT_TRUE(content->hasFocus());
        qm::test::keyLikeAPerson(screen.get(), Qt::Key_End, Qt::ControlModifier, 40);
        QString copied;
        for (int i = 0; i < 70'000; ++i)
            copied += words && i % 7 == 6 ? QChar(u' ') : QChar(u'a' + i % 26);
        QGuiApplication::clipboard()->setText(copied);
        int edits = 0, told = 0;
        qsizetype added = 0;
        QObject::connect(content->document(), &QTextDocument::contentsChange, content,
                         [&](int, int, int n) {
                             ++edits;
                             added += n;
                         });
        QObject::connect(content, &QPlainTextEdit::textChanged, content, [&] { ++told; });
        qm::test::keyLikeAPerson(screen.get(), Qt::Key_V, Qt::ControlModifier, 40);
        QTest::qWait(40);
        const QString kept = "xy" + copied.left(model::kMaxTextLength - 2);
        EXPECT_EQ(dm().selectedList().first().textItem->content, kept);
        EXPECT_EQ(edits, 1);
        EXPECT_EQ(added, model::kMaxTextLength - 2);
        EXPECT_EQ(told, 1);
        ASSERT_NE(widgets::AppToast::current(), nullptr);
        EXPECT_EQ(widgets::AppToast::current()->text(), toldLength);
        QApplication::focusWidget()->clearFocus();
    }
}

// A field far down a panel that the user scrolled to changes the element: the panel is built
// anew for it but stays where it was, the field in the same place.
TEST_F(EditorScreenPanels, AChangeFarDownAPanelLeavesItScrolled) {
    if (!activated) GTEST_SKIP() << "no active window on this display";
    screen->resize(1400, 480);
    dm().putDrawDate();
    QTest::qWait(30);
    ASSERT_EQ(shown(), "dateInfoSide");
    QScrollBar* bar = info->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the panel fits: nothing to scroll";
    bar->setValue(bar->maximum());
    QTest::qWait(20);
    const auto fontSize = [this]() -> QLineEdit* {
        auto* row = info->findChild<QWidget*>(QStringLiteral("fontSizeField"));
        return row ? row->findChild<QLineEdit*>() : nullptr;
    };
    ASSERT_NE(fontSize(), nullptr);
    const int scrolled = bar->value();
    const int at = fontSize()->mapTo(info, QPoint()).y();
    QTest::mouseClick(fontSize(), Qt::LeftButton);
    qm::test::keyLikeAPerson(screen.get(), Qt::Key_A, Qt::ControlModifier, 40);
    qm::test::typeLikeAPerson(screen.get(), "5", 40);
    qm::test::keyLikeAPerson(screen.get(), Qt::Key_Return, Qt::NoModifier, 40);
    QTest::qWait(60);
    ASSERT_NE(fontSize(), nullptr);
    ASSERT_TRUE(fontSize()->text().startsWith(QLatin1Char('5')))
        << fontSize()->text().toStdString();
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(fontSize()->mapTo(info, QPoint()).y(), at);
}

// Toggling B builds the text panel anew: the content box stays scrolled where the user had
// it, as does the panel.
TEST_F(EditorScreenPanels, ATogglePastTheContentBoxLeavesItScrolled) {
    if (!activated) GTEST_SKIP() << "no active window on this display";
    dm().putDrawText();
    QTest::qWait(20);
    QStringList lines;
    for (int i = 0; i < 40; ++i) lines << QStringLiteral("line %1").arg(i + 1);
    dm().upDateDrawText({.string = lines.join(QLatin1Char('\n'))});
    QTest::qWait(20);
    ASSERT_EQ(shown(), "textInfoSide");
    const auto content = [this] { return info->findChild<QPlainTextEdit*>("contentField"); };
    ASSERT_NE(content(), nullptr);
    QScrollBar* box = content()->verticalScrollBar();
    ASSERT_GT(box->maximum(), 4) << "the content fits: nothing to scroll";
    box->setValue(box->maximum() / 2);
    const int scrolled = box->value();
    const int panelScrolled = info->verticalScrollBar()->value();
    for (const bool bold : {true, false}) {
        auto* button = info->findChild<QWidget*>(QStringLiteral("boldButton"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center(), 40);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return TextStyleState::isBold(&dm().selectedList().first()) == bold; }, 2000));
        QTest::qWait(40);
        ASSERT_NE(content(), nullptr);
        EXPECT_EQ(content()->verticalScrollBar()->value(), scrolled) << bold;
        EXPECT_EQ(info->verticalScrollBar()->value(), panelScrolled) << bold;
    }
}

// Every panel fits beside the canvas at the editor's size in the smallest window, in English,
// German (the longest texts), Chinese and Arabic (right to left): nothing outside the screen,
// squeezed or shortened where it has room, and no picture button without a tooltip. With
// QM_SHOTS_DIR set, each is kept as a picture.
TEST_F(EditorScreenPanels, EveryPanelFitsInEachLanguage) {
    const QString dir = qEnvironmentVariable("QM_SHOTS_DIR");
    // The program's look: its style sheet sizes scroll bars and boxes.
    widgets::AppTheme::apply(*qApp);
    for (const char* code : {"en", "de", "zh", "ar"}) {
        SCOPED_TRACE(code);
        restartIn(code);
        // The editor's share of the smallest window on a 1280 x 720 display.
        screen->resize(1060, 688);
        QTest::qWait(30);
        const auto check = [&](const QString& name) {
            QTest::qWait(30);
            EXPECT_EQ(qm::test::misfits(screen.get(), screen.get()).join('\n').toStdString(), "")
                << name.toStdString();
            // A picture or a lone letter says in its tooltip what it does; one with a caption
            // beside it (the top bar's picture over its word) is named by the caption.
            const auto captioned = [](QWidget* b) {
                for (auto* label : b->parentWidget()->findChildren<QLabel*>(
                         QString(), Qt::FindDirectChildrenOnly))
                    if (label->isVisible() && !qm::test::hasNoWords(label->text())) return true;
                return false;
            };
            QStringList silent;
            int pictures = 0;
            for (QWidget* b : qm::test::iconOnlyButtons(screen.get())) {
                pictures += b->isVisible();
                if (b->isVisible() && b->toolTip().trimmed().isEmpty() && !captioned(b))
                    silent << QString::fromLatin1(b->metaObject()->className()) + ' ' +
                                  b->objectName();
            }
            EXPECT_GT(pictures, 20) << name.toStdString();
            EXPECT_EQ(silent.join('\n').toStdString(), "") << name.toStdString();
            if (!dir.isEmpty()) {
                ASSERT_TRUE(screen->grab().save(
                    QStringLiteral("%1/%2_%3.png").arg(dir, name, QString::fromLatin1(code))));
            }
        };
        check("panel_canvas_info");
        const std::pair<EditType, const char*> kinds[] = {{EditType::text, "panel_text"},
                                                          {EditType::twoCode, "panel_two_code"},
                                                          {EditType::oneCode, "panel_one_code"},
                                                          {EditType::date, "panel_date"},
                                                          {EditType::serialNumber, "panel_serial"}};
        for (const auto& [kind, name] : kinds) {
            dm().unCheckList();
            button(kind)->press();
            check(QString::fromLatin1(name));
        }
        dm().unCheckList();
        dm().putDrawShape(model::ShapeType::roundedRectangle);
        check("panel_shape");
        auto decal = dm().selectedList().first();
        decal.id = QStringLiteral("decal");
        decal.editType = EditType::border;
        decal.shapeItem.reset();
        dm().unCheckList();
        dm().putDrawItem(decal);
        check("panel_border");
        auto pic = decal;
        pic.id = QStringLiteral("pic");
        pic.editType = EditType::picture;
        pic.pictureItem = model::KELPictureItem{};
        pic.pictureItem->imageModel.ditherAlg = std::make_shared<rj::dithers::StandardDither>(200);
        dm().unCheckList();
        dm().putDrawItem(pic);
        check("panel_picture");
        dm().unCheckList();
        button(EditType::shape)->press();
        QTest::qWait(30);
        if (auto* popup = QApplication::activePopupWidget()) {
            const QRect at(popup->pos(), popup->size());
            const QRect window(screen->mapToGlobal(QPoint(0, 0)), screen->size());
            EXPECT_TRUE(window.contains(at)) << "shape picker";
            if (!dir.isEmpty()) {
                ASSERT_TRUE(popup->grab().save(
                    QStringLiteral("%1/shape_picker_%2.png").arg(dir, QString::fromLatin1(code))));
            }
            popup->close();
        }
    }
    l10n::setCurrentLocalizations(std::nullopt);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace qm::panels::test

namespace qm::panels::test {
namespace {

// A template that brings a spreadsheet: the tab's state holds rows, so the text and code
// panels carry the binding section although the palette offers no spreadsheet entry.
TEST_F(EditorScreenPanels, ATabWithASpreadsheetShowsTheBindingSectionWithoutThePaletteEntry) {
    auto& sheet = spreadsheet::ExcelState::state(tabId);
    ASSERT_TRUE(qm::test::awaitTask([](spreadsheet::ExcelState& st) -> QCoro::Task<bool> {
                    co_await st.loadBytes("Name,Price\nAlice,3\nBob,4\n", "people.csv");
                    co_return true;
                }(sheet))
                    .value);
    EXPECT_EQ(palette->buttons().size(), 9);
    dm().putDrawText();
    const QString id = dm().currentItem()->id;
    sheet.bind(id, QStringLiteral("Price"));
    sheet.applyCurrentRow();
    EXPECT_EQ(shown(), "textInfoSide");
    auto* section = info->current()->findChild<ExcelAssociationSection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->isVisibleTo(info));
    EXPECT_NE(section->findChild<QWidget*>("boundPart"), nullptr);
    EXPECT_EQ(dm().currentItem()->textItem->content, "Price: 3");

    button(EditType::twoCode)->press();
    EXPECT_EQ(shown(), "qrcodeInfoSide");
    auto* codeSection = info->current()->findChild<ExcelAssociationSection*>();
    ASSERT_NE(codeSection, nullptr);
    EXPECT_NE(codeSection->findChild<QWidget*>("unboundPart"), nullptr);
    spreadsheet::ExcelState::deleteState(tabId);
}

}  // namespace
}  // namespace qm::panels::test
