/*
 * Paints a text element, either directly or as glyphs cut out of a filled box. The element's text
 * is resolved first, then laid out by the scaled or the legacy calculation, as the payload
 * decides. Both ways end in the same choice: reversed elements go through a knockout layer, others
 * are drawn at their aligned position.
 */
#include "canvas_kit/text_painter.h"

#include <QImage>
#include <algorithm>
#include <cmath>

#include "canvas_kit/kel_text_item_measure.h"
#include "canvas_kit/shape_painter.h"
#include "canvas_kit/text_scaled_hub.h"
#include "element_model/canvas/element_geometry.h"
#include "element_model/items/display_texts.h"
#include "element_model/items/kel_text_item_arg.h"
#include "l10n/translate_keys.h"

namespace qm::canvas {

namespace {
// The knockout layer never grows past this many pixels a side.
constexpr int kMaxLayerSide = 8192;
}  // namespace

QString elementText(const model::DrawAttributeItem& e) {
    // Comes before the content check, so a real-time date wins over stored content and needs no
    // text payload. Otherwise content wins over a serial number or a fixed date, and the prompt is
    // the last resort.
    if (e.editType == model::EditType::date && e.dateItem && e.dateItem->isRealTime)
        return model::KeLDateItemArg::showDateTimeText(*e.dateItem);
    if (!e.textItem) return {};
    if (!e.textItem->content.isEmpty()) return e.textItem->content;
    if (e.editType == model::EditType::serialNumber && e.serialNumberItem)
        return model::KelSerialNumberItemArg::showTextString(*e.serialNumberItem);
    if (e.editType == model::EditType::date && e.dateItem)
        return model::KeLDateItemArg::showDateTimeText(*e.dateItem);
    return l10n::translate(QStringLiteral("Double Click Edit"));
}

void KnockoutTextPainter::paint(QPainter& painter, const QSizeF& box, const QColor& fill,
                                const Alignment& alignment, const QSizeF& textSize,
                                const std::function<void(QPainter&, QPointF)>& paintGlyphs) {
    // Also guards the divisions by the box's sides below.
    if (box.isEmpty()) return;
    // A layer in device pixels, so the cut edges are as sharp as the text drawn directly.
    const QTransform t = painter.combinedTransform();
    // The root of the determinant ignores rotation and averages uneven scales: 2 by 3 gives about
    // 2.45.
    const double scale = std::max(1e-3, std::sqrt(std::abs(t.determinant())));
    const int w = std::clamp(int(std::ceil(box.width() * scale)), 1, kMaxLayerSide);
    const int h = std::clamp(int(std::ceil(box.height() * scale)), 1, kMaxLayerSide);
    QImage layer(w, h, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn.
        QPainter lp(&layer);
        lp.setRenderHints(painter.renderHints());
        // Uses the layer's real side, not the scale, so the box fills it exactly after rounding up
        // or capping: 10.2 units at scale 2 make 21 pixels.
        lp.scale(w / box.width(), h / box.height());
        lp.fillRect(QRectF(QPointF(0, 0), box), fill);
        // Set after the fill: from here on, drawing erases by the glyphs' alpha and their colour
        // is ignored.
        lp.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        const QSizeF free(box.width() - textSize.width(), box.height() - textSize.height());
        // Alignment runs from -1 to 1: with 40 units free, -1 gives 0, 0 gives 20 and 1 gives 40.
        // Text larger than the box gets a negative offset when centred.
        paintGlyphs(lp, QPointF(free.width() * (1 + alignment.x) / 2,
                                free.height() * (1 + alignment.y) / 2));
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(QPointF(0, 0), box), layer);
    painter.restore();
}

void TextContainerWidget::paint(QPainter& painter, const model::DrawAttributeItem& e) {
    if (!e.textItem) return;
    const model::KELTextItem& payload = *e.textItem;
    const QString text = elementText(e);
    const QSizeF box = e.size;
    const QColor fill = toQColor(e.color);
    if (model::KelTextItemMeasure::usesScaledCalc(payload)) {
        model::TextStyle style = payload.textStyle;
        // Glyphs cut from the fill must erase fully whatever the text's own alpha.
        if (e.reverseWrite) style.color = Color::fromArgb(0xFFFFFFFF);
        const auto layout =
            KelTextItemMeasure::layoutSpec(payload, text, style).layout(box.width());
        if (!layout) return;
        const QSizeF size = TextScaledHub::sizeOf(*layout);
        if (e.reverseWrite) {
            // The layout is captured by reference, which works because the callback runs before
            // paint returns.
            KnockoutTextPainter::paint(painter, box, fill, payload.alignment, size,
                                       [&](QPainter& p, QPointF at) { layout->paint(p, at); });
            return;
        }
        layout->paint(painter, model::znAlignIn(size, box, payload.alignment));
        return;
    }
    const auto tp = model::KELTextItemArg::textPainter(payload, box.width(), 0, text);
    if (e.reverseWrite) {
        KnockoutTextPainter::paint(painter, box, fill, payload.alignment, tp.size,
                                   [&](QPainter& p, QPointF at) { tp.paragraph.paint(p, at); });
        return;
    }
    tp.paragraph.paint(painter, model::znAlignIn(tp.size, box, payload.alignment));
}

}  // namespace qm::canvas
