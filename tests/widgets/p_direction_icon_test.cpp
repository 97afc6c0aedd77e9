// The print direction icons: one picture per direction, each the upright one turned clockwise.
#include "widgets/p_direction_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QTransform>
#include <memory>

#include "support/widget_app.h"

using namespace qm::widgets;
using qm::PDirectionType;

namespace {
const bool kAppForPDirectionIconTest = (qm::test::widgetApp(), true);

// A pixel of the upright icon after k quarter turns clockwise of the 16 × 16 square.
QPoint turned(QPoint p, int k) {
    for (int i = 0; i < k; ++i) p = QPoint(15 - p.y(), p.x());
    return p;
}

struct Probe {
    QPoint upright;
    bool drawn;
    const char* what;
};
// Upright: the sheet stands 10 wide and 14 tall, the arrow points to its top edge.
const Probe kProbes[] = {
    {{3, 8}, true, "the sheet's left edge"},
    {{1, 8}, false, "outside the sheet's left edge"},
    {{8, 1}, true, "the sheet's top edge"},
    {{6, 6}, true, "the arrow head's left"},
    {{6, 9}, false, "beside the arrow's stem, where a downward head would be"},
};

int maxChannelDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                             std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}
}  // namespace

TEST(PDirectionIcon, EachDirectionIsTheUprightIconTurnedClockwise) {
    const QImage upright = PDirectionIcon::image(PDirectionType::d0());
    QList<QImage> seen;
    for (const PDirectionType& d : PDirectionType::values()) {
        SCOPED_TRACE(d.value());
        const QImage icon = PDirectionIcon::image(d);
        ASSERT_EQ(icon.size(), QSize(16, 16));
        for (const Probe& p : kProbes) {
            const QPoint at = turned(p.upright, d.value());
            EXPECT_EQ(qAlpha(icon.pixel(at)) > 200, p.drawn)
                << p.what << " at " << at.x() << "," << at.y();
            if (!p.drawn) {
                EXPECT_EQ(qAlpha(icon.pixel(at)), 0) << p.what;
            }
        }
        // Turning the upright picture gives the same picture, up to edge smoothing.
        const QImage expected = upright.transformed(QTransform().rotate(90 * d.value()));
        EXPECT_LE(maxChannelDifference(icon, expected), 64);
        for (const QImage& other : seen) EXPECT_NE(icon, other);
        seen.append(icon);
    }
}

TEST(PDirectionIcon, AnUnknownStoredDirectionShowsTheUprightIcon) {
    // A stored 7 turns by 3π/2 but has the icon of 0, as its asset does.
    const PDirectionType stored = PDirectionType::fromValue(7);
    EXPECT_EQ(PDirectionIcon::image(stored), PDirectionIcon::image(PDirectionType::d0()));
    EXPECT_EQ(stored.activatedIcon(), PDirectionType::d0().activatedIcon());
}

TEST(PDirectionIcon, ActivatedAndDeactivatedWidgetsShowTheSamePictureAt16) {
    for (const PDirectionType& d : PDirectionType::values()) {
        SCOPED_TRACE(d.value());
        std::unique_ptr<QWidget> on(PDirectionTypeExt::activatedWidget(d));
        std::unique_ptr<QWidget> off(PDirectionTypeExt::deactivatedWidget(d));
        EXPECT_EQ(on->size(), QSize(16, 16));
        EXPECT_EQ(on->minimumSize(), QSize(16, 16));
        EXPECT_EQ(on->maximumSize(), QSize(16, 16));
        const QImage a = on->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage b = off->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(a.size(), QSize(16, 16));
        EXPECT_EQ(a, b);
        // Drawn over the widget's background where the icon has ink, the background elsewhere.
        const QRgb background = a.pixel(0, 0);
        for (const Probe& p : kProbes) {
            const QPoint at = turned(p.upright, d.value());
            if (p.drawn) {
                EXPECT_LT(qGray(a.pixel(at)), 110) << p.what;
            } else {
                EXPECT_EQ(a.pixel(at), background) << p.what;
            }
        }
    }
}
