// The workbench controller: zoom and count limits, label shape, box fit and reuse rules,
// stored PDF options across a restart, and runs that a newer run stops.

#include "pages/image/image_state.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>

#include "core/settings/storage_service.h"
#include "foundation/async/pending.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/dithers/filters/adaptive_filters.h"
#include "ribbonjet/dithers/filters/structure_binarisers.h"
#include "support/await_task.h"
#include "support/widget_app.h"

namespace qm::pages {
namespace {

using rj::models::RjFileImage;

RjFileImage png(int w, int h, QColor colour = Qt::black) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return {bytes, w, h, rj::models::RjFileImageType::png};
}

// Dithers instantly, recording every call; or, when held, waits for the test to release it.
struct FakeDitherer {
    struct Call {
        RjFileImage image;
        DitherSettings settings;
        qm::Pending<ImageDitherResult> done;
    };
    std::shared_ptr<std::vector<std::shared_ptr<Call>>> calls =
        std::make_shared<std::vector<std::shared_ptr<Call>>>();
    bool hold = false;

    ImageState::Ditherer fn() {
        auto calls = this->calls;
        const bool held = hold;
        return [calls, held](RjFileImage image,
                             DitherSettings settings) -> QCoro::Task<ImageDitherResult> {
            auto call = std::make_shared<Call>(Call{image, settings, {}});
            calls->push_back(call);
            ImageDitherResult r{settings, image, {}, image};
            if (!held) co_return r;
            co_return co_await call->done;
        };
    }
};

void spin(const std::function<bool()>& until, qint64 ms = qm::test::kWaitGuard.count()) {
    QElapsedTimer t;
    t.start();
    while (!until() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs a task to its end; the flag lives in the coroutine's own frame.
void run(QCoro::Task<void> task) {
    auto done = std::make_shared<bool>(false);
    auto wrapper = [](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), done);
    spin([&] { return *done; });
    ASSERT_TRUE(*done);
}

// Waits for a rebuild to its end, not only for the overlay: every item dithered.
void settle(const ImageState& s) {
    const auto settled = [&] {
        const auto items = s.items();
        return !s.isLoading() && std::all_of(items.begin(), items.end(), [](const auto& item) {
            return item.currentResult.has_value();
        });
    };
    spin(settled);
    ASSERT_TRUE(settled());
}

class ImageStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::widgetApp();
        ASSERT_TRUE(dir.isValid());
        core::StorageService::instance().open(dir.filePath("settings.json"));
    }
    std::unique_ptr<ImageState> pictureState() {
        auto s = std::make_unique<ImageState>(ImageConfig::picture());
        s->setDitherer(fake.fn());
        return s;
    }
    void add(ImageState& s, int n) {
        std::vector<RjFileImage> images;
        for (int i = 0; i < n; ++i) images.push_back(png(10 + i, 20));
        run(s.addImages(images));
    }
    QTemporaryDir dir;
    FakeDitherer fake;
};

TEST_F(ImageStateTest, ZoomIsClampedAndCountLimitedToThirty) {
    auto s = pictureState();
    const std::vector<std::pair<double, double>> zoom{
        {5, 1.8}, {0.1, 0.2}, {1.0, 1.0}, {1.8, 1.8}, {0.2, 0.2}};
    for (auto [in, out] : zoom) {
        s->setShowScale(in);
        EXPECT_DOUBLE_EQ(s->showScale(), out) << in;
    }
    EXPECT_EQ(s->hasCount(), 30);
    add(*s, 29);
    EXPECT_EQ(s->hasCount(), 1);
    add(*s, 3);  // only one more fits
    EXPECT_EQ(s->items().size(), 30);
    EXPECT_EQ(s->hasCount(), 0);
    s->close();
    add(*s, 28);
    s->appendImages({png(5, 5), png(6, 5), png(7, 5)});  // pages drawn later, same limit
    EXPECT_EQ(s->items().size(), 30);
    // The overlay goes once the current page is done; the others follow in order.
    const auto allDone = [&] {
        return std::all_of(s->items().begin(), s->items().end(),
                           [](const auto& item) { return item.currentResult.has_value(); });
    };
    spin(allDone);
    EXPECT_TRUE(allDone());
    EXPECT_FALSE(s->isLoading());
}

TEST_F(ImageStateTest, RoundLabelIsAsHighAsWideAndSwitchingBackRestoresTheSize) {
    auto s = pictureState();
    s->applyCanvasGeometry(model::CanvasGeometry::rectangle(QSizeF(60, 40)));
    s->applyOnlyPaperShaperType(model::CanvasShape::circle);
    EXPECT_EQ(s->paperSize(), QSizeF(60, 60));
    EXPECT_EQ(s->paperShapeType(), model::CanvasShape::circle);
    s->applyOnlyPaperShaperType(model::CanvasShape::rectangle);
    EXPECT_EQ(s->paperSize(), QSizeF(60, 40));
}

TEST_F(ImageStateTest, BoxFitAndSettingsReuseRules) {
    EXPECT_FALSE(
        ImageBoxFitExt::isNeedsRebuild(ImageBoxFit::containCenter, ImageBoxFit::containTopLeft));
    EXPECT_TRUE(ImageBoxFitExt::isNeedsRebuild(ImageBoxFit::containCenter, ImageBoxFit::fill));
    EXPECT_TRUE(ImageBoxFitExt::isNeedsRebuild(ImageBoxFit::fill, ImageBoxFit::containTopLeft));
    EXPECT_FALSE(ImageBoxFitExt::isNeedsRebuild(ImageBoxFit::fill, ImageBoxFit::fill));

    const DitherSettings base = pictureDefaultSettings(defaultWorkbenchGeometry());
    struct Case {
        const char* name;
        std::function<void(DitherSettings&)> change;
        bool rebuild;
    };
    const std::vector<Case> cases{
        {"same", [](DitherSettings&) {}, false},
        {"top left", [](DitherSettings& s) { s.imageBoxFit = ImageBoxFit::containTopLeft; }, false},
        {"fill", [](DitherSettings& s) { s.imageBoxFit = ImageBoxFit::fill; }, true},
        {"dots", [](DitherSettings& s) { s.dotsPerMM = 12; }, true},
        {"size",
         [](DitherSettings& s) {
             s.geometry = model::CanvasGeometry::rectangle({50, 30});
         },
         true},
        {"alg",
         [](DitherSettings& s) {
             s.ditherAlg = std::make_shared<rj::dithers::StandardDither>(200);
         },
         true},
        {"param",
         [](DitherSettings& s) {
             s.ditherAlg = std::make_shared<rj::dithers::AdaptiveIntegralDither>(20, 0.125);
         },
         true},
    };
    const RjFileImage image = png(8, 8);
    for (const auto& c : cases) {
        DitherSettings other = base;
        c.change(other);
        EXPECT_EQ(base.needsRebuild(other), c.rebuild) << c.name;
        ImageContentItem item = ImageContentItem::make(image, base);
        item.lastValidResult = ImageDitherResult{base, image, {}, image};
        EXPECT_EQ(item.getReusableResult(other).has_value(), !c.rebuild) << c.name;
    }
    // An edited picture is never served by the result of the imported one.
    ImageContentItem edited = ImageContentItem::make(image, base);
    edited.lastValidResult = ImageDitherResult{base, image, {}, image};
    edited.editedImage = png(4, 4);
    EXPECT_TRUE(edited.needsRebuild(base));
    // PDF options count too.
    DitherSettings pdf = pdfDefaultSettings(defaultWorkbenchGeometry());
    DitherSettings pdfAi = pdf;
    pdfAi.isAi = !pdf.isAi;
    EXPECT_TRUE(pdf.needsRebuild(pdfAi));
    DitherSettings pdfTurn = pdf;
    pdfTurn.rotateOptions = model::RotateOptions::clockwise90;
    EXPECT_TRUE(pdf.needsRebuild(pdfTurn));
}

TEST_F(ImageStateTest, ChangingTheBoxFitKeepsOrDropsResults) {
    auto s = pictureState();
    add(*s, 3);
    spin([&] { return !s->isLoading(); });
    const std::size_t before = fake.calls->size();
    EXPECT_EQ(before, 3u);
    s->setImageBoxFit(ImageBoxFit::containTopLeft);
    spin([&] { return !s->isLoading(); });
    EXPECT_EQ(fake.calls->size(), before);
    for (const auto& item : s->items()) EXPECT_TRUE(item.currentResult.has_value());

    s->setCurrentIndex(1);
    s->setImageBoxFit(ImageBoxFit::fill);
    spin([&] { return fake.calls->size() == before + 3; });
    ASSERT_EQ(fake.calls->size(), before + 3);
    // The current item first, then those after it, then those before.
    EXPECT_EQ(fake.calls->at(before)->image.width, 11);
    EXPECT_EQ(fake.calls->at(before + 1)->image.width, 12);
    EXPECT_EQ(fake.calls->at(before + 2)->image.width, 10);
    // Selecting the algorithm already chosen dithers nothing.
    s->selectDitherAlg(std::make_unique<rj::dithers::AdaptiveIntegralDither>());
    spin([] { return false; }, 50);
    EXPECT_EQ(fake.calls->size(), before + 3);
}

TEST_F(ImageStateTest, ANewerRunStopsAnOlderOne) {
    auto s = pictureState();
    add(*s, 3);
    spin([&] { return !s->isLoading(); });
    fake.hold = true;
    s->setDitherer(fake.fn());
    const std::size_t start = fake.calls->size();
    s->setImageBoxFit(ImageBoxFit::fill);  // run 1, held at the first item
    spin([&] { return fake.calls->size() == start + 1; });
    ASSERT_EQ(fake.calls->size(), start + 1);
    EXPECT_TRUE(s->isLoading());
    s->selectDitherAlg(std::make_unique<rj::dithers::StandardDither>(200));  // run 2
    spin([&] { return fake.calls->size() == start + 2; });
    ASSERT_EQ(fake.calls->size(), start + 2);
    // The old run's result arrives late: it is dropped and the old run visits nothing more.
    const auto first = fake.calls->at(start);
    first->done.complete(ImageDitherResult{first->settings, first->image, {}, first->image});
    spin([] { return false; }, 50);
    EXPECT_EQ(fake.calls->size(), start + 2);
    EXPECT_FALSE(s->items().at(0).currentResult.has_value());
    // Only the newer run goes on, with the new algorithm for every item.
    for (int k = 0; k < 3; ++k) {
        spin([&] { return fake.calls->size() > start + 1 + std::size_t(k); });
        const auto c = fake.calls->back();
        EXPECT_EQ(c->settings.ditherAlg->key(), QStringLiteral("StandardDither"));
        c->done.complete(ImageDitherResult{c->settings, c->image, {}, c->image});
    }
    spin([&] { return !s->isLoading(); });
    for (const auto& item : s->items()) {
        ASSERT_TRUE(item.currentResult.has_value());
        EXPECT_EQ(item.currentResult->settings.ditherAlg->key(), QStringLiteral("StandardDither"));
    }
}

// Picture work started by the workbench stops when it closes or goes away: each dithering is
// started under a cancel, which closing sets; the next work gets a fresh one.
TEST_F(ImageStateTest, ClosingStopsThePictureWorkItStarted) {
    auto cancels = std::make_shared<std::vector<std::optional<rj::dithers::PictureCancel>>>();
    const auto recording = [cancels](RjFileImage image,
                                     DitherSettings settings) -> QCoro::Task<ImageDitherResult> {
        const rj::dithers::PictureCancel* current = rj::dithers::PictureCancel::current();
        cancels->push_back(current ? std::optional(*current) : std::nullopt);
        co_return ImageDitherResult{settings, image, {}, image};
    };
    auto s = std::make_unique<ImageState>(ImageConfig::picture());
    s->setDitherer(recording);
    add(*s, 2);
    spin([&] { return !s->isLoading() && cancels->size() >= 2; });
    ASSERT_GE(cancels->size(), 2u);
    for (const auto& c : *cancels) {
        ASSERT_TRUE(c.has_value());
        EXPECT_FALSE(c->isCancelled());
    }
    s->close();
    for (const auto& c : *cancels) EXPECT_TRUE(c->isCancelled());

    cancels->clear();
    add(*s, 1);
    spin([&] { return !s->isLoading() && !cancels->empty(); });
    ASSERT_EQ(cancels->size(), 1u);
    ASSERT_TRUE(cancels->front().has_value());
    EXPECT_FALSE(cancels->front()->isCancelled());
    const rj::dithers::PictureCancel last = *cancels->front();
    s.reset();
    EXPECT_TRUE(last.isCancelled());
}

TEST_F(ImageStateTest, ResetHandsOutAFreshDefaultAlgorithm) {
    auto s = pictureState();
    s->resetState();
    s->updateDitherParam(
        rj::dithers::DitherParams{.key = QStringLiteral("at_t"), .currentValue = 40});
    s->resetState();
    EXPECT_TRUE(
        model::DitherAlgAlg::isSameAs(s->ditherAlg(), *s->config().defaultSettings.ditherAlg));
    EXPECT_TRUE(model::DitherAlgAlg::isSameAs(s->ditherAlg(),
                                              rj::dithers::AdaptiveIntegralDither(15, 0.125)));
}

// The workbench's own ditherer with the structure binariser: moving the weight or the block
// size dithers the picture again without smoothing it again; the detail level smooths afresh.
TEST_F(ImageStateTest, StructureSlidersOtherThanDetailReuseTheSmoothing) {
    using rj::dithers::DitherParams;
    using rj::dithers::StructurePreservingDither;
    ImageState s(ImageConfig::picture());  // the program's ditherer, not a fake
    s.selectDitherAlg(std::make_unique<StructurePreservingDither>());
    QImage picture(90, 60, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int v = (x * 3 + y * 2 + (x * y) % 23) % 256;
            picture.setPixel(x, y, qRgb(v, v, v));
        }
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    picture.save(&buf, "PNG");
    StructurePreservingDither::forgetSmoothedPictures();
    std::uint64_t runs = StructurePreservingDither::smoothingsDone();
    run(s.addImages({RjFileImage{bytes, 90, 60, rj::models::RjFileImageType::png}}));
    // Done when the item's result was made with the algorithm as it now stands.
    const auto redithered = [&] {
        spin([&] {
            const auto& r = s.items().at(0).currentResult;
            return !s.isLoading() && r &&
                   model::DitherAlgAlg::isSameAs(*r->settings.ditherAlg, s.ditherAlg());
        });
        const auto& r = s.items().at(0).currentResult;
        return r && model::DitherAlgAlg::isSameAs(*r->settings.ditherAlg, s.ditherAlg());
    };
    ASSERT_TRUE(redithered());
    EXPECT_EQ(StructurePreservingDither::smoothingsDone(), runs + 1);
    struct Move {
        const char* key;
        double value;
        bool smooths;
    };
    for (const Move& m : {Move{"structureWeight", 0.3, false}, Move{"blockSize", 21, false},
                          Move{"detailLevel", 70, true}, Move{"structureWeight", 0.9, false}}) {
        runs = StructurePreservingDither::smoothingsDone();
        s.updateDitherParam(
            DitherParams{.key = QString::fromLatin1(m.key), .currentValue = m.value});
        ASSERT_TRUE(redithered()) << m.key;
        EXPECT_EQ(StructurePreservingDither::smoothingsDone(), runs + (m.smooths ? 1 : 0)) << m.key;
    }
}

TEST_F(ImageStateTest, RemovingTheLastCurrentItemGoesBackToTheFirst) {
    auto s = pictureState();
    add(*s, 3);
    s->setCurrentIndex(2);
    s->toggleImageSelection(s->items().at(2));
    s->removeSelectedItems();
    EXPECT_EQ(s->items().size(), 2);
    EXPECT_EQ(s->currentIndex(), 0);
    EXPECT_EQ(s->selectedCount(), 0);
    s->toggleSelectAll();
    EXPECT_TRUE(s->isAllSelected());
    s->toggleSelectAll();
    EXPECT_EQ(s->selectedCount(), 0);
}

// The stored rotation as the next start of the program reads it.
TEST_F(ImageStateTest, RotateOptionsSurviveARestart) {
    const QString file = dir.filePath("settings.json");
    struct Case {
        std::optional<double> stored;
        std::optional<model::RotateOptions> read;
    };
    using R = model::RotateOptions;
    const std::vector<Case> cases{
        {std::nullopt, R::counterClockwise90}, {0.0, std::nullopt},  {1.0, R::clockwise90},
        {2.0, R::counterClockwise90},          {90.0, std::nullopt}, {180.0, R::clockwise180},
        {-270.0, R::counterClockwise270}};
    for (const auto& c : cases) {
        QFile::remove(file);
        core::StorageService::instance().open(file);
        if (c.stored) core::Storage::setDouble(PdfStorage::kRotateOptions, *c.stored);
        core::StorageService::instance().open(file);  // as after a restart
        EXPECT_EQ(PdfStorage::rotateOptions(), c.read) << (c.stored ? *c.stored : -1);
        EXPECT_EQ(ImageConfig::pdf().defaultSettings.rotateOptions, c.read);
    }
    // Toggling writes the quarter turns as 1 and 2, none as 0.
    QFile::remove(file);
    core::StorageService::instance().open(file);
    ImageState pdf(ImageConfig::pdf());
    pdf.setDitherer(fake.fn());
    run(pdf.addImages({png(10, 20)}));
    pdf.toggleAiRotateRight();
    EXPECT_EQ(core::Storage::getDouble(PdfStorage::kRotateOptions), 1.0);
    pdf.toggleAiRotateRight();
    EXPECT_EQ(core::Storage::getDouble(PdfStorage::kRotateOptions), 0.0);
    pdf.toggleAiRotateLeft();
    EXPECT_EQ(core::Storage::getDouble(PdfStorage::kRotateOptions), 2.0);
    core::StorageService::instance().open(file);
    EXPECT_EQ(PdfStorage::rotateOptions(), R::counterClockwise90);
}

}  // namespace
}  // namespace qm::pages

namespace qm::pages {
namespace {

// A picture whose top-left quarter is black and the rest white, so a crop can be checked by
// its pixels as well as its size.
RjFileImage quarter(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) img.setPixel(x, y, qRgb(0, 0, 0));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return {bytes, w, h, rj::models::RjFileImageType::png};
}

TEST_F(ImageStateTest, ApplyToAllCropsEveryPageByItsOwnSize) {
    ImageState s(ImageConfig::pdf());
    s.setDitherer(fake.fn());
    const QList<QSize> pages{{400, 566}, {300, 450}, {500, 250}};
    std::vector<RjFileImage> images;
    for (QSize p : pages) images.push_back(quarter(p.width(), p.height()));
    run(s.addImages(images, QStringLiteral("doc.pdf")));
    // A label cut from a sheet keeps its own picture.
    QList<ImageContentItem> items = s.items();
    items.append(ImageContentItem::make(quarter(80, 40), s.settings()));
    items.last().fnskuType = rj::dithers::FnskuType::fnsku_21_up_labels_63_5_x_38_1_mm_on_A4;
    s.replaceItems(items);
    // The overlay goes once the current page is dithered; the rebuild goes on with the others,
    // and its dithers must not land in the counts below.
    settle(s);

    struct Case {
        const char* name;
        int turns;
        QRectF rect;
        // Size as a fraction of the page (after the turn) and the colour of the first pixel.
        double fw, fh;
        QRgb corner;
    };
    const Case cases[] = {
        {"top-left quarter", 0, QRectF(QPointF(0, 0), QPointF(0.5, 0.5)), 0.5, 0.5, qRgb(0, 0, 0)},
        {"right half", 0, QRectF(QPointF(0.5, 0), QPointF(1, 1)), 0.5, 1, qRgb(255, 255, 255)},
        {"turned, whole", 1, QRectF(QPointF(0, 0), QPointF(1, 1)), 1, 1, qRgb(255, 255, 255)},
    };
    for (const auto& c : cases) {
        model::ImageTransformOptions crop;
        crop.rotationTurns = c.turns;
        crop.cropRect = c.rect;
        const std::size_t before = fake.calls->size();
        run(s.applyCropToAll(crop));
        ASSERT_EQ(s.items().size(), 4);
        for (int i = 0; i < 3; ++i) {
            const auto& item = s.items().at(i);
            ASSERT_TRUE(item.editedImage.has_value()) << c.name;
            const QSize turned = c.turns % 2 ? pages[i].transposed() : pages[i];
            EXPECT_NEAR(item.editedImage->width, turned.width() * c.fw, 1) << c.name << i;
            EXPECT_NEAR(item.editedImage->height, turned.height() * c.fh, 1) << c.name << i;
            const QImage got = QImage::fromData(item.editedImage->fileBytes);
            EXPECT_EQ(got.pixel(0, 0) & 0xFFFFFF, c.corner & 0xFFFFFF) << c.name << i;
            // Dithered again from the cropped picture.
            ASSERT_TRUE(item.currentResult.has_value());
            EXPECT_EQ(item.currentResult->sourceImage.fileBytes, item.editedImage->fileBytes);
        }
        EXPECT_FALSE(s.items().at(3).editedImage.has_value());
        EXPECT_EQ(fake.calls->size() - before, 3u) << c.name;
    }
    // Restore drops the crops again.
    s.restoreImageState();
    settle(s);
    for (const auto& item : s.items()) EXPECT_FALSE(item.editedImage.has_value());
}

}  // namespace
}  // namespace qm::pages
