// Pages painted on several threads at once, beside the window's own paint: what the threads
// share (outlines, codes, pictures, drawings, fonts and text widths) draws the same dots as a
// page painted alone.

#include <gtest/gtest.h>

#include <QPainter>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "canvas_kit/ip_label_item.h"
#include "canvas_kit/shape_painter.h"
#include "painter_fixtures.h"
#include "support/layout_pictures.h"

using namespace qm::canvas;
using qm::model::CanvasGeometry;
using qm::model::DrawAttributeItem;
using qm::model::EditType;

namespace {

// The application is created during static initialisation, before the test starts its threads.
const bool kGuiForPaintThreadsTest = (qm::test::guiApp(), true);

// Elements carry pictures as encoded file bytes, so the images drawn here are turned into PNG
// first.
QByteArray pngOf(const QImage& image) {
    return qm::test::pictures::encoded(image, "png");
}

// A grey ramp with a dark square: the dither makes both dots and white of it.
QImage rampPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Grey runs from 0 in the first column to 255 in the last: for w = 48, x = 47 gives 47
            // × 255 / 47. The max avoids dividing by zero when the picture is one column wide.
            const int v = (x * 255) / std::max(1, w - 1);
            image.setPixel(x, y, qRgb(v, v, v));
        }
    QPainter p(&image);
    // For 120 × 80 this fills columns 15 to 44 and rows 20 to 59, where the ramp alone would be
    // dark grey to mid grey.
    p.fillRect(w / 8, h / 4, w / 4, h / 2, Qt::black);
    return image;
}

// The element is taken by value, so the caller's own copy keeps its place and size.
DrawAttributeItem at(DrawAttributeItem e, QPointF origin, QSizeF size) {
    e.origin = origin;
    e.size = size;
    return e;
}

DrawAttributeItem material(EditType kind, qm::model::KELMaterialFormat format, QByteArray bytes,
                           QPointF origin, QSizeF size) {
    DrawAttributeItem e;
    e.id = QStringLiteral("material-%1").arg(origin.x());
    e.editType = kind;
    e.color = qm::Color::black();
    qm::model::KELMaterialItem m;
    m.format = format;
    // The bytes go into this field for both formats, the png ramp included; format says how they
    // are to be read.
    m.svgOriginalBytes = bytes;
    e.materialItem = m;
    return at(e, origin, size);
}

// A picture dithered from its source at the page's dots, or drawn from its stored dots alone.
DrawAttributeItem picture(const QImage& image, bool fromSource, QPointF origin, QSizeF size) {
    DrawAttributeItem e;
    e.id = QStringLiteral("picture-%1").arg(origin.x());
    e.editType = EditType::picture;
    const rj::models::RjFileImage file{pngOf(image), image.width(), image.height(),
                                       rj::models::RjFileImageType::png};
    qm::model::KELPictureItem p;
    // Only one side is filled. With the source set there are no stored dots to draw, and with
    // stored dots alone there is no source to dither.
    if (fromSource)
        p.imageModel.originImageModel = p.imageModel.editImageModel = file;
    else
        p.imageModel.afterDitherImageModel = file;
    e.pictureItem = p;
    return at(e, origin, size);
}

// More distinct dashed outlines than the outline cache keeps, of every outline kind, so that
// every paint builds them again while the other threads build and draw the same ones.
std::vector<DrawAttributeItem> dashedOutlines(int count) {
    using qm::model::ShapeType;
    const ShapeType kinds[] = {ShapeType::rectangle, ShapeType::roundedRectangle,
                               ShapeType::ellipse, ShapeType::triangle, ShapeType::line};
    std::vector<DrawAttributeItem> out;
    for (int i = 0; i < count; ++i) {
        // Ten outlines fill a row, and the integer division picks the row: i = 37 is column 7 of
        // row 3, at (69.2, 17.6). Steps of 9.6 and 5.2 leave gaps between boxes of 8.4 × 4.4.
        const QPointF origin(2 + (i % 10) * 9.6, 2 + (i / 10) * 5.2);
        // A pattern of its own for each: no other test paints it, so none is kept yet.
        const QString dashes =
            QStringLiteral("%1,%2").arg(0.61 + i * 0.0137, 0, 'f', 4).arg(0.33 + (i % 7) * 0.021);
        // The dash length alone tells the patterns apart, and four decimals keep the step of
        // 0.0137: i = 0 gives 0.6100, i = 1 gives 0.6237.
        auto e = qm::test::shapeElement(kinds[i % 5], origin, QSizeF(8.4, 4.4),
                                        0.25 + (i % 3) * 0.1, dashes);
        e.id = QStringLiteral("dashed-%1").arg(i);
        if (e.shapeItem->shapeType == ShapeType::roundedRectangle) e.shapeItem->roundedCorner = 1;
        out.push_back(e);
    }
    return out;
}

// A label of every kind of element the page renderer draws.
qm::model::DrawList everyKindLabel() {
    using qm::model::CodeEncodingType;
    using qm::model::ShapeType;
    qm::model::DrawList items;
    // The cache drops the least recently used entry. One thread painting more patterns than it
    // holds, in the same order each time, finds every one already dropped, so the extra 16 keep
    // the building going.
    const int outlines = int(ShapePainter::kDashCacheCapacity) + 16;
    for (auto& e : dashedOutlines(outlines)) items.push_back(e);
    // Eight rows of outlines end at y 42.8 (2 + 7 × 5.2 + 4.4). A ninth, from i = 80 on, would
    // reach 48 and run into the elements that start here.
    const double top = 46;
    items.push_back(
        qm::test::textElement(QStringLiteral("Every kind 0.5"), {2, top}, {40, 6}, 3.5));
    auto reversed = qm::test::textElement(QStringLiteral("Reversed Ag"), {2, top + 7}, {30, 6}, 3);
    reversed.reverseWrite = true;
    items.push_back(reversed);
    auto turned = qm::test::textElement(QStringLiteral("Turned"), {34, top + 7}, {16, 5}, 2.5);
    turned.angle = 30;
    items.push_back(turned);
    items.push_back(qm::test::codeElement(CodeEncodingType::code128, QStringLiteral("QM-4242"),
                                          {2, top + 14}, {30, 10}));
    // Twelve digits are given; the thirteenth digit of an EAN-13 is a check digit computed from
    // them.
    items.push_back(qm::test::codeElement(CodeEncodingType::ean13, QStringLiteral("590123412345"),
                                          {2, top + 25}, {30, 8}));
    items.push_back(qm::test::codeElement(CodeEncodingType::qrCode,
                                          QStringLiteral("https://ex.org/threads"), {34, top + 14},
                                          {10, 10}));
    items.push_back(qm::test::codeElement(CodeEncodingType::dataMatrix, QStringLiteral("DM 42"),
                                          {34, top + 25}, {8, 8}));
    items.push_back(qm::test::codeElement(CodeEncodingType::pdf417, QStringLiteral("PDF 417"),
                                          {46, top + 14}, {16, 8}));

    auto serial = qm::test::textElement(QString(), {46, top}, {16, 5}, 3);
    // textElement builds the id from the text, so the empty serial number and date would both be
    // called "text-" without ids of their own.
    serial.id = QStringLiteral("serial");
    serial.editType = EditType::serialNumber;
    serial.serialNumberItem = qm::model::KELSerialNumberItem{
        .prefixStr = QStringLiteral("N-"), .startNumber = QStringLiteral("0007"), .interval = 3};
    items.push_back(serial);
    auto date = qm::test::textElement(QString(), {46, top + 7}, {24, 5}, 2.5);
    date.id = QStringLiteral("date");
    date.editType = EditType::date;
    // A fixed moment keeps the shown date the same in every paint; the current time could change
    // between two pages and make their dots differ.
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    date.dateItem = qm::model::KELDateItem{.ymdDateTime = qm::DateTime::fromQDateTime(when),
                                           .hmsDateTime = qm::DateTime::fromQDateTime(when)};
    items.push_back(date);

    items.push_back(qm::test::shapeElement(ShapeType::ellipse, {64, top}, {10, 6}, 0.4));
    items.push_back(qm::test::shapeElement(ShapeType::triangle, {76, top}, {10, 6}, 0.4));
    items.push_back(qm::test::shapeElement(ShapeType::line, {64, top + 7}, {22, 2}, 0.3));
    // No dashes are passed, so this frame around the whole label is a solid outline.
    items.push_back(qm::test::shapeElement(ShapeType::rectangle, {1, 1}, {98, 78}, 0.3));

    // The circle brings its own dash pattern, which belongs to the drawing and not to a shape
    // element.
    const QByteArray svg(
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 20' width='40' height='20'>"
        "<rect x='1' y='1' width='18' height='18' fill='black'/>"
        "<circle cx='30' cy='10' r='8' fill='none' stroke='black' stroke-width='2'"
        " stroke-dasharray='3 2'/></svg>");
    items.push_back(material(EditType::decal, qm::model::KELMaterialFormat::svg, svg,
                             {64, top + 11}, {20, 10}));
    items.push_back(material(EditType::border, qm::model::KELMaterialFormat::png,
                             pngOf(rampPicture(40, 20)), {64, top + 22}, {20, 10}));
    items.push_back(picture(rampPicture(120, 80), true, {86, top + 11}, {12, 8}));
    items.push_back(picture(rampPicture(48, 32), false, {86, top + 22}, {12, 8}));
    return items;
}

// The page as a print job paints it: on the calling thread, from a copy of the elements.
QImage paintPage(const qm::model::DrawList& items, const CanvasGeometry& geometry, double dpmm) {
    // Each call builds its own item, so rounds and threads have no page object in common and meet
    // only in what the painting code shares.
    IpLabelItem page(items, geometry);
    page.setDotsPerMm(dpmm);
    return page.previewImage();
}

int differingDots(const QImage& a, const QImage& b) {
    // A different size or format gives -1, which fails the comparison with 0 and keeps the loop
    // from reading outside the smaller image.
    if (a.size() != b.size() || a.format() != b.format()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

int blackDots(const QImage& page) {
    int n = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) n += qGray(page.pixel(x, y)) < 128;
    return n;
}

TEST(PaintThreads, ALabelPaintedOnSeveralThreadsAtOnceEqualsOnePaint) {
    const qm::model::DrawList items = everyKindLabel();
    const auto geometry = CanvasGeometry::rectangle(QSizeF(100, 80));
    constexpr int kThreads = 4;
    constexpr int kRounds = 3;
    // 11.811 dots a mm is 300 dots an inch. Unlike 8, it puts most edges between whole dots.
    for (const double dpmm : {8.0, 11.811}) {
        SCOPED_TRACE(dpmm);
        // The reference is painted before any other thread exists.
        const QImage alone = paintPage(items, geometry, dpmm);
        ASSERT_FALSE(alone.isNull());
        // Every part of the label leaves its ink.
        const int ink = blackDots(alone);
        ASSERT_GT(ink, 20000);
        // The regions hold the dashed outlines, the two bar codes, the two materials and the two
        // pictures. An element kind that stopped drawing would otherwise go unnoticed, since all
        // pages would lack it alike.
        for (const QRectF mm : {QRectF(2, 2, 96, 42), QRectF(2, 60, 30, 19), QRectF(64, 57, 20, 20),
                                QRectF(86, 57, 12, 19)}) {
            // A QRect made from two points includes both: at 8 dots a mm the bar code region
            // covers columns 16 to 256 and rows 480 to 632.
            const QRect dots(QPoint(int(mm.left() * dpmm), int(mm.top() * dpmm)),
                             QPoint(int(mm.right() * dpmm), int(mm.bottom() * dpmm)));
            EXPECT_GT(blackDots(alone.copy(dots)), 500) << mm.x() << "," << mm.y();
        }

        std::atomic<int> ready = 0;
        // Both vectors get their full length before the threads start. Each thread then writes
        // only to its own slot, so no lock is needed and nothing is moved under another thread.
        std::vector<std::vector<QImage>> pages(kThreads);
        std::vector<std::string> errors(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop goes on changing it. The rest is captured by
            // reference and must outlive the threads, which the join below ensures.
            threads.emplace_back([&, t] {
                // All start together, so that they build and draw the same outlines at once.
                ++ready;
                while (ready.load() < kThreads + 1) std::this_thread::yield();
                // An exception that leaves a thread's function ends the whole process, so its
                // message is kept and checked after the join.
                try {
                    for (int r = 0; r < kRounds; ++r)
                        pages[std::size_t(t)].push_back(paintPage(items, geometry, dpmm));
                } catch (const std::exception& e) {
                    errors[std::size_t(t)] = e.what();
                }
            });
        }
        // The window's thread paints the same label meanwhile.
        ++ready;
        while (ready.load() < kThreads + 1) std::this_thread::yield();
        std::vector<QImage> window;
        for (int r = 0; r < kRounds; ++r) window.push_back(paintPage(items, geometry, dpmm));
        // The pages and errors may be read only after the join, when the workers have finished
        // writing them.
        for (auto& thread : threads) thread.join();

        for (int t = 0; t < kThreads; ++t) {
            SCOPED_TRACE(t);
            // The message is checked first, so a thread that threw shows its reason before the
            // missing pages stop the test.
            EXPECT_EQ(errors[std::size_t(t)], "");
            ASSERT_EQ(pages[std::size_t(t)].size(), std::size_t(kRounds));
            for (const QImage& page : pages[std::size_t(t)])
                EXPECT_EQ(differingDots(page, alone), 0);
        }
        for (const QImage& page : window) EXPECT_EQ(differingDots(page, alone), 0);
    }
}

}  // namespace
