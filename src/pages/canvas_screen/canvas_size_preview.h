#pragma once
// A label of a given size and shape drawn white at its true aspect ratio in whatever room it
// gets: optionally with dimension guides, its background picture, the look of the paper it
// sits on, and a view laid over the label area.

#include <QFont>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "label_sizes/canvas_size_preview_layout.h"
#include "ribbonjet/enums/real_paper_type.h"

namespace qm::pages {

namespace TriangleBorderPainter {
// White teeth with rounded points hanging from the top edge of a w × h strip.
QPainterPath path(QSizeF size);
}  // namespace TriangleBorderPainter

class CanvasSizePreview : public QWidget {
    Q_OBJECT
public:
    using OverlayBuilder = std::function<QWidget*(QWidget* parent)>;
    struct Config {
        model::CanvasGeometry geometry;
        bool showSizeGuides = false;
        bool showBackground = false;
        PDirectionType direction = PDirectionType::d0();
        std::optional<rj::enums::RealPaperType> paperType;
        OverlayBuilder overlayBuilder;
    };

    explicit CanvasSizePreview(Config config, QWidget* parent = nullptr);
    void setConfig(Config config);
    const Config& config() const { return config_; }

    // The geometry for the room this widget has now.
    sizes::CanvasSizePreviewLayout layout() const;
    // The label area in widget coordinates (the preview is centred in the widget).
    QRectF canvasRect() const;
    QWidget* overlay() const { return overlay_; }

    // The height's two lines (value, unit) in the guide band at the end side: a box right of
    // the band's dashed line, in the preview's coordinates, and a font small enough for both
    // lines to fit its width.
    struct GuideText {
        QRectF box;
        QFont font;
    };
    GuideText heightGuideText(const sizes::CanvasSizePreviewLayout& l) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointF origin() const;
    void placeOverlay();
    void paintPaper(QPainter& p, const sizes::CanvasSizePreviewLayout& l) const;
    void paintGuides(QPainter& p, const sizes::CanvasSizePreviewLayout& l) const;

    Config config_;
    QPointer<QWidget> overlay_;
    QImage background_;
};

}  // namespace qm::pages
