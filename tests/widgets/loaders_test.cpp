// The refreshable loader's views for cached, loaded, empty and failed data, retries that do
// not overlap, the retry helper, and the small views that follow state or width.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>

#include "core/http/network_exception.h"
#include "foundation/async/clock.h"
#include "foundation/async/pending.h"
#include "l10n/translate_keys.h"
#include "support/await_task.h"
#include "support/core_app.h"
#include "widget_test_support.h"
#include "widgets/helpers/small_views.h"
#include "widgets/loaders/default_error_tip_widget.h"
#include "widgets/loaders/loader_views.h"
#include "widgets/loaders/refreshable_future_builder.h"

using namespace qm::widgets;

namespace {
// Forces the application to exist before the tests below create their widgets, since Qt requires
// that order.
const bool kAppForLoadersTest = (qm::test::widgetApp(), true);

using List = QStringList;

// A load the test completes or fails by hand.
struct ManualLoads {
    // One entry for each load started, oldest first. Tests finish the newest through back(), which
    // is valid only after a fetch has begun.
    std::vector<qm::Pending<List>> pending;
    int started = 0;
    // The returned function keeps a pointer to this object, so the object must outlive the view
    // that uses it. The tests ensure this by declaring the loads before the view, as locals are
    // destroyed in reverse order.
    std::function<QCoro::Task<List>()> fetch() {
        return [this]() -> QCoro::Task<List> {
            ++started;
            pending.emplace_back();
            // The coroutine waits on its own copy, because a later load may make the vector
            // reallocate and move its elements. Completing the stored entry still wakes the
            // waiting copy.
            qm::Pending<List> mine = pending.back();
            co_return co_await mine;
        };
    }
};

// Uses isVisibleTo and not isVisible, so labels count even though most of these views are never
// shown in a window. The bar keeps the texts of separate labels apart.
QString shownText(QWidget* w) {
    QStringList texts;
    for (auto* label : w->findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->isVisibleTo(w)) texts << label->text();
    return texts.join(QLatin1Char('|'));
}

// Without a cache value the cacheLoader stays unset, so the view has no cached step and goes
// straight to its loading state.
RefreshableFutureBuilder<List>::Config config(ManualLoads& loads, std::optional<List> cache) {
    RefreshableFutureBuilder<List>::Config c;
    c.fetch = loads.fetch();
    c.builder = [](const List& items) { return new QLabel(items.join(QLatin1Char(','))); };
    c.isEmpty = [](const List& items) { return items.empty(); };
    if (cache) c.cacheLoader = [cache]() -> QCoro::Task<std::optional<List>> { co_return cache; };
    return c;
}
}  // namespace

TEST(RefreshableFutureBuilder, CacheShowsWithThePillUntilTheLoadReplacesIt) {
    ManualLoads loads;
    RefreshableFutureBuilder<List> view(config(loads, List{"cached"}));
    // Lets the cached value arrive while the real load stays pending, which holds the view in the
    // state between the two.
    qm::test::drainEvents();
    EXPECT_EQ(view.lastItem(), RefreshableItemType::cacheData);
    EXPECT_TRUE(shownText(view.shown()).contains(QStringLiteral("cached")));
    EXPECT_TRUE(view.refreshingPillShown());
    loads.pending.back().complete(List{"a", "b"});
    qm::test::drainEvents();
    EXPECT_EQ(view.lastItem(), RefreshableItemType::realData);
    EXPECT_TRUE(shownText(view.shown()).contains(QStringLiteral("a,b")));
    EXPECT_FALSE(view.refreshingPillShown());
}

TEST(RefreshableFutureBuilder, FailureKeepsTheCacheWithTheTipAndRetryIsNotDoubled) {
    ManualLoads loads;
    RefreshableFutureBuilder<List> view(config(loads, List{"cached"}));
    qm::test::drainEvents();
    // The load fails after the cache is on screen, so the view has to report the error and keep
    // the old content at once.
    loads.pending.back().completeError(std::make_exception_ptr(std::runtime_error("Server Error")));
    qm::test::drainEvents();
    EXPECT_EQ(view.lastItem(), RefreshableItemType::error);
    EXPECT_TRUE(view.errorTipShown());
    EXPECT_TRUE(shownText(view.shown()).contains(QStringLiteral("cached")));
    EXPECT_TRUE(shownText(view.shown()).contains(QStringLiteral("Server Error")));
    view.refresh();
    view.refresh();  // pressed twice quickly: one load
    qm::test::drainEvents();
    // One load came from building the view and one from the two refresh calls; the second call is
    // dropped while the first is still running.
    EXPECT_EQ(loads.started, 2);
    EXPECT_TRUE(view.refreshingPillShown());
    EXPECT_TRUE(shownText(view.shown()).contains(QStringLiteral("cached")));
}

TEST(RefreshableFutureBuilder, NothingToShowGivesTheErrorViewOrTheEmptyView) {
    ManualLoads loads;
    RefreshableFutureBuilder<List> view(config(loads, std::nullopt));
    // No events are drained first: with no cache to wait for, the fetch starts during
    // construction, which is also why pending.back() is valid on the next line.
    EXPECT_EQ(view.lastItem(), RefreshableItemType::loading);
    loads.pending.back().completeError(std::make_exception_ptr(std::runtime_error("offline")));
    qm::test::drainEvents();
    ASSERT_NE(view.shown()->findChild<QWidget*>(QStringLiteral("networkErrorView")), nullptr);
    auto* retry = view.shown()->findChild<QWidget*>(QStringLiteral("retryButton"));
    ASSERT_NE(retry, nullptr);
    // The view is never shown, so the button is given a size by hand to leave the tap an area to
    // land on.
    retry->resize(60, 20);
    qm::test::tap(retry);
    qm::test::drainEvents();
    EXPECT_EQ(loads.started, 2);
    EXPECT_EQ(view.lastItem(), RefreshableItemType::loading);
    // An empty list is a successful load and not an error. The kind is realData, and the
    // configured isEmpty is what selects the empty view in place of the builder's label.
    loads.pending.back().complete(List{});
    qm::test::drainEvents();
    EXPECT_EQ(view.lastItem(), RefreshableItemType::realData);
    EXPECT_NE(view.shown()->findChild<EmptyWidget*>(), nullptr);
}

TEST(RefreshableFutureBuilder, AFailedEnvelopeIsAnErrorWithItsMessage) {
    // The fetch for this type returns normally and throws nothing, so the loader has to read the
    // failure from the success and msg members of the result.
    struct Envelope {
        bool success = false;
        std::optional<QString> msg;
        List data;
    };
    RefreshableFutureBuilder<Envelope>::Config c;
    c.fetch = []() -> QCoro::Task<Envelope> {
        co_return Envelope{false, QStringLiteral("Token invalid"), {}};
    };
    c.builder = [](const Envelope&) { return new QLabel(QStringLiteral("data")); };
    RefreshableFutureBuilder<Envelope> view(c);
    qm::test::drainEvents();
    EXPECT_EQ(view.lastItem(), RefreshableItemType::error);
    // The failed envelope is not stored as data, so it cannot later be shown as the last good
    // result.
    EXPECT_FALSE(view.lastData().has_value());
    EXPECT_TRUE(shownText(view.shown()).contains(QStringLiteral("Token invalid")));
}

// The error view reads a failure as its card does: a network failure by its details, else
// its message, never its coded text form; a failed answer without a message as "Unknown
// error"; a "Server Not Found" in any letter case translated.
TEST(RefreshableFutureBuilder, TheErrorViewReadsTheFailureAsTheCardDoes) {
    struct Case {
        std::exception_ptr failure;
        QString shown;
    };
    // In order: details win over the message; the message is used when there are no details;
    // capital letters still match the translated text; and a thrown int, which carries no message,
    // falls back to the fixed text.
    const Case cases[] = {
        {std::make_exception_ptr(qm::core::NetworkException(-1006, QStringLiteral("Network Error"),
                                                            QStringLiteral("cannot connect"))),
         QStringLiteral("cannot connect")},
        {std::make_exception_ptr(qm::core::NetworkException(-1, QStringLiteral("Network Error"))),
         QStringLiteral("Network Error")},
        {std::make_exception_ptr(std::runtime_error("SERVER NOT FOUND")),
         qm::l10n::translate(QStringLiteral("Server Not Found"))},
        {std::make_exception_ptr(42), QStringLiteral("Unknown error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        ManualLoads loads;
        RefreshableFutureBuilder<List> view(config(loads, std::nullopt));
        loads.pending.back().completeError(c.failure);
        qm::test::drainEvents();
        const QString text = shownText(view.shown());
        EXPECT_TRUE(text.contains(c.shown)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("code"))) << text.toStdString();
    }

    struct Envelope {
        bool success = false;
        std::optional<QString> msg;
        List data;
    };
    RefreshableFutureBuilder<Envelope>::Config c;
    // A default envelope has success false and no msg, which leads to the fallback text. The
    // builder is left unset because a failed envelope gives it nothing to build from.
    c.fetch = []() -> QCoro::Task<Envelope> { co_return Envelope{}; };
    RefreshableFutureBuilder<Envelope> view(c);
    qm::test::drainEvents();
    EXPECT_TRUE(shownText(view.shown()).contains(QStringLiteral("Unknown error")));
}

TEST(Retry, ThreeAttemptsWithAConsoleLineAfterEachFailure) {
    // With 2, the first call returns false and the second true: two calls and one console line.
    // With 0, the counter never matches, so all three attempts fail and leave three lines plus the
    // closing one, four in total.
    for (int succeedOn : {2, 0}) {
        int calls = 0;
        QStringList lines;
        qm::test::Running<bool> run(
            retry([&]() -> QCoro::Task<bool> { co_return ++calls == succeedOn; },
                  [&](const QString& line) { lines << line; }));
        const auto& result = run.wait();
        ASSERT_TRUE(result.finished);
        // Running out of attempts gives false as the result; it is not raised as an exception.
        EXPECT_EQ(*result.value, succeedOn != 0);
        EXPECT_EQ(calls, succeedOn ? 2 : 3);
        EXPECT_EQ(lines.size(), succeedOn ? 1 : 4);
        // After the first of three failed attempts two remain. No delay was passed to retry, and
        // the line shows a zero wait.
        EXPECT_EQ(lines.first(), QStringLiteral("剩余重试次数: 2 0:00:00.000000 后重试"));
        if (!succeedOn) {
            EXPECT_EQ(lines.last(), QStringLiteral("重试失败"));
        }
    }
}

TEST(SmallViews, RotatingSnapsUprightAndEmptyViewTexts) {
    RotatingWidget spinner(QPixmap(16, 16), true);
    // The spinner is built already rotating, so stopping it must bring the turn back to zero and
    // not leave it at a slant.
    spinner.setRotating(false);
    EXPECT_EQ(spinner.turn(), 0);
    EmptyWidget plain;
    EXPECT_EQ(plain.shownText(), QStringLiteral("No data available"));
    EmptyWidget custom(QStringLiteral("No fonts"));
    EXPECT_EQ(custom.shownText(), QStringLiteral("No fonts"));
    EmptyWidget withButton(QStringLiteral("Refresh"), [] {});
    EXPECT_NE(withButton.button(), nullptr);
    LogoWidget logo(true);
    EXPECT_EQ(logo.picturePath(), Assets::quillmarkLogoCn.path);
    // The language is changed on the existing widget, so the picture has to be chosen again and
    // not only in the constructor.
    logo.setChinese(false);
    EXPECT_EQ(logo.picturePath(), Assets::quillmarkLogo.path);
}

TEST(SmallViews, ExpandableTextShowsItsToggleOnlyWhenItOverflows) {
    ExpandableText text(QStringLiteral("one two three four five six seven eight nine ten"));
    // Wide enough for the whole sentence on one line, so there is nothing to fold and the toggle
    // stays hidden.
    text.resize(2000, 80);
    text.show();
    qm::test::drainEvents();
    EXPECT_FALSE(text.isOverflowing());
    EXPECT_TRUE(text.toggle()->isHidden());
    // The same widget is now made narrow, so the overflow must be worked out again on resize and
    // not only at the first showing.
    text.resize(60, 80);
    qm::test::drainEvents();
    EXPECT_TRUE(text.isOverflowing());
    EXPECT_FALSE(text.toggle()->isHidden());
    // The folded label carries its own line break in its text, so one newline stands for two
    // lines. Expanding must put back the original sentence without that break.
    EXPECT_EQ(text.label()->text().count(QLatin1Char('\n')), 1);  // folded: two lines
    text.setExpanded(true);
    EXPECT_EQ(text.label()->text(),
              QStringLiteral("one two three four five six seven eight nine ten"));
}

TEST(SmallViews, ALongErrorTextWrapsInsideItsWidth) {
    // The font chooser's narrow error view cut "Network Connect Error, details: …" at both ends.
    DefaultErrorTipWidget view(
        QStringLiteral("Network Connect Error, details: Network cannot connect, "
                       "please check the network settings"),
        [] {}, std::nullopt, true);
    view.resize(300, 260);
    view.show();
    QCoreApplication::processEvents();
    auto* text = view.findChild<QLabel*>(QStringLiteral("errorMessage"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->wordWrap());
    // Both edges of the label are mapped into the view's coordinates, so text running out at
    // either side is caught, whatever widgets lie between the two.
    EXPECT_LE(text->mapTo(&view, QPoint(text->width(), 0)).x(), view.width());
    EXPECT_GE(text->mapTo(&view, QPoint(0, 0)).x(), 0);
    EXPECT_GT(text->height(), text->fontMetrics().height());  // more than one line
    // The retry text stays at the row's end.
    EXPECT_GE(view.retryButton()->mapTo(&view, QPoint(0, 0)).x(),
              text->mapTo(&view, QPoint(text->width(), 0)).x());
}

// An Arabic message in a mirrored window wraps inside its label at every width: no line runs
// past the label's end (under "Try Again"), where Qt would cut it off.
TEST(SmallViews, AnArabicErrorWrapsInsideItsLabel) {
    // The direction applies to the whole application, so it is set back to left-to-right after the
    // loop; later tests compare left and right edges.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    DefaultErrorTipWidget view(
        QString::fromUtf8(
            "\u062a\u0639\u0630\u0631 \u0627\u0644\u0627\u062a\u0635\u0627\u0644 "
            "\u0628\u0627\u0644\u0634\u0628\u0643\u0629\u060c \u064a\u0631\u062c\u0649 "
            "\u0627\u0644\u062a\u062d\u0642\u0642 \u0645\u0646 "
            "\u0625\u0639\u062f\u0627\u062f\u0627\u062a \u0627\u0644\u0634\u0628\u0643\u0629"),
        [] {}, std::nullopt, false);
    view.show();
    auto* text = view.findChild<QLabel*>(QStringLiteral("errorMessage"));
    ASSERT_NE(text, nullptr);
    // Small steps matter because a line break can move with a few pixels of width. From 200 to 480
    // in steps of 2 this tries 141 widths.
    for (int width = 200; width <= 480; width += 2) {
        view.resize(width, 200);
        // A resize can change the wrapping, which can in turn ask for another layout, so several
        // rounds of events run before the picture is taken.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        const QImage image = text->grab().toImage();
        int first = -1;
        // Searches column by column from the left for the first dark pixel. Right-to-left lines
        // end on the left, so ink in column 0 means a line touches the edge. If no ink is found,
        // first stays -1 and the check fails too, so a blank label cannot pass.
        for (int x = 0; x < image.width() && first < 0; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 160) {
                    first = x;
                    break;
                }
        EXPECT_GT(first, 0) << "cut at the label's end, " << width << " wide";
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// A message too long for one line wraps as the toasts do: as few lines as the room needs, the
// narrowest width that keeps them, so the lines come out even ("Keine" never alone on the
// first). The card stands in a row beside free room, as the new-label dialog places it.
TEST(SmallViews, AnErrorMessageWrapsIntoEvenLines) {
    const QString german = QStringLiteral(
        "Keine Netzwerkverbindung, Details: Keine Netzwerkverbindung, bitte prüfen Sie Ihre "
        "Netzwerkeinstellungen");
    // The same message is tried in rows of different widths: the narrow row forces a third line,
    // and the short message must stay on one.
    struct Case {
        int rowWidth;
        QString message;
        int lines;
    } cases[] = {{560, german, 2},
                 {900, german, 2},
                 {360, german, 3},
                 {560, QStringLiteral("Keine Netzwerkverbindung"), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rowWidth << " " << c.message.toStdString());
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* tip = new DefaultErrorTipWidget(
            c.message, [] {}, std::nullopt, false, &row);
        layout->addWidget(tip);
        // The stretch takes up the spare room, so the card keeps the width it asks for and is not
        // pulled out to fill the row.
        layout->addStretch(1);
        row.resize(c.rowWidth, 200);
        row.show();
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        auto* text = tip->findChild<QLabel*>(QStringLiteral("errorMessage"));
        ASSERT_NE(text, nullptr);
        const int line = text->fontMetrics().lineSpacing();
        // Turns a height into a line count, rounded to the nearest by adding half a line first.
        // With a spacing of 16, a height of 34 gives (34 + 8) / 16 = 2.
        const auto lines = [&](int width) {
            return (text->heightForWidth(width) + line / 2) / line;
        };
        EXPECT_EQ(lines(text->width()), c.lines);
        // The chosen width must need no more lines than the full room would, so narrowing the text
        // for even lines never costs a line.
        EXPECT_EQ(lines(text->width()), lines(tip->messageRoom()));
        // Narrower by a few pixels, it would need another line: the width is the least.
        if (c.lines > 1) {
            // The margin of 8 pixels leaves some slack for rounding in the width. A one-line
            // message is not held to this check.
            EXPECT_GT(lines(text->width() - 8), c.lines);
        }
        EXPECT_LE(tip->mapTo(&row, QPoint(tip->width(), 0)).x(), c.rowWidth);
    }
}

// The card grows to its message at every width a loader can have, in English and Chinese,
// alone and over the empty view: every line of the message shows whole inside the card.
TEST(SmallViews, TheErrorCardGrowsToItsMessage) {
    // The Chinese text has no spaces, so it can wrap only between characters, while the English
    // one wraps between words.
    const QString messages[] = {
        QStringLiteral("Network Connect Error, details: Network cannot connect, please check "
                       "the network settings and try once more"),
        QStringLiteral("网络连接错误，详细信息：网络无法连接，请检查网络设置后再试一次，"
                       "或者稍后重新打开素材列表")};
    for (const QString& message : messages) {
        for (const bool empty : {false, true}) {
            DefaultErrorTipWidget view(
                message, [] {}, std::nullopt, empty);
            view.show();
            // One view is resized through all 27 widths, from 160 to 1200 in steps of 40, so each
            // layout has to replace the one before it and no height may be left over from a
            // narrower or wider card.
            for (int width = 160; width <= 1200; width += 40) {
                SCOPED_TRACE(width);
                view.resize(width, 400);
                for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
                auto* text = view.findChild<QLabel*>(QStringLiteral("errorMessage"));
                auto* card = view.findChild<QWidget*>(QStringLiteral("errorCard"));
                ASSERT_TRUE(text && card);
                // A wrapped label shorter than its heightForWidth would cut off its last lines, so
                // the height is checked against the width it has now.
                EXPECT_GE(text->height(), text->heightForWidth(text->width()));
                // The label's rectangle is expressed in the card's coordinates, so the check holds
                // however deeply the label is nested in it.
                const QRect inCard(text->mapTo(card, QPoint()), text->size());
                EXPECT_TRUE(card->rect().contains(inCard));
                // The card may grow with its message, but its bottom edge must stay within the 400
                // pixels of the view.
                EXPECT_LE(card->mapTo(&view, QPoint(0, card->height())).y(), view.height());
            }
        }
    }
}

// Pictures are scaled to the screen's pixels: at 2x the empty-state picture, the logo and
// the icons carry twice the pixels for the same logical size, so the screen does not
// enlarge (blur) them.
TEST(SmallViews, PicturesCarryTheScreensPixels) {
    qm::test::widgetApp();
    for (const qreal ratio : {1.0, 2.0}) {
        for (const auto& [asset, width] :
             {std::pair(Assets::emptyTip, 120), std::pair(Assets::quillmarkLogo, 95),
              std::pair(Assets::successTip, 20)}) {
            // The width passed in is logical. At a ratio of 2, a width of 120 must give 240 real
            // pixels while the picture still reports 120 as its logical width.
            const QPixmap pm = asset.render({.width = width, .devicePixelRatio = ratio});
            // Stops here if the picture could not be rendered, naming its path, since the size
            // checks below would say nothing useful about a null pixmap.
            ASSERT_FALSE(pm.isNull()) << asset.path.toStdString();
            EXPECT_EQ(pm.devicePixelRatio(), ratio);
            // The logical size is a floating-point value, so it is rounded before it is compared
            // with the whole-number width.
            EXPECT_EQ(qRound(pm.deviceIndependentSize().width()), width);
            EXPECT_EQ(pm.width(), qRound(width * ratio));
        }
    }
}
