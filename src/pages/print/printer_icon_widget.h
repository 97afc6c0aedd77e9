#pragma once
// The picture of a printer: the model's picture from the cloud when its template names one,
// else (and while it loads, or when it cannot be fetched or drawn) its model's kind of printer
// drawn in the program's style, or the picture of a printer of no known model.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "ribbonjet/models/printer_device_model.h"

namespace qm::widgets {
class NetworkCacheImage;
}  // namespace qm::widgets

namespace qm::pages {

namespace PrinterPictures {
inline const QString kDefault = QStringLiteral(":/printer_icons/default.svg");
// A model with a picture of its own is drawn by the width it prints: narrow hand-held
// printers, 3-inch desktop printers, wide shipping and page printers. A model without one (a
// test device, a model the cloud added with no picture) gets the default picture.
QString resourceFor(const rj::models::BasePrinterInfoTemplate& model);
QString resourceFor(const rj::models::PrinterDeviceModel& printer);
}  // namespace PrinterPictures

class PrinterIconWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 10;

    // side: the square's side in logical pixels.
    explicit PrinterIconWidget(int side, QWidget* parent = nullptr);
    // A printer whose template names no cloud picture shows its model's local one.
    void setPrinter(const rj::models::PrinterDeviceModel& printer);
    // The local picture, a resource path.
    const QString& resource() const;
    // The cloud picture's address; none until a printer named one.
    const std::optional<QString>& serverIconPath() const { return serverIconPath_; }
    // The view of the cloud picture, over the local one; null without an address.
    widgets::NetworkCacheImage* networkImage() const { return network_; }
    // What the widget shows now, drawn at its size.
    QImage rendered() const;

private:
    class LocalPicture;
    LocalPicture* newLocal();

    std::optional<QString> serverIconPath_;
    QString localResource_ = PrinterPictures::kDefault;
    QPointer<LocalPicture> local_;
    QPointer<widgets::NetworkCacheImage> network_;
};

}  // namespace qm::pages
