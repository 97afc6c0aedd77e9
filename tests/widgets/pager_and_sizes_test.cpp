// The pager's rows and the pages its buttons load; size texts in millimetres and inches;
// fixed texts without superfluous zeros; side tabs and their selection.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "l10n/locale_lookup.h"
#include "l10n/translate_keys.h"
#include "support/await_task.h"
#include "support/drawn_looks.h"
#include "support/layout_pictures.h"
#include "support/picture_pool_gate.h"
#include "widget_test_support.h"
#include "widgets/helpers/network_cache_image.h"
#include "widgets/helpers/size_unit_ext.h"
#include "widgets/navigation/page_indicator.h"
#include "widgets/navigation/side_tab_view.h"

using namespace qm::widgets;

namespace {
// The comma expression calls widgetApp() while statics are initialised, before a test body runs,
// and then keeps just the true. Widgets need the QApplication to exist before the first of them is
// built.
const bool kAppForPagerAndSizesTest = (qm::test::widgetApp(), true);

// "1 … 4 5 6 … 10" with the ellipses' targets in brackets: "1 …(2) 4 5 6 …(7) 10".
QString row(int current, int pages) {
    // Both kinds of item carry a page number: for a page it is the number shown, for an ellipsis
    // the page a click on it would load. Writing the two differently lets one string check the
    // layout and the jump targets together.
    QStringList parts;
    for (const PageItem& item : PageIndicator::items(current, pages))
        parts << (item.kind == PageItem::Kind::page ? QString::number(item.page)
                                                    : QStringLiteral("…(%1)").arg(item.page));
    return parts.join(QLatin1Char(' '));
}
}  // namespace

// The expected targets follow integer halves: the left ellipsis leads to current / 2 and the right
// one to (current + pages) / 2. On page 5 of 10 that gives 5 / 2 = 2 and 15 / 2 = 7, on page 6 it
// gives 3 and 8. The row shows the first and last page and the current one with its neighbours. A
// gap of a single page is filled with that page: on page 4 the 2 between 1 and 3 is written out,
// and on page 7 so is the 9.
TEST(PageIndicator, RowsForTenPages) {
    const struct {
        int current;
        const char* row;
    } cases[] = {
        {1, "1 2 …(5) 10"},          {2, "1 2 3 …(6) 10"},        {4, "1 2 3 4 5 …(7) 10"},
        {5, "1 …(2) 4 5 6 …(7) 10"}, {6, "1 …(3) 5 6 7 …(8) 10"}, {7, "1 …(3) 6 7 8 9 10"},
        {9, "1 …(4) 8 9 10"},        {10, "1 …(5) 9 10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(row(c.current, 10), QString::fromUtf8(c.row)) << c.current;
    // With 4 pages and the last one current, the neighbour is 3 and the single gap at 2 is filled,
    // so no ellipsis is left.
    EXPECT_EQ(row(4, 4), QStringLiteral("1 2 3 4"));
    EXPECT_EQ(row(1, 2), QStringLiteral("1 2"));
}

// Each button reports its target through the callback, and the pager stays on its page until
// setPage is called. That is why one pass over the buttons can check them all against the same
// current page.
TEST(PageIndicator, ButtonsLoadTheirPageOnlyWhenItChanges) {
    std::vector<int> loads;
    PageIndicator pager(5, 10, [&](int p) { loads.push_back(p); });
    const auto buttons = pager.buttons();
    // first, previous, 1 … 4 5 6 … 10, next, last
    ASSERT_EQ(buttons.size(), 11u);
    // From page 5 the clicks give first 1, previous 4, then 1, 2 (left ellipsis), 4, nothing for 5
    // itself, 6, 7 (right ellipsis), 10, next 6 and last 10: ten loads from eleven buttons. Next
    // still gives 6 after the earlier clicks, since none of them moved the pager.
    for (PageButton* b : buttons) b->click();
    EXPECT_EQ(loads, (std::vector<int>{1, 4, 1, 2, 4, 6, 7, 10, 6, 10}));
    EXPECT_TRUE(buttons[5]->selected());
    EXPECT_FALSE(buttons[5]->active());

    loads.clear();
    // The buttons are asked for again after setPage, because the row is now "1 2 …(5) 10". The
    // current page 1 reports nothing either, which leaves 2, 5 and 10 from the row, then 2 from
    // next and 10 from last.
    pager.setPage(1, 10);
    for (PageButton* b : pager.buttons()) b->click();
    EXPECT_EQ(loads, (std::vector<int>{2, 5, 10, 2, 10}));  // first and previous inactive

    // A single page leaves nothing to choose, so the pager hides itself and builds no buttons at
    // all.
    PageIndicator single(1, 1, [&](int p) { loads.push_back(p); });
    EXPECT_TRUE(single.isHidden());
    EXPECT_TRUE(single.buttons().empty());
}

// Sizes are given in millimetres and shown with at most one decimal in mm and two in inches,
// dividing by 25.4: 50 / 25.4 = 1.9685 becomes 1.97. Zeros at the end are dropped after rounding,
// so 25.4 mm is "1" inch and 0.0254 mm, which is 0.001 inch, is "0".
TEST(SizeTexts, MillimetresAndInches) {
    using namespace SizeUnitExt;
    using qm::core::SupportedUnit;
    const struct {
        QSizeF size;
        const char* mm;
        const char* inch;
    } cases[] = {
        {{50, 30}, "50*30mm", "1.97*1.18inch"},
        {{10, 10}, "10*10mm", "0.39*0.39inch"},
        {{40.25, 25.4}, "40.3*25.4mm", "1.58*1inch"},
        {{1.016, 0.0254}, "1*0mm", "0.04*0inch"},
        // 100.05 is stored a little below itself: its exact value rounds down.
        {{100.05, 15}, "100*15mm", "3.94*0.59inch"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unitStr(c.size, SupportedUnit::mm), QString::fromLatin1(c.mm));
        EXPECT_EQ(unitStr(c.size, SupportedUnit::inch), QString::fromLatin1(c.inch));
    }
    // A circle shows its diameter alone.
    EXPECT_EQ(unitStrWithShape({40, 40}, qm::model::CanvasShape::circle, SupportedUnit::mm),
              QStringLiteral("40mm"));
    // 40 / 25.4 = 1.5748, shown once as 1.57 rather than once for each side.
    EXPECT_EQ(unitStrWithShape({40, 40}, qm::model::CanvasShape::circle, SupportedUnit::inch),
              QStringLiteral("1.57inch"));
    EXPECT_EQ(unitStrWithShape({40, 30}, qm::model::CanvasShape::rectangle, SupportedUnit::mm),
              QStringLiteral("40*30mm"));
}

// Unit names are shown untranslated, one name in every size text, inches with two decimals;
// millimetres are "mm" everywhere.
TEST(SizeTexts, UnitNamesAreTheSameInEveryLanguage) {
    using qm::core::SupportedUnit;
    using namespace SizeUnitExt;
    for (const char* locale : {"en", "de", "zh", "zh_TW", "ar", "he", "ja", "ru", "th"}) {
        // The localizations are shared by the whole process, so each pass replaces those of the
        // pass before.
        qm::l10n::setCurrentLocalizations(
            qm::l10n::lookupAppLocalizations(QString::fromLatin1(locale)));
        const QString inch = QStringLiteral("inch");
        EXPECT_EQ(qm::core::unitName(SupportedUnit::inch), inch) << locale;
        EXPECT_EQ(qm::core::unitName(SupportedUnit::mm), QStringLiteral("mm")) << locale;
        EXPECT_EQ(unitStr({50, 30}, SupportedUnit::inch), QStringLiteral("1.97*1.18") + inch)
            << locale;
        EXPECT_EQ(unitStrWithShape({40, 40}, qm::model::CanvasShape::circle, SupportedUnit::inch),
                  QStringLiteral("1.57") + inch)
            << locale;
        EXPECT_EQ(unitStr({50, 30}, SupportedUnit::mm), QStringLiteral("50*30mm")) << locale;
    }
    // Clears the shared localizations so that the last locale, "th", does not carry over into
    // later tests. The checks in the loop are EXPECTs, which do not leave the test, so this line
    // is reached after a mismatch too.
    qm::l10n::setCurrentLocalizations(std::nullopt);
}

// Drawn in right-to-left text a size keeps the order it is written in; without the mark its
// numbers and unit swap places ("40mm*60").
TEST(SizeTexts, DrawnInRightToLeftTextTheyKeepTheirWrittenOrder) {
    const auto drawn = [](const QString& text, Qt::LayoutDirection direction) {
        return qm::test::drawnText(text, direction);
    };
    for (const char* text : {"60*40mm", "3.94*5.91inch", "40mm"}) {
        const QString size = QString::fromLatin1(text);
        // The plain text drawn left to right is the reference picture; the marked text has to
        // match it in both directions, so the mark itself must leave no trace in the drawing.
        const QImage written = drawn(size, Qt::LeftToRight);
        EXPECT_EQ(drawn(SizeUnitExt::drawnLeftToRight(size), Qt::RightToLeft), written) << text;
        EXPECT_EQ(drawn(SizeUnitExt::drawnLeftToRight(size), Qt::LeftToRight), written) << text;
    }
    // The counterpart of the checks above: unmarked text does change with the direction. Without
    // this, the equalities would also hold if the direction had no effect on the drawing.
    EXPECT_NE(drawn(QStringLiteral("60*40mm"), Qt::RightToLeft),
              drawn(QStringLiteral("60*40mm"), Qt::LeftToRight));
}

// Rounding comes first, then zeros after the decimal point go. 40.25 and 0.125 are stored exactly,
// so they are true ties and go away from zero, to 40.3 and 0.13. The zeros of 100 belong to the
// whole number and stay, and -0.04 rounds to zero without keeping its minus sign.
TEST(SizeTexts, FixedTextsDropOnlySuperfluousZeros) {
    EXPECT_EQ(toStringRemoveAdditionZeroAsFixed(50, 1), QStringLiteral("50"));
    EXPECT_EQ(toStringRemoveAdditionZeroAsFixed(40.25, 1), QStringLiteral("40.3"));
    EXPECT_EQ(toStringRemoveAdditionZeroAsFixed(30 / 25.4, 2), QStringLiteral("1.18"));
    EXPECT_EQ(toStringRemoveAdditionZeroAsFixed(100, 0), QStringLiteral("100"));
    EXPECT_EQ(toStringRemoveAdditionZeroAsFixed(-0.04, 1), QStringLiteral("0"));
    EXPECT_EQ(toStringRemoveAdditionZeroAsFixed(0.125, 2), QStringLiteral("0.13"));
    // The separator goes between neighbours only: none for an empty list or a single element, and
    // two for three elements.
    EXPECT_EQ(superJoin<int>({}, 0), std::vector<int>{});
    EXPECT_EQ(superJoin<int>({7}, 0), std::vector<int>{7});
    EXPECT_EQ(superJoin<int>({1, 2, 3}, 0), (std::vector<int>{1, 0, 2, 0, 3}));
}

// The callback stands for a tap that changes the tab. Neither the clamped initial index nor a
// later setConfig adds to the list, and the tap on tab 0 is the one change recorded.
TEST(SideTabView, SelectionIsClampedAndKeptAcrossSameLengthRebuilds) {
    std::vector<int> changes;
    // Builds new labels on each call, so every configuration gets pages of its own and none is
    // handed over twice.
    const auto pages = [](int n) {
        std::vector<QWidget*> out;
        for (int i = 0; i < n; ++i) out.push_back(new QLabel(QString::number(i)));
        return out;
    };
    // Three tabs have the indices 0 to 2, so the initial 9 becomes 2, and the tab index and the
    // page stack must agree on it.
    SideTabView view({.titles = {"Fonts", "Mine", "Cloud"},
                      .tabPages = pages(3),
                      .initialIndex = 9,
                      .onTabChanged = [&](int i) { changes.push_back(i); }});
    EXPECT_EQ(view.currentIndex(), 2);
    EXPECT_EQ(view.pages()->currentIndex(), 2);
    qm::test::tap(view.tab(2));  // already selected: no report
    view.tab(0)->resize(100, 28);
    qm::test::tap(view.tab(0));
    EXPECT_EQ(changes, std::vector<int>{0});
    EXPECT_TRUE(view.tab(0)->selected());
    EXPECT_EQ(view.tab(0)->textColor(), Ui::color(0xFF00CC55));

    // The kept index is the 0 chosen by the tap; the initial index 1 of the new configuration is
    // ignored because there are three tabs before and after.
    view.setConfig({.titles = {"A", "B", "C"}, .tabPages = pages(3), .initialIndex = 1});
    EXPECT_EQ(view.currentIndex(), 0);  // same length: kept
    view.setConfig({.titles = {"A", "B"}, .tabPages = pages(2), .initialIndex = 1});
    EXPECT_EQ(view.currentIndex(), 1);  // another length: the clamped initial index
    // With no tabs there is no valid index, and the view settles on 0 rather than on 4 or a
    // negative number.
    view.setConfig({.titles = {}, .tabPages = {}, .initialIndex = 4});
    EXPECT_EQ(view.currentIndex(), 0);
}

// The network picture view: a drawing or a picture from the file the cache hands over, the
// placeholder while none is there and whenever the file is missing or does not draw.
TEST(NetworkCacheImageView, ShowsTheFileOrKeepsThePlaceholder) {
    // Declared first so that it is destroyed last: the directory removes its files when it goes,
    // and the views below read from it.
    QTemporaryDir dir;
    // Returns the full path for use in the table. The QFile closes as it leaves the scope, which
    // writes out buffered bytes before a view opens the file.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    QImage red(6, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    struct Case {
        const char* name;
        std::optional<QString> file;
        qm::widgets::ImageFormat format;
        qm::widgets::NetworkCacheImage::State state;
    };
    using qm::widgets::ImageFormat;
    using State = qm::widgets::NetworkCacheImage::State;
    // The failures cover each stage: the cache gives no file, the path it gives does not exist,
    // the content cannot be read in the given format, or the picture is too large, here 8000 ×
    // 8000 or 64 million pixels. The second svg holds no shapes and still counts as shown, because
    // a valid empty drawing is not a failure.
    const Case cases[] = {
        {"svg, single quotes",
         write("a.svg",
               "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
               "<rect width='10' height='10' fill='#000'/></svg>"),
         ImageFormat::svg, State::shown},
        {"svg", write("b.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)"),
         ImageFormat::svg, State::shown},
        {"png", write("c.png", png), ImageFormat::raster, State::shown},
        {"no file", std::nullopt, ImageFormat::svg, State::failed},
        {"gone", dir.filePath(QStringLiteral("gone.svg")), ImageFormat::svg, State::failed},
        {"not a drawing", write("d.svg", "no"), ImageFormat::svg, State::failed},
        {"not a picture", write("e.png", "no"), ImageFormat::raster, State::failed},
        {"beyond the picture limit by its layout",
         write("f.gif", qm::test::pictures::tinyGif(8000, 8000)), ImageFormat::raster,
         State::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* grey = new QWidget;
        qm::widgets::NetworkCacheImage view(
            {.url = QStringLiteral("https://cdn.invalid/x"),
             .placeholder = grey,
             .format = c.format,
             .getFile = [file = c.file](QString) -> QCoro::Task<std::optional<QString>> {
                 // The lambda ignores the address it is given and answers from its own copy of the
                 // path. A coroutine reads captures through the lambda object, so a co_await added
                 // before this line would need that object to live until the coroutine resumes.
                 co_return file;
             }});
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.state() != State::pending; }));
        EXPECT_EQ(view.state(), c.state);
        // isHidden is asked because the view is never shown here: isVisible would be false in
        // every case and tell nothing.
        EXPECT_EQ(grey->isHidden(), c.state == State::shown);
        const QImage drawn = view.rendered(QSize(8, 8));
        EXPECT_EQ(drawn.isNull(), c.state != State::shown);
    }
    // A picture larger than any view is kept smaller, its own size still the natural one.
    QImage wide(5000, 1000, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    QByteArray widePng;
    QBuffer wideBuffer(&widePng);
    wideBuffer.open(QIODevice::WriteOnly);
    wide.save(&wideBuffer, "PNG");
    qm::widgets::NetworkCacheImage view(
        {.url = QStringLiteral("https://cdn.invalid/wide"),
         .format = ImageFormat::raster,
         .getFile = [file = write("wide.png", widePng)](
                        QString) -> QCoro::Task<std::optional<QString>> { co_return file; }});
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.state() != State::pending; }));
    ASSERT_EQ(view.state(), State::shown);
    EXPECT_EQ(view.sizeHint(), QSize(5000, 1000));
    // 50 × 10 keeps the 5:1 shape of the 5000 × 1000 picture, so the middle pixel falls inside it.
    EXPECT_EQ(view.rendered(QSize(50, 10)).pixelColor(25, 5), QColor(Qt::blue));
}

// The view reads and decodes its file on the picture pool: while the decoding waits there, the
// window's thread goes on answering, and the picture shows once it is done.
TEST(NetworkCacheImageView, TheWindowAnswersWhileThePictureDecodes) {
    QTemporaryDir dir;
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString file = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(red.save(file));
    for (const auto format : {qm::widgets::ImageFormat::raster, qm::widgets::ImageFormat::svg}) {
        const QString path = format == qm::widgets::ImageFormat::raster
                                 ? file
                                 : dir.filePath(QStringLiteral("red.svg"));
        if (format == qm::widgets::ImageFormat::svg) {
            QFile svg(path);
            ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
            svg.write(
                "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                "<rect width='20' height='10' fill='red'/></svg>");
        }
        // The gate has to hold the pool before the view exists, or the decoding could be finished
        // before the test looks at the state.
        qm::test::PicturePoolGate gate;
        ASSERT_TRUE(gate.holding());
        qm::widgets::NetworkCacheImage view(
            {.url = QStringLiteral("https://cdn.invalid/red"),
             .format = format,
             .getFile = [path](QString) -> QCoro::Task<std::optional<QString>> {
                 co_return path;
             }});
        bool answered = false;
        // A queued call runs only when this thread's event loop reaches it, so the flag shows that
        // the loop is turning while the decoding is held back.
        QMetaObject::invokeMethod(
            &view, [&] { answered = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(qm::test::pumpUntil([&] { return answered; }));
        // Still pending after the loop has answered: the answer did not simply come after a
        // finished decoding.
        EXPECT_EQ(view.state(), qm::widgets::NetworkCacheImage::State::pending);
        gate.release();
        ASSERT_TRUE(qm::test::pumpUntil(
            [&] { return view.state() != qm::widgets::NetworkCacheImage::State::pending; }));
        EXPECT_EQ(view.state(), qm::widgets::NetworkCacheImage::State::shown);
        EXPECT_EQ(view.rendered(QSize(20, 10)).pixelColor(10, 5), QColor(Qt::red));
    }
}

// A drawing is drawn at the size its view shows it, never larger: a small tile holds a small
// picture, a grown view draws it again, and one shrunk well below it draws it smaller.
TEST(NetworkCacheImageView, ADrawingIsDrawnAtTheSizeItIsShown) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.svg"));
    {
        QFile svg(path);
        ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
        svg.write(
            "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
            "<rect width='200' height='100' fill='blue'/></svg>");
    }
    qm::widgets::NetworkCacheImage view(
        {.url = QStringLiteral("https://cdn.invalid/wide"),
         .format = qm::widgets::ImageFormat::svg,
         .getFile = [path](QString) -> QCoro::Task<std::optional<QString>> { co_return path; }});
    view.setFixedSize(72, 72);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(qm::test::pumpUntil(
        [&] { return view.state() != qm::widgets::NetworkCacheImage::State::pending; }));
    ASSERT_EQ(view.state(), qm::widgets::NetworkCacheImage::State::shown);
    const double ratio = view.devicePixelRatioF();
    // The 2:1 drawing fills the width of a square view and half its height, counted in device
    // pixels and rounded up. A side of 72 gives 72 × 36 at ratio 1 and 108 × 54 at ratio 1.5.
    auto drawnFor = [&](int side) {
        return QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio / 2)));
    };
    struct Step {
        int side;
        QSize held;
    };
    // The order matters, since each step starts from the picture the step before left behind: 100
    // keeps the one drawn for 144, and 30 is then compared with that same picture. At ratio 1 the
    // held sizes are 72 × 36, 144 × 72 twice, 30 × 15 and 600 × 300.
    const Step steps[] = {
        {72, drawnFor(72)},    // the tile, not the drawing's own 200 × 100 nor more
        {144, drawnFor(144)},  // grown: drawn again
        {100, drawnFor(144)},  // a little smaller: kept
        {30, drawnFor(30)},    // well below: drawn again smaller
        {600, drawnFor(600)},  // larger than its own size: drawn sharp at the view's size
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.side);
        view.setFixedSize(s.side, s.side);
        // The held size is polled rather than read once, because a new drawing need not be ready
        // when setFixedSize returns.
        ASSERT_TRUE(qm::test::pumpUntil([&] { return view.heldSize() == s.held; }))
            << view.heldSize().width() << " x " << view.heldSize().height();
        EXPECT_EQ(view.rendered(QSize(s.side, s.side)).pixelColor(s.side / 2, s.side / 2),
                  QColor(Qt::blue));
    }
}
