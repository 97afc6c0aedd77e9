// The roads by which a PDF page is drawn again at a printer's dots, each apart: which road a
// page takes, each road's drawing of one page of bars and a ramp, the two roads of a rectangle
// drawn finer agreeing, and the covering of pieces on the picture pool, never on threads
// started for one label.

#include "pages/image/pdf_reprint_roads.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <opencv2/core.hpp>
#include <set>
#include <thread>

#include "pages/image/pdf_page_reprint.h"
#include "ribbonjet/dithers/codec/picture_jobs.h"
#include "ribbonjet/dithers/pdf/pdf_fixtures.h"
#include "support/await_task.h"
#include "support/black_runs.h"
#include "support/widget_app.h"

namespace qm::pages {
// Named, not anonymous: the tests of this executable are compiled in batches.
namespace pdf_roads_test {

using qm::test::blackRuns;

namespace fx = rj::dithers::test_support;
using reprint::BoxDrawing;
using reprint::ImportMeasure;
using reprint::Road;

const bool kAppForPdfRoadsTest = (qm::test::widgetApp(), true);

using qm::test::awaitValue;

// Bars of 2, 3 and 4 twelfths of a millimetre with gaps as wide across the top half of a
// 50 x 30 mm page, a ramp from black to white across the bottom half.
bool writeBarsAndRamp(const QString& file) {
    return fx::writePdf(file, {{QPageSize(QSizeF(50, 30), QPageSize::Millimeter), [](QPainter& p) {
                                    double x = 0;
                                    for (int i = 0; x < 50; ++i) {
                                        const double w = (2 + i % 3) / 12.0;
                                        p.fillRect(fx::mm(x, 0, std::min(w, 50 - x), 15),
                                                   Qt::black);
                                        x += 2 * w;
                                    }
                                    const QRectF ramp = fx::mm(0, 15, 50, 15);
                                    QLinearGradient g(ramp.topLeft(), ramp.topRight());
                                    g.setColorAt(0, Qt::black);
                                    g.setColorAt(1, Qt::white);
                                    p.fillRect(ramp, g);
                                }}});
}

// The whole page shown on a 50 x 30 mm label at 12 dots a millimetre.
ImportMeasure wholePage() {
    ImportMeasure m;
    m.prepared = QSize(591, 354);
    m.targetMm = QSizeF(50, 30);
    m.dots = QSize(600, 360);
    m.shown = QRectF(0, 0, 1, 1);
    return m;
}

// Where the black runs along one row start and end.
std::vector<int> blackEdges(const cv::Mat& m, int row) {
    std::vector<int> edges;
    bool dark = false;
    for (int x = 0; x <= m.cols; ++x) {
        const bool d = x < m.cols && m.at<std::uint8_t>(row, x) < 128;
        if (d != dark) edges.push_back(x);
        dark = d;
    }
    return edges;
}

class PdfReprintRoadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath("bars.pdf");
        ASSERT_TRUE(writeBarsAndRamp(file));
    }
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }
    std::unique_ptr<rj::dithers::PdfUtils> engine() {
        return std::make_unique<rj::dithers::PdfUtils>(
            file, [](int) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    }
    void close(rj::dithers::PdfUtils& pdf) { EXPECT_TRUE(qm::test::runToEnd(pdf.dispose())); }
    QTemporaryDir dir;
    QString file;
};

// Which road: a plain cut label within the engine's bounds alone; a plain page as drawn, as
// fine both ways, in pieces; a white border or a turn finer each way apart, in pieces, eight
// times past 600 dpi and sixteen below; a page whose shown rectangle is not known near its dots.
TEST(PdfReprintRoadChoice, FollowsThePageAndItsSettings) {
    PdfPageOrigin whole;
    whole.pagePixels = QSize(591, 354);
    PdfPageOrigin cut = whole;
    cut.part = QRectF(0.1, 0.2, 0.3, 0.4);
    ImportMeasure turned = wholePage();
    turned.turned = true;
    turned.dots = QSize(360, 600);
    turned.transposed = true;
    ImportMeasure unknown = wholePage();
    unknown.shown = QRectF();
    const struct {
        const char* name;
        PdfPageOrigin origin;
        bool bordered;
        double dotsPerMm;
        ImportMeasure m;
        Road::Kind kind;
        int finer;
        bool down;
    } rows[] = {
        {"plain page at 12", whole, false, 12, wholePage(), Road::boxInPieces, 8, false},
        {"plain page at 600 dpi", whole, false, 600 / 25.4, wholePage(), Road::boxInPieces, 8,
         false},
        {"plain cut label", cut, false, 12, wholePage(), Road::cutLabel, 1, false},
        {"white border at 12", whole, true, 12, wholePage(), Road::boxInPieces, 16, true},
        {"white border at 600 dpi", whole, true, 600 / 25.4, wholePage(), Road::boxInPieces, 8,
         true},
        {"turned", whole, false, 12, turned, Road::boxInPieces, 16, true},
        {"shown part not known", whole, true, 12, unknown, Road::pageNear, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ImportMeasure m = row.m;
        if (row.dotsPerMm > 16) m.dots = QSize(1181, 709);
        const QSize draw = pdfPageDrawSize(row.origin, row.bordered, m.prepared, m.dots, m.turned);
        const Road road = reprint::chooseRoad(row.origin, row.bordered, row.dotsPerMm, m, draw);
        EXPECT_EQ(road.kind, row.kind);
        if (row.kind == Road::cutLabel || row.kind == Road::pageNear) continue;
        EXPECT_EQ(road.finer, row.finer);
        ASSERT_TRUE(road.across);
        EXPECT_EQ(road.down.has_value(), row.down);
        const QSize box = m.transposed ? m.dots.transposed() : m.dots;
        EXPECT_EQ(road.across->part.size(),
                  row.down ? QSize(box.width() * row.finer, box.height()) : box * row.finer);
        if (road.down) {
            EXPECT_EQ(road.down->part.size(), QSize(box.width(), box.height() * row.finer));
        }
    }
}

// Drawn whole as fine both ways and shown as drawn, the page comes out at its dots with every
// bar of whole dots as wide as drawn and the ramp grey.
TEST_F(PdfReprintRoadsTest, TheWholeRectangleAsDrawnKeepsItsBars) {
    const ImportMeasure m = wholePage();
    const auto across = reprint::boxDrawing(m, 8, 8);
    ASSERT_TRUE(across);
    auto pdf = engine();
    const cv::Mat label =
        awaitValue(reprint::drawBoxWhole(*pdf, 0, m, *across, std::nullopt, 8, {}));
    close(*pdf);
    ASSERT_EQ(label.cols, 600);
    ASSERT_EQ(label.rows, 360);
    const std::vector<int> runs = blackRuns(label, 90);
    ASSERT_GE(runs.size(), 90u);
    for (std::size_t i = 0; i < runs.size() - 1; ++i)
        EXPECT_EQ(runs[i], 2 + int(i % 3)) << "bar " << i;
    const double ramp = cv::mean(label.rowRange(240, 300))[0];
    EXPECT_GT(ramp, 60);
    EXPECT_LT(ramp, 200);
}

// Pieces are drawn finer only where the finer pixels could all be black and white: near an
// edge or grey with paper within two dots, or a gap narrower than a dot between ink. Grey beside
// ink or grey (a shaded page, a picture) keeps its mean at any fineness and is not drawn again.
TEST(PdfReprintPieces, DrawnFinerOnlyNearPaper) {
    constexpr uchar kInk = 0, kPaper = 255, kShade = 150, kEdge = 100;
    struct Row {
        const char* name;
        uchar field;
        std::vector<std::pair<int, uchar>> dots;  // a dot at x and its grey, on the field
        bool drawnFiner;
    };
    const Row rows[] = {
        {"paper alone", kPaper, {}, false},
        {"ink alone", kInk, {}, false},
        {"a shade alone", kShade, {}, false},
        {"a bar on paper", kPaper, {{100, kInk}, {101, kInk}, {102, kInk}}, true},
        {"a bar's edge in a dot on paper", kPaper, {{100, kInk}, {101, kEdge}}, true},
        {"a hairline on paper", kPaper, {{100, kEdge}}, true},
        {"a bar on a shade", kShade, {{100, kInk}, {101, kInk}, {102, kEdge}}, false},
        {"shades side by side", kShade, {{100, kEdge}, {101, kEdge}, {102, 200}}, false},
        {"a gap narrower than a dot in ink",
         kShade,
         {{98, kInk}, {99, kInk}, {100, kEdge}, {101, kInk}, {102, kInk}},
         true},
        {"paper two dots from a shade", kShade, {{100, kEdge}, {102, kPaper}}, true},
        {"paper far from a grey dot", kShade, {{100, kEdge}, {140, kPaper}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cv::Mat dots(40, 256, CV_8UC1, cv::Scalar(row.field));
        for (const auto& [x, grey] : row.dots) dots.col(x).setTo(grey);
        const std::vector<reprint::PiecePlan> plans = reprint::piecesToDraw(dots, 8);
        const auto decided = [&plans](int x) {
            return std::any_of(plans.begin(), plans.end(),
                               [x](const auto& p) { return p.from <= x && x < p.to; });
        };
        // A field of one tone has edges only at the rectangle's sides, beyond which is paper.
        const bool sides = row.field != kPaper;
        EXPECT_EQ(decided(100), row.drawnFiner);
        EXPECT_EQ(decided(0), sides);
        EXPECT_EQ(decided(255), sides);
        EXPECT_FALSE(decided(50));
        EXPECT_FALSE(decided(180));
        for (const auto& p : plans) {
            EXPECT_EQ(p.row, 0);
            EXPECT_EQ(p.rows, 40);
            EXPECT_EQ(p.firstDot, std::max(0, p.from - 1));
            EXPECT_EQ(p.lastDot, std::min(256, p.to + 1));
        }
    }
}

// Shown as drawn, a page is drawn finer at every dot with anything but bare paper within two
// dots, ink just beyond the shown rectangle included, and not far out on bare paper; pieces do
// not overlap and each is within the engine's bounds finer. A page busy everywhere still comes
// in a few dozen pieces.
TEST(PdfReprintPieces, AsDrawnFinerAwayFromBarePaper) {
    constexpr int k = 8;
    const QRect box(3, 3, 1200, 700);
    cv::Mat dots(706, 1206, CV_8UC1, cv::Scalar(255));
    dots(cv::Rect(100, 100, 30, 400)).setTo(0);  // a bar
    dots.at<uchar>(600, 900) = 254;              // a trace of grey
    dots.at<uchar>(300, 1) = 0;                  // ink beyond the box's left side
    const std::vector<QRect> pieces = reprint::piecesAsDrawn(dots, box, k);
    cv::Mat covered(box.height(), box.width(), CV_8UC1, cv::Scalar(0));
    for (const QRect& p : pieces) {
        ASSERT_TRUE(QRect(QPoint(0, 0), box.size()).contains(p));
        EXPECT_LE(std::max(p.width(), p.height()) * k, 7680);
        EXPECT_LE(double(p.width()) * p.height() * k * k, 16e6);
        cv::Mat at = covered(cv::Rect(p.x(), p.y(), p.width(), p.height()));
        EXPECT_EQ(cv::countNonZero(at), 0) << "pieces overlap";
        at.setTo(1);
    }
    // Around each mark, two dots out (in the box's dots, 3 less than the page's).
    const auto all = [&covered](QRect r) {
        return cv::countNonZero(covered(cv::Rect(r.x(), r.y(), r.width(), r.height()))) ==
               r.width() * r.height();
    };
    EXPECT_TRUE(all(QRect(95, 95, 34, 404)));
    EXPECT_TRUE(all(QRect(895, 595, 5, 5)));
    EXPECT_TRUE(all(QRect(0, 295, 1, 5)));
    EXPECT_EQ(covered.at<uchar>(50, 50), 0);
    EXPECT_EQ(covered.at<uchar>(300, 600), 0);
    EXPECT_EQ(covered.at<uchar>(650, 1150), 0);

    cv::Mat busy(706, 1206, CV_8UC1);
    cv::randu(busy, 0, 256);
    const std::vector<QRect> many = reprint::piecesAsDrawn(busy, box, k);
    EXPECT_LE(many.size(), 64u);
    int area = 0;
    for (const QRect& p : many) area += p.width() * p.height();
    EXPECT_EQ(area, box.width() * box.height());
}

// Finer each way apart, the road of pieces (finer only where the page has edges or grey) gives
// the dots the road drawing the whole rectangle finer gives.
TEST_F(PdfReprintRoadsTest, PiecesGiveTheDotsOfTheWholeFinerDrawing) {
    const ImportMeasure m = wholePage();
    for (const int k : {16, 4}) {
        SCOPED_TRACE(k);
        const auto across = reprint::boxDrawing(m, k, 1);
        const auto down = reprint::boxDrawing(m, 1, k);
        ASSERT_TRUE(across && down);
        auto pdf = engine();
        const cv::Mat pieces =
            awaitValue(reprint::drawBoxInPieces(*pdf, 0, m, *across, *down, k, {}));
        const cv::Mat whole = awaitValue(reprint::drawBoxWhole(*pdf, 0, m, *across, *down, k, {}));
        close(*pdf);
        ASSERT_EQ(pieces.size(), cv::Size(600, 360));
        ASSERT_EQ(whole.size(), pieces.size());
        ASSERT_EQ(whole.type(), pieces.type());
        // The bars alike, each edge within a dot (each piece is its own call to the engine,
        // whose scale of a part follows the part's width to a fraction of a pixel); the ramp's
        // grey within a level or two (its pieces are shaded apart).
        for (const int row : {10, 90, 170}) {
            const std::vector<int> a = blackEdges(pieces, row);
            const std::vector<int> b = blackEdges(whole, row);
            ASSERT_EQ(a.size(), b.size()) << "row " << row;
            for (std::size_t i = 0; i < a.size(); ++i)
                EXPECT_LE(std::abs(a[i] - b[i]), 1) << "row " << row << ", edge " << i;
        }
        EXPECT_LE(cv::countNonZero(pieces.rowRange(0, 180) != whole.rowRange(0, 180)),
                  600 * 180 / 50);
        cv::Mat rampDiff;
        cv::absdiff(pieces.rowRange(180, 360), whole.rowRange(180, 360), rampDiff);
        EXPECT_LT(cv::mean(rampDiff)[0], 2.0);
        EXPECT_EQ(cv::countNonZero(rampDiff > 16), 0);
        const std::vector<int> runs = blackRuns(pieces, 90);
        ASSERT_GE(runs.size(), 90u);
        for (std::size_t i = 0; i < runs.size() - 1; ++i)
            EXPECT_LE(std::abs(runs[i] - (2 + int(i % 3))), 1) << "bar " << i;
    }
}

// 50 x 30 mm pages with white border, each a kind of ink a plain page may carry: bars with
// gaps narrower than a dot between black rectangles that touch, type, diagonal strokes and
// rings, hairline frames, shading everywhere with lines over it, a grid of fine lines.
bool writeAsDrawnPages(const QString& file) {
    const QPageSize size(QSizeF(50, 30), QPageSize::Millimeter);
    std::vector<fx::FixturePage> pages;
    pages.push_back({size, [](QPainter& p) {
                         // Gaps of 0.01 to 0.1 mm between black rectangles.
                         double x = 4;
                         for (int i = 0; x < 44; ++i) {
                             const double w = 0.25 + 0.07 * (i % 5);
                             p.fillRect(fx::mm(x, 4, w, 22), Qt::black);
                             x += w + 0.01 * (1 + i % 10);
                         }
                     }});
    pages.push_back({size, [](QPainter& p) {
                         QFont font(QStringLiteral("DejaVu Sans"));
                         font.setPixelSize(int(3 * fx::kUnitsPerMm));
                         p.setFont(font);
                         p.drawText(fx::mm(3, 3, 44, 24), Qt::TextWordWrap,
                                    QStringLiteral("SKU 4711-X ship to: Quay 9, 0412 Port\n"
                                                   "LOT 2026/12 qty 144 wt 3.25 kg"));
                     }});
    pages.push_back({size, [](QPainter& p) {
                         p.setRenderHint(QPainter::Antialiasing);
                         p.setPen(QPen(Qt::black, 0.15 * fx::kUnitsPerMm));
                         for (double d = -20; d < 50; d += 1.3)
                             p.drawLine(fx::mm(d, 3, 0, 0).topLeft(),
                                        fx::mm(d + 24, 27, 0, 0).topLeft());
                         p.setPen(QPen(Qt::black, 0.3 * fx::kUnitsPerMm));
                         for (double r = 2; r < 12; r += 1.7)
                             p.drawEllipse(fx::mm(25 - r, 15 - r, 2 * r, 2 * r));
                     }});
    pages.push_back({size, [](QPainter& p) {
                         for (const double w : {0.05, 0.08, 0.1, 0.15}) {
                             const double at = 2 + 40 * w;
                             p.setPen(QPen(Qt::black, w * fx::kUnitsPerMm));
                             p.drawRect(fx::mm(at, at, 50 - 2 * at, 30 - 2 * at));
                         }
                     }});
    pages.push_back(
        {size, [](QPainter& p) {
             QRadialGradient shade(fx::mm(25, 15, 0, 0).topLeft(), 20 * fx::kUnitsPerMm);
             shade.setColorAt(0, QColor(230, 230, 230));
             shade.setColorAt(0.5, QColor(90, 90, 90));
             shade.setColorAt(1, QColor(170, 170, 170));
             p.fillRect(fx::mm(2, 2, 46, 26), shade);
             p.setPen(QPen(Qt::black, 0.15 * fx::kUnitsPerMm));
             for (double d = 2; d < 48; d += 1.1)
                 p.drawLine(fx::mm(d, 2, 0, 0).topLeft(), fx::mm(d, 28, 0, 0).topLeft());
         }});
    pages.push_back({size, [](QPainter& p) {
                         for (double x = 3.3; x < 47; x += 0.6)
                             p.fillRect(fx::mm(x, 3, 0.2, 24), Qt::black);
                         for (double y = 3.3; y < 27; y += 0.6)
                             p.fillRect(fx::mm(3, y, 44, 0.2), Qt::black);
                     }});
    return fx::writePdf(file, pages);
}

// A page shown as drawn gives, drawn finer only away from bare paper, the dots its whole
// drawing as fine both ways gives: each kind of page at every resolution.
TEST_F(PdfReprintRoadsTest, APageAsDrawnInPiecesIsItsWholeDrawing) {
    const QString pagesFile = dir.filePath("as drawn.pdf");
    ASSERT_TRUE(writeAsDrawnPages(pagesFile));
    const char* kinds[] = {"bars with fine gaps", "type",    "strokes and rings",
                           "hairline frames",     "shading", "grid"};
    PdfPageOrigin origin = PdfPageOrigin::of(pagesFile, 0, QSize(591, 354), nullptr);
    rj::dithers::PdfUtils pdf(
        pagesFile, [](int) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    for (const double dotsPerMm : {200 / 25.4, 8.0, 300 / 25.4, 12.0, 600 / 25.4}) {
        ImportMeasure m = wholePage();
        m.dots = QSize(int(std::lround(50 * dotsPerMm)), int(std::lround(30 * dotsPerMm)));
        const Road road = reprint::chooseRoad(origin, false, dotsPerMm, m, m.dots);
        ASSERT_EQ(road.kind, Road::boxInPieces) << dotsPerMm;
        ASSERT_FALSE(road.down);
        for (int page = 0; page < int(std::size(kinds)); ++page) {
            SCOPED_TRACE(testing::Message() << kinds[page] << " at " << dotsPerMm << "/mm");
            const cv::Mat pieces = awaitValue(
                reprint::drawBoxInPieces(pdf, page, m, *road.across, std::nullopt, road.finer, {}));
            const cv::Mat whole = awaitValue(
                reprint::drawBoxWhole(pdf, page, m, *road.across, std::nullopt, road.finer, {}));
            ASSERT_EQ(pieces.size(), cv::Size(m.dots.width(), m.dots.height()));
            ASSERT_EQ(whole.size(), pieces.size());
            ASSERT_EQ(whole.type(), pieces.type());
            // Each piece is a clip of its own, where the engine's smoothing may round a level
            // of grey the other way: a grey dot may move by a level, and very rarely that tips
            // a dot's mix of dark and grey.
            cv::Mat diff;
            cv::absdiff(pieces, whole, diff);
            const int grey = cv::countNonZero((whole > 0) & (whole < 255));
            EXPECT_LE(cv::countNonZero(diff > 1), grey / 10000);
            EXPECT_LE(cv::countNonZero(diff), grey / 20);
            // Upright rectangles alone are not smoothed: the same dot for dot.
            if (page == 0 || page == 5) {
                EXPECT_EQ(cv::countNonZero(diff), 0);
            }
            EXPECT_GT(cv::countNonZero(whole < 128), 0) << "nothing drawn";
        }
    }
    close(pdf);
}

// A cut label comes out at its dots, centred on its ink; a page beyond the engine's bounds at
// the size it was drawn, in colour, for the workbench's preparation.
TEST_F(PdfReprintRoadsTest, ACutLabelAndAPageNearItsDots) {
    PdfPageOrigin origin = PdfPageOrigin::of(file, 0, QSize(591, 354), nullptr);
    origin.part = QRectF(0, 0, 0.5, 0.5);  // a bar quarter of the page
    const QSize cut(300, 180);
    const QSize draw = pdfPageDrawSize(origin, false, QSize(295, 177), cut, false);
    EXPECT_EQ(draw, QSize(600, 360));
    auto pdf = engine();
    const reprint::CutLabel label = awaitValue(reprint::drawCutLabel(*pdf, origin, draw, cut));
    const cv::Mat page = awaitValue(reprint::drawPageNear(*pdf, 0, QSize(600, 360)));
    close(*pdf);
    EXPECT_EQ(label.label.size(), cv::Size(300, 180));
    EXPECT_LE(label.drawn.width(), draw.width());
    // The bars reach across the label; the label holds no ramp.
    EXPECT_GE(blackRuns(label.label, 90).size(), 40u);
    EXPECT_EQ(page.size(), cv::Size(600, 360));
    EXPECT_EQ(page.channels(), 3);
}

// The set of this process's threads.
std::set<long> threadIds() {
    std::set<long> ids;
    for (const QString& name :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ids.insert(name.toLong());
    return ids;
}

// Labels drawn one after another cover their pieces on the picture pool: no thread is started
// for a label, so however many labels are drawn, the threads ever seen beyond those before stay
// within the picture pool's own.
TEST_F(PdfReprintRoadsTest, LabelsStartNoThreadsOfTheirOwn) {
    const ImportMeasure m = wholePage();
    const auto across = reprint::boxDrawing(m, 16, 1);
    const auto down = reprint::boxDrawing(m, 1, 16);
    ASSERT_TRUE(across && down);
    auto pdf = engine();
    // The pools started once.
    awaitValue(reprint::drawBoxInPieces(*pdf, 0, m, *across, *down, 16, {}));
    const std::set<long> before = threadIds();
    std::set<long> seen;
    std::atomic<bool> done = false;
    std::atomic<long> watcher = 0;
    std::thread watch([&] {
        watcher = long(::syscall(SYS_gettid));
        while (!done) {
            const std::set<long> now = threadIds();
            seen.insert(now.begin(), now.end());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    constexpr int kLabels = 8;
    for (int i = 0; i < kLabels; ++i)
        awaitValue(reprint::drawBoxInPieces(*pdf, 0, m, *across, *down, 16, {}));
    done = true;
    watch.join();
    close(*pdf);
    seen.erase(watcher);
    std::vector<long> started;
    std::set_difference(seen.begin(), seen.end(), before.begin(), before.end(),
                        std::back_inserter(started));
    EXPECT_LE(int(started.size()), rj::dithers::picturePool().maxThreadCount())
        << started.size() << " threads started for " << kLabels << " labels";
}

}  // namespace pdf_roads_test
}  // namespace qm::pages
