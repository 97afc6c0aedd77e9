// The preview's page lists (dynamic pages, ranges, copies and collate), the printer's
// resolution reaching the items, and the print tasks and record the Print button builds.

#include <gtest/gtest.h>

#include <QThreadPool>
#include <QUuid>

#include "print_job/print_preview_bloc.h"
#include "print_job/print_start.h"
#include "print_job_test_support.h"
#include "ribbonjet/commands/commands_test_support.h"
#include "support/await_task.h"
#include "support/gui_app.h"

using namespace qm;
using namespace qm::print;
using namespace qm::print::test;

namespace {

// The single serial-number element is what makes this label dynamic: the preview expands it into
// pages, five of them until a range is set. A fresh id on each call keeps two such labels from
// sharing an element id.
std::shared_ptr<IpLabelItem> serialLabel(std::shared_ptr<int> renders) {
    model::DrawAttributeItem e;
    e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.editType = model::EditType::serialNumber;
    e.size = QSizeF(20, 5);
    e.serialNumberItem = model::KELSerialNumberItem{.startNumber = "1", .interval = 1};
    e.textItem = model::KELTextItem{};
    auto list = std::make_shared<model::DrawList>(model::DrawList{e});
    return std::make_shared<IpLabelItem>(list, model::CanvasGeometry::rectangle(QSizeF(60, 40)),
                                         barRenderer(std::move(renders)));
}

// Sets just the template name and the socket address. The tests pass the 48 to isOverPrintWidth
// themselves, and P48 comes back as the customer name in the print record.
rj::models::PrinterDeviceModel printer48mm() {
    rj::models::PrinterDeviceModel p(
        rj::commands::test::makeTemplate(rj::enums::DeviceISA::TSPL, QStringLiteral("P48")),
        {rj::enums::ConnectType::socket});
    rj::models::SocketDeviceModel s;
    s.host = QStringLiteral("127.0.0.1");
    p.socketDeviceModel = s;
    return p;
}

// Runs the preview bloc on callbacks that read and write this fixture's members. A test can
// therefore swap printer_ or look at stored_ while the bloc lives, but whatever the bloc needs at
// its start has to be set before open().
class PrintPreviewTest : public ::testing::Test {
protected:
    void SetUp() override { qm::test::guiApp(); }
    void TearDown() override {
        // The order matters: the bloc goes first so that it starts no more work, then the workers
        // finish, and the last drain delivers what they posted while the fixture's members still
        // exist.
        bloc_.reset();
        QThreadPool::globalInstance()->waitForDone();
        drain();
    }

    // May be called again within one test. Each call replaces the bloc but leaves printer_,
    // stored_ and renders_ as they were, and it returns after the initial event has been handled.
    void open(ItemList items) {
        PrintPreviewDeps deps;
        deps.connectedPrinter = [this] { return printer_; };
        deps.printerSetting =
            [this](
                rj::models::PrinterDeviceModel p) -> QCoro::Task<rj::models::PrinterSettingData> {
            // The row's speed, density, paper type and offsets all differ from the fallbacks used
            // without a printer (4, 8, gap and 0), so a stored row cannot be mistaken for them.
            ++lookups_;
            rj::models::PrinterSettingData row;
            row.printerId = p.deviceUniqueId();
            row.speed = 3;
            row.density = 11;
            row.offsetX = 1.5;
            row.offsetY = -2;
            row.paperType = rj::models::PaperType::blackMark;
            co_return row;
        };
        // stored_ plays the part of the saved preference: a direction saved through one bloc is
        // what the next open() loads.
        deps.loadDirection = [this] { return stored_; };
        deps.saveDirection = [this](const PDirectionType& d) { stored_ = d; };
        deps.shownPagesBytes = budget_;
        bloc_ = std::make_unique<PrintPreviewBloc>(std::move(items), deps);
        bloc_->add(PrintPreviewInitialEvent{});
        drain();
    }
    static void drain() { qm::test::drainEvents(); }
    const PrintPreviewState& state() const { return bloc_->state(); }
    // The final pages by their place in `items`, counted from 1; every index past the end
    // names none.
    std::vector<int> finalIndexes(const ItemList& items) const {
        std::vector<int> out;
        for (int i = 0; i < state().finalPageCount(); ++i) {
            const auto f = state().finalPrintItem(i);
            // The search compares pointers, so a label that merely looks the same does not match.
            // A page that is not in `items` reads as one more than its size, 4 for three labels,
            // and so fails the comparison.
            out.push_back(int(std::find(items.begin(), items.end(), f) - items.begin()) + 1);
        }
        EXPECT_EQ(state().finalPrintItem(state().finalPageCount()), nullptr);
        EXPECT_EQ(state().finalPrintItem(-1), nullptr);
        return out;
    }

    std::optional<rj::models::PrinterDeviceModel> printer_;
    std::optional<PDirectionType> stored_;
    // Handed to the bloc in open(), so a test that wants another budget sets it before that call.
    qint64 budget_ = kPreviewPagesBytes;
    int lookups_ = 0;
    // Shared because each renderer keeps its own reference, which the label items carry with them.
    std::shared_ptr<int> renders_ = std::make_shared<int>(0);
    // Declared after the members its callbacks reach through `this`, so it would be destroyed
    // before them even without the reset in TearDown.
    std::unique_ptr<PrintPreviewBloc> bloc_;
};

TEST_F(PrintPreviewTest, OnePlainLabelIsShownAndPrintedOnce) {
    const auto item = labelItem(50, 30, renders_);
    open({item});
    EXPECT_EQ(state().kind, PrintPreviewState::Kind::normal);
    EXPECT_EQ(state().shownPages(), ItemList{item});
    EXPECT_EQ(state().pagesOfOneCopy(), ItemList{item});
    EXPECT_EQ(state().finalPageCount(), 1);
    EXPECT_EQ(state().finalPrintItem(0), item);
    EXPECT_FALSE(bloc_->showPrintRange());
    EXPECT_FALSE(state().isDynamicLabel);
    // Dots per millimetre, not per inch. With no printer connected the item stays at 8.
    EXPECT_EQ(item->dpi(), 8);
    EXPECT_FALSE(state().printerSettingData);
}

TEST_F(PrintPreviewTest, CopiesCollateAndRangeOrderTheFinalPages) {
    const ItemList items = {labelItem(50, 30, renders_), labelItem(50, 30, renders_),
                            labelItem(50, 30, renders_)};
    open(items);
    // `pages` lists the expected final pages, counted from 1. `perSheet` is the length of the
    // range alone: 2 to 3 gives 2, whatever the copies.
    struct Case {
        int copies;
        bool collate;
        int start;
        int end;
        std::vector<int> pages;
        int perSheet;
    };
    const std::vector<Case> cases = {
        {2, true, 1, 3, {1, 2, 3, 1, 2, 3}, 3},
        {2, false, 1, 3, {1, 1, 2, 2, 3, 3}, 3},
        {1, false, 2, 3, {2, 3}, 2},
        {3, true, 0, 9, {1, 2, 3, 1, 2, 3, 1, 2, 3}, 3},  // limited to 1 … 3
        {2, true, 3, 2, {3, 3}, 1},                       // end limited to the start
    };
    // One bloc goes through all the cases, so each sends all three settings; one left out would
    // carry over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.copies << c.collate << c.start << c.end);
        bloc_->add(PrintPreviewPrintCountChanged{c.copies});
        bloc_->add(PrintPreviewEventUpdatePrintByCollate{c.collate});
        bloc_->add(PrintPreviewEventUpdatePrintRange{c.start, c.end});
        drain();
        EXPECT_EQ(finalIndexes(items), c.pages);
        EXPECT_EQ(state().printCountPerSheet(), c.perSheet);
    }
    // Out-of-range preview indexes are ignored.
    const int version = int(state().currentPreviewIndex);
    // Three labels have the indexes 0 to 2, so -1 and 3 are the nearest values outside on either
    // side.
    bloc_->add(PrintPreviewEventUpdateCurrentPreviewIndex{-1});
    bloc_->add(PrintPreviewEventUpdateCurrentPreviewIndex{3});
    drain();
    // `version` holds the preview index from before the two ignored events.
    EXPECT_EQ(state().currentPreviewIndex, version);
    bloc_->add(PrintPreviewEventUpdateCurrentPreviewIndex{2});
    drain();
    EXPECT_EQ(state().currentPreviewItem(), items[2]);
}

// The most copies the count takes, both orders: every final page is the page of one copy its
// place names, and neither the count nor the order makes the pages again.
TEST_F(PrintPreviewTest, CopiesStayACountUpToTheLargest) {
    const ItemList items = {labelItem(50, 30, renders_), labelItem(40, 30, renders_),
                            labelItem(30, 30, renders_)};
    open(items);
    const SharedItems shown = state().previewItems;
    const SharedItems pages = state().printPages;
    for (const int copies : {999, 998, 2}) {
        for (const bool collate : {true, false}) {
            SCOPED_TRACE(::testing::Message() << copies << (collate ? " collated" : " in order"));
            bloc_->add(PrintPreviewPrintCountChanged{copies});
            bloc_->add(PrintPreviewEventUpdatePrintByCollate{collate});
            drain();
            // Stops here on a wrong count, before the page-by-page comparison.
            ASSERT_EQ(state().finalPageCount(), 3 * copies);
            EXPECT_EQ(state().printCountPerSheet(), 3);
            EXPECT_TRUE(state().showPrintByCollate());
            // Collated, the page repeats every three places; in order, each page fills `copies`
            // places in a row. With 2 copies, place 3 is page 1 when collated (3 % 3 = 0) and page
            // 2 in order (3 / 2 = 1).
            std::vector<int> expected;
            for (int i = 0; i < 3 * copies; ++i)
                expected.push_back((collate ? i % 3 : i / copies) + 1);
            EXPECT_EQ(finalIndexes(items), expected);
            EXPECT_EQ(state().previewItems, shown);
            EXPECT_EQ(state().printPages, pages);
        }
    }
}

// Pages of 512 bytes each, flipped through one by one and each drawn as the dialog draws it:
// a budget of two pages keeps the last two drawings, a byte less only the page shown. A page
// let go is drawn again, its own, when shown again.
TEST_F(PrintPreviewTest, DrawnPagesStayWithinTheirBudget) {
    struct Case {
        qint64 budget;
        int kept;
    };
    for (const Case c : {Case{2 * 512, 2}, Case{2 * 512 - 1, 1}, Case{4 * 512, 4}}) {
        SCOPED_TRACE(::testing::Message() << "budget " << c.budget);
        // Must come before open(), which passes the budget on.
        budget_ = c.budget;
        *renders_ = 0;
        ItemList items;
        for (int i = 0; i < 5; ++i) {
            auto item = std::make_shared<IpLabelItem>(std::make_shared<model::DrawList>(),
                                                      model::CanvasGeometry::rectangle({4, 2}),
                                                      numberRenderer(renders_));
            // The renderer paints this number into the picture, so a drawing can be traced back to
            // its page.
            item->setPage(i);
            // 4 x 2 mm at 8 dots per millimetre is 32 x 16 dots, one byte each. The budgets above
            // are multiples of this size, so the cases mean nothing if it changes.
            ASSERT_EQ(item->drawnBytesAt(std::nullopt), 512);
            items.push_back(item);
        }
        open(items);
        // Waits for the drawing before returning, so the checks that follow see a finished page.
        // Reading the number back catches a picture that ended up with the wrong item.
        const auto showAndDraw = [this](int page) {
            bloc_->add(PrintPreviewEventUpdateCurrentPreviewIndex{page});
            drain();
            const auto item = state().currentPreviewItem();
            EXPECT_EQ(item, bloc_->items()[std::size_t(page)]);
            const auto drawn = qm::test::awaitValue(item->ditherResultAsync());
            EXPECT_EQ(numberOn(drawn), page);
        };
        showAndDraw(0);
        for (int page = 1; page < 5; ++page) {
            showAndDraw(page);
            for (int older = 0; older <= page; ++older) {
                // Keeps the page shown and the ones just before it. With two kept and page 3
                // showing, pages 3 and 2 are still drawn (distances 0 and 1) while 1 and 0 have
                // been let go.
                EXPECT_EQ(items[std::size_t(older)]->isDitherDone(), page - older < c.kept)
                    << "page " << older << " after showing " << page;
            }
            EXPECT_EQ(bloc_->shownPages().pages(), std::min(page + 1, c.kept));
            EXPECT_LE(bloc_->shownPages().bytes(), std::max<qint64>(c.budget, 512));
        }
        // Flipping forward draws each page once; letting a page go does not by itself cause a new
        // drawing.
        EXPECT_EQ(*renders_, 5);
        // The first page again: drawn anew when it was let go, else as kept.
        showAndDraw(0);
        // Even the budget of four pages has let page 0 go once page 4 is shown, as 4 - 0 is not
        // below 4. Each case therefore draws it a sixth time.
        EXPECT_EQ(*renders_, c.kept >= 5 ? 5 : 6);
        EXPECT_TRUE(items[0]->isDitherDone());
        // Page 4 was shown just before page 0, so it survives wherever two pages fit. What counts
        // is how recently a page was shown, not its number.
        EXPECT_EQ(items[4]->isDitherDone(), c.kept >= 2);
    }
}

TEST_F(PrintPreviewTest, SerialLabelMakesOnePagePerNumberAndKeepsThemAcrossChanges) {
    const auto first = serialLabel(renders_);
    open({first});
    ASSERT_TRUE(state().isDynamicLabel);
    ASSERT_EQ(state().previewCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(state().shownPages()[std::size_t(i)]->pageOrZero(), i);
    // A copy that keeps the first pages alive. A page made later cannot reuse their addresses,
    // which makes the pointer comparisons below reliable.
    const ItemList five = state().shownPages();
    // An empty start leaves the start as it was, so only the end moves, from 5 to 7.
    bloc_->add(PrintPreviewEventUpdateStartEndPage{std::nullopt, 7});
    drain();
    ASSERT_EQ(state().previewCount(), 7);
    // The same objects, not just equal ones: widening the range adds pages 6 and 7 and keeps the
    // first five.
    EXPECT_TRUE(std::equal(five.begin(), five.end(), state().shownPages().begin()));
    EXPECT_EQ(state().pagesOfOneCopy(), state().shownPages());

    // A 12 dots/mm printer makes every page anew.
    printer_ = printer48mm();
    // The event brings only the resolution; the printer itself is read through the callback, so
    // printer_ has to be set first.
    bloc_->add(PrintPreviewEventConnectedPrinterChanged{12});
    drain();
    EXPECT_EQ(first->dpi(), 12);
    // The range of 1 to 7 outlives the change of resolution.
    EXPECT_EQ(state().previewCount(), 7);
    EXPECT_NE(state().shownPages()[0], five[0]);
    EXPECT_EQ(state().shownPages()[0]->dpi(), 12);
    ASSERT_TRUE(state().printerSettingData);

    // Start after end: nothing to show or print, and nothing indexes the empty list.
    bloc_->add(PrintPreviewEventUpdateStartEndPage{9, std::nullopt});
    drain();
    EXPECT_TRUE(state().shownPages().empty());
    EXPECT_EQ(state().finalPageCount(), 0);
    EXPECT_EQ(state().currentPreviewItem(), nullptr);
    EXPECT_FALSE(state().isOverPrintWidth(48));

    // A disconnect changes no item but forgets the printer's settings.
    printer_.reset();
    bloc_->add(PrintPreviewEventConnectedPrinterChanged{std::nullopt});
    drain();
    EXPECT_EQ(first->dpi(), 12);
    EXPECT_FALSE(state().printerSettingData);
}

TEST_F(PrintPreviewTest, DirectionIsKeptAndDecidesTheWidthCheck) {
    stored_ = PDirectionType::fromValue(1);
    open({labelItem(60, 40, renders_)});
    EXPECT_EQ(state().directionType.value(), 1);
    // Direction 1 is the quarter turn, so the 60 x 40 label lies 40 mm wide and fits within 48.
    // Unturned, its 60 mm does not.
    EXPECT_DOUBLE_EQ(state().paperSizeAfterRotate().width(), 40);
    EXPECT_FALSE(state().isOverPrintWidth(48));
    bloc_->add(PrintPreviewDirectionChanged{PDirectionType::d0()});
    drain();
    EXPECT_EQ(stored_->value(), 0);
    EXPECT_TRUE(state().isOverPrintWidth(48));
    // Without a known print width nothing counts as too wide.
    EXPECT_FALSE(state().isOverPrintWidth(std::nullopt));
    // Relies on the unturned direction saved above, which this open() loads; turned, both labels
    // would be 30 mm wide. The limit itself still fits: 48 passes and 48.01 does not.
    open({labelItem(48, 30, renders_)});
    EXPECT_FALSE(state().isOverPrintWidth(48));
    open({labelItem(48.01, 30, renders_)});
    EXPECT_TRUE(state().isOverPrintWidth(48));
}

TEST_F(PrintPreviewTest, PrintTasksCarryTheStoredSettingsAndTheRecordCountsCopies) {
    const ItemList items = {labelItem(50, 30, renders_), labelItem(50, 30, renders_),
                            labelItem(50, 30, renders_)};
    printer_ = printer48mm();
    open(items);
    bloc_->add(PrintPreviewPrintCountChanged{2});
    bloc_->add(PrintPreviewDirectionChanged{PDirectionType::d90()});
    drain();
    // Drops the lookups the bloc made for itself, so that the count below belongs to
    // generatePrintTasks alone.
    lookups_ = 0;
    qm::test::Running<std::vector<PrintTaskModel>> building(
        generatePrintTasks(state(), printer_, [this](rj::models::PrinterDeviceModel p) {
            ++lookups_;
            rj::models::PrinterSettingData row;
            row.printerId = p.deviceUniqueId();
            row.speed = 3;
            row.density = 11;
            row.offsetX = 1.5;
            row.offsetY = -2;
            row.paperType = rj::models::PaperType::blackMark;
            // The row is passed as a parameter because a coroutine copies its parameters into its
            // frame. A capture would live in the lambda object, which is gone once this statement
            // ends.
            return [](rj::models::PrinterSettingData r)
                       -> QCoro::Task<rj::models::PrinterSettingData> { co_return r; }(row);
        }));
    const auto& tasks = *building.wait().value;
    ASSERT_EQ(tasks.size(), 6u);
    // Settings are looked up once per task, 3 pages x 2 copies, not once per page or per job.
    EXPECT_EQ(lookups_, 6);
    // The fourth task starts the second copy, so the copies are collated here. In page order it
    // would be the second label.
    EXPECT_EQ(tasks[3].imagePrintPreviewModel, items[0]);
    for (const auto& t : tasks) {
        EXPECT_EQ(t.directionType.value(), 1);
        EXPECT_EQ(t.printerSetting.speed, 3);
        EXPECT_EQ(t.printerSetting.density, 11);
        // The stored offsets arrive as the reference point, while xOffset stays 0.
        EXPECT_EQ(t.printerSetting.xReference, 1.5);
        EXPECT_EQ(t.printerSetting.yReference, -2);
        EXPECT_EQ(t.printerSetting.xOffset, 0);
        // The label's own width, although the direction is a quarter turn: the turn travels
        // separately in directionType.
        EXPECT_EQ(t.printerSetting.paperWidth, 50);
        EXPECT_EQ(t.printerSetting.paperType, rj::models::PaperType::blackMark);
    }
    const auto record = printRecordFor(tasks, state(), printer_, false);
    ASSERT_TRUE(record);
    // The six tasks are split back into 2 copies of 3 pages.
    EXPECT_EQ(record->copies, 2);
    EXPECT_EQ(record->pageNum, 3);
    EXPECT_EQ(record->canvasTypeId, 2);
    EXPECT_EQ(record->customerName, QStringLiteral("P48"));
    EXPECT_EQ(record->paperTypeCode, 1);

    // Without a printer the fallbacks apply.
    const auto fallback = printerSettingFor(std::nullopt, items[0]->geometry());
    EXPECT_EQ(fallback.speed, 4.0);
    EXPECT_EQ(fallback.density, 8);
    EXPECT_EQ(fallback.paperType, rj::models::PaperType::gap);
    EXPECT_EQ(fallback.xReference, 0);
    // A job without tasks leaves no record, even with a printer connected.
    EXPECT_FALSE(printRecordFor({}, state(), printer_, false));
}

}  // namespace
