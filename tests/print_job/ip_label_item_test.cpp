// A label page's dithered image follows the settings of the moment it is delivered: a request
// made before a change receives the page as it is after the change, and a page once computed
// is not computed again while nothing changes.

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <vector>

#include "foundation/async/cancelable_calculation.h"
#include "foundation/async/pending.h"
#include "print_job/ip_base_item.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "support/await_task.h"
#include "support/gui_app.h"

using namespace qm;
using namespace qm::print;

namespace {

// A page renderer that holds each render until the test lets it finish. Page 0 is black,
// any other page white.
struct HeldRenderer {
    struct Render {
        LabelPageRequest request;
        Pending<void> gate;
    };
    std::vector<Render> renders;

    LabelPageRenderer renderer() {
        return [this](LabelPageRequest request) -> QCoro::Task<QImage> {
            Pending<void> gate;
            renders.push_back({request, gate});
            co_await gate;
            QImage page(dotsFor(request.geometry.width, request.dpi),
                        dotsFor(request.geometry.height, request.dpi), QImage::Format_Grayscale8);
            page.fill(request.page == 0 ? 0 : 255);
            co_return page;
        };
    }
    void releaseAll() {
        for (auto& r : renders) znCompleteSafe(r.gate);
    }
};

std::shared_ptr<IpLabelItem> heldLabelItem(HeldRenderer& held) {
    return std::make_shared<IpLabelItem>(std::make_shared<const model::DrawList>(),
                                         model::CanvasGeometry::rectangle(QSizeF(50, 30)),
                                         held.renderer());
}

TEST(IpLabelItemTest, ARequestMadeBeforeASettingChangedGetsThePageAsItIsNow) {
    qm::test::guiApp();
    enum class Change { sameDpi, otherDpi, otherAlgorithm, samePage, otherPage };
    struct Case {
        Change change;
        int renders;     // renders started in all
        QSize size;      // of the image the early request receives
        bool cancelled;  // the early request hears that its page is gone
    };
    const Case cases[] = {
        {Change::sameDpi, 1, {400, 240}, false},
        {Change::otherDpi, 2, {600, 360}, false},
        {Change::otherAlgorithm, 2, {400, 240}, false},
        {Change::samePage, 1, {400, 240}, false},
        {Change::otherPage, 1, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.change));
        HeldRenderer held;
        const auto item = heldLabelItem(held);
        qm::test::Running<rj::dithers::ImageAfterDither> early(item->ditherResultAsync());
        ASSERT_EQ(held.renders.size(), 1u);
        EXPECT_TRUE(item->isDithering());
        switch (c.change) {
            case Change::sameDpi:
                item->setDpi(8);
                break;
            case Change::otherDpi:
                item->setDpi(12);
                break;
            case Change::otherAlgorithm:
                item->setDitherAlg(std::make_shared<rj::dithers::StandardDither>(128));
                break;
            case Change::samePage:
                item->setPage(0);
                break;
            case Change::otherPage:
                item->setPage(1);
                break;
        }
        EXPECT_EQ(int(held.renders.size()), c.renders);
        held.releaseAll();
        const auto& got = early.wait();
        ASSERT_TRUE(got.finished);
        if (c.cancelled) {
            EXPECT_TRUE(got.errorAs<CancelableCalculationCancelledError>());
            EXPECT_FALSE(item->isDitherDone());
            // The next request renders the new page.
            qm::test::Running<rj::dithers::ImageAfterDither> again(item->ditherResultAsync());
            ASSERT_EQ(held.renders.size(), 2u);
            EXPECT_EQ(held.renders.back().request.page, 1);
            held.releaseAll();
            const auto& next = again.wait();
            ASSERT_TRUE(next.value);
            EXPECT_EQ(next.value->mat().at<uchar>(0, 0), 255);
            continue;
        }
        ASSERT_TRUE(got.value) << "failed";
        EXPECT_EQ(QSize(got.value->width(), got.value->height()), c.size);
        EXPECT_EQ(held.renders.back().request.dpi, item->dpi());
        // Kept: the print run and the preview share it without a new render.
        EXPECT_TRUE(item->isDitherDone());
        const auto cached = qm::test::awaitTask(item->ditherResultAsync());
        ASSERT_TRUE(cached.value);
        EXPECT_EQ(cached.value->width(), c.size.width());
        EXPECT_EQ(int(held.renders.size()), c.renders);
    }
}

// A setting changed after the page was computed drops it; the next request renders anew, and a
// failed render keeps nothing, so the request after it tries again.
TEST(IpLabelItemTest, ADoneOrFailedPageIsRenderedAgainWhenAskedNext) {
    qm::test::guiApp();
    HeldRenderer held;
    const auto item = heldLabelItem(held);
    qm::test::Running<rj::dithers::ImageAfterDither> first(item->ditherResultAsync());
    held.releaseAll();
    ASSERT_TRUE(first.wait().value);
    item->setDpi(12);
    EXPECT_FALSE(item->isDitherDone());
    EXPECT_FALSE(item->isDithering());

    qm::test::Running<rj::dithers::ImageAfterDither> failing(item->ditherResultAsync());
    ASSERT_EQ(held.renders.size(), 2u);
    znCompleteErrorSafe(held.renders.back().gate, std::runtime_error("renderer broke"));
    EXPECT_TRUE(failing.wait().error);
    EXPECT_FALSE(item->isDitherDone());

    qm::test::Running<rj::dithers::ImageAfterDither> retry(item->ditherResultAsync());
    ASSERT_EQ(held.renders.size(), 3u);
    held.releaseAll();
    const auto& got = retry.wait();
    ASSERT_TRUE(got.value);
    EXPECT_EQ(got.value->width(), 600);
}

}  // namespace
