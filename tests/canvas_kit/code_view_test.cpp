// Codes painted on print pages and read back by zxing-cpp, the symbology rules, and the
// "Input Format Error" fallback.

#include <gtest/gtest.h>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QRegularExpression>

#include "canvas_kit/code_view.h"
#include "canvas_kit/ip_label_item.h"
#include "canvas_kit/page_renderer.h"
#include "element_model/fonts/font_size_fit.h"
#include "element_model/fonts/text_locale_fallback.h"
#include "element_model/fonts/text_paragraph.h"
#include "painter_fixtures.h"

using namespace qm::canvas;
using qm::model::CodeEncodingType;

namespace {

const bool kGuiForCodeViewTest = (qm::test::guiApp(), true);

struct SymbolCase {
    CodeEncodingType type;
    ZXing::BarcodeFormat format;
    QString input;
    QString decoded;
};

const SymbolCase kSymbols[] = {
    {CodeEncodingType::qrCode, ZXing::BarcodeFormat::QRCode,
     QString::fromUtf8("Quillmark label 标签 №7"), QString::fromUtf8("Quillmark label 标签 №7")},
    {CodeEncodingType::pdf417, ZXing::BarcodeFormat::PDF417, QStringLiteral("PDF417 label 42"),
     QStringLiteral("PDF417 label 42")},
    {CodeEncodingType::dataMatrix, ZXing::BarcodeFormat::DataMatrix, QStringLiteral("DM-0042/x"),
     QStringLiteral("DM-0042/x")},
    {CodeEncodingType::aztec, ZXing::BarcodeFormat::Aztec, QStringLiteral("Aztec 0042"),
     QStringLiteral("Aztec 0042")},
    {CodeEncodingType::code128, ZXing::BarcodeFormat::Code128, QStringLiteral("QM-128-abc"),
     QStringLiteral("QM-128-abc")},
    {CodeEncodingType::code39, ZXing::BarcodeFormat::Code39, QStringLiteral("CODE-39 TEST"),
     QStringLiteral("CODE-39 TEST")},
    {CodeEncodingType::code93, ZXing::BarcodeFormat::Code93, QStringLiteral("CODE93 x"),
     QStringLiteral("CODE93 x")},
    {CodeEncodingType::ean8, ZXing::BarcodeFormat::EAN8, QStringLiteral("1234567"),
     QStringLiteral("12345670")},
    {CodeEncodingType::ean13, ZXing::BarcodeFormat::EAN13, QStringLiteral("590123412345"),
     QStringLiteral("5901234123457")},
    {CodeEncodingType::codaBar, ZXing::BarcodeFormat::Codabar, QStringLiteral("40156"),
     QStringLiteral("40156")},
    {CodeEncodingType::upcA, ZXing::BarcodeFormat::UPCA, QStringLiteral("03600029145"),
     QStringLiteral("036000291452")},
    {CodeEncodingType::itf25, ZXing::BarcodeFormat::ITF, QStringLiteral("1234567890"),
     QStringLiteral("1234567890")},
};

// A 100 × 60 mm page with one code, printed as the printer gets it.
QImage printedPage(const qm::model::DrawAttributeItem& e, double dpmm) {
    IpLabelItem item({e}, qm::model::CanvasGeometry::rectangle(QSizeF(100, 60)));
    item.setDotsPerMm(dpmm);
    return item.previewImage();
}

std::optional<QString> decode(const QImage& page, ZXing::BarcodeFormat format) {
    const QImage g = page.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    hints.setTryHarder(true);
    const auto r = ZXing::ReadBarcode(
        {g.constBits(), g.width(), g.height(), ZXing::ImageFormat::Lum, int(g.bytesPerLine())},
        hints);
    if (!r.isValid()) return std::nullopt;
    return QString::fromStdString(r.text());
}

qm::model::DrawAttributeItem placed(CodeEncodingType type, const QString& text) {
    // PDF417 is wide; the square codes get a size typical of a label.
    const QSizeF size = type == CodeEncodingType::pdf417    ? QSizeF(40, 40)
                        : qm::model::isTwoDimensional(type) ? QSizeF(20, 20)
                                                            : QSizeF(80, 30);
    return qm::test::codeElement(type, text, QPointF(10, 10), size);
}

class PrintedCodes : public testing::TestWithParam<double> {};

TEST_P(PrintedCodes, EverySymbologyDecodesWithItsContent) {
    const double dpmm = GetParam();
    for (const auto& c : kSymbols) {
        SCOPED_TRACE(Barcode::name(c.type).toStdString());
        ASSERT_FALSE(Barcode::check(c.type, c.input))
            << Barcode::check(c.type, c.input)->toStdString();
        const QImage page = printedPage(placed(c.type, c.input), dpmm);
        ASSERT_EQ(page.size(), QSize(int(std::ceil(100 * dpmm)), int(std::ceil(60 * dpmm))));
        // Framed as a scanner would: the code with 5 mm around it. zxing's Data Matrix and
        // Aztec detectors look for a code near the middle of the picture.
        const auto e = placed(c.type, c.input);
        const QRectF frame = QRectF(e.origin, e.size).adjusted(-5, -5, 5, 5);
        auto text = decode(page.copy(QRect(int(frame.left() * dpmm), int(frame.top() * dpmm),
                                           int(frame.width() * dpmm), int(frame.height() * dpmm))),
                           c.format);
        ASSERT_TRUE(text);
        // Codabar readers may or may not hand back the start and stop characters.
        if (c.type == CodeEncodingType::codaBar)
            text = text->remove(QRegularExpression(QStringLiteral("^[A-D]|[A-D]$")));
        EXPECT_EQ(*text, c.decoded);
    }
}

INSTANTIATE_TEST_SUITE_P(DotsPerMm, PrintedCodes, testing::Values(8.0, 12.0));

TEST(CodeRules, InputsRefusedBeforeTheEncoder) {
    struct Case {
        CodeEncodingType type;
        QString text;
        bool valid;
    };
    const Case cases[] = {
        {CodeEncodingType::ean13, QStringLiteral("5901234123457"), true},
        {CodeEncodingType::ean13, QStringLiteral("5901234123458"), false},  // check digit
        {CodeEncodingType::ean13, QStringLiteral("59012341234"), false},    // 11 digits
        {CodeEncodingType::ean13, QStringLiteral("59012341234X"), false},
        {CodeEncodingType::ean8, QStringLiteral("12345670"), true},
        {CodeEncodingType::ean8, QStringLiteral("12345671"), false},
        {CodeEncodingType::ean8, QStringLiteral("123456"), false},
        {CodeEncodingType::upcA, QStringLiteral("036000291452"), true},
        {CodeEncodingType::upcA, QStringLiteral("036000291453"), false},
        {CodeEncodingType::itf25, QStringLiteral("1234"), true},
        {CodeEncodingType::itf25, QStringLiteral("123"), false},  // odd length
        {CodeEncodingType::itf25, QStringLiteral("12A4"), false},
        {CodeEncodingType::code39, QStringLiteral("ABC-12"), true},
        {CodeEncodingType::code39, QStringLiteral("abc"), false},
        {CodeEncodingType::code128, QString::fromUtf8("é"), false},
        {CodeEncodingType::codaBar, QStringLiteral("A123B"), true},
        {CodeEncodingType::codaBar, QStringLiteral("12X3"), false},
        {CodeEncodingType::qrCode, QString(), false},
        {CodeEncodingType::qrCode, QString::fromUtf8("ünïcode"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(!Barcode::check(c.type, c.text).has_value(), c.valid);
        if (!c.valid) {
            EXPECT_THROW(Barcode::encode(c.type, c.text), BarcodeError);
        }
    }
}

TEST(CodeRules, FallbackTextOfInvalidInputs) {
    struct Case {
        CodeEncodingType type;
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {CodeEncodingType::itf25, QStringLiteral("12A"), QStringLiteral("1200")},
        {CodeEncodingType::ean13, QStringLiteral("59012341234X"), QStringLiteral("590123412340")},
        {CodeEncodingType::ean13, QStringLiteral("12"), QStringLiteral("120000000000")},
        {CodeEncodingType::ean8, QStringLiteral("123456789"), QStringLiteral("1234567")},
        {CodeEncodingType::code128, QString(), QStringLiteral("123456")},
        {CodeEncodingType::upcA, QStringLiteral("A1"), QStringLiteral("01")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fallbackCodeText(c.type, c.text), c.shown) << c.text.toStdString();
}

int redPixels(const QImage& image) {
    int n = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            if (c.alpha() > 200 && c.red() > 200 && c.green() < 120 && c.blue() < 120) ++n;
        }
    return n;
}

TEST(CodeFallback, InvalidTextShowsTheBadgeOverTheFallbackCode) {
    const auto bad = placed(CodeEncodingType::ean13, QStringLiteral("59012341234X"));
    const auto geometry = qm::model::CanvasGeometry::rectangle(QSizeF(100, 60));
    // On the canvas the badge is red.
    const QImage canvas = CanvasToImageWidget::render(CaptureDataItem::save({bad}, geometry, 8));
    EXPECT_GT(redPixels(canvas), 200);
    // For print it is white with black text, and the code under it is the digits' code.
    const QImage printed = printedPage(bad, 8);
    EXPECT_EQ(redPixels(CanvasToImageWidget::render(CaptureDataItem::print({bad}, geometry, 0, 8))),
              0);
    EXPECT_EQ(decode(printed, ZXing::BarcodeFormat::EAN13), QStringLiteral("5901234123402"));
    // A valid text has no badge.
    const auto good = placed(CodeEncodingType::ean13, QStringLiteral("590123412345"));
    EXPECT_EQ(redPixels(CanvasToImageWidget::render(CaptureDataItem::save({good}, geometry, 8))),
              0);
}

TEST(CodeFallback, EmptyTextShowsThePlaceholderWithoutBadge) {
    auto e = placed(CodeEncodingType::code128, QString());
    e.textItem->content = QString();
    e.editType = qm::model::EditType::twoCode;  // no placeholder of its own
    e.codeItem->barCodeType = CodeEncodingType::code128;
    EXPECT_EQ(codeElementText(e), QStringLiteral("Double Click Edit"));
    auto one = placed(CodeEncodingType::code128, QString());
    const auto geometry = qm::model::CanvasGeometry::rectangle(QSizeF(100, 60));
    EXPECT_EQ(redPixels(CanvasToImageWidget::render(CaptureDataItem::save({one}, geometry, 8))), 0);
    EXPECT_EQ(decode(printedPage(one, 8), ZXing::BarcodeFormat::Code128), QStringLiteral("123456"));
}

TEST(CodeView, TextPositionsTopAndBottomDrawAlike) {
    auto top = placed(CodeEncodingType::code128, QStringLiteral("ABC123"));
    auto bottom = top;
    top.codeItem->textPosition = qm::model::PTextPosition::top;
    const auto geometry = qm::model::CanvasGeometry::rectangle(QSizeF(100, 60));
    EXPECT_EQ(CanvasToImageWidget::render(CaptureDataItem::save({top}, geometry, 8)),
              CanvasToImageWidget::render(CaptureDataItem::save({bottom}, geometry, 8)));
    // Without text the bars reach the bottom of the box.
    auto none = top;
    none.codeItem->textPosition = qm::model::PTextPosition::none;
    const QImage withText = printedPage(top, 8), without = printedPage(none, 8);
    const QRect lowBand(80, 8 * 39, 640, 8);  // just above the element's lower edge
    EXPECT_GT(qm::test::darkPixels(without, lowBand),
              qm::test::darkPixels(withText, lowBand) + 500);
}

TEST(CodeView, UnboundedBarcodeSizes) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(BarcodePainter::computeSize(inf, inf), QSizeF(200, 100));
    EXPECT_EQ(BarcodePainter::computeSize(inf, 30), QSizeF(60, 30));
    EXPECT_EQ(BarcodePainter::computeSize(50, inf), QSizeF(50, 25));
}

TEST(CodeView, MatricesAreCachedByContent) {
    const auto a = Barcode::encode(CodeEncodingType::qrCode, QStringLiteral("cache me"));
    const auto b = Barcode::encode(CodeEncodingType::qrCode, QStringLiteral("cache me"));
    const auto c = Barcode::encode(CodeEncodingType::dataMatrix, QStringLiteral("cache me"));
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
}

}  // namespace

namespace {

// Columns of a one-line text painted into an image: where ink starts and ends.
std::pair<int, int> inkSpan(const QImage& img, const QRect& band) {
    int first = -1, last = -1;
    for (int x = band.left(); x <= band.right(); ++x)
        for (int y = band.top(); y <= band.bottom(); ++y)
            if (qGray(img.pixel(x, y)) < 128) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST(CodeView, JustifiedTextSpansTheWholeWidth) {
    // A 60 mm code with a 4 mm readable text under it, painted at 10 px/mm.
    QImage img(700, 300, QImage::Format_ARGB32);
    auto paintAligned = [&](qm::model::CodeTextAlignment a) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.scale(10, 10);
        p.translate(5, 2);
        BarcodePainter bp{QStringLiteral("ABC"),
                          CodeEncodingType::code128,
                          true,
                          qm::test::painterStyle(4),
                          0,
                          a};
        bp.paint(p, QSizeF(60, 25));
        p.end();
        return inkSpan(img, QRect(40, 10 * (2 + 21) + 5, 620, 30));
    };
    const auto justified = paintAligned(qm::model::CodeTextAlignment::justify);
    EXPECT_LE(justified.first, 52);    // first glyph at the left edge (x 50 px)
    EXPECT_GE(justified.second, 645);  // last glyph ends at the right edge (x 650 px)
    const auto centred = paintAligned(qm::model::CodeTextAlignment::center);
    EXPECT_GT(centred.first, 250);
    EXPECT_LT(centred.second, 450);
    const auto left = paintAligned(qm::model::CodeTextAlignment::left);
    EXPECT_LE(left.first, 52);
    EXPECT_LT(left.second, 200);
}

TEST(CodeView, TwoDimensionalCodesAreSquareAndFitted) {
    // A 2-D element of 20.7 × 20.2: drawn as a 20 × 20 drawing scaled to fit and centred.
    auto e = qm::test::codeElement(CodeEncodingType::qrCode, QStringLiteral("fit"), QPointF(0, 0),
                                   QSizeF(20.7, 20.2));
    const auto geometry = qm::model::CanvasGeometry::rectangle(QSizeF(20.7, 20.2));
    const QImage img = CanvasToImageWidget::render(CaptureDataItem::print({e}, geometry, 0, 10));
    int left = img.width(), right = -1, top = img.height(), bottom = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_EQ(right - left, bottom - top);  // square
    EXPECT_NEAR(bottom - top + 1, 202, 2);  // fills the height
    EXPECT_NEAR(left, (207 - 202) / 2, 2);  // centred across
    // The stand-alone view draws the same symbol without text.
    const BarcodeWidget qr{QStringLiteral("sign-in 42")};
    EXPECT_EQ(qr.dataBytes(), QByteArray("sign-in 42"));
    QImage view(200, 200, QImage::Format_ARGB32);
    view.fill(Qt::white);
    QPainter p(&view);
    qr.paint(p, QSizeF(200, 200));
    p.end();
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    QImage framed(260, 260, QImage::Format_Grayscale8);
    framed.fill(255);
    QPainter fp(&framed);
    fp.drawImage(30, 30, view);
    fp.end();
    const auto r = ZXing::ReadBarcode({framed.constBits(), framed.width(), framed.height(),
                                       ZXing::ImageFormat::Lum, int(framed.bytesPerLine())},
                                      hints);
    ASSERT_TRUE(r.isValid());
    EXPECT_EQ(r.text(), "sign-in 42");
}

}  // namespace

namespace {

// First and last image rows holding dark pixels inside the rows [top, bottom); none: (-1, -1).
std::pair<int, int> inkRows(const QImage& image, int top, int bottom) {
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    int first = -1, last = -1;
    for (int y = std::max(top, 0); y < std::min(bottom, g.height()); ++y) {
        const uchar* row = g.constScanLine(y);
        for (int x = 0; x < g.width(); ++x) {
            if (row[x] < 128) {
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

}  // namespace

// The text under the bars is drawn whole inside the element's box whatever the language's
// fonts: its ink is as tall as the same text drawn without a box, and ends inside the box.
// The element keeps the program's default style (no family of its own), so glyphs come from
// the fonts the system picks for its language; CTest runs this once per system language
// (FC_LANG), as a Thai system's face sets the baseline lower than the band.
TEST(CodeView, TextUnderTheBarsIsWholeInsideTheBoxInEveryLocale) {
    qm::test::guiApp();
    const QLocale oldLocale;
    constexpr double kScale = 20;  // pixels per millimetre
    for (const char* name : {"en", "th", "ar", "ja"}) {
        const QLocale locale{QString::fromUtf8(name)};
        QLocale::setDefault(locale);
        for (const double fontSize : {2.0, 3.0, 4.5}) {
            auto e = qm::test::codeElement(CodeEncodingType::code128, QStringLiteral("123456"),
                                           QPointF(0, 0), QSizeF(40, 15));
            auto style = qm::model::TextStyle::defaultStyle();
            style.fontSize = fontSize;
            e.textItem->textStyle = style;
            e = qm::model::withLocaleFallback(e, qm::model::UiContext{locale});
            const QString at =
                QStringLiteral("%1 at %2").arg(QString::fromUtf8(name)).arg(fontSize);

            QImage box(int(e.size.width() * kScale), int(e.size.height() * kScale),
                       QImage::Format_RGB32);
            box.fill(Qt::white);
            {
                QPainter p(&box);
                p.scale(kScale, kScale);
                ShowCodeWidget::paint(p, e, ShowItemType::print);
            }
            // The same text alone on a roomy page: the ink it has when nothing cuts it.
            auto alone = qm::model::TextParagraph::layout(
                QStringLiteral("123456"), e.textItem->textStyle, fontSize, std::nullopt,
                qm::model::TextAlign::left, std::numeric_limits<double>::infinity());
            QImage free(int((alone.longestLine() + 4) * kScale), int((alone.height() + 4) * kScale),
                        QImage::Format_RGB32);
            free.fill(Qt::white);
            {
                QPainter p(&free);
                p.scale(kScale, kScale);
                alone.paint(p, QPointF(2, 2));
            }
            const auto [freeTop, freeBottom] = inkRows(free, 0, free.height());
            ASSERT_GE(freeTop, 0) << at.toStdString();

            // The text's band: below the bars, which end where the band and padding begin.
            const double padding = qm::model::KELTextItemDyCode::fontPadding(*e.textItem).bottom();
            const double band = fontSize + qm::model::KELTextItemDyCode::textFontSpace(*e.textItem);
            const int barsEnd = int(std::ceil((e.size.height() - padding - band) * kScale));
            const auto [top, bottom] = inkRows(box, barsEnd + 1, box.height());
            ASSERT_GE(top, 0) << at.toStdString() << ": no text under the bars";
            EXPECT_LT(bottom, box.height() - 1) << at.toStdString() << ": ink reaches the edge";
            EXPECT_NEAR(bottom - top, freeBottom - freeTop, 2)
                << at.toStdString() << ": text cut, " << (bottom - top) << " of "
                << (freeBottom - freeTop) << " rows";
        }
    }
    QLocale::setDefault(oldLocale);
}
