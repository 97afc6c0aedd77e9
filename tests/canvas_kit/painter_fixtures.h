/*
 * Builds ready-to-paint code, text and shape elements for the tests and counts the dark pixels a
 * painting leaves. Each builder starts from a default element, sets its id, kind, box and black
 * colour, then fills the payload its kind needs; a code needs both a text and a code payload.
 * Codes and texts take their style from one helper, which registers the font on its first call.
 * The elements are returned by value, so a test can go on to change the angle, colour or sizing
 * mode of its own copy.
 */
#pragma once
// Elements and fonts shared by the painter and page tests.

#include <QImage>
#include <QString>

#include "element_model/fonts/font_registry.h"
#include "element_model/items/draw_attribute_item.h"
#include "support/font_peers.h"
#include "support/gui_app.h"

namespace qm::test {

inline model::TextStyle painterStyle(double fontSize) {
    static const bool registered = model::FontRegistry::registerFont(
        QStringLiteral("PainterSans"), readFontFile(QStringLiteral("DejaVuSans.ttf")));
    (void)registered;
    model::TextStyle s = model::TextStyle::defaultStyle();
    s.fontFamily = QStringLiteral("PainterSans");
    s.fontSize = fontSize;
    return s;
}

inline model::DrawAttributeItem codeElement(model::CodeEncodingType type, const QString& text,
                                            QPointF origin, QSizeF size) {
    model::DrawAttributeItem e;
    e.id = QStringLiteral("code-%1").arg(int(type));
    // The kind follows from the encoding, so a caller cannot pair a QR code with the bar code
    // kind.
    e.editType =
        model::isTwoDimensional(type) ? model::EditType::twoCode : model::EditType::oneCode;
    e.origin = origin;
    e.size = size;
    e.color = Color::black();
    model::KELTextItem t;
    t.content = text;
    t.textStyle = painterStyle(3);
    e.textItem = t;
    model::KELCodeItem c;
    c.barCodeType = type;
    c.textPosition = model::PTextPosition::bottom;
    e.codeItem = c;
    return e;
}

inline model::DrawAttributeItem textElement(const QString& text, QPointF origin, QSizeF size,
                                            double fontSize) {
    model::DrawAttributeItem e;
    e.id = QStringLiteral("text-") + text;
    e.editType = model::EditType::text;
    e.origin = origin;
    e.size = size;
    e.color = Color::black();
    model::KELTextItem t;
    t.content = text;
    t.textStyle = painterStyle(fontSize);
    t.sizeCalcMode = model::TextCalcMode::scaled;
    e.textItem = t;
    return e;
}

inline model::DrawAttributeItem shapeElement(model::ShapeType type, QPointF origin, QSizeF size,
                                             double stroke, const QString& dashes = {}) {
    model::DrawAttributeItem e;
    e.id = QStringLiteral("shape-%1-%2").arg(int(type)).arg(origin.x());
    e.editType = model::EditType::shape;
    e.origin = origin;
    e.size = size;
    e.color = Color::black();
    model::KELShapeItem s;
    s.shapeType = type;
    s.strokeWidth = stroke;
    s.dashValues = dashes;
    // The flag follows the pattern: leaving out dashes gives a solid outline.
    s.isDash = !dashes.isEmpty();
    e.shapeItem = s;
    return e;
}

// Dark pixels of a grey or colour image inside a rectangle of pixels.
inline int darkPixels(const QImage& image, const QRect& r, int threshold = 128) {
    int n = 0;
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    // QRect's bottom() and right() are the last row and column inside it, hence <=. The rectangle
    // has to lie within the image, as pixels are read without clipping.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (g.pixelColor(x, y).value() <= threshold) ++n;
    return n;
}

}  // namespace qm::test
