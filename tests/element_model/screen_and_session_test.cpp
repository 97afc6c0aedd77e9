#include <gtest/gtest.h>

#include "element_model/canvas/border_radius.h"
#include "element_model/pictures/image_crop_session_manager.h"
#include "foundation/run_task.h"
#include "support/gui_app.h"

using namespace qm::model;

namespace {

const bool kGuiForScreenAndSessionTest = (qm::test::guiApp(), true);

}  // namespace

TEST(BorderRadius, SemicircleRoundsTheEndsOfAnyOrdinaryBox) {
    EXPECT_EQ(BorderRadiusExt::semicircle(), BorderRadius::circular(1000));
    const struct {
        QRectF box;
        double radius;  // as drawn
    } cases[] = {
        {QRectF(0, 0, 100, 30), 15},       // wide: half the height
        {QRectF(0, 0, 30, 100), 15},       // tall: half the width
        {QRectF(0, 0, 40, 40), 20},        // square: a circle
        {QRectF(0, 0, 3000, 2500), 1000},  // larger than the radius: kept
    };
    for (const auto& c : cases) {
        const BorderRadius r = BorderRadiusExt::semicircle().resolvedFor(c.box);
        EXPECT_EQ(r, BorderRadius::circular(c.radius)) << c.box.width() << "x" << c.box.height();
    }
    EXPECT_EQ(BorderRadius::circular(5).resolvedFor(QRectF(0, 0, 100, 30)),
              BorderRadius::circular(5));

    // The drawn outline: a 100 × 30 pill leaves its corners empty and fills its ends' middle.
    const QPainterPath pill = BorderRadiusExt::semicircle().toPath(QRectF(0, 0, 100, 30));
    EXPECT_EQ(pill.boundingRect(), QRectF(0, 0, 100, 30));
    EXPECT_FALSE(pill.contains(QPointF(1, 1)));
    EXPECT_FALSE(pill.contains(QPointF(99, 29)));
    EXPECT_TRUE(pill.contains(QPointF(0.5, 15)));
    EXPECT_TRUE(pill.contains(QPointF(50, 0.5)));
    EXPECT_TRUE(pill.contains(QPointF(99.5, 15)));
    // A point on the end circle's edge: (15 − 15·cos 45°, 15 − 15·sin 45°) just inside.
    EXPECT_TRUE(pill.contains(QPointF(4.6, 4.6)));
    EXPECT_FALSE(pill.contains(QPointF(4.0, 4.0)));
}

TEST(ImageCropSessionManager, OneStatePerOpenDialog) {
    qm::ControllerRegistry registry;
    ImageCropSessionManager manager(registry);
    EXPECT_EQ(manager.scopeKey(), "__image_crop__");
    EXPECT_FALSE(manager.exists());

    auto first = manager.create({.fixedRatio = 1.5});
    // Registering initialised it: sliders built, a fixed ratio starts as a custom crop.
    EXPECT_EQ(first->numericRanges().size(), 3u);
    EXPECT_EQ(first->cropTypeValue(), ImageEditorCropType::custom);
    EXPECT_EQ(manager.create({}), first);  // a second open finds the first
    EXPECT_EQ(manager.get(), first);
    EXPECT_EQ(registry.find<ImageCropState>(QStringLiteral("__image_crop__")), first);

    qm::ftest::run(manager.dispose());
    EXPECT_FALSE(manager.exists());
    EXPECT_FALSE(registry.isRegistered<ImageCropState>(QStringLiteral("__image_crop__")));
    auto second = manager.create({});
    EXPECT_NE(second, first);
    EXPECT_EQ(second->cropTypeValue(), ImageEditorCropType::free);
    EXPECT_EQ(registry.count(), 1);

    EXPECT_EQ(&ImageCropSessionManager::instance(), &ImageCropSessionManager::instance());
    EXPECT_EQ(ImageCropSessionManager::instance().scopeKey(), "__image_crop__");
}
