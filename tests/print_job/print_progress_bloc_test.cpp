// The job runner against a scripted connection on the fake clock: settle delays, the state
// wait, and each way a job ends (done, failed, disconnected, cancelled).

#include "print_job/print_progress_bloc.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThreadPool>

#include "../canvas_kit/painter_fixtures.h"
#include "canvas_kit/text_scaled_hub.h"
#include "foundation/app_logger.h"
#include "print_job/canvas_page_renderer.h"
#include "print_job_test_support.h"
#include "ribbonjet/commands/command_errors.h"
#include "support/await_task.h"
#include "support/gui_app.h"

using namespace qm;
using namespace qm::print;
using namespace qm::print::test;
using Kind = PrintProgressState::Kind;
using Type = PrintProgressStateType;

namespace {

class PrintProgressBlocTest : public ::testing::Test {
public:
    void SetUp() override { qm::test::guiApp(); }
    void TearDown() override {
        bloc_.reset();
        // Renders still running on workers finish before the next test (or the exit).
        QThreadPool::globalInstance()->waitForDone();
        drain();
    }

    std::vector<PrintTaskModel> tasksOf(const std::vector<std::shared_ptr<IpBaseItem>>& items) {
        std::vector<PrintTaskModel> tasks;
        for (const auto& item : items) {
            PrintTaskModel t;
            t.printerSetting.paperWidth = item->geometry().width;
            t.printerSetting.paperHeight = item->geometry().height;
            t.imagePrintPreviewModel = item;
            tasks.push_back(t);
        }
        return tasks;
    }

    void run(std::vector<PrintTaskModel> tasks, int renderAhead = 3,
             PrintProgressBloc::Options o = {}) {
        o.connection = [this]() -> std::shared_ptr<PrintJobConnection> {
            return connected_ ? connection_ : nullptr;
        };
        o.stopPrinterStateListening = [this] { ++stopListening_; };
        o.renderAhead = renderAhead;
        bloc_ = std::make_unique<PrintProgressBloc>(std::move(tasks), o);
        sub_ = bloc_->stream().listen([this](const PrintProgressState& s) {
            states_.push_back(s);
            times_.push_back(clock_.monotonicMs());
        });
        drain();
    }

    // Renders the items beforehand, so the fake clock alone decides when tasks go out.
    static void prerender(const std::vector<std::shared_ptr<IpBaseItem>>& items) {
        for (const auto& item : items) {
            qm::test::Running<rj::dithers::ImageAfterDither> r(item->ditherResultAsync());
            ASSERT_FALSE(r.wait().error);
            ASSERT_TRUE(item->isDitherDone());
        }
    }

    // Renders and dithers run on workers: the loop waits for them as well.
    static void drain() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            5);
        }
    }
    void advance(std::int64_t ms) {
        drain();
        clock_.advanceMs(ms);
        drain();
    }
    // Lets every render under way end, and whatever it starts in turn.
    void settleWorkers() {
        for (int i = 0; i < 5; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            advance(100);
        }
    }
    // Moves time on in small steps, giving the workers real time too, until the condition holds.
    void advanceUntil(const std::function<bool()>& done) {
        QElapsedTimer guard;
        guard.start();
        while (!done() && guard.elapsed() < qm::test::kWaitGuard.count()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            20);
            advance(100);
        }
    }
    // Advances in steps until the runner publishes an end, or the limit passes.
    void runUntilEnd(std::int64_t limitMs = 60000, std::int64_t stepMs = 100) {
        for (std::int64_t t = 0; t < limitMs && !ended(); t += stepMs) advance(stepMs);
    }
    bool ended() const {
        return std::any_of(states_.begin(), states_.end(), [](const PrintProgressState& s) {
            return s.kind == Kind::update &&
                   (s.stateType == Type::done || s.stateType == Type::failed);
        });
    }
    std::optional<std::size_t> firstOf(Kind kind, std::optional<Type> type = {}) const {
        for (std::size_t i = 0; i < states_.size(); ++i) {
            if (states_[i].kind == kind && (!type || states_[i].stateType == *type)) return i;
        }
        return std::nullopt;
    }

    FakeClock clock_;
    Clock::Override override_{clock_};
    std::shared_ptr<FakeConnection> connection_ = std::make_shared<FakeConnection>();
    bool connected_ = true;
    int stopListening_ = 0;
    std::shared_ptr<int> renders_ = std::make_shared<int>(0);
    std::unique_ptr<PrintProgressBloc> bloc_;
    StreamSubscription sub_;
    std::vector<PrintProgressState> states_;
    std::vector<std::int64_t> times_;
};

TEST_F(PrintProgressBlocTest, SettleDelayGrowsWithThePreviousTransfer) {
    const std::vector<std::pair<qsizetype, int>> table = {
        {0, 200},       {1023, 200},    {1024, 1000},   {102399, 1000},
        {102400, 2000}, {256000, 3000}, {204799, 2000}, {204800, 3000},
    };
    for (const auto& [bytes, ms] : table) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(PrintProgressBloc::settleDelayMs(bytes), ms);
    }
}

// The developer switch hands every task's dithered picture to the saver before the task goes
// out; without it nothing is saved.
TEST_F(PrintProgressBlocTest, TheImageSavingSwitchSavesEachTaskBeforeItIsSent) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        connection_ = std::make_shared<FakeConnection>();
        states_.clear();
        const auto a = labelItem(50, 30, renders_);
        const auto b = labelItem(40, 20, renders_);
        prerender({a, b});
        std::vector<std::pair<int, std::size_t>> saved;  // width, pictures sent before
        PrintProgressBloc::Options o;
        o.saveImageOnPrint = on;
        o.saveImage = [&](rj::dithers::ImageAfterDither image) {
            saved.emplace_back(image.mat().cols, connection_->images.size());
        };
        run(tasksOf({a, b}), 3, o);
        runUntilEnd();
        ASSERT_EQ(connection_->images.size(), 2u);
        if (!on) {
            EXPECT_TRUE(saved.empty());
            continue;
        }
        ASSERT_EQ(saved.size(), 2u);
        EXPECT_EQ(saved[0], std::make_pair(400, std::size_t(0)));
        EXPECT_EQ(saved[1], std::make_pair(320, std::size_t(1)));
        auto closing = bloc_->close();
        drain();
    }
}

TEST_F(PrintProgressBlocTest, ReadyPrinterGetsEveryTaskThenDoneAndTheEndCommandsOnClose) {
    connection_->bytesPerTask = 150 * 1024;  // 2 s settle before the next task
    const auto a = labelItem(50, 30, renders_);
    const auto b = labelItem(50, 30, renders_);
    prerender({a, b});
    run(tasksOf({a, b}));
    EXPECT_EQ(stopListening_, 1);
    EXPECT_TRUE(connection_->images.empty());
    advance(199);
    EXPECT_TRUE(connection_->images.empty());  // 200 ms settle before the first task
    advance(1);
    ASSERT_EQ(connection_->images.size(), 1u);
    // The page at 8 dots per millimetre: ceil(50 × 8) by ceil(30 × 8).
    EXPECT_EQ(connection_->images[0].width(), 400);
    EXPECT_EQ(connection_->images[0].height(), 240);
    advance(1999);
    EXPECT_EQ(connection_->images.size(), 1u);
    advance(1);
    EXPECT_EQ(connection_->images.size(), 2u);
    ASSERT_TRUE(ended());
    const auto done = firstOf(Kind::update, Type::done);
    ASSERT_TRUE(done);
    EXPECT_FALSE(firstOf(Kind::update, Type::failed));

    // Progress rises through the three thirds of each task.
    std::vector<double> firstTask;
    for (const auto& s : states_) {
        if (s.kind == Kind::update && s.currentTaskIndex == 0) firstTask.push_back(s.progress);
    }
    ASSERT_GE(firstTask.size(), 5u);
    EXPECT_DOUBLE_EQ(firstTask[0], 0);
    EXPECT_DOUBLE_EQ(firstTask[1], 100.0 / 3);
    EXPECT_DOUBLE_EQ(firstTask[2], 200.0 / 3);
    EXPECT_DOUBLE_EQ(firstTask[4], 100);
    EXPECT_EQ(states_[*done].currentTaskIndex, 1);
    EXPECT_EQ(states_[*done].allTaskCount, 2);
    for (std::size_t i = 1; i < states_.size(); ++i) {
        if (states_[i].kind == Kind::update) {
            EXPECT_EQ(states_[i].version, states_[i - 1].version + 1);
        }
    }
    // The dialog is told to close 2 s after the end.
    advance(1999);
    EXPECT_FALSE(firstOf(Kind::needClose));
    advance(1);
    ASSERT_TRUE(firstOf(Kind::needClose));
    EXPECT_EQ(connection_->afterPrints, 0);
    auto closing = bloc_->close();
    drain();
    EXPECT_EQ(connection_->afterPrints, 1);
    // Each page was rendered once and let go after its last copy.
    EXPECT_EQ(*renders_, 2);
    EXPECT_FALSE(a->isDitherDone());
}

TEST_F(PrintProgressBlocTest, LidOpenKeepsTheJobWaitingUntilItCloses) {
    const PrinterStates lid{PrinterState::lidOpen, PrinterState::normal};
    connection_->stateAnswers = {{lid}, {lid}, {PrinterStates{PrinterState::normal}}};
    const auto item = labelItem(40, 30, renders_);
    prerender({item});
    run(tasksOf({item}));
    advance(200);
    EXPECT_TRUE(connection_->images.empty());
    ASSERT_FALSE(states_.empty());
    EXPECT_EQ(states_.back().printerStates, lid);
    advance(200);
    advance(200);
    EXPECT_EQ(connection_->images.size(), 1u);
    EXPECT_TRUE(firstOf(Kind::update, Type::done));
}

TEST_F(PrintProgressBlocTest, SilentPrinterShowsAnEmptyStateAfterSixSeconds) {
    connection_->stateAnswers = {{std::nullopt, false, true}};  // every query times out
    run(tasksOf({labelItem(40, 30, renders_)}));
    auto emptyStates = [this] {
        return std::count_if(states_.begin(), states_.end(), [](const PrintProgressState& s) {
            return s.printerStates && s.printerStates->empty();
        });
    };
    for (int i = 0; i < 50; ++i) advance(100);  // 5 s
    EXPECT_EQ(emptyStates(), 0);
    for (int i = 0; i < 30; ++i) advance(100);
    EXPECT_GT(emptyStates(), 0);
    EXPECT_FALSE(ended());  // the user may still be at the printer
    EXPECT_TRUE(connection_->images.empty());
}

// A printer that never gets ready (a lid left open, a printer in a state the runner never
// counts as printable) ends the job as failed after the wait's limit, and is asked no more.
TEST_F(PrintProgressBlocTest, APrinterThatNeverGetsReadyIsNotAskedForEver) {
    connection_->stateAnswers = {{PrinterStates{PrinterState::idle, PrinterState::normal}}};
    PrintProgressBloc::Options o;
    o.connection = [this]() -> std::shared_ptr<PrintJobConnection> { return connection_; };
    o.neverReadyMs = 3000;
    bloc_ = std::make_unique<PrintProgressBloc>(tasksOf({labelItem(40, 30, renders_)}), o);
    sub_ = bloc_->stream().listen([this](const PrintProgressState& s) { states_.push_back(s); });
    runUntilEnd(10000);
    const auto failed = firstOf(Kind::update, Type::failed);
    ASSERT_TRUE(failed);
    EXPECT_EQ(states_[*failed].message, QStringLiteral("The printer did not get ready"));
    EXPECT_TRUE(connection_->images.empty());
    const int asked = connection_->stateQueries;
    for (int i = 0; i < 30; ++i) advance(200);
    EXPECT_EQ(connection_->stateQueries, asked);
    EXPECT_GE(asked, 3000 / 200);
    // The default limit leaves time to load paper or close a lid.
    EXPECT_EQ(PrintProgressBloc::Options{}.neverReadyMs, 5 * 60 * 1000);
}

// A printer whose language cannot carry an image is refused before anything is asked of it.
TEST_F(PrintProgressBlocTest, APrinterThatCannotPrintIsRefusedBeforeAnyQuery) {
    auto tessel = std::make_shared<FakeConnection>();
    tessel->printable = false;
    qm::test::Running<std::optional<QString>> check(checkPrinterBeforeJob(
        [tessel]() -> std::shared_ptr<PrintJobConnection> { return tessel; }, {}));
    drain();
    ASSERT_TRUE(check.finished());
    EXPECT_EQ(*check.result().value, QStringLiteral("Printing on this printer is not supported"));
    EXPECT_EQ(tessel->stateQueries, 0);
    EXPECT_EQ(tessel->beforePrints, 0);
}

TEST_F(PrintProgressBlocTest, MoreThanEightFailedQueriesFailTheJob) {
    struct Case {
        int failures;
        bool fails;
    };
    for (const Case c : {Case{9, true}, Case{8, false}}) {
        SCOPED_TRACE(c.failures);
        states_.clear();
        connection_ = std::make_shared<FakeConnection>();
        for (int i = 0; i < c.failures; ++i) connection_->stateAnswers.push_back({{}, true});
        connection_->stateAnswers.push_back({PrinterStates{PrinterState::normal}});
        run(tasksOf({labelItem(40, 30, renders_)}));
        runUntilEnd();
        EXPECT_EQ(firstOf(Kind::update, Type::failed).has_value(), c.fails);
        EXPECT_EQ(firstOf(Kind::update, Type::done).has_value(), !c.fails);
        bloc_.reset();
    }
}

TEST_F(PrintProgressBlocTest, FailuresEndTheJobWithTheirReason) {
    struct Case {
        const char* what;
        std::function<void(PrintProgressBlocTest&)> arrange;
        bool disconnected;
        QString message;
    };
    const std::vector<Case> cases = {
        {"transfer error",
         [](PrintProgressBlocTest& t) {
             t.connection_->transferError = std::make_exception_ptr(std::runtime_error("jammed"));
         },
         false, QStringLiteral("Print failed, please check the printer connection")},
        // The label's bytes all went out before the link went: it is named, not counted.
        {"link lost in transfer",
         [](PrintProgressBlocTest& t) {
             t.connection_->transferError =
                 std::make_exception_ptr(rj::models::PrinterDisconnectException());
         },
         true,
         QStringLiteral("The printer was disconnected\n0 of 2 labels confirmed printed; label 1 "
                        "was sent, the printer did not confirm it")},
        {"link lost in the second transfer",
         [](PrintProgressBlocTest& t) {
             t.connection_->transferError =
                 std::make_exception_ptr(rj::models::PrinterDisconnectException());
             t.connection_->transferErrorFromTask = 1;
         },
         true,
         QStringLiteral("The printer was disconnected\n1 of 2 labels confirmed printed; label 2 "
                        "was sent, the printer did not confirm it")},
        {"link lost before the last byte",
         [](PrintProgressBlocTest& t) {
             t.connection_->transferError =
                 std::make_exception_ptr(rj::models::PrinterDisconnectException());
             t.connection_->transferErrorFromTask = 1;
             t.connection_->lastProgress = 60;
         },
         true, QStringLiteral("Disconnected: 1 of 2 labels printed")},
        {"no connection", [](PrintProgressBlocTest& t) { t.connected_ = false; }, true,
         QStringLiteral("Disconnected: 0 of 2 labels printed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        states_.clear();
        connection_ = std::make_shared<FakeConnection>();
        connected_ = true;
        c.arrange(*this);
        run(tasksOf({labelItem(40, 30, renders_), labelItem(40, 30, renders_)}));
        runUntilEnd();
        const auto failed = firstOf(Kind::update, Type::failed);
        ASSERT_TRUE(failed);
        EXPECT_EQ(states_[*failed].message, c.message);
        const auto marker = firstOf(Kind::disconnected);
        EXPECT_EQ(marker.has_value(), c.disconnected);
        if (marker) {
            EXPECT_LT(*marker, *failed);
        }
        EXPECT_FALSE(firstOf(Kind::update, Type::done));
        // No task after the failure.
        EXPECT_LE(connection_->images.size(), std::size_t(connection_->transferErrorFromTask + 1));
        advance(2000);
        EXPECT_TRUE(firstOf(Kind::needClose));
        bloc_.reset();
    }
}

TEST_F(PrintProgressBlocTest, APageThatCannotBeRenderedFailsTheJob) {
    auto broken = std::make_shared<IpLabelItem>(std::make_shared<model::DrawList>(),
                                                model::CanvasGeometry::rectangle(QSizeF(40, 30)),
                                                [](LabelPageRequest) -> QCoro::Task<QImage> {
                                                    throw std::runtime_error("font missing");
                                                    co_return QImage();
                                                });
    QStringList logged;
    const bool logging = AppLogger::isEnabled();
    AppLogger::setEnabled(true);
    AppLogger::setSink([&logged](AppLogger::Level, const QString& line) { logged << line; });
    run(tasksOf({broken}));
    runUntilEnd();
    AppLogger::setSink({});
    AppLogger::setEnabled(logging);
    const auto failed = firstOf(Kind::update, Type::failed);
    ASSERT_TRUE(failed);
    // The catalogue's reason on screen, the exception's text in the log.
    EXPECT_EQ(states_[*failed].message, QStringLiteral("The page could not be drawn"));
    EXPECT_TRUE(logged.join(QLatin1Char('\n')).contains(QStringLiteral("font missing")));
    EXPECT_TRUE(connection_->images.empty());
}

TEST_F(PrintProgressBlocTest, CancelLetsTheCurrentTransferEndAndSendsNoFurtherTask) {
    connection_->holdTransfers = true;
    const std::vector<std::shared_ptr<IpBaseItem>> items = {
        labelItem(40, 30, renders_), labelItem(40, 30, renders_), labelItem(40, 30, renders_)};
    prerender(items);
    run(tasksOf(items));
    advance(200);
    ASSERT_EQ(connection_->held.size(), 1u);
    bloc_->cancel();
    auto closing = bloc_->close();
    drain();
    EXPECT_EQ(connection_->afterPrints, 1);
    const std::size_t published = states_.size();
    connection_->held[0].add({ProgressType::writeToPrinter, 100, 10});
    connection_->held[0].close();
    for (int i = 0; i < 30; ++i) advance(1000);
    EXPECT_EQ(connection_->held.size(), 1u);
    EXPECT_EQ(states_.size(), published);  // nothing after the close
}

TEST_F(PrintProgressBlocTest, RendersOnlyAFewPagesAheadOfTheSender) {
    connection_->holdTransfers = true;
    std::vector<std::shared_ptr<IpBaseItem>> items;
    for (int i = 0; i < 10; ++i) items.push_back(labelItem(20, 10, renders_));
    run(tasksOf(items), 3);
    advanceUntil([this] { return connection_->held.size() == 1 && *renders_ >= 3; });
    ASSERT_EQ(connection_->held.size(), 1u);
    settleWorkers();
    EXPECT_EQ(*renders_, 3);
    // Each sent page lets the renderer take one more.
    for (std::size_t sent = 1; sent <= 3; ++sent) {
        connection_->held.back().add({ProgressType::writeToPrinter, 100, 10});
        connection_->held.back().close();
        advanceUntil([&] { return connection_->held.size() == sent + 1; });
    }
    advanceUntil([this] { return *renders_ >= 6; });
    settleWorkers();
    EXPECT_EQ(connection_->held.size(), 4u);
    EXPECT_EQ(*renders_, 6);
    const auto done = std::count_if(items.begin(), items.end(),
                                    [](const auto& item) { return item->isDitherDone(); });
    EXPECT_LE(done, 3);
}

// Pages ahead are bounded by the bytes they hold, not only by their count: labels of
// 100 x 150 mm (960,000 dots at 8 a millimetre) within 2 MB are the next to send and one
// more; a budget below one label still draws the next to send; and each sent page lets the
// renderer take one more.
TEST_F(PrintProgressBlocTest, PagesAheadStayWithinTheirBytes) {
    const struct {
        qint64 budget;
        int ahead;
    } rows[] = {{2'000'000, 2}, {1'000, 1}, {2'880'000, 3}, {100'000'000, 5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.budget);
        *renders_ = 0;
        connection_ = std::make_shared<FakeConnection>();
        connection_->holdTransfers = true;
        states_.clear();
        std::vector<std::shared_ptr<IpBaseItem>> items;
        for (int i = 0; i < 8; ++i) items.push_back(labelItem(100, 150, renders_));
        EXPECT_EQ(items.front()->drawnBytesAt(std::nullopt), 960'000);
        PrintProgressBloc::Options o;
        o.renderAheadBytes = row.budget;
        run(tasksOf(items), 5, o);
        advanceUntil([&] { return connection_->held.size() == 1 && *renders_ >= row.ahead; });
        ASSERT_EQ(connection_->held.size(), 1u);
        settleWorkers();
        EXPECT_EQ(*renders_, row.ahead);
        connection_->held.back().add({ProgressType::writeToPrinter, 100, 10});
        connection_->held.back().close();
        // The next drawing starts once the sent page's turn has passed; under load after it.
        const int next = std::min(8, row.ahead + 1);
        advanceUntil([&] { return connection_->held.size() == 2 && *renders_ >= next; });
        settleWorkers();
        EXPECT_EQ(*renders_, next);
        bloc_.reset();
        settleWorkers();
    }
}

// A page's drawings are let go once its last copy is sent, at the item's own dots and at the
// printer's: a job of copies draws each page once, and after the job every page asked again is
// drawn again.
TEST_F(PrintProgressBlocTest, SentPagesAreLetGo) {
    for (const std::optional<double> dots : {std::optional<double>(), std::optional(11.811)}) {
        SCOPED_TRACE(dots ? "at the printer's dots" : "at the item's dots");
        *renders_ = 0;
        states_.clear();
        connection_ = std::make_shared<FakeConnection>();
        connection_->pageDots = dots;
        const auto a = labelItem(30, 20, renders_);
        const auto b = labelItem(30, 20, renders_);
        std::vector<PrintTaskModel> tasks = tasksOf({a, a, a, b});
        run(tasks);
        runUntilEnd();
        ASSERT_TRUE(ended());
        EXPECT_EQ(connection_->images.size(), 4u);
        // With a printer of its own dots, a page is drawn at the item's dots and at the
        // printer's.
        const int perPage = dots ? 2 : 1;
        EXPECT_EQ(*renders_, 2 * perPage);
        for (const auto& item : {a, b}) {
            EXPECT_FALSE(item->isDitherDone());
            if (!dots) continue;
            const int before = *renders_;
            qm::test::Running<std::optional<rj::dithers::ImageAfterDither>> again(
                item->ditherResultAtAsync(*dots));
            ASSERT_FALSE(again.wait().error);
            EXPECT_EQ(*renders_, before + 1) << "the drawing at the printer's dots was kept";
        }
        bloc_.reset();
        settleWorkers();
    }
}

// A job of a spreadsheet's rows, one a page, each page's texts its own: once a page is sent
// nothing of its row stays. The text layouts of the workers that painted the pages weigh
// no more than the workers' budgets, however many rows the job had.
TEST_F(PrintProgressBlocTest, RowsPrintedKeepNoTextLayoutsOfTheirOwn) {
    const LabelPageRenderer base = canvasPageRenderer();
    const LabelPageRenderer rowPage = [base](LabelPageRequest r) -> QCoro::Task<QImage> {
        auto list = std::make_shared<model::DrawList>();
        for (int column = 0; column < 4; ++column) {
            list->append(
                qm::test::textElement(QStringLiteral("Row %1, column %2").arg(r.page).arg(column),
                                      QPointF(1, 1 + column * 2), QSizeF(14, 2), 1.5));
        }
        r.drawList = std::move(list);
        auto rendering = base(std::move(r));
        co_return co_await std::move(rendering);
    };
    // No worker from before: what the job's workers keep is all there is beside the window's.
    QThreadPool::globalInstance()->waitForDone();
    const std::size_t before = canvas::TextScaledHub::allThreadsWeight();
    const std::uint64_t madeBefore = canvas::TextScaledHub::layoutsMade();
    constexpr int kRows = 4000;
    std::vector<std::shared_ptr<IpBaseItem>> items;
    for (int row = 0; row < kRows; ++row) {
        auto item =
            std::make_shared<IpLabelItem>(std::make_shared<model::DrawList>(),
                                          model::CanvasGeometry::rectangle({16, 8}), rowPage);
        item->setPage(row);
        items.push_back(item);
    }
    run(tasksOf(items));
    QElapsedTimer guard;
    guard.start();
    while (!ended() && guard.elapsed() < qm::test::kWaitGuard.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
        clock_.advanceMs(200);
    }
    ASSERT_TRUE(ended());
    ASSERT_EQ(connection_->images.size(), std::size_t(kRows));
    EXPECT_EQ(states_.back().stateType, Type::done);
    // Read while the workers that painted are still there, idle: waiting for the pool's end
    // would end them, and their caches with them.
    const int threads = canvas::TextScaledHub::threadsWithLayoutCaches();
    const std::size_t weight = canvas::TextScaledHub::allThreadsWeight();
    // Every text was laid out; kept, they would weigh far more than the budgets allow (a
    // layout of one line of 16 characters or more weighs at least this much).
    const std::uint64_t made = canvas::TextScaledHub::layoutsMade() - madeBefore;
    EXPECT_GE(made, std::uint64_t(kRows) * 4);
    const std::size_t bound = std::size_t(threads) * (canvas::TextScaledHub::kWorkerLayoutBudget +
                                                      canvas::TextScaledHub::kWorkerWidestBudget);
    ASSERT_GT(made * (1024 + 1536 + 64 * 16), 2 * bound);
    EXPECT_GE(threads, 1);  // a worker painted the pages
    EXPECT_LE(weight, before + bound);
}

TEST_F(PrintProgressBlocTest, CheckBeforeTheJobNamesTheTrouble) {
    struct Case {
        std::optional<PrinterStates> states;
        bool beforePrintOk;
        std::optional<QString> warning;
    };
    const QString restart = QStringLiteral(
        "Printer status abnormal, please turn off the printer and turn it back on after 10 "
        "seconds");
    const std::vector<Case> cases = {
        {PrinterStates{PrinterState::normal}, true, std::nullopt},
        {PrinterStates{PrinterState::lidOpen, PrinterState::normal}, true, std::nullopt},
        {PrinterStates{PrinterState::outOfPaper, PrinterState::lidOpen}, true,
         QStringLiteral("Printer status abnormal, please close the cover")},
        {PrinterStates{PrinterState::outOfPaper}, true,
         QStringLiteral("Printer status abnormal, please load paper")},
        {PrinterStates{PrinterState::outOfVoltage, PrinterState::overheat}, true,
         QStringLiteral("Printer status abnormal, please charge")},
        {PrinterStates{PrinterState::overheat}, true, restart},
        {std::nullopt, true, restart},
        {PrinterStates{PrinterState::printing}, false, restart},
    };
    for (const Case& c : cases) {
        auto connection = std::make_shared<FakeConnection>();
        connection->stateAnswers = {{c.states}};
        connection->beforePrintResult = c.beforePrintOk;
        qm::test::Running<std::optional<QString>> check(checkPrinterBeforeJob(
            [connection]() -> std::shared_ptr<PrintJobConnection> { return connection; }, {}));
        drain();
        ASSERT_TRUE(check.finished());
        EXPECT_EQ(*check.result().value, c.warning);
    }
    // A printer without a state query goes straight to the before-print step.
    auto colour = std::make_shared<FakeConnection>();
    colour->stateQuery = false;
    qm::test::Running<std::optional<QString>> check(checkPrinterBeforeJob(
        [colour]() -> std::shared_ptr<PrintJobConnection> { return colour; }, {}));
    drain();
    EXPECT_EQ(*check.result().value, std::nullopt);
    EXPECT_EQ(colour->stateQueries, 0);
    EXPECT_EQ(colour->beforePrints, 1);
}

}  // namespace

namespace {

using rj::commands::IppJobState;
using JobState = PrintJobConnection::JobState;

class ApPrintJobTest : public PrintProgressBlocTest {
protected:
    void SetUp() override {
        PrintProgressBlocTest::SetUp();
        connection_->ipp = true;
        connection_->jobId = 77;
        connection_->wifiAp = true;
    }
};

TEST_F(ApPrintJobTest, CounterFollowsTheSheetsAndDoneComesWhenAllArePrinted) {
    connection_->jobStates = {{IppJobState::processing, 0},
                              {IppJobState::processing, 1},
                              {IppJobState::processingStopped, 2},
                              {IppJobState::processing, 2},
                              {IppJobState::completed, 3}};
    connection_->stateAnswers = {{PrinterStates{PrinterState::printing}}};
    const std::vector<std::shared_ptr<IpBaseItem>> items = {
        labelItem(40, 30, renders_), labelItem(40, 30, renders_), labelItem(40, 30, renders_)};
    prerender(items);
    run(tasksOf(items));
    ASSERT_FALSE(states_.empty());
    EXPECT_EQ(states_.front().stateType, Type::waitingStart);
    EXPECT_EQ(connection_->beforePrints, 1);
    advanceUntil([this] { return connection_->images.size() == 3; });
    EXPECT_EQ(connection_->afterPrints, 1);  // the document completed after the last page
    EXPECT_FALSE(firstOf(Kind::update, Type::done));
    std::vector<int> counts;
    for (int i = 0; i < 8 && !firstOf(Kind::update, Type::done); ++i) {
        advance(1000);
        counts.push_back(states_.back().currentTaskIndex);
    }
    const auto done = firstOf(Kind::update, Type::done);
    ASSERT_TRUE(done);
    EXPECT_EQ(states_[*done].currentTaskIndex, 3);
    EXPECT_EQ(states_[*done].progress, 100);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    auto closing = bloc_->close();
    drain();
    EXPECT_TRUE(connection_->cancelledJobs.empty());  // the document was complete
    ASSERT_FALSE(connection_->queriedJobIds.empty());
    EXPECT_TRUE(std::all_of(connection_->queriedJobIds.begin(), connection_->queriedJobIds.end(),
                            [](int id) { return id == 77; }));
}

// A printer that counts more sheets than the job has: the counter stops at the task count.
TEST_F(ApPrintJobTest, TheCounterNeverPassesTheTotal) {
    connection_->jobStates = {{IppJobState::processing, 1}, {IppJobState::processing, 3}};
    const std::vector<std::shared_ptr<IpBaseItem>> items = {labelItem(40, 30, renders_),
                                                            labelItem(40, 30, renders_)};
    prerender(items);
    run(tasksOf(items));
    advanceUntil([this] { return connection_->images.size() == 2; });
    for (int i = 0; i < 5; ++i) advance(1000);
    ASSERT_TRUE(firstOf(Kind::update, Type::done));
    for (const PrintProgressState& s : states_) EXPECT_LE(s.currentTaskIndex, s.allTaskCount);
}

TEST_F(ApPrintJobTest, ACompletedJobWithoutASheetCountIsDone) {
    // Plain IPP printers report the job's state but never how many sheets left them.
    connection_->jobStates = {{IppJobState::processing, std::nullopt},
                              {IppJobState::completed, std::nullopt}};
    const std::vector<std::shared_ptr<IpBaseItem>> items = {labelItem(40, 30, renders_),
                                                            labelItem(40, 30, renders_)};
    prerender(items);
    run(tasksOf(items));
    advanceUntil([this] { return connection_->images.size() == 2; });
    for (int i = 0; i < 8 && !firstOf(Kind::update, Type::done); ++i) advance(1000);
    const auto done = firstOf(Kind::update, Type::done);
    ASSERT_TRUE(done);
    EXPECT_EQ(states_[*done].currentTaskIndex, 2);
    EXPECT_FALSE(firstOf(Kind::update, Type::failed));
}

TEST_F(ApPrintJobTest, CancelledOnThePrinterFailsAndAnOpenRunIsCancelledOnClose) {
    connection_->jobStates = {{IppJobState::processing, 0}, {IppJobState::aborted, 0}};
    connection_->holdTransfers = true;
    run(tasksOf({labelItem(40, 30, renders_), labelItem(40, 30, renders_)}));
    advanceUntil([this] { return firstOf(Kind::update, Type::failed).has_value(); });
    ASSERT_TRUE(firstOf(Kind::update, Type::failed));
    auto closing = bloc_->close();
    drain();
    EXPECT_EQ(connection_->afterPrints, 1);
    EXPECT_EQ(connection_->cancelledJobs, std::vector<int>{77});
}

// The user's Cancel while pages are still to go: the dialog cancels the job and closes the
// runner at once, and the printer is asked to cancel the job once, not again on the close.
TEST_F(ApPrintJobTest, TheUsersCancelOfAnOpenRunSendsCancelJobOnce) {
    connection_->holdTransfers = true;
    const std::vector<std::shared_ptr<IpBaseItem>> items = {
        labelItem(40, 30, renders_), labelItem(40, 30, renders_), labelItem(40, 30, renders_)};
    prerender(items);
    run(tasksOf(items));
    advanceUntil([this] { return connection_->held.size() == 1; });
    ASSERT_EQ(connection_->held.size(), 1u);
    bloc_->cancel();
    auto closing = bloc_->close();
    drain();
    EXPECT_EQ(connection_->afterPrints, 1);
    EXPECT_EQ(connection_->cancelledJobs, std::vector<int>{77});
    bloc_->cancel();  // pressed again
    drain();
    EXPECT_EQ(connection_->cancelledJobs, std::vector<int>{77});
}

// Every way a network printer's job can end without the printer finishing it: the job ends
// within its bound, with the printer's reason or "not answering", and the count it shows
// names the labels that went out unconfirmed.
TEST_F(ApPrintJobTest, AJobThePrinterDoesNotFinishEnds) {
    const QString allSent = QStringLiteral(
        "0 of 2 labels confirmed printed; labels 1 to 2 were sent, the printer did not confirm "
        "them");
    struct Case {
        const char* what;
        std::function<void(FakeConnection&)> arrange;
        std::optional<QString> message;  // none: the job ends done
        std::int64_t withinMs;           // from the last page's last byte
    };
    const std::vector<Case> cases = {
        {"cancelled on the printer without a count",
         [](FakeConnection& c) {
             c.jobStates = {{IppJobState::processing, std::nullopt},
                            {IppJobState::canceled, std::nullopt, {"job-canceled-at-device"}, {}}};
         },
         QStringLiteral("The printer cancelled the job\njob-canceled-at-device\n") + allSent, 3000},
        {"aborted with a count and a message",
         [](FakeConnection& c) {
             c.jobStates = {{IppJobState::processing, 1},
                            {IppJobState::aborted, 1, {"aborted-by-system"}, "Media jam"}};
         },
         QStringLiteral("The printer aborted the job\nMedia jam\n1 of 2 labels confirmed "
                        "printed; label 2 was sent, the printer did not confirm it"),
         3000},
        {"switched off: every poll fails", [](FakeConnection& c) { c.jobStateThrows = true; },
         QStringLiteral("The printer is not answering\n") + allSent,
         PrintProgressBloc::kJobSilentMs + 1500},
        {"hung: no poll is ever answered", [](FakeConnection& c) { c.jobStateNever = true; },
         QStringLiteral("The printer is not answering\n") + allSent,
         PrintProgressBloc::kJobSilentMs + 1500},
        {"answers without a state",
         [](FakeConnection& c) { c.jobStates = {PrintJobConnection::JobState{}}; },
         QStringLiteral("The printer is not answering\n") + allSent,
         PrintProgressBloc::kJobSilentMs + 1500},
        {"every answer 2 s late",
         [](FakeConnection& c) {
             c.jobStateDelayMs = 2000;
             c.jobStates = {{IppJobState::processing, std::nullopt},
                            {IppJobState::processing, std::nullopt},
                            {IppJobState::completed, std::nullopt}};
         },
         std::nullopt, 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        states_.clear();
        connection_ = std::make_shared<FakeConnection>();
        connection_->ipp = true;
        connection_->jobId = 77;
        connection_->wifiAp = true;
        c.arrange(*connection_);
        const auto item = labelItem(40, 30, renders_);
        prerender({item});
        run(tasksOf({item, item}));
        advanceUntil([this] { return connection_->images.size() == 2 || ended(); });
        ASSERT_EQ(connection_->images.size(), 2u);
        const std::int64_t lastByte = connection_->sendTimes.back();
        runUntilEnd(PrintProgressBloc::kJobSilentMs * 2);
        const auto done = firstOf(Kind::update, Type::done);
        const auto failed = firstOf(Kind::update, Type::failed);
        ASSERT_TRUE(done || failed);
        const std::size_t end = done ? *done : *failed;
        EXPECT_LE(times_[end] - lastByte, c.withinMs);
        if (c.message) {
            ASSERT_TRUE(failed);
            EXPECT_EQ(states_[*failed].message, *c.message);
        } else {
            EXPECT_TRUE(done);
            EXPECT_FALSE(failed);
        }
        // A slow printer is never asked a second time while an answer is out.
        EXPECT_LE(connection_->maxJobStatesOut, 1);
        bloc_.reset();
    }
}

TEST_F(ApPrintJobTest, AJobThatWillNotOpenIsTriedTenTimesThenFails) {
    connection_->beforePrintResult = false;
    run(tasksOf({labelItem(40, 30, renders_)}));
    for (int i = 0; i < 200 && !ended(); ++i) advance(50);
    ASSERT_TRUE(firstOf(Kind::update, Type::failed));
    EXPECT_EQ(connection_->beforePrints, 10);
    // Back-off between attempts: about 0.4 s, 0.8 s, then at most a second.
    const auto& t = connection_->beforePrintTimes;
    for (std::size_t i = 1; i < t.size(); ++i) {
        EXPECT_GE(t[i] - t[i - 1], 250);
        EXPECT_LE(t[i] - t[i - 1], 1050);
    }
    EXPECT_TRUE(connection_->images.empty());
}

// A printer that answers in 2.5 s: each wait sends one query and hears its answer, never a
// second query beside it, and the job prints.
TEST_F(PrintProgressBlocTest, ASlowStateAnswerIsWaitedForNotAskedAgain) {
    connection_->stateAnswers.push_back({PrinterStates{PrinterState::normal}, false, false, 2500});
    const auto items = std::vector<std::shared_ptr<IpBaseItem>>{labelItem(40, 30, renders_)};
    run(tasksOf({items[0], items[0], items[0]}));
    runUntilEnd();
    EXPECT_TRUE(firstOf(Kind::update, Type::done));
    EXPECT_EQ(connection_->images.size(), 3u);
    EXPECT_EQ(connection_->stateQueries, 3);
}

// What the printer says when a page could not be printed ends the job with the reason and the
// labels it did print; a printer that lets a query time out is not answering. A page whose
// bytes all went out but that the printer never confirmed is named as such, never counted.
TEST_F(PrintProgressBlocTest, APageThePrinterDidNotPrintEndsTheJobWithTheCount) {
    struct Case {
        const char* what;
        std::function<void(FakeConnection&)> arrange;
        QString message;
    };
    const std::vector<Case> cases = {
        {"out of paper at the third",
         [](FakeConnection& c) {
             c.transferError = std::make_exception_ptr(
                 rj::commands::PrinterStateException({PrinterState::outOfPaper}));
             c.transferErrorFromTask = 2;
         },
         QStringLiteral("Printer status abnormal, please load paper\n2 of 3 labels printed")},
        {"lid open at the second",
         [](FakeConnection& c) {
             c.transferError = std::make_exception_ptr(rj::commands::PrinterStateException(
                 {PrinterState::printing, PrinterState::lidOpen}));
             c.transferErrorFromTask = 1;
         },
         QStringLiteral("Printer status abnormal, please close the cover\n1 of 3 labels printed")},
        {"silent after the first page",
         [](FakeConnection& c) {
             c.transferError =
                 std::make_exception_ptr(rj::commands::PrinterNotAnsweringException());
             c.transferErrorFromTask = 1;
         },
         QStringLiteral("The printer is not answering\n1 of 3 labels confirmed printed; label 2 "
                        "was sent, the printer did not confirm it")},
        {"link lost after the second page's last byte",
         [](FakeConnection& c) {
             c.transferError = std::make_exception_ptr(rj::models::PrinterDisconnectException());
             c.transferErrorFromTask = 1;
         },
         QStringLiteral("The printer was disconnected\n1 of 3 labels confirmed printed; label 2 "
                        "was sent, the printer did not confirm it")},
        {"silent before the first page",
         [](FakeConnection& c) {
             c.stateAnswers.push_back(
                 {std::nullopt, false, false, 5000,
                  std::make_exception_ptr(
                      rj::commands::RequestTimeoutException(QStringLiteral("answer")))});
         },
         QStringLiteral("The printer is not answering\n0 of 3 labels printed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        states_.clear();
        connection_ = std::make_shared<FakeConnection>();
        c.arrange(*connection_);
        const auto item = labelItem(40, 30, renders_);
        run(tasksOf({item, item, item}));
        runUntilEnd();
        const auto failed = firstOf(Kind::update, Type::failed);
        ASSERT_TRUE(failed);
        EXPECT_EQ(states_[*failed].message, c.message);
        EXPECT_FALSE(firstOf(Kind::update, Type::done));
        bloc_.reset();
    }
}

// The settle pause runs from the previous page's last byte: a printer that confirms each
// 12 KiB label 0.3 s after its last byte gets one a second, and never one sooner.
TEST_F(PrintProgressBlocTest, TheSettlePauseOverlapsThePrintersConfirmation) {
    for (const std::int64_t confirmMs : {300, 1500}) {
        SCOPED_TRACE(confirmMs);
        states_.clear();
        connection_ = std::make_shared<FakeConnection>();
        connection_->bytesPerTask = 12 * 1024;
        connection_->confirmAfterMs = confirmMs;
        const auto item = labelItem(40, 30, renders_);
        prerender({item});
        run(tasksOf({item, item, item, item}));
        runUntilEnd(60000, 10);
        ASSERT_TRUE(firstOf(Kind::update, Type::done));
        const auto& t = connection_->sendTimes;
        ASSERT_EQ(t.size(), 4u);
        for (std::size_t i = 1; i < t.size(); ++i) {
            // The page waits for its confirmation, but the pause ran while the printer printed.
            EXPECT_EQ(t[i] - t[i - 1], std::max<std::int64_t>(1000, confirmMs)) << i;
        }
        bloc_.reset();
    }
}

// A network printer that refuses the job for a reason that will not change is not asked
// again, and its reason is shown.
TEST_F(PrintProgressBlocTest, ARefusedNetworkJobIsNotRepeated) {
    connection_->ipp = true;
    connection_->wifiAp = true;
    connection_->beforePrintError = std::make_exception_ptr(
        rj::commands::IppRequestRefusedException(QStringLiteral("Unsupported media-col")));
    run(tasksOf({labelItem(40, 30, renders_)}));
    runUntilEnd();
    const auto failed = firstOf(Kind::update, Type::failed);
    ASSERT_TRUE(failed);
    EXPECT_EQ(states_[*failed].message,
              QStringLiteral("Preparing the print failed\nUnsupported media-col"));
    EXPECT_EQ(connection_->beforePrints, 1);
    EXPECT_TRUE(connection_->images.empty());
}

}  // namespace
