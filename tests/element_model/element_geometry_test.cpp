/*
 * Checks the geometry of label elements: bounds under rotation, angle and rectangle arithmetic,
 * the tests for an element's kind, and the rules for resizing. Most cases sit in tables whose
 * expected values were worked out by hand, while the rotated bounds are also compared with shapely
 * in a Python process. The coordinates have y pointing down, so a positive angle turns clockwise
 * on screen. The resize tests pass in their own measuring callbacks, which record what they were
 * asked.
 */
#include "element_model/canvas/element_geometry.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <cmath>
#include <numbers>

#include "canvas_test_support.h"
#include "support/outside_tool.h"

using namespace qm;
using namespace qm::model;
using namespace qm::model::test;

namespace {

// Takes the four edges, not a width and height, and allows for the rounding that sine and cosine
// bring in.
void expectRect(const QRectF& r, double l, double t, double rt, double b) {
    EXPECT_NEAR(r.left(), l, 1e-9);
    EXPECT_NEAR(r.top(), t, 1e-9);
    EXPECT_NEAR(r.right(), rt, 1e-9);
    EXPECT_NEAR(r.bottom(), b, 1e-9);
}

void expectSize(QSizeF s, double w, double h) {
    EXPECT_NEAR(s.width(), w, 1e-9);
    EXPECT_NEAR(s.height(), h, 1e-9);
}

TEST(ElementGeometryTest, BoxCentreAndRotatedBounds) {
    const auto e = element(EditType::text, {0, 0, 10, 4}, 90);
    EXPECT_EQ(rect(e), QRectF(0, 0, 10, 4));
    EXPECT_EQ(center(e), QPointF(5, 2));
    // The centre stays at (5, 2) and the quarter turn swaps the half sizes 5 and 2, so x runs over
    // 5 ± 2 and y over 2 ± 5.
    expectRect(rotatedAabb(e), 3, -3, 7, 7);
    EXPECT_NEAR(maxY(e), 7, 1e-9);
    EXPECT_DOUBLE_EQ(radian(element(EditType::text, {0, 0, 1, 1}, 180)), std::numbers::pi);

    // The l functions leave out the element's position: placed at (20, 30), it gives the same
    // rectangles as the one at the origin above.
    const auto moved = element(EditType::text, {20, 30, 10, 4}, 90);
    EXPECT_EQ(lRect(moved), QRectF(0, 0, 10, 4));
    EXPECT_EQ(lCenter(moved), QPointF(5, 2));
    expectRect(lRectRotate(moved), 3, -3, 7, 7);
    EXPECT_TRUE(isVerticalAngle(moved));
}

// Our rotated bounds against shapely's for a table of angles, sizes and places.
TEST(ElementGeometryTest, RotatedBoundsAgreeWithShapely) {
    struct Case {
        QRectF r;
        double angle;
    };
    std::vector<Case> cases;
    // The boxes cover a wide and a tall shape, fractional sizes and negative positions; the angles
    // below add negative turns and one past two full turns.
    const QRectF boxes[] = {{0, 0, 10, 4}, {12.5, -3, 40, 7.25}, {-8, 15, 3, 30}};
    for (const QRectF& b : boxes) {
        for (double a : {0.0, 15.0, 30.0, 45.0, 60.0, 90.0, 135.0, 180.0, 225.0, 270.0, 315.0,
                         -30.0, 359.5, 720.0 + 17.0}) {
            cases.push_back({b, a});
        }
    }
    QStringList lines;
    for (const auto& c : cases) {
        // Seventeen significant digits carry a double through text without loss, so any difference
        // found later comes from the geometry and not from the formatting.
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(c.r.left(), 0, 'g', 17)
                     .arg(c.r.top(), 0, 'g', 17)
                     .arg(c.r.right(), 0, 'g', 17)
                     .arg(c.r.bottom(), 0, 'g', 17)
                     .arg(c.angle, 0, 'g', 17);
    }
    // Reads one box per line and prints one line of bounds for it, so results pair with cases by
    // index. The bounds of a box turned about its own centre are the same for either direction of
    // turning, so the angle needs no change of sign for shapely's axes.
    const char* script =
        "import sys\n"
        "from shapely.geometry import box\n"
        "from shapely import affinity\n"
        "for line in sys.stdin:\n"
        "    l, t, r, b, a = map(float, line.split())\n"
        "    g = affinity.rotate(box(l, t, r, b), a, origin='center')\n"
        "    print('%.17g %.17g %.17g %.17g' % g.bounds)\n";
    QProcess p;
    qm::test::useToolLocale(p);
    // Debian's interpreter, which carries the shapely package.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromLatin1(script)});
    ASSERT_TRUE(p.waitForStarted(30000));
    p.write(lines.join(QLatin1Char('\n')).toUtf8() + "\n");
    // The script reads until its input ends. With the channel left open it would keep waiting, and
    // waitForFinished would run into its timeout.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList out =
        QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Checked before the loop, since a short answer would make the indexing below run past the
    // end.
    ASSERT_EQ(out.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        // Names the input line in a failure, in the same form in which the script received it.
        SCOPED_TRACE(lines[qsizetype(i)].toStdString());
        const QStringList v = out[qsizetype(i)].split(QLatin1Char(' '));
        DrawAttributeItem e = element(EditType::text, cases[i].r, cases[i].angle);
        expectRect(rotatedAabb(e), v[0].toDouble(), v[1].toDouble(), v[2].toDouble(),
                   v[3].toDouble());
    }
}

TEST(ElementGeometryTest, PointsRectanglesAndAngles) {
    const QPointF p = znRotate({10, 0}, {0, 0}, std::numbers::pi / 2);
    EXPECT_NEAR(p.x(), 0, 1e-12);
    EXPECT_NEAR(p.y(), 10, 1e-12);  // clockwise on screen
    // The points span x from -2 to 3 and y from -4 to 5, hence width 5 and height 9.
    EXPECT_EQ(znGetBounds(std::vector<QPointF>{{3, 1}, {-2, 5}, {0, -4}}), QRectF(-2, -4, 5, 9));
    // Insets push the edges outwards: left 10 - 1, top 10 - 2, right 15 + 3 and bottom 15 + 4.
    EXPECT_EQ(znAugmentInsets(QRectF(10, 10, 5, 5), QMarginsF(1, 2, 3, 4)),
              QRectF(QPointF(9, 8), QPointF(18, 19)));
    // A given left or top moves the rectangle and keeps its size; nullopt keeps the old
    // coordinate.
    EXPECT_EQ(znRectCopy(QRectF(1, 2, 3, 4), 7.0, std::nullopt), QRectF(7, 2, 3, 4));
    EXPECT_EQ(znRectCopy(QRectF(1, 2, 3, 4), std::nullopt, 9.0), QRectF(1, 9, 3, 4));

    // The left and top edges belong to the rectangle, the right and bottom ones do not, so a point
    // on the border between two neighbours falls in just one of them.
    EXPECT_TRUE(rectContains(QRectF(0, 0, 10, 10), {0, 0}));
    EXPECT_FALSE(rectContains(QRectF(0, 0, 10, 10), {10, 5}));
    EXPECT_FALSE(rectContains(QRectF(0, 0, 10, 10), {5, 10}));

    struct AngleCase {
        double a, normalised;
        bool vertical;
    };
    // Normalising brings an angle into the range from 0 up to but not including 360: -450 becomes
    // 270 after two full turns are added. The vertical test has no tolerance as wide as 0.1
    // degrees, as 89.9 shows.
    const AngleCase angles[] = {{-90, 270, true},     {720, 0, false},  {90, 90, true},
                                {89.9, 89.9, false},  {-360, 0, false}, {-450, 270, true},
                                {359.5, 359.5, false}};
    for (const auto& c : angles) {
        SCOPED_TRACE(c.a);
        EXPECT_DOUBLE_EQ(znNormalizedAngle(c.a), c.normalised);
        EXPECT_EQ(znIsVerticalAngle(c.a), c.vertical);
    }
    // Adds a quarter turn and wraps: 300 + 90 = 390 becomes 30, and -180 + 90 = -90 becomes 270.
    EXPECT_DOUBLE_EQ(znRotated90Within360(300), 30);
    EXPECT_DOUBLE_EQ(znRotated90Within360(-180), 270);
}

TEST(ElementGeometryTest, KindTestsNeedTheirPayloads) {
    // Sets the kind and nothing else, to show that a kind without its payload is not accepted.
    auto bare = [](EditType k) {
        DrawAttributeItem e;
        e.editType = k;
        return e;
    };
    const QRectF r(0, 0, 1, 1);
    EXPECT_TRUE(isRealText(element(EditType::text, r)));
    EXPECT_FALSE(isRealText(bare(EditType::text)));
    EXPECT_TRUE(isRealOneCode(element(EditType::oneCode, r)));
    EXPECT_TRUE(isRealTwoCode(element(EditType::twoCode, r)));
    EXPECT_TRUE(isRealCode(element(EditType::twoCode, r)));
    // A code needs its text payload too; the code payload is still present here.
    auto codeNoText = element(EditType::oneCode, r);
    codeNoText.textItem.reset();
    EXPECT_FALSE(isRealCode(codeNoText));
    EXPECT_TRUE(isRealDate(element(EditType::date, r)));
    EXPECT_TRUE(isRealSerialNumber(element(EditType::serialNumber, r)));
    EXPECT_TRUE(isRealPicture(element(EditType::picture, r)));
    EXPECT_FALSE(isRealPicture(bare(EditType::picture)));
    EXPECT_TRUE(isRealMaterial(element(EditType::decal, r)));
    EXPECT_TRUE(isRealMaterial(element(EditType::border, r)));
    EXPECT_TRUE(isRealShape(element(EditType::shape, r)));
    EXPECT_TRUE(isMultipleBox(DrawAttributeItem::defMultipleBox()));
    EXPECT_TRUE(isRegardAsText(element(EditType::date, r)));
    // A bar code has a text but is not treated as one, so isRegardAsText and isRealHasText differ
    // for it.
    EXPECT_FALSE(isRegardAsText(element(EditType::oneCode, r)));
    EXPECT_TRUE(isRealHasText(element(EditType::oneCode, r)));

    auto serialCode = element(EditType::oneCode, r);
    serialCode.codeItem->contentType = CodeContentType::serial;
    EXPECT_FALSE(isRealCodeSerial(serialCode));  // serial content needs its serial payload
    serialCode.codeItem->serialNumberItem = KELSerialNumberItem{};
    EXPECT_TRUE(isRealCodeSerial(serialCode));
    EXPECT_FALSE(isRealCodeSerial(element(EditType::oneCode, r)));
}

TEST(ElementGeometryTest, Adjustability) {
    const QRectF r(0, 0, 40, 20);
    struct Case {
        const char* name;
        DrawAttributeItem e;
        bool width, height;
    };
    auto lockedRect = shape(ShapeType::rectangle, r);
    lockedRect.locked = true;
    // Text, date, serial and line elements let only their width be set. Locking turns off both
    // sides even for a rectangle, which otherwise allows both.
    const Case cases[] = {
        {"text", element(EditType::text, r), true, false},
        {"date", element(EditType::date, r), true, false},
        {"serial", element(EditType::serialNumber, r), true, false},
        {"one code", element(EditType::oneCode, r), true, true},
        {"two code", element(EditType::twoCode, r), true, true},
        {"picture", element(EditType::picture, r), true, true},
        {"decal", element(EditType::decal, r), true, true},
        {"line", shape(ShapeType::line, r), true, false},
        {"rectangle", shape(ShapeType::rectangle, r), true, true},
        {"ellipse", shape(ShapeType::ellipse, r), true, true},
        {"locked rectangle", lockedRect, false, false},
        {"box", DrawAttributeItem::defMultipleBox(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isWidthAdjustable(c.e), c.width);
        EXPECT_EQ(isHeightAdjustable(c.e), c.height);
    }
    auto e = element(EditType::picture, r);
    // The named side is the one being given. At 40 by 20 the ratio is 2, so width 20 yields height
    // 10 and height 30 yields width 60.
    EXPECT_DOUBLE_EQ(convertByAspectRatio(e, SizeValueType::width, 20), 10);
    EXPECT_DOUBLE_EQ(convertByAspectRatio(e, SizeValueType::height, 30), 60);
    EXPECT_FALSE(isAspectRatioLocked(e));
    e.scaleMode = ScaleMode::equal;
    EXPECT_TRUE(isAspectRatioLocked(e));
}

TEST(ElementGeometryTest, ShapeScaleModes) {
    struct Case {
        ShapeType type;
        std::optional<ScaleMode> mode;
    };
    // Rectangle and triangle impose no mode, which is reported as nullopt and not as some default
    // mode.
    const Case cases[] = {
        {ShapeType::line, ScaleMode::widthOnly},
        {ShapeType::circle, ScaleMode::equal},
        {ShapeType::ellipse, ScaleMode::nonEqual},
        {ShapeType::roundedRectangle, ScaleMode::nonEqual},
        {ShapeType::rectangle, std::nullopt},
        {ShapeType::triangle, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        EXPECT_EQ(scaleModeFromAngle(c.type), c.mode);
    }
}

TEST(ElementGeometryTest, EnsureMinMaxSize) {
    struct Case {
        QSizeF in, min;
        bool keep;
        QSizeF out;
    };
    // With the ratio kept, the side that falls short sets the factor: 5x20 needs 10 / 5 = 2 and
    // becomes 10x40. There a negative width counts by its magnitude, so -30 becomes 30. Without
    // the ratio each side is raised on its own, and -5 simply becomes the minimum 0.
    const Case cases[] = {
        {{5, 20}, {10, 10}, true, {10, 40}},
        {{20, 5}, {10, 10}, true, {40, 10}},
        {{0, 0}, {10, 10}, true, {10, 10}},
        {{30, 30}, {10, 10}, true, {30, 30}},
        {{-30, 15}, {10, 10}, true, {30, 15}},
        {{5, 20}, {10, 10}, false, {10, 20}},
        {{-5, 3}, {0, 0}, false, {0, 3}},
        // No usable ratio: each side raised to its minimum, never infinite.
        {{0, 20}, {10, 10}, true, {10, 10}},
        {{1e-12, 20}, {10, 10}, true, {10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.in.width() << "x" << c.in.height() << " keep " << c.keep);
        const QSizeF s = znEnsureMinMaxSize(c.in, c.min, c.keep);
        expectSize(s, c.out.width(), c.out.height());
        EXPECT_TRUE(std::isfinite(s.width()) && std::isfinite(s.height()));
    }
    // The optional last size is an upper limit: 50x25 shrinks by 40 / 50 = 0.8 to 40x20, keeping
    // its ratio.
    expectSize(znEnsureMinMaxSize({50, 25}, {10, 10}, true, {40, 40}), 40, 20);
}

TEST(ElementGeometryTest, DragResize) {
    const QSizeF min(5, 5);
    struct Case {
        const char* name;
        ScaleMode mode;
        QPointF delta;
        QSizeF out;
    };
    // Each case starts at 20x10. In equal mode a drag of (10, 1) gives factors 30 / 20 = 1.5 and
    // 11 / 10 = 1.1, and 1.1 makes 22x11. A drag of (-18, -9) leaves 2x1, which is raised by 5 to
    // reach the minimum height, giving 10x5. The one-sided modes ignore the other part of the
    // drag.
    const Case cases[] = {
        {"equal, smaller factor wins", ScaleMode::equal, {10, 1}, {22, 11}},
        {"equal, shrink to minimum", ScaleMode::equal, {-18, -9}, {10, 5}},
        {"width only", ScaleMode::widthOnly, {-18, 7}, {5, 10}},
        {"width only grows", ScaleMode::widthOnly, {4, 7}, {24, 10}},
        {"height only", ScaleMode::heightOnly, {7, -8}, {20, 5}},
        {"non equal", ScaleMode::nonEqual, {3, -2}, {23, 8}},
        {"non equal both below", ScaleMode::nonEqual, {-30, -30}, {5, 5}},
    };
    int measured = 0;
    TextMeasureFn count = [&](const KELTextItem&, QSizeF, EditType, double,
                              TextCalculateSizeType) -> std::optional<QSizeF> {
        ++measured;
        return std::nullopt;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = element(EditType::picture, {0, 0, 20, 10});
        e.scaleMode = c.mode;
        const QSizeF s = dragUpdateSize(e, c.delta, count, min);
        expectSize(s, c.out.width(), c.out.height());
    }
    EXPECT_EQ(measured, 0);  // pictures are not measured

    // A text takes the measured size, still raised to the minimum.
    auto t = element(EditType::text, {0, 0, 20, 10}, 30);
    t.scaleMode = ScaleMode::widthOnly;
    QSizeF asked;
    // Starts with a value other than the expected one, so the check below proves that the callback
    // ran with drag.
    TextCalculateSizeType why = TextCalculateSizeType::upDataAttribute;
    double angle = 0;
    TextMeasureFn measure = [&](const KELTextItem&, QSizeF candidate, EditType kind, double a,
                                TextCalculateSizeType type) -> std::optional<QSizeF> {
        asked = candidate;
        why = type;
        angle = a;
        EXPECT_EQ(kind, EditType::text);
        return QSizeF(30, 3);
    };
    // The drag proposes 30x10, the callback answers 30x3, and the height is then raised to the
    // minimum of 5.
    expectSize(dragUpdateSize(t, {10, 0}, measure, min), 30, 5);
    EXPECT_EQ(asked, QSizeF(30, 10));
    EXPECT_EQ(why, TextCalculateSizeType::drag);
    EXPECT_EQ(angle, 30);

    // A zero-width element in equal mode keeps a finite size.
    auto flat = element(EditType::picture, {0, 0, 0, 10});
    flat.scaleMode = ScaleMode::equal;
    // The width factor would be 3 / 0, so equal mode cannot scale from it. No callback is needed
    // for a picture.
    const QSizeF f = dragUpdateSize(flat, {3, 3}, {}, min);
    EXPECT_TRUE(std::isfinite(f.width()) && std::isfinite(f.height()));
    EXPECT_GE(f.width(), 5);
}

TEST(ElementGeometryTest, SizeOperations) {
    // The scale is target over source for each side, 20 / 10 and 10 / 20; the smaller one is the
    // largest that fits both.
    EXPECT_EQ(znSizeScale({10, 20}, {20, 10}), QPointF(2, 0.5));
    EXPECT_DOUBLE_EQ(znMinSizeScale({10, 20}, {20, 10}), 0.5);
    EXPECT_DOUBLE_EQ(znValueMin({7, 3}), 3);

    struct Fit {
        QSizeF s, c;
        bool fill;
        QSizeF out;
    };
    // The fill flag decides only whether a smaller size may grow: 10x5 becomes 50x25 with it and
    // stays as it is without. For 100x400 fitting the width gives 50x200, and fitting the height
    // after that gives 12.5x50.
    const Fit fits[] = {
        {{100, 50}, {50, 50}, true, {50, 25}},
        {{10, 5}, {50, 50}, true, {50, 25}},
        {{10, 5}, {50, 50}, false, {10, 5}},
        {{10, 100}, {50, 50}, true, {5, 50}},      // too tall only
        {{100, 400}, {50, 50}, true, {12.5, 50}},  // too wide, still too tall
    };
    for (const auto& f : fits) {
        expectSize(znContainIn(f.s, f.c, f.fill), f.out.width(), f.out.height());
    }

    // Alignment runs from -1 to 1 over the free space, here 20 by 10, so 0 places the box at half
    // of it, (10, 5).
    EXPECT_EQ(znAlignIn({10, 10}, {30, 20}, Alignment{-1, -1}), QPointF(0, 0));
    EXPECT_EQ(znAlignIn({10, 10}, {30, 20}, Alignment{0, 0}), QPointF(10, 5));
    EXPECT_EQ(znAlignIn({10, 10}, {30, 20}, Alignment{1, 1}), QPointF(20, 10));

    // The enumeration is local to this test, so rotatedSize has to work with a type it does not
    // know beforehand. Quarter turns swap the sides and a half turn keeps them.
    enum class Turn { rotate0, rotate90, rotate180, rotate270 };
    EXPECT_EQ(rotatedSize(QSizeF(30, 20), Turn::rotate270), QSizeF(20, 30));
    EXPECT_EQ(rotatedSize(QSizeF(30, 20), Turn::rotate90), QSizeF(20, 30));
    EXPECT_EQ(rotatedSize(QSizeF(30, 20), Turn::rotate180), QSizeF(30, 20));
}

}  // namespace
