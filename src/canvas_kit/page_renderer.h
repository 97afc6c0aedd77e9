#pragma once
// A label page as an image: the thumbnail of a saved template and the page a printer
// prints, at any pixel ratio and never cut to a window. The image is ceil(mm × ratio)
// pixels a side and transparent where nothing is drawn.

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <stdexcept>

#include "canvas_kit/code_view.h"
#include "element_model/canvas/canvas_info.h"
#include "element_model/canvas/preview_canvas_item.h"
#include "element_model/items/draw_attributes_list.h"

namespace qm::canvas {

class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A label taller or wider than this many pixels is refused rather than allocated.
inline constexpr int kMaxRenderSide = 16384;

struct CaptureDataItem {
    int pageIndex = 1;
    double pixelRatio = 1;
    bool showBackground = true;
    ShowItemType showType = ShowItemType::canvas;
    model::CanvasGeometry geometry;
    model::DrawList items;

    static CaptureDataItem save(const model::DrawList& items, const model::CanvasGeometry& g,
                                double pixelRatio);
    static CaptureDataItem print(const model::DrawList& items, const model::CanvasGeometry& g,
                                 int pageIndex, double pixelRatio);
    CaptureDataItem copyWith(const model::DrawList& list) const;
};

// The pixel size of a label at a ratio: each side rounded up; -1 for a side that no image
// could have (past 2^30 pixels, negative or not a number).
QSize renderSize(const model::CanvasGeometry& g, double pixelRatio);

// The label's shape as a clip: a rectangle, or corners of radius 1000 for a round label.
QPainterPath labelShapePath(const model::CanvasBaseGeometry& g);

// The label background: the shape filled with its colour (white without one, or when it
// does not parse) and its picture fitted inside and centred when it has one. Millimetres.
namespace CanvasBackgroundLayer {
void paint(QPainter& painter, const model::CanvasGeometry& g);
}  // namespace CanvasBackgroundLayer

// The elements of a request drawn on a painter whose units are millimetres, clipped to the
// label's shape, without any editor chrome.
void paintLabel(QPainter& painter, const CaptureDataItem& request);

// The off-screen label view of a request, drawn whole at any size.
namespace CanvasToImageWidget {
// The page; the background is drawn when asked for and the geometry has one. RenderError
// when the size is empty or beyond kMaxRenderSide.
QImage render(const CaptureDataItem& request);
// The page as PNG (the save variant).
QByteArray captureWidget(const CaptureDataItem& request);
// The print variant: serial values of the page applied to the request's elements in place,
// the page without its pictures as PNG, and the pictures apart in element order.
model::PreviewCanvasItem captureWidgetAndPictures(CaptureDataItem& request);
// The same as a picture, for callers that paint it further: no PNG round trip.
struct PageAndPictures {
    QImage canvasImage;
    QList<model::PicturePreviewItem> pictureItems;
};
PageAndPictures renderWithPictures(CaptureDataItem& request);
}  // namespace CanvasToImageWidget

}  // namespace qm::canvas
