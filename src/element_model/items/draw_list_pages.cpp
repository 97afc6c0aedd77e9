/*
 * Finds the element that reaches lowest, splits pictures from the rest, and rewrites elements in
 * place for output. Both rewriting functions build changed payloads and store a whole new element
 * made by copyWith in the same position. For a print page, the page number goes into the serial
 * payload first, and the element's text is then derived from that payload.
 */
#include "element_model/items/draw_list_pages.h"

#include "element_model/items/display_texts.h"

namespace qm::model::DrawAttributesList {

std::optional<DrawAttributeItem> maxYItem(const DrawList& list) {
    if (list.isEmpty()) return std::nullopt;
    qsizetype kept = 0;
    double keptY = maxY(list[0]);
    for (qsizetype i = 1; i < list.size(); ++i) {
        const double y = maxY(list[i]);
        // Written as a negation so that an equal value takes over: bottoms of 10, 30 and 30 keep
        // index 2.
        if (!(keptY > y)) {
            kept = i;
            keptY = y;
        }
    }
    return list[kept];
}

double itemMaxY(const DrawList& list) {
    const auto e = maxYItem(list);
    // An empty list gives 0.0, the same result as a lowest element ending at 0.
    return e ? maxY(*e) : 0.0;
}

std::array<DrawList, 2> separatePictureOrNormal(const DrawList& list) {
    std::array<DrawList, 2> out;
    for (const auto& e : list) (isRealPicture(e) ? out[0] : out[1]).append(e);
    return out;
}

void putBeforeDisposal(DrawList& list) {
    // Replaced by position: a lookup by id would let a later element that shares an id
    // overwrite the first one.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const DrawAttributeItem& e = list[i];
        if (!isRealPicture(e)) continue;
        EditAndFilterModel::Changes c;
        c.allowNullAfterDitherImageModelCopy = true;
        const auto model = e.pictureItem->imageModel.copyWith(c);
        auto picture = *e.pictureItem;
        picture.imageModel = model;
        // Only the picture payload is named, so position, size and flags carry over.
        list[i] = e.copyWith({.pictureItem = picture});
    }
}

bool isHasDynamic(const DrawList& list) {
    for (const auto& e : list) {
        if (isRealSerialNumber(e) || isRealCodeSerial(e)) return true;
    }
    return false;
}

void dynamicFromPage(DrawList& list, std::int64_t page, const TextMeasureFn& measure) {
    if (!isHasDynamic(list)) return;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const DrawAttributeItem e = list[i];
        if (isRealSerialNumber(e)) {
            auto serial = e.serialNumberItem->copyWith({.page = page});
            auto text =
                e.textItem->copyWith({.content = KelSerialNumberItemArg::showTextString(serial)});
            // Stays empty when no measure function is passed, and copyWith then keeps the current
            // size.
            std::optional<QSizeF> size;
            if (measure)
                size = measure(text, e.size, e.editType, e.angle,
                               TextCalculateSizeType::upDataAttribute);
            DrawAttributeItem::Changes c{
                .size = size, .textItem = text, .serialNumberItem = serial};
            list[i] = e.copyWith(c);
        } else if (isRealCodeSerial(e)) {
            // Relies on isRealCodeSerial being true only when the code payload, its serial payload
            // and the text payload are present. The box size is left alone here, unlike in the
            // branch above.
            auto serial = e.codeItem->serialNumberItem->copyWith({.page = page});
            auto code = *e.codeItem;
            code.serialNumberItem = serial;
            auto text =
                e.textItem->copyWith({.content = KelSerialNumberItemArg::showTextString(serial)});
            list[i] = e.copyWith({.textItem = text, .codeItem = code});
        }
    }
}

}  // namespace qm::model::DrawAttributesList
