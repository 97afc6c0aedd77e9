// The context menu: placement that keeps an estimated panel on the window, opening and
// closing with the reopen guard, sub-menus on 100 ms hover timers on the side the direction
// gives, and taps that act and close every level.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "foundation/async/clock.h"
#include "widget_test_support.h"
#include "widgets/menus/app_context_menu.h"

using namespace qm::widgets;

namespace {
const bool kAppForContextMenuTest = (qm::test::widgetApp(), true);

MenuItemPtr entry(const char* title, std::function<void()> onTap = {}, MenuItems children = {}) {
    auto item = std::make_shared<AppContextMenuItemModel>();
    item->title = QString::fromLatin1(title);
    item->onTap = std::move(onTap);
    item->children = std::move(children);
    return item;
}

// A window with the menu's anchor at a chosen place.
struct MenuWindow {
    QWidget window;
    AppContextMenu* menu;
    explicit MenuWindow(MenuItems items, QPoint anchorAt = {100, 100},
                        AppContextMenuDirection direction = AppContextMenuDirection::right,
                        QSize size = {1000, 700}) {
        window.resize(size);
        menu = new AppContextMenu(
            {.items = std::move(items),
             .builder =
                 [](AppContextMenuController&) { return new QPushButton(QStringLiteral("⋯")); },
             .direction = direction},
            &window);
        menu->setGeometry(QRect(anchorAt, QSize(40, 30)));
        window.show();
    }
};
}  // namespace

TEST(AppContextMenuPlacement, EstimatedPanelStaysEightPixelsInside) {
    const QSizeF window(1000, 700);
    const struct {
        QPointF point;
        double width, height;
        QPointF placed;
    } cases[] = {
        {{100, 100}, 192, 96, {100, 100}},  // room: at the point
        {{900, 100}, 192, 96, {708, 100}},  // past the right edge - 8: opens to the left
        {{800, 100}, 192, 96, {800, 100}},  // 800 + 192 = 992 is exactly the limit
        {{100, 650}, 192, 96, {100, 596}},  // past the bottom: bottom 8 above the edge
        {{100, 620}, 150, 96, {100, 596}},
        {{120, 100}, 192, 96, {120, 100}},
        {{150, 100}, 192, 96, {150, 100}},
        {{3, 2}, 192, 96, {8, 8}},         // never nearer than 8 to the left or top
        {{100, 100}, 192, 900, {100, 8}},  // taller than the window: pinned to the top
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppContextMenu::adjustedPosition(c.point, c.width, c.height, window), c.placed)
            << c.point.x() << "," << c.point.y();
    EXPECT_EQ(AppContextMenu::estimatedHeight(
                  {entry("a"), AppContextMenuItemModel::divider(), entry("b")}),
              48 + 9 + 48);
}

TEST(AppContextMenuPlacement, OpensBelowItsAnchorAndMovesInFromTheEdges) {
    for (auto [anchor, expectLeftOfPoint] :
         {std::pair(QPoint(100, 100), false), std::pair(QPoint(900, 100), true)}) {
        MenuWindow w({entry("Copy"), entry("Rename")}, anchor);
        w.menu->controller().show();
        MenuPanel* panel = w.menu->rootPanel();
        ASSERT_NE(panel, nullptr);
        const QRect box = panel->box();
        const QWidget* a = w.menu->anchor();
        EXPECT_EQ(box.top(), a->mapTo(&w.window, QPoint(0, a->height())).y());
        const int anchorLeft = a->mapTo(&w.window, QPoint(0, 0)).x();
        EXPECT_EQ(box.left(), expectLeftOfPoint ? anchorLeft - 192 : anchorLeft);
        EXPECT_GE(box.width(), 192);
    }
    MenuWindow low({entry("a"), entry("b"), entry("c")}, QPoint(100, 660));
    low.menu->controller().show();
    EXPECT_EQ(low.menu->rootPanel()->box().top(), 700 - 3 * 48 - 8);
}

TEST(AppContextMenuOpening, EmptyNeverOpensAndTheGuardRefusesAQuickReopen) {
    qm::FakeClock clock;
    qm::Clock::Override useClock(clock);
    MenuWindow none({});
    none.menu->controller().toggle();
    EXPECT_FALSE(none.menu->controller().isShowing());

    MenuWindow w({entry("a")});
    auto& c = w.menu->controller();
    c.toggle();
    EXPECT_TRUE(c.isShowing());
    c.toggle();
    EXPECT_FALSE(c.isShowing());
    clock.advanceMs(49);
    c.show();
    EXPECT_FALSE(c.isShowing());
    clock.advanceMs(1);
    c.show();
    EXPECT_TRUE(c.isShowing());
}

TEST(AppContextMenuSubMenus, ShowAfter100MsOfHoverAndStayWhileHovered) {
    qm::FakeClock clock;
    qm::Clock::Override useClock(clock);
    auto language = entry("Language", {}, {entry("English"), entry("Deutsch")});
    MenuWindow w({entry("Settings"), AppContextMenuItemModel::divider(), language});
    w.menu->controller().show();
    MenuPanel* root = w.menu->rootPanel();
    ASSERT_NE(root, nullptr);

    root->entryEntered(2);
    clock.advanceMs(99);
    EXPECT_EQ(root->subMenu(2), nullptr);
    clock.advanceMs(1);
    MenuPanel* sub = root->subMenu(2);
    ASSERT_NE(sub, nullptr);
    // Beside the panel on the right, 48 per entry or divider above it.
    EXPECT_EQ(sub->box().left(), root->box().right() + 1 + 8);
    EXPECT_EQ(sub->box().top(), root->box().top() + 2 * 48);

    // Leaving the entry and entering the sub-menu within 100 ms keeps it.
    root->entryLeft(2);
    clock.advanceMs(60);
    qm::test::enter(sub);
    clock.advanceMs(200);
    EXPECT_EQ(root->subMenu(2), sub);
    // Leaving both for 100 ms closes it.
    qm::test::leave(sub);
    clock.advanceMs(99);
    EXPECT_NE(root->subMenu(2), nullptr);
    clock.advanceMs(1);
    EXPECT_EQ(root->subMenu(2), nullptr);

    // A short hover opens nothing.
    root->entryEntered(2);
    clock.advanceMs(50);
    root->entryLeft(2);
    clock.advanceMs(500);
    EXPECT_EQ(root->subMenu(2), nullptr);
}

TEST(AppContextMenuSubMenus, OpenOnTheOtherSideWithoutRoom) {
    qm::FakeClock clock;
    qm::Clock::Override useClock(clock);
    for (auto direction : {AppContextMenuDirection::right, AppContextMenuDirection::left}) {
        // Right: near the right edge there is no room; left: near the left edge.
        const QPoint anchor =
            direction == AppContextMenuDirection::right ? QPoint(760, 50) : QPoint(20, 50);
        MenuWindow w({entry("Unit", {}, {entry("mm"), entry("inch")})}, anchor, direction);
        w.menu->controller().show();
        MenuPanel* root = w.menu->rootPanel();
        root->entryEntered(0);
        clock.advanceMs(100);
        MenuPanel* sub = root->subMenu(0);
        ASSERT_NE(sub, nullptr);
        if (direction == AppContextMenuDirection::right)
            EXPECT_EQ(sub->box().right() + 1, root->box().left() - 8);
        else
            EXPECT_EQ(sub->box().left(), root->box().right() + 1 + 8);
    }
}

TEST(AppContextMenuTaps, LeafActsAndClosesEveryLevelOthersDoNothing) {
    qm::FakeClock clock;
    qm::Clock::Override useClock(clock);
    std::vector<QString> acted;
    auto disabled = entry("Locked", [&] { acted.push_back("locked"); });
    disabled->disabled = true;
    auto deep = entry("English", [&] { acted.push_back("english"); });
    auto parent = entry("Language", [&] { acted.push_back("parent"); }, {deep});
    MenuWindow w({disabled, AppContextMenuItemModel::divider(), parent});
    auto& c = w.menu->controller();
    c.show();
    MenuPanel* root = w.menu->rootPanel();
    root->entryTapped(0);  // disabled
    root->entryTapped(1);  // divider
    root->entryTapped(2);  // has children: stays open
    EXPECT_TRUE(acted.empty());
    EXPECT_TRUE(c.isShowing());
    root->entryEntered(2);
    clock.advanceMs(100);
    ASSERT_NE(root->subMenu(2), nullptr);
    root->subMenu(2)->entryTapped(0);
    EXPECT_EQ(acted, std::vector<QString>{"english"});
    EXPECT_FALSE(c.isShowing());
}

TEST(AppContextMenuTaps, APressOutsideEveryPanelClosesTheMenu) {
    MenuWindow w({entry("a"), entry("b")});
    w.menu->controller().show();
    ASSERT_TRUE(w.menu->controller().isShowing());
    // A press on the panel keeps it; one on the window elsewhere closes it.
    MenuPanel* panel = w.menu->rootPanel();
    qm::test::press(panel, panel->box().center() - panel->pos());
    EXPECT_TRUE(w.menu->controller().isShowing());
    qm::test::press(&w.window, QPoint(700, 600));
    EXPECT_FALSE(w.menu->controller().isShowing());
}

TEST(AppContextMenuTaps, AnEntryListedTwiceTakesItsFirstIndex) {
    auto twice = entry("twice");
    MenuWindow w({entry("a"), twice, twice});
    w.menu->controller().show();
    MenuPanel* root = w.menu->rootPanel();
    qm::test::enter(root->entryWidget(2));
    EXPECT_EQ(root->hoveredIndex(), 1);
}

// Right to left, every title starts at the entry's right edge, a Latin title and one with a
// trailing check mark alike: the checked "mm" is not pushed inwards after its mark.
TEST(AppContextMenuDirection, TitlesStartAtTheEntrysStartSide) {
    auto checked = entry("mm");
    checked->trailing = [] {
        auto* mark = new QWidget;
        mark->setFixedSize(16, 16);
        return mark;
    };
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        MenuWindow w({checked, entry("inch"), entry("Automatic")});
        w.window.setLayoutDirection(direction);
        w.menu->controller().show();
        MenuPanel* root = w.menu->rootPanel();
        ASSERT_NE(root, nullptr);
        std::vector<int> starts;
        for (int i = 0; i < root->entryCount(); ++i) {
            QWidget* e = root->entryWidget(i);
            auto* title = e->findChild<QLabel*>(QStringLiteral("menuEntryTitle"));
            ASSERT_NE(title, nullptr);
            ASSERT_EQ(e->layoutDirection(), direction);
            const QImage shot = title->grab().toImage();
            const QRgb paper = shot.pixel(0, 0);
            int first = shot.width(), last = -1;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (shot.pixel(x, y) != paper) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            ASSERT_GE(last, 0) << i;
            const int at = title->mapTo(e, QPoint(0, 0)).x();
            // The ink's start edge, measured from the entry's start side.
            starts.push_back(direction == Qt::LeftToRight ? at + first
                                                          : e->width() - 1 - (at + last));
        }
        for (int s : starts) {
            EXPECT_NEAR(s, starts.front(), 1) << int(direction);
            EXPECT_LE(s, 14) << int(direction);
        }
    }
}

namespace {
// Whether the whole entry shows inside its panel's visible part, inside the window.
bool entryInSight(MenuPanel* panel, int index) {
    QWidget* e = panel->entryWidget(index);
    auto* area = panel->findChild<QScrollArea*>();
    if (!e || !area || !e->isVisible()) return false;
    const QWidget* window = panel->parentWidget();
    const QRect entry(e->mapTo(window, QPoint(0, 0)), e->size());
    const QRect shown(area->viewport()->mapTo(window, QPoint(0, 0)), area->viewport()->size());
    return shown.contains(entry) && panel->box().contains(shown) && window->rect().contains(shown);
}
}  // namespace

// A sub-menu with more entries than the window holds stays on the window and scrolls: the
// keys walk through every entry and keep it in sight, the wheel reaches the last one, and
// Enter on the last one acts.
TEST(AppContextMenuScrolling, EveryEntryOfATallMenuIsReachable) {
    QStringList tapped;
    MenuItems languages;
    for (int i = 0; i < 30; ++i) {
        const QString name = QStringLiteral("Language %1").arg(i + 1);
        languages.push_back(entry(qPrintable(name), [&tapped, name] { tapped << name; }));
    }
    MenuWindow w({entry("Settings"), entry("Language", {}, languages)}, {20, 20},
                 AppContextMenuDirection::right, {600, 360});
    QApplication::setActiveWindow(&w.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    // A person's key: pressed and let go on what has the focus then (a tap may have closed
    // the menu in between).
    const auto key = [](Qt::Key k) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyPress(focus, k, Qt::NoModifier, 20);
        if (QWidget* now = QApplication::focusWidget())
            QTest::keyRelease(now, k, Qt::NoModifier, 20);
    };
    w.menu->anchor()->setFocus();
    w.menu->controller().show();
    MenuPanel* root = w.menu->rootPanel();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), root);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(root->hoveredIndex(), 1);
    key(Qt::Key_Right);
    MenuPanel* sub = root->subMenu(1);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), sub);
    // Held to the window, 8 from its edges.
    EXPECT_GE(sub->box().top(), 8);
    EXPECT_LE(sub->box().bottom(), w.window.height() - 8);
    EXPECT_FALSE(entryInSight(sub, 29));
    {
        // The scrolling part is the panel's white, not a box of its own.
        auto* area = sub->findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        const QImage shot = sub->grab().toImage();
        const QPoint margin =
            area->viewport()->mapTo(sub, QPoint(3, area->viewport()->height() / 2));
        EXPECT_EQ(QColor(shot.pixel(margin)), QColor(Qt::white));
    }
    for (int i = 0; i < 30; ++i) {
        if (i > 0) key(Qt::Key_Down);
        EXPECT_EQ(sub->hoveredIndex(), i);
        EXPECT_TRUE(entryInSight(sub, i)) << i;
    }
    // Home goes back up; the wheel scrolls down to the last entry.
    key(Qt::Key_Home);
    EXPECT_TRUE(entryInSight(sub, 0));
    EXPECT_FALSE(entryInSight(sub, 29));
    auto* area = sub->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    for (int turn = 0; turn < 40 && !entryInSight(sub, 29); ++turn) {
        const QPointF at = QRectF(area->viewport()->rect()).center();
        QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &wheel);
    }
    EXPECT_TRUE(entryInSight(sub, 29));
    // Left leaves the sub-menu only; End and Enter act on the last entry and close the menu.
    key(Qt::Key_Left);
    EXPECT_EQ(root->subMenu(1), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), root);
    EXPECT_TRUE(w.menu->controller().isShowing());
    key(Qt::Key_Right);
    sub = root->subMenu(1);
    ASSERT_NE(sub, nullptr);
    key(Qt::Key_End);
    EXPECT_TRUE(entryInSight(sub, 29));
    key(Qt::Key_Return);
    EXPECT_EQ(tapped, QStringList{"Language 30"});
    EXPECT_FALSE(w.menu->controller().isShowing());
    // The focus is back on the anchor.
    EXPECT_EQ(QApplication::focusWidget(), w.menu->anchor());
}
