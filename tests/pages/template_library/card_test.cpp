// A card of the grid: a tap on the thumbnail opens it, its menu offers rename, copy and delete
// in that order, and a template open in a tab is not deleted. Tabs saved or closed reload the
// lists.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "core/settings/app_setting_storage_service.h"
#include "core/state/main_tab_bloc.h"
#include "core/state/user_bloc.h"
#include "library_fixture.h"
#include "pages/template_library/pattern_list_view.h"
#include "pages/template_library/pattern_refresh_notifiers.h"
#include "pages/template_library/pattern_search_panel.h"
#include "pages/template_library/template_library_install.h"
#include "widgets/app_theme.h"
#include "widgets/helpers/size_unit_ext.h"
#include "widgets/holder_scope.h"
#include "widgets/menus/app_context_menu.h"

namespace qm::library::test {
namespace {

class CardTest : public LibraryTest {};

TEST_F(CardTest, TapsOpenTheMenuListsActionsAndOpenTemplatesAreNotDeleted) {
    const auto a = addLocal("L1", "Open one");
    const auto b = addLocal("L2", "Closed one");
    QWidget window;
    window.resize(1000, 700);
    auto& scope = widgets::HolderScope::of(&window);
    scope.provide<core::MainTabBloc>([](QObject* p) { return new core::MainTabBloc(p); });
    auto* tabs = widgets::HolderScope::find<core::MainTabBloc>(&window);
    ASSERT_NE(tabs, nullptr);
    tabs->add(core::MainTabCreateLabelTab{std::make_shared<core::AppTabLabelData>(
        editor::EnterEditType::localMinePattern, a, std::nullopt)});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tabs->state().findLabelTabWithLocalId("L1") >= 1; }, 2000));

    auto* list = new PatternListView({a, b}, true, PatternDataType::listLocalMine, std::nullopt, {},
                                     &window);
    list->services = services;
    list->ui = ui;
    std::vector<core::PatternData> opened;
    list->openHooks = [&](QWidget*) {
        OpenRoadHooks h;
        h.services = services;
        h.ui = ui;
        h.handOff = [&](editor::EnterEditType, core::PatternData r, model::PatternModel) {
            opened.push_back(r);
        };
        return h;
    };
    list->setGeometry(window.rect());
    window.show();
    auto* grid = list->gridView();
    EXPECT_EQ(grid->grid().columns, 2);

    // A tap on the second card's thumbnail opens it.
    const QRect cell = grid->visualRect(grid->model()->index(1, 0));
    const auto g = PatternCardGeometry::of(cell, true);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, g.thumbnail.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 5000));
    EXPECT_EQ(opened[0].localId, "L2");

    // The first card's dots open the shared menu: Rename, Copy, and Delete drawn red.
    const auto g0 = PatternCardGeometry::of(grid->visualRect(grid->model()->index(0, 0)), true);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, g0.menuButton.center());
    widgets::MenuPanel* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (menu = window.findChild<widgets::MenuPanel*>("menuPanel")) != nullptr; },
        2000));
    EXPECT_TRUE(list->findChildren<QMenu*>().isEmpty());
    QStringList texts;
    std::vector<QColor> colours;
    for (int i = 0; i < menu->entryCount(); ++i) {
        auto* title = menu->entryWidget(i)->findChild<QLabel*>("menuEntryTitle");
        ASSERT_NE(title, nullptr);
        texts << title->text();
        colours.push_back(title->palette().color(QPalette::WindowText));
    }
    EXPECT_EQ(texts, QStringList({"Rename", "Copy", "Delete"}));
    EXPECT_EQ(colours[2], widgets::Ui::color(widgets::Ui::kDestructive));
    EXPECT_NE(colours[0], colours[2]);
    // It opens under the dots.
    const QPoint dots = grid->viewport()->mapTo(&window, g0.menuButton.bottomLeft());
    EXPECT_LE(std::abs(menu->box().top() - dots.y()), 1);

    // Delete on the open template is refused before any question is asked.
    said.clear();
    QTest::mouseClick(menu->entryWidget(2), Qt::LeftButton);
    EXPECT_EQ(said, QStringList({"error:The template has been opened, please close it first "
                                 "before performing the operation"}));
    EXPECT_EQ(sql("SELECT count(*) FROM pattern;"), "2");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.findChild<widgets::MenuPanel*>("menuPanel") == nullptr; }, 2000));

    // A renamed record replaces only its own card.
    auto renamed = b;
    renamed.name = "Renamed";
    list->replaceRecord(renamed);
    EXPECT_EQ(list->shown()[0].name, "Open one");
    EXPECT_EQ(list->shown()[1].name, "Renamed");
}

// The scroll bar shows only while the cards overflow the view: one card leaves no bar (and
// so no handle as long as the track); the grid then counts the whole width.
TEST_F(CardTest, TheScrollBarShowsOnlyWhenTheCardsOverflow) {
    const auto one = addLocal("L1", "Only one");
    for (const int count : {1, 2, 40}) {
        std::vector<core::PatternData> records;
        for (int i = 0; i < count; ++i) {
            auto r = one;
            r.localId = QStringLiteral("L%1").arg(i + 1);
            records.push_back(r);
        }
        QWidget window;
        window.resize(1000, 700);
        auto* list = new PatternListView(records, true, PatternDataType::listLocalMine,
                                         std::nullopt, {}, &window);
        list->setGeometry(window.rect());
        window.show();
        auto* grid = list->gridView();
        QCoreApplication::processEvents();
        QScrollBar* bar = grid->verticalScrollBar();
        const bool overflows = count == 40;
        EXPECT_EQ(bar->isVisible(), overflows) << count;
        if (overflows) {
            EXPECT_GT(bar->maximum(), 0);
        } else {
            // Every card in sight, and the cards spread over the freed width.
            const QRect last = grid->visualRect(grid->model()->index(count - 1, 0));
            EXPECT_LE(last.bottom(), grid->viewport()->height()) << count;
            const int margins = int(2 * (PatternGrid::kPadding - PatternGrid::kGap / 2));
            EXPECT_EQ(grid->viewport()->width(), grid->width() - margins) << count;
        }
    }
}

// The cards flow in as many columns as the width holds, however the list came to be: built
// with its cards, filled after it showed, or resized; with and without a scroll bar; under the
// plain style and the program's, whose scroll bar is narrower. Card i sits in row i / columns,
// column i % columns, and no card crosses the view's edge.
TEST_F(CardTest, TheCardsFlowInTheColumnsTheWidthHolds) {
    const QString before = qApp->styleSheet();
    const auto one = addLocal("L1", "Card");
    const auto records = [&](int count) {
        std::vector<core::PatternData> out;
        for (int i = 0; i < count; ++i) {
            auto r = one;
            r.localId = QStringLiteral("L%1").arg(i + 1);
            r.name = QStringLiteral("Card %1").arg(i + 1);
            out.push_back(r);
        }
        return out;
    };
    enum class Built { withCards, filledAfterShow, resizedAfterShow, refilled };
    const char* names[] = {"with cards", "filled after show", "resized after show", "refilled"};
    for (const QString& sheet : {QString(), widgets::AppTheme::styleSheet()}) {
        qApp->setStyleSheet(sheet);
        for (const int width : {394, 395, 415, 770, 883, 1000, 1160, 1555}) {
            for (const int count : {1, 2, 3, 5, 40}) {
                for (const auto built : {Built::withCards, Built::filledAfterShow,
                                         Built::resizedAfterShow, Built::refilled}) {
                    const std::string where =
                        std::string(sheet.isEmpty() ? "plain, " : "program's style, ") + "width " +
                        std::to_string(width) + ", " + std::to_string(count) + " cards, " +
                        names[int(built)];
                    QWidget window;
                    window.resize(built == Built::resizedAfterShow ? 500 : width, 700);
                    auto* list = new PatternListView(
                        built == Built::withCards || built == Built::resizedAfterShow
                            ? records(count)
                        : built == Built::refilled ? records(1)
                                                   : std::vector<core::PatternData>{},
                        true, PatternDataType::listLocalMine, std::nullopt, {}, &window);
                    auto* box = new QVBoxLayout(&window);
                    box->setContentsMargins(0, 0, 0, 0);
                    box->addWidget(list);
                    window.show();
                    QCoreApplication::processEvents();
                    if (built == Built::filledAfterShow || built == Built::refilled)
                        list->setPatterns(records(count), std::nullopt);
                    if (built == Built::resizedAfterShow) window.resize(width, 700);
                    QCoreApplication::processEvents();
                    QCoreApplication::processEvents();
                    auto* grid = list->gridView();
                    QScrollBar* bar = grid->verticalScrollBar();
                    const int available = list->width() - (bar->isVisible() ? bar->width() : 0);
                    const int columns = PatternGrid::forWidth(available).columns;
                    EXPECT_EQ(grid->grid().columns, columns) << where;
                    const int rows = (count + columns - 1) / columns;
                    EXPECT_EQ(bar->isVisible(), rows * grid->gridSize().height() > grid->height())
                        << where;
                    for (int i = 0; i < count; ++i) {
                        const QRect at = grid->visualRect(grid->model()->index(i, 0));
                        const QRect first = grid->visualRect(grid->model()->index(0, 0));
                        EXPECT_EQ(at.top() - first.top(), (i / columns) * grid->gridSize().height())
                            << where << ", card " << i;
                        EXPECT_EQ(at.left() - first.left(),
                                  (i % columns) * grid->gridSize().width())
                            << where << ", card " << i;
                        EXPECT_LE(at.right(), grid->viewport()->width()) << where << ", card " << i;
                        if (HasFailure()) break;
                    }
                    if (HasFailure()) break;
                }
            }
        }
    }
    qApp->setStyleSheet(before);
}

// The keyboard's card draws its own ring, so the grid round it gains no outline of its own
// under the program's style sheet, which outlines other scrolling areas that take the focus.
TEST_F(CardTest, AFocusedCardRingsItselfAndNotTheWholeGrid) {
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(widgets::AppTheme::styleSheet());
    {
        const auto one = addLocal("L1", "Only one");
        QWidget window;
        window.resize(1000, 700);
        auto* list = new PatternListView({one}, true, PatternDataType::listLocalMine, std::nullopt,
                                         {}, &window);
        list->setGeometry(window.rect());
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        auto* grid = list->gridView();
        QCoreApplication::processEvents();
        const QImage resting = grid->grab().toImage();
        grid->setFocus(Qt::TabFocusReason);
        if (!grid->currentIndex().isValid()) grid->setCurrentIndex(grid->model()->index(0, 0));
        QCoreApplication::processEvents();
        ASSERT_TRUE(grid->hasFocus());
        const QImage focused = grid->grab().toImage();
        // The grid's edges look as at rest: no outline round the cards.
        int edge = 0;
        for (int x = 0; x < focused.width(); ++x)
            for (int y : {0, focused.height() - 1})
                edge += focused.pixel(x, y) != resting.pixel(x, y);
        for (int y = 0; y < focused.height(); ++y)
            for (int x : {0, focused.width() - 1})
                edge += focused.pixel(x, y) != resting.pixel(x, y);
        EXPECT_EQ(edge, 0);
    }
    qApp->setStyleSheet(before);
}

// Saved and closed tabs reload the lists; opening or switching tabs does not.
TEST_F(CardTest, TabSavesAndClosesReloadTheLists) {
    core::UserBloc users;
    core::MainTabBloc tabs;
    attachTemplateLibraryRefresh(users, tabs);
    QSignalSpy reloads(&SharedPatternRefreshNotifier::instance(),
                       &SharedPatternRefreshNotifier::changed);
    core::PatternData row;
    row.localId = "L1";
    row.name = "Jar";
    auto tab = std::make_shared<core::AppTabLabelData>(editor::EnterEditType::localMinePattern, row,
                                                       std::nullopt);
    tabs.add(core::MainTabCreateLabelTab{tab});
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs.state().tabs.size() == 2; }, 2000));
    tabs.add(core::MainTabTabTapped{tabs.state().tabs.at(0)});
    QTest::qWait(20);
    EXPECT_EQ(reloads.count(), 0);
    row.name = "Jar saved";
    tabs.add(core::UpdateLabelTabData{tab->tabID(), row, std::nullopt});
    EXPECT_TRUE(QTest::qWaitFor([&] { return reloads.count() == 1; }, 2000));
    tabs.add(core::MainTabCloseTab{tabs.state().tabs.at(1)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return reloads.count() == 2; }, 2000));
}

// The size under a card reads as the size texts elsewhere and follows a turned thumbnail.
TEST_F(CardTest, SizeTextFollowsTheThumbnailsOrientation) {
    using model::CanvasShape;
    const auto record = [](double w, double h, CanvasShape shape) {
        core::PatternData r;
        r.width = w;
        r.height = h;
        r.shapeType = shape;
        return r;
    };
    const auto unit = core::AppSettingStorageService::getCurrentUnit();
    const auto shown = [&](double w, double h, CanvasShape shape) {
        return widgets::SizeUnitExt::unitStrWithShape(QSizeF(w, h), shape, unit);
    };
    const struct {
        core::PatternData record;
        std::optional<QSize> thumbnail;
        QString text;
    } cases[] = {
        // Turned a quarter: a landscape picture of a portrait label.
        {record(100, 150, CanvasShape::rectangle), QSize(300, 200),
         shown(150, 100, CanvasShape::rectangle)},
        {record(100, 150, CanvasShape::rectangle), QSize(200, 300),
         shown(100, 150, CanvasShape::rectangle)},
        {record(150, 100, CanvasShape::rectangle), QSize(200, 300),
         shown(100, 150, CanvasShape::rectangle)},
        // No picture yet, a square picture or a square label: the stored order.
        {record(100, 150, CanvasShape::rectangle), std::nullopt,
         shown(100, 150, CanvasShape::rectangle)},
        {record(100, 150, CanvasShape::rectangle), QSize(200, 200),
         shown(100, 150, CanvasShape::rectangle)},
        {record(50, 50, CanvasShape::rectangle), QSize(300, 200),
         shown(50, 50, CanvasShape::rectangle)},
        {record(40, 40, CanvasShape::circle), QSize(200, 200), shown(40, 40, CanvasShape::circle)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cardSizeText(c.record, c.thumbnail), c.text)
            << c.record.width << "x" << c.record.height;
}

// The magnifier sits at the search field's start: the left, or the right in Arabic.
TEST_F(CardTest, SearchIconSitsAtTheFieldsStartInBothDirections) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget window;
        window.setLayoutDirection(direction);
        auto* bar = new PatternSearchBar(PatternDataType::listLocalMine, 0, &window);
        bar->setGeometry(0, 0, 300, 32);
        window.resize(300, 40);
        window.show();
        QCoreApplication::sendPostedEvents();
        QWidget* icon = nullptr;
        for (QObject* o : bar->searchIcon()->associatedObjects())
            if (auto* w = qobject_cast<QWidget*>(o); w && w->parentWidget() == bar->field())
                icon = w;
        ASSERT_NE(icon, nullptr);
        ASSERT_TRUE(icon->isVisible());
        const int centre = icon->geometry().center().x();
        if (direction == Qt::LeftToRight)
            EXPECT_LT(centre, bar->field()->width() / 4);
        else
            EXPECT_GT(centre, bar->field()->width() * 3 / 4);
        // The typed text starts after the magnifier, not under it.
        const QRect text = bar->field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        EXPECT_FALSE(icon->geometry().intersects(text)) << int(direction);
    }
}

}  // namespace
}  // namespace qm::library::test
