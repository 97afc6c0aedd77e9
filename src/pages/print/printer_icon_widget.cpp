#include "pages/print/printer_icon_widget.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace qm::pages {

QString PrinterPictures::resourceFor(const rj::models::BasePrinterInfoTemplate& model) {
    const auto& f = model.fields();
    const bool ownPicture = f.localIconPath && !f.localIconPath->isEmpty() &&
                            !f.localIconPath->contains(QStringLiteral("test_device"));
    if (!ownPicture || f.dotsPerMM <= 0) return kDefault;
    const double widthMm = double(f.maxPaperWidthInDots) / f.dotsPerMM;
    if (widthMm <= 60) return QStringLiteral(":/printer_icons/portable.svg");
    if (widthMm <= 90) return QStringLiteral(":/printer_icons/desktop.svg");
    return QStringLiteral(":/printer_icons/wide.svg");
}

QString PrinterPictures::resourceFor(const rj::models::PrinterDeviceModel& printer) {
    return resourceFor(printer.printerInfoTemplate());
}

PrinterIconWidget::PrinterIconWidget(int side, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("printerIcon"));
    setFixedSize(side, side);
}

void PrinterIconWidget::setPrinter(const rj::models::PrinterDeviceModel& printer) {
    const QString next = PrinterPictures::resourceFor(printer);
    if (next == resource_) return;
    resource_ = next;
    update();
}

void PrinterIconWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Rounded corners of 10 for a 40 square, in proportion for other sides.
    const double radius = width() / 4.0;
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius, radius);
    p.setClipPath(clip);
    QSvgRenderer svg(resource_);
    if (!svg.isValid()) svg.load(PrinterPictures::kDefault);
    // Contain: the whole picture, centred, its ratio kept.
    QSizeF size = svg.defaultSize();
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    svg.render(&p,
               QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

}  // namespace qm::pages

#include "moc_printer_icon_widget.cpp"
