// The pictures' one memory bound: what the window shows and the whole pictures of print pages
// and thumbnails are kept together within what the decodings running leave of 1 GB, and one
// paint asks for at most half of it, so that a label of many large drawings comes to rest.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>

#include "canvas_kit/element_painter.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "support/await_task.h"
#include "support/gui_app.h"

using namespace qm::canvas;
using qm::model::DrawAttributeItem;

namespace {

const bool kGuiForBudgetTest = (qm::test::guiApp(), true);

constexpr double kOneGb = 1000.0 * 1000 * 1000;

QColor budgetColour(int i) {
    return QColor::fromHsv((i * 37) % 360, 255, 200);
}

// A drawing of one colour, shown as a material: drawn as large as the window shows it.
DrawAttributeItem drawing(int i, const char* tag) {
    DrawAttributeItem e;
    e.id = QStringLiteral("drawing-%1").arg(i);
    e.editType = qm::model::EditType::decal;
    e.origin = QPointF(i * 0.9, 0);
    e.size = QSizeF(40, 40);
    qm::model::KELMaterialItem m;
    m.format = qm::model::KELMaterialFormat::svg;
    m.svgOriginalBytes = QStringLiteral(
                             "<svg xmlns='http://www.w3.org/2000/svg' width='10' "
                             "height='10'><rect width='10' height='10' fill='%1'/>"
                             "<!-- %2 --></svg>")
                             .arg(budgetColour(i).name(), QString::fromLatin1(tag))
                             .toUtf8();
    e.materialItem = m;
    return e;
}

// Paints as the canvas does (10 device pixels a millimetre times ten: each drawing asks for
// its largest kept size) until a paint starts no decoding and none is told done; the number
// of paints, or `most` when the window never rests.
int paintUntilRest(const QList<DrawAttributeItem>& list, QImage& canvas, int most) {
    bool told = false;
    const int listener = addPictureShownListener([&] { told = true; });
    int paints = 0;
    while (paints < most) {
        const auto before = shownPictureCounts().started;
        canvas.fill(Qt::white);
        {
            QPainter p(&canvas);
            p.scale(100, 100);
            const ShownPicturesScope shown;
            for (const auto& e : list) CanvasCaseItemWidget::paint(p, e, ShowItemType::canvas);
        }
        ++paints;
        EXPECT_LE(shownPictureCounts().keptBytes, keptPicturesBudget());
        if (shownPictureCounts().started == before && !told) break;
        told = false;
        if (!qm::test::pumpUntil([] { return shownPictureCounts().decoding == 0; })) break;
    }
    removePictureShownListener(listener);
    return paints;
}

TEST(PictureBudget, TheBoundIsStatedOnceAndHoldsTheDecodingsToo) {
    EXPECT_LE(
        double(keptPicturesBudget()) + double(rj::dithers::PictureCodec::kConcurrentDecodingBytes),
        kOneGb);
    // Room for several of the largest shown pictures.
    EXPECT_GE(keptPicturesBudget(), 4u * 4096 * 4096 * 4);
}

// Ten drawings each shown 4000 pixels large ask for 640 MiB together, more than the kept
// pictures may hold: one paint keeps the first ones at their size and the rest smaller, so
// every drawing shows and the window rests. Were every one asked for at its full size, each
// decoding would push out another the same paint draws, and the window would never rest.
TEST(PictureBudget, APaintOfMoreThanTheBudgetDrawsEveryPictureAndRests) {
    QList<DrawAttributeItem> list;
    for (int i = 0; i < 10; ++i) list << drawing(i, "per paint");
    QImage canvas(1000, 200, QImage::Format_ARGB32_Premultiplied);
    const int paints = paintUntilRest(list, canvas, 30);
    EXPECT_LT(paints, 30) << "the window never rested";
    // Each drawing shows in its own strip, where the next one does not cover it.
    for (int i = 0; i < 10; ++i) {
        const QColor got = canvas.pixelColor(i * 90 + 45, 100);
        const QColor want = budgetColour(i);
        EXPECT_NEAR(got.red(), want.red(), 8) << i;
        EXPECT_NEAR(got.green(), want.green(), 8) << i;
        EXPECT_NEAR(got.blue(), want.blue(), 8) << i;
    }
    EXPECT_LE(shownPictureCounts().keptBytes, keptPicturesBudget());
    EXPECT_LE(rj::dithers::PictureCodec::decodingBytesPeak(),
              rj::dithers::PictureCodec::kConcurrentDecodingBytes);
}

QByteArray largePng(int i) {
    QImage image(4096, 4096, QImage::Format_RGB32);
    image.fill(budgetColour(i));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 80);
    return bytes;
}

// Whole pictures (as print pages and thumbnails decode them) and the window's pictures fill
// one budget: together they never weigh more than it, and the newest of each stay.
TEST(PictureBudget, WholeAndShownPicturesShareOneBudget) {
    std::vector<QByteArray> whole;
    for (int i = 0; i < 8; ++i) {
        whole.push_back(largePng(100 + i));
        const QImage decoded = decodedPicture(whole.back());
        ASSERT_EQ(decoded.size(), QSize(4096, 4096));
        EXPECT_LE(shownPictureCounts().keptBytes, keptPicturesBudget()) << i;
    }
    // 512 MiB of whole pictures asked for: some went, so they all fit.
    EXPECT_GT(shownPictureCounts().keptBytes, keptPicturesBudget() / 2);

    QList<DrawAttributeItem> list;
    for (int i = 0; i < 6; ++i) list << drawing(i, "shared");
    QImage canvas(1000, 200, QImage::Format_ARGB32_Premultiplied);
    EXPECT_LT(paintUntilRest(list, canvas, 30), 30);
    EXPECT_LE(shownPictureCounts().keptBytes, keptPicturesBudget());
    const QColor first = canvas.pixelColor(45, 100);
    EXPECT_NEAR(first.red(), budgetColour(0).red(), 8);

    // The newest whole picture is still kept beside them: inside a window's paint it is drawn
    // at once, without a decoding.
    const auto started = shownPictureCounts().started;
    {
        const ShownPicturesScope shown;
        EXPECT_FALSE(decodedPicture(whole.back()).isNull());
    }
    EXPECT_EQ(shownPictureCounts().started, started);
    EXPECT_LE(shownPictureCounts().keptBytes, keptPicturesBudget());
}

}  // namespace
