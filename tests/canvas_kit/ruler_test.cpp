// Ruler levels, ticks, labels and the painted selection band.

#include "canvas_kit/ruler.h"

#include <gtest/gtest.h>

#include <QImage>

#include "support/gui_app.h"

using namespace qm::canvas;

namespace {

const bool kGuiForRulerTest = (qm::test::guiApp(), true);

struct LevelCase {
    RulerUnit unit;
    double pxPerMm;
    double minorStep;    // in the unit
    double middleEvery;  // in the unit, 0 for none
    double labelEvery;   // in the unit
};

// Ticks of a ruler of 600 px whose label (200 mm) starts at pixel 100.
std::vector<RulerTick> rulerTicks(RulerUnit unit, double pxPerMm, double origin = 100) {
    RulerPainter p;
    p.config.unit = unit;
    p.origin = origin;
    p.scale = pxPerMm;
    p.paperLength = 200;
    return p.ticks(600);
}

TEST(Ruler, TickSpacingFollowsTheZoom) {
    const LevelCase cases[] = {
        {RulerUnit::mm, 3.0, 1, 5, 10},      {RulerUnit::mm, 2.5, 1, 5, 10},
        {RulerUnit::mm, 2.0, 2, 10, 20},     {RulerUnit::mm, 1.0, 5, 25, 50},
        {RulerUnit::mm, 0.5, 10, 50, 100},   {RulerUnit::mm, 0.2, 50, 250, 500},
        {RulerUnit::inch, 2.0, 1, 0, 5},     {RulerUnit::inch, 3.0, 0.25, 0.5, 1},
        {RulerUnit::inch, 6.0, 0.1, 0.5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.unit == RulerUnit::mm ? "mm " : "inch ") << c.pxPerMm);
        const auto ticks = rulerTicks(c.unit, c.pxPerMm);
        ASSERT_GT(ticks.size(), 3u);
        const double pxPerUnit = c.pxPerMm * (c.unit == RulerUnit::inch ? 25.4 : 1);
        EXPECT_NEAR(ticks[1].value - ticks[0].value, c.minorStep, 1e-9);
        EXPECT_NEAR(ticks[1].position - ticks[0].position, c.minorStep * pxPerUnit, 1e-9);
        bool sawMiddle = false;
        for (const auto& t : ticks) {
            const bool onLabel = std::abs(std::remainder(t.value, c.labelEvery)) < 1e-6;
            const bool onMiddle =
                c.middleEvery > 0 && std::abs(std::remainder(t.value, c.middleEvery)) < 1e-6;
            EXPECT_EQ(t.kind == RulerTickKind::major, onLabel) << t.value;
            EXPECT_EQ(t.kind == RulerTickKind::middle, onMiddle && !onLabel) << t.value;
            EXPECT_EQ(t.label.has_value(), onLabel);
            sawMiddle |= t.kind == RulerTickKind::middle;
        }
        EXPECT_EQ(sawMiddle, c.middleEvery > 0);
    }
}

TEST(Ruler, LabelsAndZonesAtThreePixelsPerMillimetre) {
    const auto ticks = rulerTicks(RulerUnit::mm, 3.0);
    std::vector<QString> labels;
    for (const auto& t : ticks)
        if (t.label) labels.push_back(*t.label);
    ASSERT_GE(labels.size(), 6u);
    // 100 px before the label: -33 mm, so the first labels are negative.
    EXPECT_EQ(labels[0], QStringLiteral("-30"));
    EXPECT_EQ(labels[3], QStringLiteral("0"));
    EXPECT_EQ(labels[4], QStringLiteral("10"));
    for (const auto& t : ticks) {
        EXPECT_EQ(t.zone == RulerZone::outOfPaper, t.value < 0 || t.value > 200) << t.value;
        EXPECT_NEAR(t.position, 100 + t.value * 3, 1e-9);
    }
    // Scrolled right off the view: ticks still, all out of paper.
    const auto away = rulerTicks(RulerUnit::mm, 3.0, -1000);
    ASSERT_FALSE(away.empty());
    for (const auto& t : away) EXPECT_EQ(t.zone, RulerZone::outOfPaper);
}

TEST(Ruler, PaperRangeAndVisibleWindowBoundTheTicks) {
    const RulerTickLevel level{1e9, 1, 10, true};
    const auto paper =
        RulerGeometry::computeTicks({100, 3, 50, 600}, level, RulerMode::paperRange, std::nullopt);
    ASSERT_EQ(paper.size(), 51u);
    EXPECT_EQ(paper.front().value, 0);
    EXPECT_EQ(paper.back().value, 50);
    const auto window = RulerGeometry::computeTicks({0, 10, 50, 600}, level, RulerMode::fullScreen,
                                                    RulerRange{95, 131});
    ASSERT_EQ(window.size(), 4u);  // 9.5 ... 13.1 mm
    EXPECT_EQ(window.front().value, 10);
    EXPECT_EQ(window.back().value, 13);
    EXPECT_TRUE(
        RulerGeometry::computeTicks({0, 0, 50, 600}, level, RulerMode::fullScreen, {}).empty());
}

TEST(Ruler, LabelFormatting) {
    const std::pair<double, const char*> cases[] = {{10, "10"},   {-20, "-20"},  {0, "0"},
                                                    {0.5, "0.5"}, {2.25, "2.3"}, {1.0000001, "1"}};
    for (const auto& [v, s] : cases) EXPECT_EQ(RulerStyleConfig::defaultLabelFormatter(v), s) << v;
}

TEST(Ruler, SelectionBandStopsAtTheRulersEnd) {
    RulerPainter p;
    p.origin = 0;
    p.scale = 3;
    p.paperLength = 100;
    p.highlight = RulerRange{20, 1000};  // 60 px to far beyond the end
    QImage img(300, 20, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter painter(&img);
    p.paint(painter, 300);
    painter.end();
    EXPECT_EQ(QColor(img.pixel(30, 2)), QColor(Qt::white));
    EXPECT_EQ(QColor(img.pixel(100, 2)), QColor::fromRgba(0xFFECFAF2));
    EXPECT_EQ(QColor(img.pixel(299, 2)), QColor::fromRgba(0xFFECFAF2));
}

// A mirrored window draws the same ruler: negative labels keep their sign in front.
TEST(Ruler, LabelsReadTheSameInAMirroredWindow) {
    for (const RulerAxis axis : {RulerAxis::horizontal, RulerAxis::vertical}) {
        RulerPainter p;
        p.axis = axis;
        p.origin = 250;  // the paper starts mid-ruler: labels -80 .. -10 before it
        p.scale = 3;
        p.paperLength = 100;
        const auto draw = [&](Qt::LayoutDirection direction) {
            QImage img(axis == RulerAxis::horizontal ? QSize(600, 20) : QSize(20, 600),
                       QImage::Format_ARGB32);
            img.fill(Qt::white);
            QPainter painter(&img);
            painter.setLayoutDirection(direction);
            p.paint(painter, 600);
            EXPECT_EQ(painter.layoutDirection(), direction);
            return img;
        };
        bool negative = false;
        for (const auto& t : p.ticks(600))
            if (t.label && t.label->startsWith(QLatin1Char('-'))) negative = true;
        ASSERT_TRUE(negative);
        EXPECT_EQ(draw(Qt::RightToLeft), draw(Qt::LeftToRight)) << int(axis);
    }
}

// Numbers never reach under the corner that covers a ruler's start: a number there is left
// out whole, one clear of it stays. Both axes, the number's band only (ticks may pass).
TEST(Ruler, NumbersKeepClearOfTheCorner) {
    struct Case {
        double origin;  // the "0" tick; the "-10" tick lies 30 px before it
        bool firstShown;
    };
    for (const RulerAxis axis : {RulerAxis::horizontal, RulerAxis::vertical}) {
        for (const Case c : {Case{45, false}, Case{33, false}, Case{60, true}}) {
            RulerPainter p;
            p.axis = axis;
            p.origin = c.origin;
            p.scale = 3;
            p.paperLength = 100;
            p.labelsFrom = 20;
            QImage img(axis == RulerAxis::horizontal ? QSize(300, 20) : QSize(20, 300),
                       QImage::Format_ARGB32);
            img.fill(Qt::white);
            QPainter painter(&img);
            p.paint(painter, 300);
            painter.end();
            // Ink in the number band, along the ruler from `from` to `to`.
            const auto inked = [&](int from, int to) {
                for (int a = from; a < to; ++a)
                    for (int b = 0; b < 12; ++b) {
                        const QPoint at =
                            axis == RulerAxis::horizontal ? QPoint(a, b) : QPoint(b, a);
                        if (QColor(img.pixel(at)).lightness() < 200) return true;
                    }
                return false;
            };
            SCOPED_TRACE(testing::Message() << int(axis) << " origin " << c.origin);
            EXPECT_FALSE(inked(0, 20));
            // The first tick that could carry a number: "-10" at origin - 30, or "0" beyond it.
            const int first = int(c.origin - 30);
            EXPECT_EQ(inked(std::max(20, first - 12), first + 12), c.firstShown && first > 20);
            EXPECT_TRUE(inked(int(c.origin) - 8, int(c.origin) + 8));  // "0"
        }
    }
}

}  // namespace
