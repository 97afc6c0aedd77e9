// A job whose pages are made on demand: the runner holds only the pages it works on, however
// many rows the job has, and every page and copy goes out in its order, drawn from its own row.

#include "print_job/print_task_list.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QThreadPool>
#include <numeric>

#include "print_job/print_preview_bloc.h"
#include "print_job/print_progress_bloc.h"
#include "print_job/print_start.h"
#include "print_job_test_support.h"
#include "ribbonjet/commands/commands_test_support.h"
#include "support/await_task.h"
#include "support/gui_app.h"

using namespace qm;
using namespace qm::print;
using namespace qm::print::test;
using Kind = PrintProgressState::Kind;
using Type = PrintProgressStateType;

namespace {

class PrintTaskListTest : public ::testing::Test {
public:
    void SetUp() override { qm::test::guiApp(); }
    void TearDown() override {
        bloc_.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    // Pages made from their index, as a spreadsheet job makes them from its rows; every item
    // made is watched, so the test sees how many are alive anywhere.
    PrintTaskList onDemand(int pages, int copies, bool collate) {
        return PrintTaskList(pages, copies, collate, [this](int page) {
            ++makes_;
            auto item =
                std::make_shared<IpLabelItem>(std::make_shared<model::DrawList>(),
                                              model::CanvasGeometry::rectangle({4, 2}), renderer());
            item->setPage(page);
            made_.push_back(item);
            PrintTaskModel t;
            t.printerSetting.paperWidth = 4;
            t.printerSetting.paperHeight = 2;
            t.imagePrintPreviewModel = item;
            return t;
        });
    }

    // The number renderer; with drawMs_ set, each page takes that long on the job's clock, and
    // the pages being drawn at once are counted.
    LabelPageRenderer renderer() {
        const LabelPageRenderer numbers = numberRenderer(renders_);
        if (drawMs_ <= 0) return numbers;
        return [this, numbers](LabelPageRequest r) -> QCoro::Task<QImage> {
            mostDrawing_ = std::max(mostDrawing_, ++drawing_);
            co_await delayMs(drawMs_);
            --drawing_;
            auto drawn = numbers(std::move(r));
            co_return co_await std::move(drawn);
        };
    }

    int alive() const {
        return int(
            std::count_if(made_.begin(), made_.end(), [](const auto& w) { return !w.expired(); }));
    }

    // Runs the job to its end, noting the most items alive and held at any state.
    void runToEnd(PrintTaskList tasks, int renderAhead = 3) {
        PrintProgressBloc::Options o;
        o.connection = [this]() -> std::shared_ptr<PrintJobConnection> { return connection_; };
        o.renderAhead = renderAhead;
        bloc_ = std::make_unique<PrintProgressBloc>(std::move(tasks), o);
        sub_ = bloc_->stream().listen([this](const PrintProgressState& s) {
            maxAlive_ = std::max(maxAlive_, alive());
            maxHeld_ = std::max(maxHeld_, bloc_->heldPages());
            if (s.kind == Kind::update &&
                (s.stateType == Type::done || s.stateType == Type::failed))
                end_ = s;
        });
        QElapsedTimer guard;
        guard.start();
        while (!end_ && guard.elapsed() < qm::test::kWaitGuard.count()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            1);
            clock_.advanceMs(200);
        }
    }

    std::vector<int> numbersSent() const {
        std::vector<int> out;
        for (const auto& image : connection_->images) out.push_back(numberOn(image));
        return out;
    }

    FakeClock clock_;
    Clock::Override override_{clock_};
    std::shared_ptr<FakeConnection> connection_ = std::make_shared<FakeConnection>();
    std::shared_ptr<int> renders_ = std::make_shared<int>(0);
    std::vector<std::weak_ptr<IpBaseItem>> made_;
    int makes_ = 0;
    int drawMs_ = 0;
    int drawing_ = 0;
    int mostDrawing_ = 0;
    int maxAlive_ = 0;
    int maxHeld_ = 0;
    std::optional<PrintProgressState> end_;
    std::vector<QString> messages_;
    std::unique_ptr<PrintProgressBloc> bloc_;
    StreamSubscription sub_;
};

// 10,000 rows through a printer that takes every page: at no step does anything hold more
// items than the pages ahead and the one being sent, each row is made and drawn once, and
// every page carries its own row, in order.
TEST_F(PrintTaskListTest, AJobOfManyRowsHoldsOnlyThePagesItWorksOn) {
    constexpr int kRows = 10000;
    constexpr int kAhead = 3;
    runToEnd(onDemand(kRows, 1, true), kAhead);
    ASSERT_TRUE(end_);
    EXPECT_EQ(end_->stateType, Type::done);
    EXPECT_EQ(end_->allTaskCount, kRows);
    ASSERT_EQ(connection_->images.size(), std::size_t(kRows));
    const std::vector<int> sent = numbersSent();
    for (int i = 0; i < kRows; ++i) ASSERT_EQ(sent[std::size_t(i)], i) << "page " << i;
    EXPECT_EQ(makes_, kRows);
    EXPECT_EQ(*renders_, kRows);
    EXPECT_GE(maxAlive_, 1);
    EXPECT_LE(maxAlive_, kAhead + 1);
    EXPECT_LE(maxHeld_, kAhead + 1);
    // The last page sent, nothing of the job's rows is left.
    EXPECT_EQ(bloc_->heldPages(), 0);
    EXPECT_EQ(alive(), 0);
}

// Pages that take a while to draw: the pages ahead are drawn side by side, as many as the job
// draws ahead and never more, and every page goes out once, with its own row, in order.
TEST_F(PrintTaskListTest, PagesAheadAreDrawnSideBySideWithinTheirWindow) {
    constexpr int kRows = 30;
    drawMs_ = 500;
    for (const int ahead : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << ahead << " ahead");
        connection_ = std::make_shared<FakeConnection>();
        made_.clear();
        makes_ = 0;
        *renders_ = 0;
        mostDrawing_ = 0;
        maxHeld_ = 0;
        end_.reset();
        runToEnd(onDemand(kRows, 1, true), ahead);
        ASSERT_TRUE(end_);
        EXPECT_EQ(end_->stateType, Type::done);
        std::vector<int> rows(kRows);
        std::iota(rows.begin(), rows.end(), 0);
        EXPECT_EQ(numbersSent(), rows);
        EXPECT_EQ(*renders_, kRows);
        EXPECT_EQ(mostDrawing_, ahead);
        EXPECT_LE(maxHeld_, ahead + 1);
        bloc_.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

// Copies of pages made on demand, in both orders, one past the pages ahead and within them:
// the same pages go out as from a list made beforehand; each page is made and drawn once
// except collated sets longer than the pages ahead, whose pages are made again for each set.
TEST_F(PrintTaskListTest, CopiesComeInTheirOrderAndEachPageIsLetGo) {
    const struct {
        int pages, copies;
        bool collate;
        std::vector<int> order;
        int makes;
    } rows[] = {
        {1, 1, true, {0}, 1},
        {1, 4, false, {0, 0, 0, 0}, 1},
        {1, 4, true, {0, 0, 0, 0}, 1},
        {3, 2, false, {0, 0, 1, 1, 2, 2}, 3},
        {3, 2, true, {0, 1, 2, 0, 1, 2}, 3},
        {4, 2, true, {0, 1, 2, 3, 0, 1, 2, 3}, 8},
        {2, 3, true, {0, 1, 0, 1, 0, 1}, 2},
        {5, 1, false, {0, 1, 2, 3, 4}, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.pages << " pages, " << row.copies << " copies, "
                                        << (row.collate ? "collated" : "page by page"));
        connection_ = std::make_shared<FakeConnection>();
        made_.clear();
        makes_ = 0;
        *renders_ = 0;
        maxAlive_ = 0;
        end_.reset();
        const PrintTaskList list = onDemand(row.pages, row.copies, row.collate);
        ASSERT_EQ(list.size(), int(row.order.size()));
        for (int i = 0; i < list.size(); ++i) EXPECT_EQ(list.pageOf(i), row.order[std::size_t(i)]);
        runToEnd(list, 3);
        ASSERT_TRUE(end_);
        EXPECT_EQ(end_->stateType, Type::done);
        EXPECT_EQ(end_->allTaskCount, list.size());
        EXPECT_EQ(numbersSent(), row.order);
        EXPECT_EQ(makes_, row.makes);
        EXPECT_EQ(*renders_, row.makes);
        EXPECT_EQ(bloc_->heldPages(), 0);
        EXPECT_EQ(alive(), 0);
        bloc_.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

// A transfer failing mid-way ends the job with the same count as a list made beforehand.
TEST_F(PrintTaskListTest, AFailedPageEndsTheJobWithItsCount) {
    for (const bool onDemandList : {true, false}) {
        SCOPED_TRACE(onDemandList ? "made on demand" : "made beforehand");
        connection_ = std::make_shared<FakeConnection>();
        connection_->transferError = std::make_exception_ptr(std::runtime_error("link lost"));
        connection_->transferErrorFromTask = 3;
        end_.reset();
        PrintTaskList list = onDemand(6, 1, true);
        if (!onDemandList) {
            std::vector<PrintTaskModel> all;
            for (int i = 0; i < 6; ++i) all.push_back(list.at(i));
            list = PrintTaskList(std::move(all));
        }
        runToEnd(std::move(list));
        ASSERT_TRUE(end_);
        EXPECT_EQ(end_->stateType, Type::failed);
        EXPECT_EQ(connection_->images.size(), 4u);
        EXPECT_EQ(numbersSent(), (std::vector<int>{0, 1, 2, 3}));
        messages_.push_back(end_->message);
        bloc_.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_FALSE(messages_[0].isEmpty());
    EXPECT_EQ(messages_[0], messages_[1]);
}

// The preview's Print builds the job's list on demand: for every copy and order its tasks are
// the preview's final pages in their order, with the settings of the tasks made beforehand, and
// the printer's row is read once.
TEST_F(PrintTaskListTest, ThePreviewsJobIsItsFinalPagesMadeOnDemand) {
    const ItemList pages = {labelItem(50, 30, renders_), labelItem(40, 20, renders_),
                            labelItem(30, 20, renders_)};
    const rj::models::PrinterDeviceModel printer(
        rj::commands::test::makeTemplate(rj::enums::DeviceISA::TSPL, QStringLiteral("P48")),
        {rj::enums::ConnectType::socket});
    int lookups = 0;
    const auto setting =
        [&lookups](rj::models::PrinterDeviceModel) -> QCoro::Task<rj::models::PrinterSettingData> {
        ++lookups;
        rj::models::PrinterSettingData row;
        row.speed = 3;
        row.density = 11;
        row.offsetX = 1.5;
        row.paperType = rj::models::PaperType::blackMark;
        co_return row;
    };
    for (const int copies : {1, 2, 3}) {
        for (const bool collate : {true, false}) {
            SCOPED_TRACE(testing::Message() << copies << (collate ? " collated" : " page by page"));
            PrintPreviewState state;
            state.printCount = copies;
            state.printByCollate = collate;
            state.directionType = PDirectionType::d90();
            state.printPages = std::make_shared<const ItemList>(pages);
            // The final pages spelled out: one whole set after another, else each page's copies
            // together.
            ItemList final;
            for (int c = 0; c < copies && collate; ++c)
                final.insert(final.end(), pages.begin(), pages.end());
            for (const auto& page : pages)
                for (int c = 0; c < copies && !collate; ++c) final.push_back(page);
            lookups = 0;
            qm::test::Running<std::vector<PrintTaskModel>> beforehand(
                generatePrintTasks(state, printer, setting));
            const std::vector<PrintTaskModel> made = *beforehand.wait().value;
            lookups = 0;
            qm::test::Running<PrintTaskList> building(printTaskList(state, printer, setting));
            PrintTaskList list = *building.wait().value;
            EXPECT_EQ(lookups, 1);
            ASSERT_EQ(list.size(), int(final.size()));
            ASSERT_EQ(made.size(), final.size());
            for (int i = 0; i < list.size(); ++i) {
                const PrintTaskModel& task = list.at(i);
                EXPECT_EQ(task.imagePrintPreviewModel, final[std::size_t(i)]);
                EXPECT_EQ(made[std::size_t(i)].imagePrintPreviewModel, final[std::size_t(i)]);
                EXPECT_TRUE(task.printerSetting == made[std::size_t(i)].printerSetting);
                EXPECT_EQ(task.directionType.value(), made[std::size_t(i)].directionType.value());
            }
            const auto record = printRecordFor(list, state, printer, false);
            const auto recordBefore = printRecordFor(made, state, printer, false);
            ASSERT_TRUE(record && recordBefore);
            EXPECT_EQ(record->pageNum, 3);
            EXPECT_EQ(record->copies, recordBefore->copies);
            EXPECT_EQ(record->width, recordBefore->width);
        }
    }
    qm::test::Running<PrintTaskList> none(printTaskList(PrintPreviewState{}, printer, setting));
    EXPECT_TRUE(none.wait().value->empty());
}

}  // namespace
