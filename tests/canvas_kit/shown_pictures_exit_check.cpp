// The application's end waits for no queued window decoding: pictures asked for by a paint
// still wait on the picture pool (held at a gate) as the application goes, and none of them
// is decoded then. Exits 0 when every one was dropped.

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

#include "canvas_kit/element_painter.h"
#include "support/picture_pool_gate.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* app = new QGuiApplication(argc, argv);
    constexpr int kPictures = 30;
    std::vector<qm::model::DrawAttributeItem> pictures;
    for (int i = 0; i < kPictures; ++i) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 11, 255, 255));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        qm::model::DrawAttributeItem e;
        e.editType = qm::model::EditType::picture;
        e.origin = QPointF(i * 10, 0);
        e.size = QSizeF(8, 8);
        qm::model::KELPictureItem p;
        p.imageModel.afterDitherImageModel = rj::models::RjFileImage{.fileBytes = png};
        e.pictureItem = p;
        pictures.push_back(e);
    }
    auto* gate = new qm::test::PicturePoolGate;
    if (!gate->holding()) return 2;
    {
        QImage canvas(400, 20, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&canvas);
        const qm::canvas::ShownPicturesScope shown;
        for (const auto& e : pictures)
            qm::canvas::CanvasCaseItemWidget::paint(p, e, qm::canvas::ShowItemType::canvas);
    }
    const auto asked = qm::canvas::shownPictureCounts();
    if (asked.decoding != kPictures) return 3;
    // Opened only as the application ends, after the painter has seen it go.
    QObject::connect(app, &QObject::destroyed, [gate] { gate->release(); });
    delete app;
    const auto after = qm::canvas::shownPictureCounts();
    std::printf("asked %zu, dropped %zu\n", after.started, after.dropped);
    delete gate;
    return after.dropped == after.started ? 0 : 1;
}
