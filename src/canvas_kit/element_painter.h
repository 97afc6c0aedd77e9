#pragma once
// One painter for every element kind, shared by the canvas, the thumbnail and the printer:
// each element drawn in its own box, turned by its angle about its centre.

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <functional>

#include "canvas_kit/code_view.h"
#include "element_model/items/draw_attribute_item.h"

namespace qm::canvas {

// The material's picture (PNG as a picture, SVG through the SVG renderer) stretched over
// its box; nothing until its bytes are loaded.
namespace ShowMaterialWidget {
void paint(QPainter& painter, const model::DrawAttributeItem& e);
}  // namespace ShowMaterialWidget

// The picture as it will print (the dithered image), stretched over its box.
namespace ShowPictureWidget {
void paint(QPainter& painter, const model::DrawAttributeItem& e);
}  // namespace ShowPictureWidget

// The content of the element's box (origin at the box's top-left, unturned) by kind; an
// element whose kind lacks the payloads it needs draws nothing.
namespace CanvasCaseItemWidget {
void paintContent(QPainter& painter, const model::DrawAttributeItem& e, ShowItemType showType);
// Places the element on the label (millimetres) and draws it turned; hidden ones are skipped.
void paint(QPainter& painter, const model::DrawAttributeItem& e, ShowItemType showType);
}  // namespace CanvasCaseItemWidget

// Decoded pictures, kept by content with the window's; a null image when the bytes are not a
// picture.
// Within a ShownPicturesScope a picture not decoded yet is null for now.
QImage decodedPicture(const QByteArray& bytes);

// While one lives on a thread (the window's, as it paints), the painters never decode or
// parse picture bytes there: a picture or drawing not decoded yet starts its decoding on the
// picture pool and draws nothing, and the listeners are told on the window's thread once it
// is done, to paint again. Renders of whole pages for print and thumbnails decode as they go.
// Pictures and drawings are kept as large as they are shown (device pixels), and one paint
// asks for at most half of what the kept pictures may hold: a paint's own decodings never
// push out what it draws, so a label of any number of pictures draws them all and rests.
// Elements outside the painter's device or clip are not asked for. Decodings carry the
// PictureCancel in scope where they are asked (the view's, cancelled as it goes) and are
// dropped once every view that asked is gone, or the application ends.
class ShownPicturesScope {
public:
    ShownPicturesScope();
    ~ShownPicturesScope();
    ShownPicturesScope(const ShownPicturesScope&) = delete;
    ShownPicturesScope& operator=(const ShownPicturesScope&) = delete;
};
// Window's thread only. The id to remove the listener by.
int addPictureShownListener(std::function<void()> listener);
void removePictureShownListener(int id);

// How the window's pictures stand (tests and benchmarks).
struct ShownPictureCounts {
    std::size_t decoding = 0;   // queued, running, or done with the window not told yet
    std::size_t started = 0;    // since the start
    std::size_t dropped = 0;    // of those, not run: their views were gone
    std::size_t kept = 0;       // pictures kept, the window's and whole pages' together
    std::size_t keptBytes = 0;  // what they weigh
};
ShownPictureCounts shownPictureCounts();
// What the kept pictures (the window's and whole pages', together) may weigh: the part of the
// pictures' one memory bound that the decodings running leave.
std::size_t keptPicturesBudget();

}  // namespace qm::canvas
