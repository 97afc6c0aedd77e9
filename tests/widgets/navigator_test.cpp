// Page stack and dialog routes: push, pop with results, fade replacement, and the dialog shell
// (title bar, divider, barrier, close button, inner pages).
#include "widgets/navigator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include "support/await_task.h"
#include "support/widget_app.h"
#include "widgets/app_navigator.h"
#include "widgets/buttons/app_button.h"
#include "widgets/dialogs/p_dialog.h"

using namespace qm::widgets;
using qm::test::Running;

namespace {
// The initializer is there for its call: it runs before the test bodies, which construct widgets
// from their first line.
const bool kAppForNavigatorTest = (qm::test::widgetApp(), true);

// The common start of these tests: a shown navigator with one route, reachable through the global
// key. The destructor detaches the key before the navigator itself is destroyed, so the key is not
// left pointing at a dead widget.
struct NavigatorRoot {
    Navigator navigator;
    QWidget* home = new QLabel(QStringLiteral("home"));
    NavigatorRoot() {
        navigator.resize(1200, 800);
        navigator.setHome(home);
        navigator.show();
        AppNavigator::globalNavigatorKey().attach(&navigator);
    }
    ~NavigatorRoot() { AppNavigator::globalNavigatorKey().detach(); }
};

// Sends the event straight to the widget, with no search for what lies under the point; the
// position is in that widget's coordinates. Only a press is sent, without a release, so tests
// using it depend on the barrier reacting to the press.
void click(QWidget* w, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}
}  // namespace

TEST(Navigator, PushAndPopCompleteWithTheValue) {
    NavigatorRoot root;
    EXPECT_FALSE(root.navigator.canPop());
    auto* page = new QLabel(QStringLiteral("second"));
    // The push takes effect while its task is being made, so the page is on top at once. The task
    // itself stays unfinished until the page is popped.
    Running<QVariant> pushed(root.navigator.push(page));
    EXPECT_TRUE(root.navigator.canPop());
    EXPECT_EQ(root.navigator.topRoute(), page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(root.home->isVisible());
    EXPECT_FALSE(pushed.finished());

    // The value given to pop() travels as a QVariant to the task of the matching push, and the
    // page below is shown again.
    root.navigator.pop(42);
    ASSERT_TRUE(pushed.finished());
    EXPECT_EQ(pushed.result().value->toInt(), 42);
    EXPECT_TRUE(root.home->isVisible());
    EXPECT_FALSE(root.navigator.canPop());

    // The first route stays.
    root.navigator.pop(1);
    // With only the home route left, pop() changes nothing, so the stack is never emptied by it.
    EXPECT_EQ(root.navigator.routeCount(), 1);
}

// A closed dialog gives the keyboard focus back to where it was, never to the next field of
// the page below (where one-key shortcuts would type into it).
TEST(Navigator, ClosingARouteGivesTheFocusBack) {
    NavigatorRoot root;
    // Qt reports a focus widget only inside the active window, so the navigator's window is made
    // active before any setFocus().
    QApplication::setActiveWindow(&root.navigator);
    auto* page = new QWidget;
    // The field is made before the canvas and lies on the same page, so it is a likely target if
    // Qt picks the next focus widget by itself when the dialog goes.
    auto* field = new QLineEdit(page);
    auto* canvas = new QWidget(page);
    canvas->setFocusPolicy(Qt::StrongFocus);
    canvas->move(0, 40);
    Running<QVariant> pushed(root.navigator.push(page));
    canvas->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), canvas);

    auto* dialog = new QWidget;
    auto* inDialog = new QLineEdit(dialog);
    Running<QVariant> shown(root.navigator.pushOverlay(dialog));
    inDialog->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), inDialog);
    // Not even for a moment: a field that gets and loses the focus commits its value.
    QList<QWidget*> focused;
    QObject watching;
    // The connection is bound to watching, which is declared after focused and so is destroyed
    // first. That ends the connection before the list goes, and also before the root is torn down,
    // which may still move the focus.
    QObject::connect(qApp, &QApplication::focusChanged, &watching,
                     [&focused](QWidget*, QWidget* now) { focused.append(now); });
    root.navigator.pop();
    EXPECT_EQ(QApplication::focusWidget(), canvas);
    // Comparing the whole list is stricter than checking the final focus: it must hold exactly one
    // change, straight from the dialog to the canvas, with neither the field nor a null in
    // between.
    EXPECT_EQ(focused, QList<QWidget*>{canvas});

    // Nothing had focus when it opened: no field gets it after.
    canvas->clearFocus();
    auto* second = new QWidget;
    auto* secondField = new QLineEdit(second);
    Running<QVariant> again(root.navigator.pushOverlay(second));
    secondField->setFocus();
    // Drops the changes made by opening the second dialog, so that what follows is caused by the
    // pop alone.
    focused.clear();
    root.navigator.pop();
    EXPECT_FALSE(focused.contains(field));
    // With no earlier focus to return to, the navigator takes it itself, again in a single step.
    EXPECT_EQ(focused, QList<QWidget*>{&root.navigator});
}

TEST(Navigator, ContextFindsTheNearestNavigator) {
    NavigatorRoot root;
    auto* page = new QWidget;
    // A second navigator inside a page of the first: the look-up climbs from the given widget,
    // which itself counts, and stops at the nearest one.
    auto* inner = new Navigator(page);
    auto* deep = new QWidget(inner);
    Running<QVariant> pushed(root.navigator.push(page));
    EXPECT_EQ(Navigator::of(deep), inner);
    EXPECT_EQ(Navigator::of(page), &root.navigator);
    EXPECT_EQ(Navigator::of(&root.navigator), &root.navigator);
    EXPECT_EQ(Navigator::of(nullptr), nullptr);
    EXPECT_TRUE(ContextNavigatorExt::canPop(page));
    // The question goes to the inner navigator, which has no page to leave, even though the outer
    // one could pop.
    EXPECT_FALSE(ContextNavigatorExt::canPop(deep));
}

TEST(Navigator, ReplaceFadeToSwapsTheTopRoute) {
    NavigatorRoot root;
    auto* first = new QLabel(QStringLiteral("email"));
    Running<QVariant> firstResult(ContextNavigatorExt::pushTo(root.home, first));
    auto* second = new QLabel(QStringLiteral("qr"));
    Running<QVariant> secondResult(ContextNavigatorExt::replaceFadeTo(first, second));
    EXPECT_TRUE(firstResult.finished());
    // The replaced page's task completes at once with an invalid QVariant, so whoever pushed it
    // does not wait on for a page that is gone. The count stays at 2 because the new page takes
    // its place.
    EXPECT_FALSE(firstResult.result().value->isValid());
    EXPECT_EQ(root.navigator.routeCount(), 2);
    EXPECT_EQ(root.navigator.topRoute(), second);
    EXPECT_NE(second->graphicsEffect(), nullptr);  // fading in
    // A guarded pointer, because the page deletes itself some time after leaving; it becomes null
    // then, which the later check can tell from a page still fading.
    QPointer<QWidget> leaving(second);
    root.navigator.pop(QStringLiteral("done"));
    // The result is there at once; the page fades out over the one below.
    ASSERT_TRUE(secondResult.finished());
    EXPECT_EQ(secondResult.result().value->toString(), QStringLiteral("done"));
    // The page that is fading out no longer counts as a route, although it is still visible.
    EXPECT_EQ(root.navigator.routeCount(), 1);
    EXPECT_TRUE(root.home->isVisible());
    ASSERT_FALSE(leaving.isNull());
    EXPECT_TRUE(leaving->isVisible());
    EXPECT_NE(leaving->graphicsEffect(), nullptr);

    // A page pushed plainly leaves at once.
    auto* plain = new QLabel(QStringLiteral("plain"));
    Running<QVariant> plainResult(root.navigator.push(plain));
    root.navigator.pop();
    // Unlike the faded page above, this one is hidden by the time pop() returns.
    EXPECT_TRUE(plain->isHidden());
}

TEST(PDialog, ShellHasTitleBarDividerAndPanelOfTheGivenSize) {
    NavigatorRoot root;
    QWidget* dialogContext = nullptr;
    QWidget* pageContext = nullptr;
    Running<QVariant> result(PDialog::showCustomDialog(
        root.home,
        [&](QWidget* d, QWidget* p) {
            // The builder gets two contexts: the first is the dialog route itself, the second lies
            // inside the dialog's own page navigator. Pushing from the second stays within the
            // dialog.
            dialogContext = d;
            pageContext = p;
            return new QLabel(QStringLiteral("content"));
        },
        {.title = QStringLiteral("Printer"), .dialogWidth = 720, .dialogHeight = 520}));
    auto* route = qobject_cast<DialogRoute*>(root.navigator.topRoute());
    ASSERT_NE(route, nullptr);
    // Being an overlay is what keeps the route below on show; a page pushed plainly hides it.
    EXPECT_TRUE(root.navigator.isOverlay(route));
    EXPECT_TRUE(root.home->isVisible());  // the page below stays visible under the barrier
    EXPECT_EQ(dialogContext, route);
    EXPECT_EQ(route->panel()->size(), QSize(720, 520));
    EXPECT_EQ(route->panel()->geometry().center(), route->rect().center());
    auto* title = route->findChild<QLabel*>(QStringLiteral("dialogTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Printer"));
    EXPECT_NE(route->findChild<QWidget*>(QStringLiteral("dialogDivider")), nullptr);
    EXPECT_EQ(Navigator::of(pageContext), route->pageNavigator());

    // The close button completes the dialog with none.
    auto* close = route->findChild<AppButton*>(QStringLiteral("dialogCloseButton"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(result.finished());
    // Closing without a choice gives an invalid QVariant, which a caller can tell apart from a
    // real value.
    EXPECT_FALSE(result.result().value->isValid());
    EXPECT_EQ(root.navigator.routeCount(), 1);
}

TEST(PDialog, WithoutTitleNoBarButStillTheDivider) {
    NavigatorRoot root;
    Running<QVariant> result(
        PDialog::showCustomDialog(root.home, [](QWidget*, QWidget*) { return new QWidget; }));
    auto* route = qobject_cast<DialogRoute*>(root.navigator.topRoute());
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->findChild<QLabel*>(QStringLiteral("dialogTitle")), nullptr);
    EXPECT_EQ(route->findChild<QWidget*>(QStringLiteral("dialogCloseButton")), nullptr);
    EXPECT_NE(route->findChild<QWidget*>(QStringLiteral("dialogDivider")), nullptr);
    // With no options given, the panel takes the default size of 816 by 540.
    EXPECT_EQ(route->panel()->size(), QSize(816, 540));
    DialogRoute::close(route, QStringLiteral("value"));
    ASSERT_TRUE(result.finished());
    EXPECT_EQ(result.result().value->toString(), QStringLiteral("value"));
}

TEST(PDialog, BarrierClickClosesOnlyWhenDismissible) {
    for (bool dismissible : {true, false}) {
        SCOPED_TRACE(dismissible);
        NavigatorRoot root;
        Running<QVariant> result(PDialog::showCustomDialog(
            root.home, [](QWidget*, QWidget*) { return new QWidget; },
            {.title = QStringLiteral("New Label"), .barrierDismissible = dismissible}));
        auto* route = qobject_cast<DialogRoute*>(root.navigator.topRoute());
        ASSERT_NE(route, nullptr);
        // The panel is centred, so at 816 by 540 in a root of 1200 by 800 it starts at (192, 130),
        // and the point (5, 5) falls on the barrier.
        click(route, QPoint(5, 5));  // outside the panel
        EXPECT_EQ(result.finished(), dismissible);
        click(route, route->panel()->geometry().center());  // inside: never closes
        // Only this case says anything about the click inside the panel, since the dismissible
        // dialog was already completed by the first click.
        if (!dismissible) {
            EXPECT_FALSE(result.finished());
            EXPECT_EQ(root.navigator.routeCount(), 2);
        }
    }
}

TEST(PDialog, PagesInsideTheDialogGetABackButton) {
    NavigatorRoot root;
    QWidget* pageContext = nullptr;
    Running<QVariant> result(PDialog::showCustomDialog(root.home,
                                                       [&](QWidget*, QWidget* p) {
                                                           pageContext = p;
                                                           return new QWidget;
                                                       },
                                                       {.title = QStringLiteral("About Us")}));
    auto* route = qobject_cast<DialogRoute*>(root.navigator.topRoute());
    ASSERT_NE(route, nullptr);
    // The dialog's first page has nothing to go back to, although the root navigator holds two
    // routes, because the inner navigator is the one asked.
    EXPECT_FALSE(ContextNavigatorExt::canPop(pageContext));

    auto* second = new QWidget;
    // The bar is built for the second page before that page is pushed, yet its back button must be
    // on show once the page is in place.
    auto* bar =
        new PDialogAppBar(route, second, QStringLiteral("Inner"), true, {}, nullptr, second);
    Running<QVariant> inner(ContextNavigatorExt::pushTo(pageContext, second));
    EXPECT_EQ(route->pageNavigator()->routeCount(), 2);
    // isHidden() looks only at the widget's own state, so the check does not depend on its parents
    // being visible.
    EXPECT_FALSE(bar->leading()->isHidden());
    // Back pops inside the dialog; the dialog stays open.
    QTest::mouseClick(bar->leading()->findChild<AppButton*>(QStringLiteral("backButton")),
                      Qt::LeftButton);
    EXPECT_TRUE(inner.finished());
    // Only the inner push is completed. Had the back button popped the root navigator, the
    // dialog's task would be finished and the root would have one route.
    EXPECT_FALSE(result.finished());
    EXPECT_EQ(root.navigator.routeCount(), 2);
}

TEST(PDialog, BackPictureMirroredRightToLeft) {
    QWidget page;
    auto* back = new AppDefaultBackButton(&page, &page);
    const QImage leftToRight = back->button()->shownPixmap().toImage();
    // Qt passes the layout direction on to children that have not set their own, so the button
    // changes along with the page.
    page.setLayoutDirection(Qt::RightToLeft);
    const QImage rightToLeft = back->button()->shownPixmap().toImage();
    // This check gives the next one its weight: with a symmetrical picture, the mirrored image
    // would match even if nothing had been flipped.
    EXPECT_NE(leftToRight, rightToLeft);
    EXPECT_EQ(leftToRight.mirrored(true, false), rightToLeft);
}

TEST(PDialog, ShadowFollowsTheWidth) {
    // The limit belongs to the larger shadow: exactly 650 gets it, and 649.9 still gets the medium
    // one.
    EXPECT_EQ(AppDialogTheme::shadowForWidth(650), AppDialogTheme::largeDialogBoxShadow());
    EXPECT_EQ(AppDialogTheme::shadowForWidth(649.9), AppDialogTheme::mediumDialogBoxShadow());
}

TEST(PDialog, CancelConfirmGivesFalseForEveryOtherWayOfClosing) {
    // The null entry stands for closing by a click on the barrier, with no button involved.
    for (const char* button :
         std::initializer_list<const char*>{"confirmButton", "cancelButton", nullptr}) {
        NavigatorRoot root;
        Running<bool> result(PDialog::showCancelConfirmDialog(root.home, QStringLiteral("Go on?")));
        auto* route = qobject_cast<DialogRoute*>(root.navigator.topRoute());
        ASSERT_NE(route, nullptr);
        if (button) {
            QTest::mouseClick(route->findChild<QWidget*>(QString::fromLatin1(button)),
                              Qt::LeftButton);
        } else {
            click(route, QPoint(2, 2));
        }
        ASSERT_TRUE(result.finished());
        // The expected value is true for the confirm button alone. The test of the pointer comes
        // first, so the null entry gives false without being turned into a string.
        EXPECT_EQ(*result.result().value, button && QString::fromLatin1(button) == "confirmButton");
    }
}
