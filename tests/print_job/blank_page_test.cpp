// Every page a job sends carries its label: the drawing kept at a printer's own dots serves
// every copy and every later job whole, and a page that would go out white while its label is
// not is never sent, the job ending in words with a true count.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QThreadPool>

#include "print_job/blank_page_check.h"
#include "print_job/print_progress_bloc.h"
#include "print_job_test_support.h"
#include "ribbonjet/commands/command_errors.h"
#include "ribbonjet/dithers/binary_util.h"
#include "ribbonjet/dithers/codec/picture_jobs.h"
#include "support/await_task.h"
#include "support/gui_app.h"

namespace blank_page_test {

using namespace qm;
using namespace qm::print;
using qm::print::test::FakeConnection;
using Kind = PrintProgressState::Kind;
using Type = PrintProgressStateType;
using rj::dithers::BinaryUtil::hasDarkDot;

const QString kBlank =
    QStringLiteral("A page would have printed blank although its label is not; it was not sent");

// The bar page at the item's own dots; at a printer's own dots the bar, or white where
// `whiteAtPrinterDots` says so.
LabelPageRenderer renderer(bool whiteAtPrinterDots) {
    return [whiteAtPrinterDots](LabelPageRequest r) -> QCoro::Task<QImage> {
        const double perMm = r.dotsPerMm.value_or(r.dpi);
        QImage page(int(std::ceil(r.geometry.width * perMm - 1e-9)),
                    int(std::ceil(r.geometry.height * perMm - 1e-9)), QImage::Format_Grayscale8);
        page.fill(Qt::white);
        if (!(r.dotsPerMm && whiteAtPrinterDots)) {
            QPainter p(&page);
            p.fillRect(QRect(0, 0, page.width(), page.height() / 4), Qt::black);
        }
        co_return page;
    };
}

std::shared_ptr<IpLabelItem> item(bool whiteAtPrinterDots = false) {
    return std::make_shared<IpLabelItem>(std::make_shared<model::DrawList>(),
                                         model::CanvasGeometry::rectangle(QSizeF(50, 30)),
                                         renderer(whiteAtPrinterDots));
}

cv::Mat drawnAt(IpLabelItem& it, double dotsPerMm) {
    qm::test::Running<std::optional<rj::dithers::ImageAfterDither>> r(
        it.ditherResultAtAsync(dotsPerMm));
    const auto& got = r.wait();
    EXPECT_FALSE(got.error);
    if (!got.value || !*got.value) return {};
    return (*got.value)->mat().clone();
}

bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

// The drawing kept at a printer's dots is handed out whole however often it is asked for.
TEST(KeptDrawingTest, EveryRequestGetsTheWholeDrawing) {
    qm::test::guiApp();
    const auto it = item();
    const cv::Mat first = drawnAt(*it, 300 / 25.4);
    ASSERT_EQ(first.size(), cv::Size(591, 355));
    ASSERT_TRUE(hasDarkDot(first));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(same(drawnAt(*it, 300 / 25.4), first));
    }
}

class BlankPageTest : public ::testing::Test {
public:
    void SetUp() override { qm::test::guiApp(); }
    void TearDown() override {
        bloc_.reset();
        QThreadPool::globalInstance()->waitForDone();
        drain();
    }

    // A job of `copies` copies of the item to the connection, run on the fake clock until it
    // ends.
    void runJob(const std::shared_ptr<IpBaseItem>& it, int copies) {
        states_.clear();
        PrintTaskModel t;
        t.printerSetting.paperWidth = 50;
        t.printerSetting.paperHeight = 30;
        t.imagePrintPreviewModel = it;
        PrintProgressBloc::Options o;
        o.connection = [this]() -> std::shared_ptr<PrintJobConnection> { return connection_; };
        bloc_ = std::make_unique<PrintProgressBloc>(std::vector(std::size_t(copies), t), o);
        sub_ =
            bloc_->stream().listen([this](const PrintProgressState& s) { states_.push_back(s); });
        // Bounded by the wall clock, not by a count of steps: on a busy machine a drawing on
        // the workers may outlast any number of quick steps.
        QElapsedTimer guard;
        guard.start();
        while (!ended() && guard.elapsed() < qm::test::kWaitGuard.count()) {
            drain();
            clock_.advanceMs(100);
        }
        ASSERT_TRUE(ended()) << "the job did not end";
        auto closing = bloc_->close();
        drain();
    }
    // Renders and dithers run on both pools: each is waited for before the clock moves on.
    static void drain() {
        for (int i = 0; i < 10; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            rj::dithers::picturePool().waitForDone();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    bool ended() const {
        return std::any_of(states_.begin(), states_.end(), [](const PrintProgressState& s) {
            return s.kind == Kind::update &&
                   (s.stateType == Type::done || s.stateType == Type::failed);
        });
    }
    bool done() const {
        return std::any_of(states_.begin(), states_.end(), [](const PrintProgressState& s) {
            return s.kind == Kind::update && s.stateType == Type::done;
        });
    }

    FakeClock clock_;
    Clock::Override override_{clock_};
    std::shared_ptr<FakeConnection> connection_ = std::make_shared<FakeConnection>();
    std::unique_ptr<PrintProgressBloc> bloc_;
    StreamSubscription sub_;
    std::vector<PrintProgressState> states_;
};

// A printer of other dots: copies 1, 2, 3 and 5, then two jobs back to back, all of the one
// label as the preview keeps it: every page sent is the label at the printer's dots.
TEST_F(BlankPageTest, EveryCopyOfEveryJobCarriesTheLabel) {
    connection_->pageDots = 300 / 25.4;
    const auto it = item();
    const auto fresh = item();
    const cv::Mat want = drawnAt(*fresh, 300 / 25.4);
    ASSERT_TRUE(hasDarkDot(want));
    std::size_t sent = 0;
    for (const int copies : {1, 2, 3, 5, 2, 2}) {
        SCOPED_TRACE(copies);
        runJob(it, copies);
        EXPECT_TRUE(done());
        ASSERT_EQ(connection_->images.size(), sent + std::size_t(copies));
        for (; sent < connection_->images.size(); ++sent) {
            SCOPED_TRACE(sent);
            EXPECT_TRUE(same(connection_->images[sent].mat(), want)) << "a page is not the label";
        }
    }
}

// The label's page comes out white at the printer's dots though its preview has a bar: not
// sent, the job fails saying so and how many were printed.
TEST_F(BlankPageTest, AWhitePageOfALabelWithDotsIsNeverSent) {
    connection_->pageDots = 300 / 25.4;
    runJob(item(/*whiteAtPrinterDots=*/true), 3);
    EXPECT_FALSE(done());
    EXPECT_TRUE(connection_->images.empty()) << "a blank page was sent";
    ASSERT_FALSE(states_.empty());
    EXPECT_EQ(states_.back().stateType, Type::failed);
    EXPECT_EQ(states_.back().message, kBlank + QStringLiteral("\n0 of 3 labels printed"));
}

// A label that is white in the preview prints white: nothing is refused.
TEST_F(BlankPageTest, ABlankLabelPrintsBlank) {
    connection_->pageDots = 300 / 25.4;
    const auto blank = std::make_shared<IpLabelItem>(
        std::make_shared<model::DrawList>(), model::CanvasGeometry::rectangle(QSizeF(50, 30)),
        [](LabelPageRequest r) -> QCoro::Task<QImage> {
            QImage page(dotsFor(r.geometry.width, 12), dotsFor(r.geometry.height, 12),
                        QImage::Format_Grayscale8);
            page.fill(Qt::white);
            co_return page;
        });
    runJob(blank, 2);
    EXPECT_TRUE(done());
    EXPECT_EQ(connection_->images.size(), 2u);
}

// The printer's road finds the page lost on its way (a page of no dots, or the label's dots
// gone from the page it makes): the job fails with the same words, the page never counted.
TEST_F(BlankPageTest, APageTheConnectionRefusesAsBlankIsNotCounted) {
    connection_->transferError = std::make_exception_ptr(
        rj::commands::BlankPageException(QStringLiteral("the label's dots were lost")));
    connection_->transferErrorFromTask = 1;
    connection_->lastProgress = 0;
    runJob(item(), 3);
    EXPECT_FALSE(done());
    ASSERT_FALSE(states_.empty());
    EXPECT_EQ(states_.back().message, kBlank + QStringLiteral("\n1 of 3 labels printed"));
}

// The check itself: a page of no size never goes; a white page goes only for a label that is
// white too, or whose preview is not at hand.
TEST(BlankPageCheckTest, Table) {
    qm::test::guiApp();
    const auto withBar = item();
    qm::test::Running<rj::dithers::ImageAfterDither> shown(withBar->ditherResultAsync());
    ASSERT_FALSE(shown.wait().error);
    ASSERT_EQ(withBar->previewHasDarkDot(), std::optional(true));
    const rj::dithers::ImageAfterDither white(cv::Mat(240, 400, CV_8UC1, cv::Scalar(255)));
    const rj::dithers::ImageAfterDither bar = *shown.wait().value;
    const rj::dithers::ImageAfterDither none;
    EXPECT_TRUE(blankPageFault(*withBar, white));
    EXPECT_TRUE(blankPageFault(*withBar, none));
    EXPECT_FALSE(blankPageFault(*withBar, bar));
    // A grey of 128 prints no dot; 127 does.
    EXPECT_TRUE(blankPageFault(
        *withBar, rj::dithers::ImageAfterDither(cv::Mat(4, 4, CV_8UC1, cv::Scalar(128)))));
    EXPECT_FALSE(blankPageFault(
        *withBar, rj::dithers::ImageAfterDither(cv::Mat(4, 4, CV_8UC1, cv::Scalar(127)))));

    const auto notDrawn = item();
    EXPECT_EQ(notDrawn->previewHasDarkDot(), std::nullopt);
    EXPECT_FALSE(blankPageFault(*notDrawn, white));
    EXPECT_TRUE(blankPageFault(*notDrawn, none));
}

}  // namespace blank_page_test
