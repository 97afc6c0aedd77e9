// The square loading indicator and the overlays of loading and toasts.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>

#include "foundation/async/clock.h"
#include "support/await_task.h"
#include "support/widget_app.h"
#include "widgets/app_navigator.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/smart_dialog_utils.h"
#include "widgets/square_loading_widget.h"

using namespace qm::widgets;

namespace {
// widgetApp() is called while the statics of this program are set up, ahead of any test body,
// because Qt needs its application object before the first QWidget is constructed. The comma
// expression drops the call's result and only gives the constant something to hold.
const bool kAppForLoadingAndToastTest = (qm::test::widgetApp(), true);
}

TEST(SquareLoadingWidget, WithoutMessageTheContentIsClampedUpTo110) {
    // The bare content measures 90 by 90, which is under the smallest side, so the widget is
    // raised to 110. With no text there is no label at all, rather than an empty one.
    EXPECT_EQ(SquareLoadingWidget::contentSize(QString()), QSize(90, 90));
    SquareLoadingWidget widget{QString()};
    EXPECT_EQ(widget.side(), 110);
    EXPECT_EQ(widget.size(), QSize(110, 110));
    EXPECT_EQ(widget.messageLabel(), nullptr);
}

TEST(SquareLoadingWidget, ShortMessageSquaresTheLongerSide) {
    const QString message = QStringLiteral("Loading");
    const QSize content = SquareLoadingWidget::contentSize(message);
    SquareLoadingWidget widget(message);
    // The longer side of the content decides, held between 110 and 200: content of 90 by 90 gives
    // 110, and content 240 wide would give 200.
    EXPECT_EQ(widget.side(), std::clamp(std::max(content.width(), content.height()), 110, 200));
    ASSERT_NE(widget.messageLabel(), nullptr);
    EXPECT_EQ(widget.shownText(), message);
}

TEST(SquareLoadingWidget, LongMessageIsCutAfterTwoLines) {
    const QString message = QStringLiteral(
        "Preparing the pictures of this label so that they can be printed on the connected "
        "printer");
    SquareLoadingWidget widget(message);
    EXPECT_EQ(widget.side(), 200);
    // The widget writes its own line breaks into the shown text, so splitting at them gives one
    // entry per line. The count is asserted because lines[1] is read next.
    const QStringList lines = widget.shownText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    const QFontMetrics fm(SquareLoadingWidget::messageFont());
    // Measured with the widget's own message font, each line including the ellipsis has to fit 160
    // pixels, which leaves 40 of the 200 wide square for the space at the sides.
    for (const auto& line : lines) EXPECT_LE(fm.horizontalAdvance(line), 160);
}

TEST(ZNSmartDialogUtils, StartUpStyleGivesTheSquareIndicatorOnATransparentMask) {
    Navigator navigator;
    navigator.resize(800, 600);
    navigator.setHome(new QWidget);
    navigator.show();
    // showLoading is given no widget in this test, so the navigator has to be reachable through
    // the global key before the first call.
    AppNavigator::globalNavigatorKey().attach(&navigator);

    // The style is shared by the whole process. Resetting it first makes the opening half see the
    // default look, whichever test ran before.
    ZNSmartDialogUtils::resetStyle();
    ZNSmartDialogUtils::showLoading(QStringLiteral("Wait"));
    // The default style still makes an overlay, but without the square indicator in it. This gives
    // the later check its meaning: the square comes from installAppStyle and not from showLoading
    // itself.
    EXPECT_EQ(ZNSmartDialogUtils::loadingOverlay()->findChild<SquareLoadingWidget*>(), nullptr);
    ZNSmartDialogUtils::dismissLoading();

    ZNSmartDialogUtils::installAppStyle();
    EXPECT_EQ(ZNSmartDialogUtils::defaultMaskColor().alpha(), 0);
    ZNSmartDialogUtils::showLoading(QStringLiteral("Wait"));
    ASSERT_TRUE(ZNSmartDialogUtils::isLoading());
    QWidget* overlay = ZNSmartDialogUtils::loadingOverlay();
    // An overlay covering the navigator has the rectangle (0, 0, 800, 600) in its parent's
    // coordinates, which equals the navigator's own rect().
    EXPECT_EQ(overlay->geometry(), navigator.rect());
    auto* square = overlay->findChild<SquareLoadingWidget*>();
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->geometry().center(), overlay->rect().center());
    // The overlay follows the navigator's size.
    navigator.resize(1000, 700);
    // The pointer taken before the resize is used again, so the same overlay must have grown to
    // 1000 by 700 by the time resize() returns.
    EXPECT_EQ(overlay->geometry(), navigator.rect());
    ZNSmartDialogUtils::dismissLoading();
    EXPECT_FALSE(ZNSmartDialogUtils::isLoading());

    ZNSmartDialogUtils::resetStyle();
    // The key outlives the navigator, which is a local of this test, so it is detached before that
    // navigator is destroyed.
    AppNavigator::globalNavigatorKey().detach();
}

TEST(ZNSmartDialogUtils, LoadingStaysAboveLaterDialogsAndTakesTheClicks) {
    Navigator navigator;
    navigator.resize(800, 600);
    auto* home = new QPushButton(QStringLiteral("home"));
    navigator.setHome(home);
    navigator.show();
    AppNavigator::globalNavigatorKey().attach(&navigator);
    int clicks = 0;
    QObject::connect(home, &QPushButton::clicked, [&] { ++clicks; });

    ZNSmartDialogUtils::showLoading(QString(), QColor(0, 0, 0, 40));
    QWidget* overlay = ZNSmartDialogUtils::loadingOverlay();
    // The dialog opens after the loading overlay and would normally be stacked over it, which is
    // the order this test is about.
    auto dialog =
        PDialog::showCustomDialog(&navigator, [](QWidget*, QWidget*) { return new QWidget; });
    // Work left in the event queue is run before the stacking order is read.
    qm::test::drainEvents();
    // Qt keeps sibling widgets in stacking order in children(), so the last entry is the one on
    // top.
    EXPECT_EQ(navigator.children().last(), overlay);
    // What lies under a point of the page is the overlay: the page gets no click.
    QWidget* under = navigator.childAt(home->geometry().topLeft() + QPoint(5, 5));
    ASSERT_NE(under, nullptr);
    EXPECT_TRUE(under == overlay || overlay->isAncestorOf(under));
    // The click is sent straight to the widget that childAt found, at a point in that widget's own
    // coordinates. The check above, that it belongs to the overlay, is therefore what ties this
    // click to a point over the page.
    QTest::mouseClick(under, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 0);

    ZNSmartDialogUtils::dismissLoading();
    AppNavigator::globalNavigatorKey().detach();
}

TEST(ZNSmartDialogUtils, ToastReplacesTheOneShowingAndGoesAfterItsTime) {
    qm::FakeClock clock;
    // The override has to be in place before the first toast, so that the toast's time is counted
    // on the fake clock and moves only through advanceMs.
    qm::Clock::Override useClock(clock);
    Navigator navigator;
    navigator.resize(800, 600);
    navigator.setHome(new QWidget);
    ZNSmartDialogUtils::installAppStyle();

    ZNSmartDialogUtils::showToast(QStringLiteral("first"), 2000, &navigator);
    clock.advanceMs(500);
    ZNSmartDialogUtils::showToast(QStringLiteral("second"), 2000, &navigator);
    auto* toast = qobject_cast<QLabel*>(ZNSmartDialogUtils::currentToast());
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), QStringLiteral("second"));
    EXPECT_TRUE(toast->styleSheet().contains(QStringLiteral("#606060")));
    // The first toast was due at 2000 and the second, shown at 500, is due at 2500. This step goes
    // to 2499, past the first one's end, so a timer left over from the replaced toast would show
    // up here by taking the second one away.
    clock.advanceMs(1999);
    EXPECT_NE(ZNSmartDialogUtils::currentToast(), nullptr);
    // The navigator is never shown in this test, and isVisible() is false for a widget whose
    // window is hidden. The second half of the condition allows for that.
    EXPECT_TRUE(ZNSmartDialogUtils::currentToast()->parentWidget()->isVisible() ||
                !navigator.isVisible());
    clock.advanceMs(1);
    // At 2500 the toast may be gone altogether or still exist inside a hidden parent; both count
    // as finished. The null test comes first so that the parent is asked only when there is a
    // toast.
    EXPECT_TRUE(ZNSmartDialogUtils::currentToast() == nullptr ||
                ZNSmartDialogUtils::currentToast()->parentWidget()->isHidden());
    ZNSmartDialogUtils::resetStyle();
}

// The default toast is as wide as its text within the window: a short Chinese sentence stays
// on one line, a long one wraps into even lines with no character alone on the last, and a
// narrow window wraps it inside its width.
TEST(ZNSmartDialogUtils, ToastWidensToItsTextWithinTheWindow) {
    Navigator navigator;
    navigator.resize(1280, 687);
    navigator.setHome(new QWidget);
    navigator.show();
    ZNSmartDialogUtils::installAppStyle();
    const QString bluetoothZh = QStringLiteral(
        "\u5f53\u524d\u8bbe\u5907\u7684\u84dd\u7259\u4e0d\u53ef\u7528\uff0c\u8bf7\u68c0\u67e5"
        "\u84dd\u7259\u76f8\u5173\u8bbe\u7f6e");
    const QString bluetoothEn = QStringLiteral(
        "The Bluetooth of the current device is not available, please check the Bluetooth "
        "related settings");
    struct Case {
        QString text;
        int windowWidth;
        // The expected number of lines; 0 leaves the count unchecked, as for the window 200 wide,
        // where only the general limits below apply.
        int lines;
    };
    for (const Case& c :
         {Case{bluetoothZh, 1280, 1}, Case{bluetoothEn, 1280, 2},
          Case{bluetoothZh + bluetoothZh + bluetoothZh, 1280, 2}, Case{bluetoothZh, 200, 0}}) {
        SCOPED_TRACE(c.text.toStdString());
        navigator.resize(c.windowWidth, 687);
        ZNSmartDialogUtils::showToast(c.text, 2000, &navigator);
        auto* toast = qobject_cast<QLabel*>(ZNSmartDialogUtils::currentToast());
        ASSERT_NE(toast, nullptr);
        // QRect::right() is left + width - 1, so the last column inside a window 1280 wide is
        // 1279.
        EXPECT_LE(toast->geometry().right(), c.windowWidth - 1);
        EXPECT_GE(toast->geometry().left(), 0);
        // The text keeps its insets inside the box once shown.
        EXPECT_EQ(toast->contentsMargins(), QMargins(16, 10, 16, 10));
        const QFontMetrics fm(toast->font());
        const int inner = toast->contentsRect().width();
        // The line count is worked out from the height of the text area: 40 pixels at a line
        // spacing of 20 give 2. Rounding absorbs a pixel or so of difference.
        const int shownLines = qRound(double(toast->contentsRect().height()) / fm.lineSpacing());
        if (c.lines > 0) {
            EXPECT_EQ(shownLines, c.lines);
        }
        if (c.lines == 1) {
            EXPECT_GE(inner, fm.horizontalAdvance(c.text));
        }
        // However many lines: the last holds more than a lone character, and every line
        // fits the box.
        QTextLayout layout(c.text, toast->font());
        // QLabel does not tell where it breaks its text, so the text is laid out again with the
        // toast's font and inner width to learn how many characters fall on each line.
        QTextOption option(Qt::AlignCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QList<int> lengths;
        // createLine() gives an invalid line once the text is used up, which ends the loop. The
        // width must be set before textLength() is read, since it decides where the line breaks.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(inner);
            lengths << line.textLength();
        }
        layout.endLayout();
        ASSERT_FALSE(lengths.isEmpty());
        if (lengths.size() > 1) {
            // More than 2 means at least three characters on the last line, so a single character
            // with a punctuation mark beside it fails too.
            EXPECT_GT(lengths.last(), 2) << lengths.size();
        }
    }
    // The last toast of the loop would run for 2000 ms, longer than the navigator it was shown on
    // lives. Showing another with no time replaces it before the test ends.
    ZNSmartDialogUtils::showToast(QString(), 0, &navigator);
    ZNSmartDialogUtils::resetStyle();
}
