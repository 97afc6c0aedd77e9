// Code element texts from templates: the symbology's input rules, the encoder, and the code
// view painted with its fallback. The first byte picks the symbology and the kind; the rest
// is the text.
#include <QImage>
#include <QPainter>

#include "canvas_kit/code_view.h"
#include "fuzz/fuzz_support.h"

using namespace qm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ensureApplication();
    if (size < 1) return 0;
    const auto type = model::CodeEncodingType(data[0] % 12);
    const QString text = QString::fromUtf8(fuzz::bytesOf(data + 1, size - 1));
    model::DrawAttributeItem e;
    e.editType = (data[0] & 0x80) ? model::EditType::twoCode : model::EditType::oneCode;
    e.size = QSizeF(40, 20);
    model::KELTextItem t;
    t.content = text;
    e.textItem = t;
    model::KELCodeItem c;
    c.barCodeType = type;
    c.textPosition = (data[0] & 0x40) ? model::PTextPosition::none : model::PTextPosition::bottom;
    c.textAlignment = model::CodeTextAlignment((data[0] >> 4) % 4);
    e.codeItem = c;
    QImage image(160, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(4, 4);
    canvas::ShowCodeWidget::paint(painter, e, canvas::ShowItemType::print);
    return 0;
}
