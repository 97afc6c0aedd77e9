// Dash patterns from a stored template cost a bounded number of pieces: tiny, zero, negative,
// non-number and huge dash and gap lengths give an outline drawn in reasonable time and memory,
// on the painter that the editor, the preview and printing share.

#include "canvas_kit/dash_path.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <cmath>
#include <limits>

#include "canvas_kit/ip_label_item.h"
#include "element_model/items/display_texts.h"
#include "painter_fixtures.h"

using namespace qm::canvas;
using qm::model::CanvasGeometry;

namespace {

const bool kGuiForDashPathTest = (qm::test::guiApp(), true);

QPainterPath rectangle40x20() {
    QPainterPath p;
    p.addRect(QRectF(0, 0, 40, 20));
    return p;
}

TEST(DashPath, TinyAndOddLengthsGiveBoundedPieces) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> pattern;
        qsizetype most;  // sub-paths of the 120 mm outline at most
    };
    // Dashes and gaps of 0.02 at least: 120 / 0.04 = 3,000 dashes, and one where a side ends.
    const Case cases[] = {
        {"1e-5", {0.00001, 0.00001}, 3010},
        {"1e-6", {0.000001, 0.000001}, 3010},
        {"1e-300", {1e-300, 1e-300}, 3010},
        {"smallest", {std::numeric_limits<double>::denorm_min(), 1}, 130},
        {"tiny dash, zero gap", {1e-9, 0}, 6010},
        {"NaN between", {1, nan, 1e-12}, 125},
        {"all NaN", {nan, nan}, 1},
        {"negative", {-1, -1}, 1},
        {"infinite dash", {inf, 1}, 1},
        {"huge gap", {1, 1e300}, 1},
    };
    for (const auto& c : cases) {
        const QPainterPath dashed = DashPath::dashStylePath(rectangle40x20(), c.pattern);
        const qsizetype pieces = dashed.toSubpathPolygons().size();
        EXPECT_GE(pieces, 1) << c.name;
        EXPECT_LE(pieces, c.most) << c.name;
    }
    // A long outline gets longer pieces rather than more of them.
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(100000, 0);
    EXPECT_LE(DashPath::dashStylePath(line, {0.001, 0.001}).toSubpathPolygons().size(), 20001);
}

TEST(DashPath, ATemplateShapeWithTinyDashesPrints) {
    using qm::model::ShapeType;
    for (const char* dashes : {"0.000001,0.000001", "1e-300,1e-300", "nan,inf", "0,-0"}) {
        for (ShapeType type : {ShapeType::rectangle, ShapeType::ellipse, ShapeType::triangle}) {
            const auto e = qm::test::shapeElement(type, QPointF(5, 5), QSizeF(40, 20), 1,
                                                  QString::fromLatin1(dashes));
            IpLabelItem item({e}, CanvasGeometry::rectangle(QSizeF(50, 30)));
            item.setDotsPerMm(8);
            const QImage page = item.previewImage();
            ASSERT_FALSE(page.isNull()) << dashes;
            // The outline is there: ink (grey where the dashes are finer than a dot).
            bool ink = false;
            for (int y = 0; y < page.height() && !ink; ++y)
                for (int x = 0; x < page.width() && !ink; ++x) ink = qGray(page.pixel(x, y)) < 240;
            EXPECT_TRUE(ink) << dashes << " type " << int(type);
        }
    }
}

}  // namespace
