// The ready-made dialogs: their results for every way of closing, the input dialog's refusal
// of blank text, the password prompt's sizes, and the login-expired notice kept to one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "foundation/async/clock.h"
#include "support/await_task.h"
#include "support/core_app.h"
#include "widget_test_support.h"
#include "widgets/buttons/app_button.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/forms/app_text_field.h"

using namespace qm::widgets;
using qm::test::DialogRoot;
using qm::test::Running;

namespace {
// The comma expression calls widgetApp() while this file's globals are initialised, drops its
// result and stores true. The constant exists only for that call, which is thereby done before any
// test here builds a widget.
const bool kAppForDialogsTest = (qm::test::widgetApp(), true);

// Gives null when the top route is not a DialogRoute, for example when only the home page is left,
// so tests check the result before they use it.
DialogRoute* topDialog(DialogRoot& root) {
    return qobject_cast<DialogRoute*>(root.navigator.topRoute());
}

// The search goes through all descendants of the route, so the button may sit at any depth in the
// panel. ASSERT_NE returns from this helper only: after a missing button the calling test runs on,
// and its own checks on the result have to stop it.
void clickButton(DialogRoute* route, const char* name) {
    auto* b = route->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    qm::test::tap(b);
}

// The press goes to the route widget itself, 3 pixels in from its top-left corner, and so counts
// as a barrier press only while the panel lies clear of that corner.
void tapBarrier(DialogRoute* route) {
    qm::test::press(route, QPoint(3, 3));
}
}  // namespace

// Runs two dialogs through four ways of closing, eight runs in all, each on a new DialogRoot so
// that no route is carried over. Only Way::yes may give true; the cancel button, the barrier and
// the close button must each finish the task with false.
TEST(PDialogResults, YesNoDialogsGiveFalseForEveryWayButTheirYes) {
    enum class Way { yes, no, barrier, close };
    const struct {
        const char* name;
        // Wrapping each call in the same signature lets one loop drive both dialogs. The name of
        // the yes button is kept beside it because the delete dialog calls its button
        // deleteButton, not confirmButton.
        std::function<QCoro::Task<bool>(QWidget*)> open;
        const char* yesButton;
    } dialogs[] = {
        {"cancel-confirm",
         [](QWidget* c) { return PDialog::showCancelConfirmDialog(c, QStringLiteral("Go on?")); },
         "confirmButton"},
        {"delete", [](QWidget* c) { return PDialog::showDeleteConfirmDialog(c); }, "deleteButton"},
    };
    for (const auto& dialog : dialogs) {
        for (Way way : {Way::yes, Way::no, Way::barrier, Way::close}) {
            SCOPED_TRACE(testing::Message() << dialog.name << " way " << int(way));
            DialogRoot root;
            // Declared after root and therefore destroyed before it, so the task goes while the
            // widgets it was opened on still exist. The other tests keep the same order.
            Running<bool> result(dialog.open(root.home));
            DialogRoute* route = topDialog(root);
            ASSERT_NE(route, nullptr);
            // Both open over the dimming barrier, 430 wide.
            EXPECT_FALSE(route->options().barrierColor.has_value());
            EXPECT_EQ(route->panel()->width(), 430);
            switch (way) {
                case Way::yes:
                    clickButton(route, dialog.yesButton);
                    break;
                case Way::no:
                    clickButton(route, "cancelButton");
                    break;
                case Way::barrier:
                    tapBarrier(route);
                    break;
                case Way::close:
                    clickButton(route, "dialogCloseButton");
                    break;
            }
            // Has to stop the test on failure, because the next line dereferences a value that is
            // there only once the task has finished.
            ASSERT_TRUE(result.finished());
            EXPECT_EQ(*result.result().value, way == Way::yes);
            // One route is the home page alone, so the dialog has left the navigator as well as
            // given its result.
            EXPECT_EQ(root.navigator.routeCount(), 1);
        }
    }
}

// Here the buttons only report. The confirm callback counts its calls and keeps its second
// argument, which must be the first page of the dialog's own inner navigator. The dialog stays
// open until the test closes it by hand.
TEST(PDialogResults, MessageWithConfirmLeavesClosingToItsCallbacks) {
    DialogRoot root;
    int confirms = 0;
    QWidget* seenPage = nullptr;
    Running<QVariant> result(PDialog::showMessageWithConfirmDialog(
        root.home, QStringLiteral("Replace the font?"),
        [&](QWidget*, QWidget* page) {
            ++confirms;
            seenPage = page;
        },
        QStringLiteral("Tip"), {.barrierDismissible = false}));
    DialogRoute* route = topDialog(root);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->panel()->size(), QSize(408, 200));
    // Neither button closes the dialog by itself; without onCancel, Cancel does nothing.
    clickButton(route, "confirmButton");
    // Pressed after Confirm, so the count of 1 below shows both that Confirm ran its callback once
    // and that Cancel did not run it.
    clickButton(route, "cancelButton");
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(seenPage, route->pageNavigator()->routeAt(0));
    tapBarrier(route);  // not dismissible
    EXPECT_FALSE(result.finished());
    // The value given to close becomes the task's result: 7 goes in here and comes out of the
    // QVariant as 7 below.
    DialogRoute::close(route, 7);
    ASSERT_TRUE(result.finished());
    EXPECT_EQ(result.result().value->toInt(), 7);
}

// Three buttons map to three results: confirmButton to true, cancelButton to false, and
// dialogCloseButton to an empty optional, so a caller can tell "don't save" from "never mind".
TEST(PDialogResults, SavePromptIsTrueFalseOrNone) {
    for (const char* button : {"confirmButton", "cancelButton", "dialogCloseButton"}) {
        SCOPED_TRACE(button);
        DialogRoot root;
        Running<std::optional<bool>> result(PDialog::showSavaTemplate(root.home));
        DialogRoute* route = topDialog(root);
        ASSERT_NE(route, nullptr);
        tapBarrier(route);  // the save prompt ignores the barrier
        EXPECT_FALSE(result.finished());
        clickButton(route, button);
        ASSERT_TRUE(result.finished());
        // The dereference takes off only the wrapper that Running puts round a result. What
        // remains is the dialog's own optional, which may still be empty.
        const std::optional<bool> value = *result.result().value;
        if (QString::fromLatin1(button) == QLatin1String("dialogCloseButton"))
            EXPECT_FALSE(value.has_value());
        else
            EXPECT_EQ(value, QString::fromLatin1(button) == QLatin1String("confirmButton"));
    }
}

// The keyboard stays in an open dialog: Tab and Shift+Tab go round its buttons only, never to
// a field behind the barrier; the focused button shows a ring and Space presses it.
TEST(PDialogKeyboard, TabGoesRoundTheDialogsButtonsAndSpacePressesOne) {
    DialogRoot root;
    auto* behind = new QLineEdit(root.home);
    behind->setObjectName(QStringLiteral("behind"));
    behind->show();
    // QApplication::focusWidget() reports a widget only while its window is active, so the window
    // is activated and waited for before any focus is set or read.
    QApplication::setActiveWindow(&root.navigator);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root.navigator));
    // The field behind holds the focus before the dialog opens, so the dialog has to take it away
    // for the checks below to pass.
    behind->setFocus();
    Running<std::optional<bool>> result(PDialog::showSavaTemplate(root.home));
    DialogRoute* route = topDialog(root);
    ASSERT_NE(route, nullptr);
    qm::test::drainEvents();
    auto* cancel = route->findChild<AppButton*>(QStringLiteral("cancelButton"));
    auto* save = route->findChild<AppButton*>(QStringLiteral("confirmButton"));
    ASSERT_TRUE(cancel && save);
    // The reference picture of Cancel without a ring, taken before any Tab is sent. The two later
    // grabs are compared with it pixel by pixel.
    const QImage resting = cancel->grab().toImage();

    QStringList visited;
    // Four steps forward, then four back. Each key goes to whatever has the focus at that moment,
    // as real typing would, and after each step the focus must still be inside the route. QWidget
    // treats Tab with Shift as a step backwards.
    for (const bool forward : {true, true, true, true, false, false, false, false}) {
        QWidget* from = QApplication::focusWidget();
        ASSERT_NE(from, nullptr);
        QTest::keyClick(from, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(route->isAncestorOf(now)) << now->objectName().toStdString();
        visited << now->objectName();
    }
    EXPECT_TRUE(visited.contains(QStringLiteral("cancelButton")))
        << visited.join(' ').toStdString();
    EXPECT_TRUE(visited.contains(QStringLiteral("confirmButton")));
    EXPECT_FALSE(visited.contains(QStringLiteral("behind")));

    // The focus is given with the Tab reason so that the button sees what it would see from the
    // keyboard. Moving it on to Save must then bring Cancel back to exactly its resting picture.
    cancel->setFocus(Qt::TabFocusReason);
    EXPECT_NE(cancel->grab().toImage(), resting);  // the ring
    save->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(cancel->grab().toImage(), resting);
    QTest::keyClick(save, Qt::Key_Space);
    ASSERT_TRUE(result.finished());
    EXPECT_EQ(*result.result().value, std::optional<bool>(true));
}

// Cancel beside the primary button looks enabled in the name and the confirm dialogs.
TEST(PDialogInput, CancelLooksEnabled) {
    DialogRoot root;
    Running<std::optional<QString>> named(
        PDialog::showInputDialog(root.home, QStringLiteral("Rename"), {}));
    Running<QVariant> asked(PDialog::showMessageWithConfirmDialog(
        root.home, QStringLiteral("Replace the font?"), [](QWidget*, QWidget*) {},
        QStringLiteral("Tip"), {}));
    // Both dialogs are open at once, the second above the first, so the search starts at the
    // navigator and not at one route. Requiring two matches also keeps the loop below from passing
    // because it found nothing.
    const auto cancels = root.navigator.findChildren<AppButton*>(QStringLiteral("cancelButton"));
    ASSERT_EQ(cancels.size(), 2);
    for (AppButton* b : cancels) {
        EXPECT_TRUE(b->config().enabled);
        EXPECT_EQ(b->config().textColor, Ui::kText);
    }
}

// A dialog's title stands over its content's start edge: the ready-made dialogs each at
// their own content inset, a custom dialog at the program's.
TEST(PDialogLayout, TheTitleStartsWhereTheContentStarts) {
    const QString message = QStringLiteral("Replace the font?");
    struct Case {
        const char* name;
        // The dialogs give different result types, such as QVariant and std::optional<QString>.
        // Each entry awaits its dialog inside a void task and drops the result, so that all fit
        // one table.
        std::function<QCoro::Task<void>(QWidget*)> open;
        // The content's first view, whose start edge the title lines up with.
        std::function<QWidget*(DialogRoute*)> content;
    };
    // Finds the message label by its text. The title cannot match, since it reads "Tip". Without a
    // match the result is null, which the ASSERT_TRUE on content and title catches.
    const auto byText = [message](DialogRoute* r) -> QWidget* {
        for (auto* l : r->findChildren<QLabel*>())
            if (l->text() == message) return l;
        return nullptr;
    };
    // The table must outlive every run: a coroutine lambda keeps its captures, here message, in
    // the lambda object and not in the coroutine's frame, and these objects live in the table
    // until the test ends.
    const Case cases[] = {
        {"message with confirm",
         [message](QWidget* at) -> QCoro::Task<void> {
             co_await PDialog::showMessageWithConfirmDialog(at, message, [](QWidget*, QWidget*) {},
                                                            QStringLiteral("Tip"), {});
         },
         byText},
        {"message with buttons",
         [message](QWidget* at) -> QCoro::Task<void> {
             co_await PDialog::showMessageWithButtonsDialog(at, message, {}, QStringLiteral("Tip"),
                                                            430, true);
         },
         byText},
        {"input",
         [](QWidget* at) -> QCoro::Task<void> {
             co_await PDialog::showInputDialog(at, QStringLiteral("Rename"), {});
         },
         [](DialogRoute* r) -> QWidget* {
             return r->findChild<AppTextField*>(QStringLiteral("inputField"));
         }},
        {"custom",
         [](QWidget* at) -> QCoro::Task<void> {
             co_await PDialog::showCustomDialog(
                 at,
                 [](QWidget*, QWidget*) {
                     auto* content = new QWidget;
                     auto* column = new QVBoxLayout(content);
                     // The inset is set on both sides, so the label starts at the same distance in
                     // either direction.
                     column->setContentsMargins(kDialogContentInset, 20, kDialogContentInset, 20);
                     auto* name = new QLabel(QStringLiteral("Name"));
                     name->setObjectName(QStringLiteral("firstContent"));
                     column->addWidget(name);
                     return content;
                 },
                 {.title = QStringLiteral("New Label")});
         },
         [](DialogRoute* r) -> QWidget* {
             return r->findChild<QWidget*>(QStringLiteral("firstContent"));
         }},
    };
    for (const bool rtl : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rtl ? " right to left" : ""));
            // Set before DialogRoot is built, so the widgets are created with this direction. It
            // applies to the whole application.
            QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
            DialogRoot root;
            // Turns the void task into one with a result, since Running is used with a value type.
            // This lambda object is gone when the declaration ends, so the captures are used only
            // to start the dialog, and after the await only a constant is returned.
            Running<int> shown([&]() -> QCoro::Task<int> {
                co_await c.open(root.home);
                co_return 0;
            }());
            DialogRoute* route = topDialog(root);
            ASSERT_NE(route, nullptr);
            // Pending layout requests are delivered and the panel's layout is then activated, so
            // positions are final before they are measured.
            QCoreApplication::sendPostedEvents();
            route->panel()->layout()->activate();
            QWidget* content = c.content(route);
            auto* title = route->findChild<QLabel*>(QStringLiteral("dialogTitle"));
            ASSERT_TRUE(content && title);
            // From the start edge: the left, or the right in right-to-left; the content's text
            // starts inside the view's own margins.
            const QWidget* panel = route->panel();
            // Distance of a rectangle's start edge from the panel's start edge. Left to right it
            // is the mapped left x. Right to left, in a panel 430 wide, a right edge at x 405
            // gives 430 - 1 - 405 = 24. The 1 is there because QRect::topRight() names the last
            // pixel inside, so an edge on pixel 429 gives 0.
            const auto inset = [&](const QWidget* w, const QRect& r) {
                return rtl ? panel->width() - 1 - w->mapTo(panel, r.topRight()).x()
                           : w->mapTo(panel, r.topLeft()).x();
            };
            const int titleInset = inset(title, title->rect());
            EXPECT_EQ(titleInset, inset(content, content->contentsRect()));
            EXPECT_GE(titleInset, 16);
            DialogRoute::close(route);
        }
    // Puts the application-wide direction back, or later tests in this process would be laid out
    // right to left.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(PDialogInput, BlankTextIsRefusedWithAWarningAndTheTextComesBackAsTyped) {
    // The clock is never advanced in this test, so nothing timed by qm::Clock runs out between a
    // press and its checks. The override is declared before root and so lasts until the widgets
    // are gone.
    qm::FakeClock clock;
    qm::Clock::Override useClock(clock);
    DialogRoot root;
    Running<std::optional<QString>> result(PDialog::showInputDialog(
        root.home, QStringLiteral("Rename"), {.emptyTipText = QStringLiteral("Name needed")}));
    DialogRoute* route = topDialog(root);
    ASSERT_NE(route, nullptr);
    EXPECT_FALSE(route->options().barrierDismissible);
    auto* field = route->findChild<AppTextField*>(QStringLiteral("inputField"));
    ASSERT_NE(field, nullptr);
    QLineEdit* edit = field->lineEdit();
    for (const char* blank : {"", "   ", "\t "}) {
        // keyClicks adds to what is already there, so the field is emptied before each round. For
        // the empty string nothing is typed, and Confirm meets an empty field.
        edit->setText(QString());
        QTest::keyClicks(edit, QString::fromLatin1(blank));
        clickButton(route, "confirmButton");
        EXPECT_FALSE(result.finished()) << '"' << blank << '"';
        ASSERT_NE(AppToast::current(), nullptr);
        EXPECT_EQ(AppToast::current()->kind(), AppToastKind::warning);
        EXPECT_EQ(AppToast::current()->text(), QStringLiteral("Name needed"));
    }
    // The Enter key confirms nothing.
    edit->clear();
    // Two spaces in front and one behind must come back unchanged: whitespace counts when deciding
    // whether the text is blank, but it is not trimmed from the result.
    QTest::keyClicks(edit, QStringLiteral("  my label "));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(result.finished());
    clickButton(route, "confirmButton");
    ASSERT_TRUE(result.finished());
    EXPECT_EQ(*result.result().value, QStringLiteral("  my label "));
}

TEST(PDialogInput, CancelGivesNoneAndMaxLengthHoldsTheText) {
    DialogRoot root;
    Running<std::optional<QString>> result(
        PDialog::showInputDialog(root.home, QStringLiteral("Name"),
                                 {.initContent = QStringLiteral("abc"), .maxLength = 30}));
    DialogRoute* route = topDialog(root);
    auto* field = route->findChild<AppTextField*>(QStringLiteral("inputField"));
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    // Takes out the initial "abc", so the 31 typed characters alone exceed the limit of 30 by one
    // and the last is dropped.
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), QString(31, QLatin1Char('x')));
    EXPECT_EQ(field->text().size(), 30);
    clickButton(route, "cancelButton");
    ASSERT_TRUE(result.finished());
    EXPECT_FALSE(result.result().value->has_value());
}

// Runs the prompt without and with an error text. The panel is 240 high without it and 255 with
// it, 15 more for the line, and the passwordError widget must exist in the second case only.
TEST(PDialogInput, PasswordPromptGrowsForItsRedErrorLine) {
    for (bool withError : {false, true}) {
        DialogRoot root;
        Running<std::optional<QString>> result(PDialog::showPasswordDialog(
            root.home,
            withError ? std::optional(QStringLiteral("Wrong password, please re-enter"))
                      : std::nullopt,
            QStringLiteral("report.pdf")));
        DialogRoute* route = topDialog(root);
        ASSERT_NE(route, nullptr);
        EXPECT_EQ(route->panel()->height(), withError ? 255 : 240);
        EXPECT_EQ(route->findChild<QWidget*>(QStringLiteral("passwordError")) != nullptr,
                  withError);
        auto* field = route->findChild<AppTextField*>(QStringLiteral("inputField"));
        EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
        ASSERT_NE(field->eyeButton(), nullptr);
        DialogRoute::close(route);
    }
}

// The notice replaces everything above the home page. A pending state, read through PDialog and
// not through a root, refuses further calls from the first request until the notice has been
// confirmed.
TEST(PDialogTokenExpired, OneNoticeAtATimeAndItClosesWhatWasOpen) {
    DialogRoot root;
    Running<QVariant> earlier(PDialog::showCustomDialog(
        root.home, [](QWidget*, QWidget*) { return new QWidget; }, {.title = QStringLiteral("x")}));
    // Pushed over the open dialog, so the notice has both a dialog and a plain page to close. With
    // the home page that makes three routes.
    Running<QVariant> page(root.navigator.push(new QLabel(QStringLiteral("page"))));
    EXPECT_EQ(root.navigator.routeCount(), 3);

    PDialog::showTokenExpiredDialog(root.home);
    PDialog::showTokenExpiredDialog(root.home);  // in quick succession: ignored
    EXPECT_TRUE(PDialog::tokenExpiredNoticePending());
    qm::test::drainEvents();
    EXPECT_TRUE(earlier.finished());
    EXPECT_TRUE(page.finished());
    // Two routes are the home page and one notice. The dialog and the page are gone, and the
    // second call added nothing, or there would be three.
    ASSERT_EQ(root.navigator.routeCount(), 2);
    DialogRoute* notice = topDialog(root);
    ASSERT_NE(notice, nullptr);
    // With neither Cancel nor a close button, confirmButton is the button left to end the notice.
    EXPECT_EQ(notice->findChild<QWidget*>(QStringLiteral("cancelButton")), nullptr);
    EXPECT_EQ(notice->findChild<QWidget*>(QStringLiteral("dialogCloseButton")), nullptr);
    PDialog::showTokenExpiredDialog(root.home);  // while shown: ignored as well
    EXPECT_EQ(root.navigator.routeCount(), 2);

    clickButton(notice, "confirmButton");
    // Events are drained before the count and the pending state are read, so work posted by the
    // click has been done by then.
    qm::test::drainEvents();
    EXPECT_EQ(root.navigator.routeCount(), 1);
    EXPECT_FALSE(PDialog::tokenExpiredNoticePending());
    // A later event opens a new notice.
    PDialog::showTokenExpiredDialog(root.home);
    qm::test::drainEvents();
    EXPECT_EQ(root.navigator.routeCount(), 2);
    clickButton(topDialog(root), "confirmButton");
    qm::test::drainEvents();
    // The pending state is not tied to this root, so the test ends with it cleared; left set, it
    // would make a later call in the same process be ignored.
    EXPECT_FALSE(PDialog::tokenExpiredNoticePending());
}

// The entries are read by index, so the order of the two shadows is checked along with their
// values. EXPECT_DOUBLE_EQ allows for rounding in the last digits of the alphas.
TEST(AppDialogTheme, ShadowListsOfTwo) {
    const auto large = AppDialogTheme::largeDialogBoxShadow();
    EXPECT_DOUBLE_EQ(large[0].alpha, 0.2);
    EXPECT_EQ(large[1].offset, QPointF(-8, -8));
    EXPECT_DOUBLE_EQ(AppDialogTheme::mediumDialogBoxShadow()[1].alpha, 0.07);
    EXPECT_EQ(AppDialogTheme::smallDialogBoxShadow()[0].blur, 12);
}
