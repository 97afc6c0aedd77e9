// Materials, pictures and the kind dispatch drawn on pages; the print item's threshold.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <limits>

#include "canvas_kit/element_painter.h"
#include "canvas_kit/ip_label_item.h"
#include "canvas_kit/lru_cache.h"
#include "canvas_kit/page_renderer.h"
#include "painter_fixtures.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "support/layout_pictures.h"
#include "support/svg_gzip.h"

using namespace qm::canvas;
using qm::model::CanvasGeometry;
using qm::model::DrawAttributeItem;
using qm::model::EditType;

namespace {

const bool kGuiForElementViewsTest = (qm::test::guiApp(), true);

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Left half black, right half white.
QImage halves(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h, Qt::black);
    return img;
}

DrawAttributeItem material(EditType kind, qm::model::KELMaterialFormat format,
                           std::optional<QByteArray> bytes) {
    DrawAttributeItem e;
    e.id = QStringLiteral("material");
    e.editType = kind;
    e.origin = QPointF(10, 5);
    e.size = QSizeF(20, 10);
    qm::model::KELMaterialItem m;
    m.format = format;
    m.svgOriginalBytes = bytes;
    e.materialItem = m;
    return e;
}

DrawAttributeItem picture(std::optional<QByteArray> dithered,
                          std::optional<QByteArray> source = std::nullopt) {
    DrawAttributeItem e;
    e.id = QStringLiteral("picture");
    e.editType = EditType::picture;
    e.origin = QPointF(10, 5);
    e.size = QSizeF(20, 10);
    qm::model::KELPictureItem p;
    if (dithered) p.imageModel.afterDitherImageModel = rj::models::RjFileImage{*dithered, 4, 2};
    if (source) p.imageModel.editImageModel = rj::models::RjFileImage{*source, 4, 2};
    e.pictureItem = p;
    return e;
}

// Dark pixels in the left and right halves of the element's box at 10 px/mm.
std::pair<int, int> inkHalves(const QImage& page) {
    return {qm::test::darkPixels(page, QRect(102, 52, 96, 96)),
            qm::test::darkPixels(page, QRect(202, 52, 96, 96))};
}

QImage saved(const DrawAttributeItem& e) {
    QImage img = CanvasToImageWidget::render(
        CaptureDataItem::save({e}, CanvasGeometry::rectangle(QSizeF(40, 20)), 10));
    QImage white(img.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    QPainter p(&white);
    p.drawImage(0, 0, img);
    return white;
}

TEST(ElementViews, MaterialsAndPicturesFillTheirBoxStretched) {
    const QByteArray svg(
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 2 1' width='2' height='1'>"
        "<rect x='0' y='0' width='1' height='1' fill='black'/></svg>");
    const QByteArray halvesPng = png(halves(4, 2));
    struct Case {
        const char* name;
        DrawAttributeItem element;
        bool drawn;
    };
    const Case cases[] = {
        {"svg decal", material(EditType::decal, qm::model::KELMaterialFormat::svg, svg), true},
        {"svg border", material(EditType::border, qm::model::KELMaterialFormat::svg, svg), true},
        {"png material", material(EditType::decal, qm::model::KELMaterialFormat::png, halvesPng),
         true},
        {"material not fetched", material(EditType::decal, qm::model::KELMaterialFormat::svg, {}),
         false},
        {"material of bad bytes",
         material(EditType::decal, qm::model::KELMaterialFormat::svg, QByteArray("<svg")), false},
        {"compressed svg decal",
         material(EditType::decal, qm::model::KELMaterialFormat::svg, qm::test::gzipped(svg)),
         true},
        // 64 MB of drawing in 64 KB: refused before the renderer inflates it.
        {"compressed svg beyond the bound",
         material(EditType::decal, qm::model::KELMaterialFormat::svg, qm::test::svgBomb(64)),
         false},
        {"compressed svg named a png",
         material(EditType::decal, qm::model::KELMaterialFormat::png, qm::test::svgBomb(64)),
         false},
        {"dithered picture", picture(halvesPng), true},
        {"picture without dither result", picture(std::nullopt), false},
        {"picture of bad bytes", picture(QByteArray("not a picture")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [left, right] = inkHalves(saved(c.element));
        if (c.drawn) {
            EXPECT_GT(left, 96 * 96 * 9 / 10);  // the black half covers the left of the box
            EXPECT_LT(right, 96 * 96 / 10);
        } else {
            EXPECT_EQ(left + right, 0);
        }
    }
}

// A template's picture is decoded for the editor, the preview and the print with what its
// decoding holds counted: the layouts that hold more than 4 bytes a pixel are refused (not
// drawn) from their headers, the same pictures small are drawn. A photo beyond the limit as
// stored is drawn from a smaller reading, as print takes it.
TEST(ElementViews, PicturesBeyondTheLimitByTheirLayoutAreNotDecoded) {
    namespace pics = qm::test::pictures;
    auto cases = pics::layoutsOf8000();
    cases.push_back(
        {"16-bit RGBA PNG 5000 x 5000", pics::pngDeclaring(pics::rgba16Picture(), 5000, 5000)});
    for (const auto& c : cases) {
        const QImage image = qm::canvas::decodedPicture(c.bytes);
        if (std::string(c.name) == "YCbCr JPEG") {
            EXPECT_EQ(image.size(), QSize(4096, 4096));
        } else {
            EXPECT_TRUE(image.isNull()) << c.name;
        }
    }
    EXPECT_EQ(qm::canvas::decodedPicture(pics::pngDeclaring(pics::rgba16Picture(), 2, 2)).size(),
              QSize(2, 2));
    EXPECT_EQ(qm::canvas::decodedPicture(pics::rle8Bmp(64, 64)).size(), QSize(64, 64));
    EXPECT_EQ(qm::canvas::decodedPicture(pics::tinyGif(64, 64)).size(), QSize(64, 64));
    EXPECT_EQ(qm::canvas::decodedPicture(pics::encoded(pics::colourPicture(), "jpeg")).size(),
              QSize(16, 16));
}

// Decoded pictures are kept by their bytes as well as their count: a template of many
// pictures, each within the picture limit, keeps only what fits the limit together.
TEST(ElementViews, PictureCacheKeepsTheNewestWithinItsWeight) {
    struct IntHash {
        std::size_t operator()(int k) const { return std::size_t(k); }
    };
    auto weigh = [](const std::size_t& v) { return v; };
    LruCache<int, std::size_t, IntHash> cache(4, 100, weigh);
    cache.put(1, 40);
    cache.put(2, 40);
    EXPECT_EQ(cache.weight(), 80u);
    cache.put(3, 40);  // past the weight: the oldest goes
    EXPECT_FALSE(cache.get(1));
    EXPECT_TRUE(cache.get(2));
    EXPECT_EQ(cache.weight(), 80u);
    cache.put(3, 10);  // replaced: its old weight no longer counts
    EXPECT_EQ(cache.weight(), 50u);
    cache.put(4, 500);  // heavier than the whole weight: kept alone
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.get(4));
    EXPECT_EQ(cache.weight(), 500u);
    // Without a weight, the count alone.
    LruCache<int, std::size_t, IntHash> counted(2);
    for (int k = 0; k < 5; ++k) counted.put(k, 1000);
    EXPECT_EQ(counted.size(), 2u);
}

// A key that equals not even itself (a NaN width, a NaN size in a layout's key) is never kept:
// the index holds one entry for each entry kept, however many such puts come, and the keys
// that do equal themselves are kept and found as before.
TEST(ElementViews, CacheKeysThatEqualNothingAreNotKept) {
    struct SizeKey {
        double width;
        int size;
        bool operator==(const SizeKey&) const = default;
    };
    struct SizeKeyHash {
        std::size_t operator()(const SizeKey& k) const {
            return std::hash<double>()(k.width) ^ std::size_t(k.size);
        }
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const std::size_t capacity : {std::size_t(1), std::size_t(64), SIZE_MAX}) {
        SCOPED_TRACE(capacity);
        LruCache<SizeKey, int, SizeKeyHash> cache(capacity);
        cache.put({10, 1}, 1);
        for (int i = 0; i < 20000; ++i) {
            cache.put({nan, i % 7}, i);
            cache.put({-nan, i % 7}, i);
        }
        cache.put({20, 2}, 2);
        EXPECT_EQ(cache.indexed(), cache.size());
        EXPECT_LE(cache.size(), std::min<std::size_t>(capacity, 2));
        EXPECT_FALSE(cache.get({nan, 1}));
        EXPECT_EQ(cache.get({20, 2}), 2);
        if (capacity > 1) {
            EXPECT_EQ(cache.get({10, 1}), 1);
        }
        // Eviction takes the index entry along with its entry.
        for (int i = 0; i < 1000; ++i) cache.put({double(i), i}, i);
        EXPECT_EQ(cache.indexed(), cache.size());
        EXPECT_EQ(cache.size(), std::min<std::size_t>(capacity, 1002));
    }
    struct DoubleHash {
        std::size_t operator()(double k) const { return std::hash<double>()(k); }
    };
    LruCache<double, int, DoubleHash> widths(8);
    widths.put(nan, 1);
    widths.put(std::numeric_limits<double>::infinity(), 2);
    EXPECT_EQ(widths.size(), 1u);
    EXPECT_FALSE(widths.get(nan));
    EXPECT_EQ(widths.get(std::numeric_limits<double>::infinity()), 2);
}

TEST(ElementViews, KindsWithoutTheirPayloadsDrawNothing) {
    auto code = qm::test::codeElement(qm::model::CodeEncodingType::qrCode, QStringLiteral("x"),
                                      QPointF(10, 5), QSizeF(10, 10));
    code.textItem.reset();
    auto date = qm::test::textElement(QStringLiteral("2026"), QPointF(10, 5), QSizeF(20, 10), 5);
    date.editType = EditType::date;  // no date payload
    auto hidden = qm::test::textElement(QStringLiteral("HIDE"), QPointF(10, 5), QSizeF(20, 10), 5);
    hidden.isShow = false;
    auto box =
        qm::test::shapeElement(qm::model::ShapeType::rectangle, QPointF(10, 5), QSizeF(20, 10), 2);
    box.editType = EditType::multipleBox;
    for (const auto& e : {code, date, hidden, box}) {
        const QImage img = saved(e);
        EXPECT_EQ(qm::test::darkPixels(img, img.rect()), 0) << e.id.toStdString();
    }
    // A text element without its text payload is a text view of nothing.
    auto text = qm::test::textElement(QStringLiteral("x"), QPointF(10, 5), QSizeF(20, 10), 5);
    text.textItem.reset();
    EXPECT_EQ(qm::test::darkPixels(saved(text), saved(text).rect()), 0);
}

TEST(IpLabelItem, ThresholdAndPageCache) {
    // A grey of 128 prints black, 129 prints white.
    QImage grey(2, 1, QImage::Format_RGB32);
    grey.setPixel(0, 0, qRgb(128, 128, 128));
    grey.setPixel(1, 0, qRgb(129, 129, 129));
    const QImage t = thresholdImage(grey);
    EXPECT_EQ(qGray(t.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(t.pixel(1, 0)), 255);
    // Away from the stored result's resolution the picture is dithered again from its source,
    // at the page's resolution: its left half black, its right half white.
    QImage stale(4, 2, QImage::Format_RGB32);
    stale.fill(Qt::black);
    IpLabelItem item({picture(png(stale), png(halves(4, 2)))},
                     CanvasGeometry::rectangle(QSizeF(40, 20)));
    item.setDotsPerMm(10);
    const QImage page = item.previewImage();
    EXPECT_EQ(page.size(), QSize(400, 200));
    const auto [left, right] = inkHalves(page);
    EXPECT_GT(left, 96 * 96 * 9 / 10);
    EXPECT_EQ(right, 0);
    EXPECT_EQ(QImage::fromData(item.previewPng()).size(), QSize(400, 200));
    item.setPage(0);  // none reads as 0: the cache stays
    EXPECT_EQ(item.previewImage().constBits(), page.constBits());
    item.setPage(1);
    EXPECT_NE(item.previewImage().constBits(), page.constBits());
}

// A white picture over or under other elements: its white dots leave the page alone, so every
// dot of a rectangle drawn before it (under) or after it (over) still prints, whether the
// picture comes from its stored result (12 dots/mm) or from its source (any other).
TEST(IpLabelItem, PicturesOnlyDarkenThePage) {
    const CanvasGeometry page = CanvasGeometry::rectangle(QSizeF(40, 20));
    QImage white(240, 120, QImage::Format_RGB32);
    white.fill(Qt::white);
    DrawAttributeItem pic = picture(png(white), png(white));
    const auto under =
        qm::test::shapeElement(qm::model::ShapeType::rectangle, QPointF(12, 6), QSizeF(8, 6), 1);
    const auto over =
        qm::test::shapeElement(qm::model::ShapeType::rectangle, QPointF(21, 7), QSizeF(8, 6), 1);
    for (int dpmm : {12, 8}) {
        SCOPED_TRACE(dpmm);
        IpLabelItem bare({under, over}, page);
        bare.setDotsPerMm(dpmm);
        IpLabelItem covered({under, pic, over}, page);
        covered.setDotsPerMm(dpmm);
        const QImage expected = bare.previewImage();
        const QImage got = covered.previewImage();
        ASSERT_GT(qm::test::darkPixels(expected, expected.rect()), 0);
        EXPECT_EQ(got, expected);
    }
}

// At a resolution other than the stored result's, the printed picture is its source dithered
// at that resolution with its own algorithm, pasted at whole dots; a picture without a stored
// result at 12 dots/mm is dithered from its source too.
TEST(IpLabelItem, PicturesAreDitheredFromTheirSourceAtThePagesResolution) {
    QImage source(50, 25, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const int v = (x * 5 + y * 3 + (x * y) % 7 * 9) % 256;
            source.setPixel(x, y, qRgb(v, v, v));
        }
    }
    QImage black(240, 120, QImage::Format_RGB32);
    black.fill(Qt::black);
    struct Case {
        int dpmm;
        bool stored;
    };
    for (const Case c : {Case{8, true}, Case{10, true}, Case{12, false}}) {
        SCOPED_TRACE(c.dpmm);
        IpLabelItem item(
            {picture(c.stored ? std::optional(png(black)) : std::nullopt, png(source))},
            CanvasGeometry::rectangle(QSizeF(40, 20)));
        item.setDotsPerMm(c.dpmm);
        const QImage got = item.previewImage().convertToFormat(QImage::Format_Grayscale8);
        const cv::Mat want = rj::dithers::StandardDither(128)
                                 .ditherImageBytes(png(source), QSizeF(20, 10), c.dpmm)
                                 .mat();
        ASSERT_EQ(want.cols, 20 * c.dpmm);
        ASSERT_EQ(want.rows, 10 * c.dpmm);
        int differing = 0;
        for (int y = 0; y < want.rows; ++y) {
            for (int x = 0; x < want.cols; ++x) {
                const int dot = qGray(got.pixel(10 * c.dpmm + x, 5 * c.dpmm + y));
                if ((dot < 128) != (want.at<std::uint8_t>(y, x) < 128)) ++differing;
            }
        }
        EXPECT_EQ(differing, 0);
        // Nothing outside the picture's box.
        EXPECT_EQ(qm::test::darkPixels(got, QRect(0, 0, 10 * c.dpmm, 20 * c.dpmm)), 0);
    }
}

// Every depth the picture reader accepts prints, at each head's resolution and at the stored
// result's: the picture's dark left half black, its right half white, nothing outside its box.
TEST(IpLabelItem, EveryPictureDepthPrintsAtEveryResolution) {
    struct Depth {
        QImage::Format format;
        int bitDepth;   // as the PNG header says
        int colorType;  // 0 grey, 2 colour, 3 palette, 6 colour with alpha
        const char* name;
    };
    const Depth depths[] = {
        {QImage::Format_Grayscale8, 8, 0, "8-bit grey"},
        {QImage::Format_Grayscale16, 16, 0, "16-bit grey"},
        {QImage::Format_RGB888, 8, 2, "colour"},
        {QImage::Format_ARGB32, 8, 6, "colour with alpha"},
        {QImage::Format_RGBA64, 16, 6, "16-bit colour with alpha"},
        {QImage::Format_Indexed8, 8, 3, "palette"},
    };
    for (const Depth& d : depths) {
        SCOPED_TRACE(d.name);
        // A dark grey rather than black: a 16-bit grey held against 8-bit levels prints white.
        QImage grey(40, 20, QImage::Format_RGB32);
        grey.fill(Qt::white);
        QPainter(&grey).fillRect(0, 0, 20, 20, QColor(100, 100, 100));
        const QImage source = grey.convertToFormat(d.format);
        const QByteArray bytes = png(source);
        ASSERT_GT(bytes.size(), 26);
        ASSERT_EQ(int(std::uint8_t(bytes[24])), d.bitDepth);
        ASSERT_EQ(int(std::uint8_t(bytes[25])), d.colorType);
        for (const int dpmm : {8, 12, 24}) {
            SCOPED_TRACE(dpmm);
            IpLabelItem item({picture(std::nullopt, bytes)},
                             CanvasGeometry::rectangle(QSizeF(40, 20)));
            item.setDotsPerMm(dpmm);
            const QImage page = item.previewImage();
            const int box = 10 * dpmm;  // the picture is 20 x 10 mm at (10, 5)
            const QRect left(10 * dpmm + 1, 5 * dpmm + 1, box - 2, box - 2);
            EXPECT_GT(qm::test::darkPixels(page, left), left.width() * left.height() * 9 / 10);
            EXPECT_EQ(qm::test::darkPixels(page, QRect(20 * dpmm + 1, 5 * dpmm, box - 2, box)), 0);
            EXPECT_EQ(qm::test::darkPixels(page, page.rect()),
                      qm::test::darkPixels(page, QRect(10 * dpmm, 5 * dpmm, 2 * box, box)));
        }
    }
}

// A template from elsewhere whose stored result was made for another box: at the stored
// result's resolution the picture is made again for the element's box (from its source, else
// its stored dots scaled), never pasted at its own size past the box.
TEST(IpLabelItem, AStoredResultOfAnotherSizeIsFittedToTheBox) {
    QImage wide(160, 72, QImage::Format_RGB32);  // 13.3 mm at 12 dots/mm
    wide.fill(Qt::black);
    for (const bool withSource : {true, false}) {
        SCOPED_TRACE(withSource ? "with its source" : "stored dots alone");
        DrawAttributeItem e =
            picture(png(wide), withSource ? std::optional(png(halves(40, 20))) : std::nullopt);
        e.size = QSizeF(9, 6);  // 108 x 72 dots
        IpLabelItem item({e}, CanvasGeometry::rectangle(QSizeF(40, 20)));
        item.setDotsPerMm(12);
        const QImage page = item.previewImage();
        const QRect box(120, 60, 108, 72);
        EXPECT_EQ(qm::test::darkPixels(page, page.rect()), qm::test::darkPixels(page, box));
        const int leftHalf = qm::test::darkPixels(page, QRect(120, 60, 54, 72));
        EXPECT_GT(leftHalf, 54 * 72 * 9 / 10);
        EXPECT_EQ(qm::test::darkPixels(page, QRect(174, 60, 54, 72)) > 0, !withSource);
    }
}

}  // namespace
