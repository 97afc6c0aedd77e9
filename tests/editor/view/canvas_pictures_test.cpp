// Pictures and drawings in a shown editor tab: however many the label holds, and however large,
// the canvas draws every one of them and then rests; a closed tab's decodings are dropped.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QTest>
#include <QUuid>

#include "canvas_kit/element_painter.h"
#include "editor/view/canvas_manager.h"
#include "editor/view/canvas_view.h"
#include "editor/view/edit_main_screen.h"
#include "element_model/canvas/canvas_state.h"
#include "support/await_task.h"
#include "support/picture_pool_gate.h"
#include "support/widget_app.h"

using namespace qm::editor;
using qm::model::DrawAttributeItem;
using qm::model::EditType;

namespace {

const bool kAppForCanvasPicturesTest = (qm::test::widgetApp(), true);

// A colour of its own for each picture, far from white and from its neighbours.
QColor colourOf(int i) {
    return QColor::fromHsv((i * 37) % 360, 255, 80 + (i * 53) % 160);
}

QByteArray png(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray svg(QColor colour) {
    return QStringLiteral(
               "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'>"
               "<rect width='20' height='20' fill='%1'/></svg>")
        .arg(colour.name())
        .toUtf8();
}

enum class Kind { picture, drawing };

DrawAttributeItem element(Kind kind, int i, QRectF box, const QByteArray& bytes) {
    DrawAttributeItem e;
    e.id = QStringLiteral("e%1").arg(i);
    e.origin = box.topLeft();
    e.size = box.size();
    if (kind == Kind::picture) {
        e.editType = EditType::picture;
        qm::model::KELPictureItem picture;
        picture.imageModel.afterDitherImageModel = rj::models::RjFileImage{.fileBytes = bytes};
        e.pictureItem = picture;
    } else {
        e.editType = EditType::decal;
        qm::model::KELMaterialItem material;
        material.imagePath = QStringLiteral("https://cdn.invalid/%1.svg").arg(i);
        material.typeId = 1;
        material.format = qm::model::KELMaterialFormat::svg;
        material.svgOriginalBytes = bytes;
        e.materialItem = material;
    }
    return e;
}

// A label of `count` elements in a grid, each of its own colour.
CanvasArgItem labelOf(Kind kind, int count, QSize pictureSize) {
    const int columns = int(std::ceil(std::sqrt(double(count))));
    const int rows = (count + columns - 1) / columns;
    constexpr double cell = 6;
    CanvasArgItem arg = EditMainScreen::newLabel(QSizeF(columns * cell, rows * cell));
    for (int i = 0; i < count; ++i) {
        const QRectF box((i % columns) * cell + 0.5, (i / columns) * cell + 0.5, cell - 1,
                         cell - 1);
        const QByteArray bytes =
            kind == Kind::picture ? png(pictureSize, colourOf(i)) : svg(colourOf(i));
        arg.patternModel.drawInfo.push_back(element(kind, i, box, bytes));
    }
    return arg;
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

class CanvasPictures : public testing::Test {
protected:
    void open(CanvasArgItem arg) {
        tabId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        screen = std::make_unique<EditMainScreen>(tabId, std::move(arg));
        screen->resize(1100, 760);
        canvas()->installEventFilter(&paints);
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        ASSERT_TRUE(screen->loaded());
    }
    void TearDown() override { screen.reset(); }

    CanvasGestureWidget* canvas() { return screen->canvas(); }
    const qm::model::DrawList& elements() {
        return qm::model::CanvasState::state(tabId).drawList();
    }

    // Until no decoding is queued or untold and a further turn of the event loop brings no
    // paint; false when it never comes to that (the window paints for ever).
    bool comesToRest() {
        for (int turn = 0; turn < 20000; ++turn) {
            if (!qm::test::pumpUntil([] { return qm::canvas::shownPictureCounts().decoding == 0; }))
                return false;
            const int before = paints.count;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            if (paints.count == before && qm::canvas::shownPictureCounts().decoding == 0)
                return true;
        }
        return false;
    }

    // Every element shows its own colour at its centre, as the window shows it.
    void expectEveryOneDrawn() {
        const QImage shown = canvas()->grab().toImage();
        int missing = 0;
        for (int i = 0; i < int(elements().size()); ++i) {
            const auto& e = elements()[std::size_t(i)];
            const QPoint at = canvas()
                                  ->controller()
                                  .toView(e.origin + QPointF(e.size.width(), e.size.height()) / 2)
                                  .toPoint() *
                              shown.devicePixelRatio();
            if (!near(shown.pixelColor(at), colourOf(i))) ++missing;
        }
        EXPECT_EQ(missing, 0);
    }

    struct PaintCounter : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++count;
            return false;
        }
    } paints;
    QString tabId;
    std::unique_ptr<EditMainScreen> screen;
};

// One past the count the caches once held, twice as many, and nine photos beyond their
// bytes together: each drawn, decoded once, and then no more paints.
TEST_F(CanvasPictures, EveryPictureDrawsAndTheWindowRests) {
    struct Case {
        const char* name;
        Kind kind;
        int count;
        QSize size;
    };
    const Case cases[] = {
        {"65 pictures", Kind::picture, 65, QSize(64, 64)},
        {"130 pictures", Kind::picture, 130, QSize(64, 64)},
        {"65 drawings", Kind::drawing, 65, QSize()},
        {"nine 12-megapixel photos", Kind::picture, 9, QSize(4000, 3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = qm::canvas::shownPictureCounts();
        open(labelOf(c.kind, c.count, c.size));
        ASSERT_TRUE(comesToRest());
        expectEveryOneDrawn();
        // Each decoded once for the size it shows at; painting again decodes nothing.
        const auto rested = qm::canvas::shownPictureCounts();
        EXPECT_LE(rested.started - before.started, std::size_t(2 * c.count));
        const int paintsAtRest = paints.count;
        canvas()->repaint();
        canvas()->repaint();
        ASSERT_TRUE(comesToRest());
        EXPECT_EQ(paints.count, paintsAtRest + 2);
        EXPECT_EQ(qm::canvas::shownPictureCounts().started, rested.started);
        EXPECT_LE(rested.keptBytes, std::size_t(384) * 1024 * 1024);
        screen.reset();
    }
}

// A tab closed while its pictures wait on the picture pool: their decodings are dropped, not
// run, and the window is not asked to paint for them.
TEST_F(CanvasPictures, AClosedTabsDecodingsAreDropped) {
    const auto before = qm::canvas::shownPictureCounts();
    {
        qm::test::PicturePoolGate gate;
        ASSERT_TRUE(gate.holding());
        open(labelOf(Kind::picture, 12, QSize(32, 32)));
        ASSERT_TRUE(qm::test::pumpUntil(
            [&] { return qm::canvas::shownPictureCounts().started - before.started >= 12; }));
        screen.reset();
        gate.release();
        ASSERT_TRUE(
            qm::test::pumpUntil([] { return qm::canvas::shownPictureCounts().decoding == 0; }));
    }
    const auto after = qm::canvas::shownPictureCounts();
    EXPECT_GE(after.dropped - before.dropped, 12u);
    EXPECT_EQ(after.dropped - before.dropped, after.started - before.started);
    EXPECT_EQ(after.kept, before.kept);
}

}  // namespace
