// Thin strokes at every resolution a label is drawn at: the preview's 8 and 12 dots/mm and a
// network printer's 200, 203, 300 and 600 dpi. A stroke thinner than a dot is a dot wide, a
// frame keeps its four sides wherever it lies on the dots, and a stroke a dot wide or more is
// drawn as wide as it is.

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <numbers>
#include <string>

#include "canvas_kit/ip_label_item.h"
#include "canvas_kit/shape_painter.h"
#include "canvas_kit/stroke_on_dots.h"
#include "painter_fixtures.h"
#include "support/frame_sides.h"
#include "support/gui_app.h"

using namespace qm::canvas;
using qm::model::CanvasGeometry;
using qm::model::ShapeType;

namespace {

const bool kGuiForHairlineTest = (qm::test::guiApp(), true);

struct Dots {
    const char* name;
    double perMm;
};
const Dots kDots[] = {{"8/mm", 8},
                      {"12/mm", 12},
                      {"200 dpi", 200 / 25.4},
                      {"203 dpi", 203 / 25.4},
                      {"300 dpi", 300 / 25.4},
                      {"600 dpi", 600 / 25.4}};
// 0.125 mm is one dot at 8 dots/mm.
const double kWidths[] = {0.05, 0.08, 0.10, 0.125, 0.15};
// Where the element starts within a dot, across and down.
const double kPhases[] = {0, 0.2, 0.45, 0.5, 0.7, 0.95};

const QSizeF kLabel(50, 30);

QImage printed(const qm::model::DrawAttributeItem& e, double dotsPerMm) {
    IpLabelItem item({e}, CanvasGeometry::rectangle(kLabel));
    item.setDotsPerMm(dotsPerMm);
    return item.previewImage();
}

bool darkAt(const QImage& page, int x, int y) {
    return page.constScanLine(y)[x] == 0;
}

qm::test::FrameSides sidesOf(const QImage& page, int band) {
    return qm::test::frameSides(
        page.width(), page.height(), [&](int x, int y) { return darkAt(page, x, y); }, band);
}

std::string caseName(const Dots& d, double width, double phase, double angle) {
    return std::string(d.name) + ", " + std::to_string(width) + " mm, phase " +
           std::to_string(phase) + ", turned " + std::to_string(int(angle));
}

// A 24 × 14 mm frame prints four whole sides at every resolution, placement and quarter turn:
// a side thinner than a dot is one dot wide along its whole length, a wider one as wide as it
// is, and nothing inside.
TEST(Hairline, FramesKeepFourWholeSidesAtEveryResolution) {
    for (const Dots& d : kDots) {
        for (const double width : kWidths) {
            for (const double phase : kPhases) {
                for (const double angle : {0.0, 90.0, 180.0}) {
                    SCOPED_TRACE(caseName(d, width, phase, angle));
                    auto e = qm::test::shapeElement(
                        ShapeType::rectangle,
                        QPointF(5 + phase / d.perMm, 5 + (1 - phase) * 0.7 / d.perMm),
                        QSizeF(24, 14), width);
                    e.angle = angle;
                    const QImage page = printed(e, d.perMm);
                    const double dots = width * d.perMm;
                    const int band = int(std::ceil(std::max(dots, 1.0))) + 1;
                    const auto sides = sidesOf(page, band);
                    ASSERT_TRUE(sides.whole()) << sides.describe();
                    EXPECT_EQ(sides.inside, 0) << sides.describe();
                    // The outline runs padding (1 mm and half the stroke) inside the box.
                    const double across = (24 - 2 - width) * d.perMm + std::max(dots, 1.0);
                    const double down = (14 - 2 - width) * d.perMm + std::max(dots, 1.0);
                    const bool turned = angle == 90;
                    EXPECT_NEAR(sides.width(), turned ? down : across, 2.0) << sides.describe();
                    EXPECT_NEAR(sides.height(), turned ? across : down, 2.0) << sides.describe();
                    for (int s = 0; s < 4; ++s) {
                        if (dots < 1) {
                            EXPECT_EQ(sides.thinnest[s], 1) << sides.describe();
                            EXPECT_EQ(sides.thickest[s], 1) << sides.describe();
                        } else {
                            EXPECT_GE(sides.thinnest[s], int(std::floor(dots))) << sides.describe();
                            EXPECT_LE(sides.thickest[s], int(std::ceil(dots)) + 1)
                                << sides.describe();
                        }
                    }
                }
            }
        }
    }
}

// Dashed frames keep a dash on every side, each thin dash a dot wide.
TEST(Hairline, DashedFramesKeepTheirDashesOnEverySide) {
    for (const Dots& d : kDots) {
        for (const double width : {0.05, 0.08, 0.10}) {
            for (const double phase : {0.0, 0.5, 0.7}) {
                SCOPED_TRACE(caseName(d, width, phase, 0));
                const auto e = qm::test::shapeElement(
                    ShapeType::rectangle, QPointF(5 + phase / d.perMm, 5 + phase / d.perMm),
                    QSizeF(40, 20), width, QStringLiteral("2,2"));
                const QImage page = printed(e, d.perMm);
                const auto sides =
                    sidesOf(page, int(std::ceil(std::max(width * d.perMm, 1.0))) + 1);
                ASSERT_TRUE(sides.found);
                // Every side has its dashes: about half of each side's length is dark, a thin
                // stroke's dashes one dot thick.
                for (int s = 0; s < 4; ++s) {
                    const int length = s % 2 == 0 ? sides.width() : sides.height();
                    EXPECT_NEAR(double(sides.gaps[s]) / length, 0.5, 0.1) << sides.describe();
                    if (width * d.perMm < 1) {
                        EXPECT_LE(sides.thickest[s], 1) << sides.describe();
                    }
                }
                EXPECT_EQ(sides.inside, 0);
            }
        }
    }
}

// A thin line, across or turned upright, is one whole row or column of dots; a wider one is as
// wide as it is.
TEST(Hairline, LinesAreOneWholeRowOfDots) {
    for (const Dots& d : kDots) {
        for (const double width : {0.05, 0.08, 0.10}) {
            for (const double phase : kPhases) {
                for (const double angle : {0.0, 90.0}) {
                    SCOPED_TRACE(caseName(d, width, phase, angle));
                    auto e = qm::test::shapeElement(
                        ShapeType::line, QPointF(5 + phase / d.perMm, 12 + phase / d.perMm),
                        QSizeF(24, 4), width);
                    e.angle = angle;
                    const QImage page = printed(e, d.perMm);
                    const double dots = width * d.perMm;
                    const auto sides = sidesOf(page, int(std::ceil(std::max(dots, 1.0))) + 1);
                    ASSERT_TRUE(sides.found);
                    const bool upright = angle == 90;
                    const int thick = upright ? sides.width() : sides.height();
                    if (dots < 1) {
                        EXPECT_EQ(thick, 1) << sides.describe();
                    } else {
                        EXPECT_GE(thick, int(std::floor(dots))) << sides.describe();
                        EXPECT_LE(thick, int(std::ceil(dots)) + 1) << sides.describe();
                    }
                    EXPECT_NEAR(upright ? sides.height() : sides.width(), 22 * d.perMm, 2.0);
                    EXPECT_EQ(sides.gaps[upright ? 3 : 0], 0) << sides.describe();
                }
            }
        }
    }
}

// Outlines that do not run along the dots (an ellipse, a frame turned 30 degrees, a rounded
// frame) are widened to a dot: a dark dot next to every place on them, all the way round.
TEST(Hairline, CurvesAndTurnedFramesHaveNoGap) {
    struct Shape {
        const char* name;
        ShapeType type;
        double angle;
        double corner;
    };
    const Shape shapes[] = {{"ellipse", ShapeType::ellipse, 0, 0},
                            {"frame turned 30", ShapeType::rectangle, 30, 0},
                            {"frame turned 7", ShapeType::rectangle, 7, 0},
                            {"rounded frame", ShapeType::roundedRectangle, 0, 3}};
    const QSizeF size(24, 14);
    for (const Dots& d : kDots) {
        for (const double width : {0.05, 0.08, 0.10}) {
            for (const Shape& shape : shapes) {
                for (const double phase : {0.0, 0.45, 0.7}) {
                    const QPointF origin(10 + phase / d.perMm, 7 + phase / d.perMm);
                    SCOPED_TRACE(std::string(shape.name) + ", " +
                                 caseName(d, width, phase, shape.angle));
                    auto e = qm::test::shapeElement(shape.type, origin, size, width);
                    e.angle = shape.angle;
                    e.shapeItem->roundedCorner = shape.corner;
                    const QImage page = printed(e, d.perMm);
                    const double pad = 1 + width / 2;
                    const QRectF inner = QRectF(origin, size).adjusted(pad, pad, -pad, -pad);
                    QTransform turn;
                    turn.translate(inner.center().x(), inner.center().y());
                    turn.rotate(shape.angle);
                    turn.translate(-inner.center().x(), -inner.center().y());
                    // The outline's middle, a place every fifth of a dot.
                    QPainterPath path;
                    if (shape.type == ShapeType::ellipse)
                        path.addEllipse(inner);
                    else if (shape.corner > 0)
                        path.addRoundedRect(inner, shape.corner, shape.corner);
                    else
                        path.addRect(inner);
                    int missed = 0;
                    int places = 0;
                    // Flattened at the dots, so its chords keep to the curve there.
                    const auto contours =
                        turn.map(path).toSubpathPolygons(QTransform::fromScale(d.perMm, d.perMm));
                    for (const QPolygonF& contour : contours) {
                        for (qsizetype k = 0; k + 1 < contour.size(); ++k) {
                            const QPointF from = contour[k];
                            const QPointF to = contour[k + 1];
                            const int steps = std::max(1, int(QLineF(from, to).length() * 5));
                            for (int i = 0; i < steps; ++i, ++places) {
                                const QPointF p = from + (to - from) * (double(i) / steps);
                                const int x = int(std::floor(p.x()));
                                const int y = int(std::floor(p.y()));
                                bool near = false;
                                for (int dy = -1; dy <= 1 && !near; ++dy)
                                    for (int dx = -1; dx <= 1 && !near; ++dx)
                                        near = darkAt(page, x + dx, y + dy);
                                missed += near ? 0 : 1;
                            }
                        }
                    }
                    EXPECT_EQ(missed, 0) << "of " << places << " places along the outline";
                }
            }
        }
    }
}

// The stroke's own rule: one dot at least at the painter's dots, laid on whole dots where the
// sides run along them, unchanged from a dot up; the device's pixel ratio counts.
TEST(Hairline, StrokeOnDotsWidensOnlyStrokesUnderADot) {
    const QRectF box(1.03, 2.07, 10, 5);
    struct Case {
        const char* name;
        QTransform dots;
        double width;
        double wantDots;  // the stroke's width on the device
        bool placed;
    };
    QTransform quarter = QTransform::fromScale(8, 8);
    quarter.rotate(90);
    QTransform turned = QTransform::fromScale(8, 8);
    turned.rotate(30);
    const Case cases[] = {
        {"thin at 8/mm", QTransform::fromScale(8, 8), 0.05, 1, true},
        {"thin turned a quarter", quarter, 0.08, 1, true},
        {"thin turned 30", turned, 0.08, 1, false},
        {"a dot", QTransform::fromScale(8, 8), 0.125, 1, false},
        {"wider", QTransform::fromScale(600 / 25.4, 600 / 25.4), 0.10, 600 / 25.4 * 0.1, false},
        {"none", QTransform::fromScale(8, 8), 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StrokeOnDots s = strokeOnDots(c.dots, c.width, box, StraightSides::rectangle);
        const QTransform all = s.place * c.dots;
        // The stroke across its thinner way on the device.
        const double least =
            std::min(std::hypot(all.m11(), all.m12()), std::hypot(all.m21(), all.m22()));
        EXPECT_NEAR(s.width * least, c.wantDots, 1e-6);
        EXPECT_EQ(!s.place.isIdentity(), c.placed);
        if (!c.placed) continue;
        // Every side's middle on the middle of a dot.
        const QRectF onDevice = all.mapRect(box);
        for (const double v :
             {onDevice.left(), onDevice.right(), onDevice.top(), onDevice.bottom()})
            EXPECT_NEAR(v - std::floor(v), 0.5, 1e-6) << v;
    }
    // A painter on a device of pixel ratio 2 draws twice the dots of its units.
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    painter.scale(3, 3);
    EXPECT_EQ(toDeviceDots(painter), QTransform::fromScale(6, 6));
}

}  // namespace
