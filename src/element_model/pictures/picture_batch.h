#pragma once
// Dithering the pictures of a label: one picture at an element size, and the batch step that
// rebuilds every missing dithered preview before a template opens.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QSizeF>
#include <memory>
#include <optional>
#include <vector>

#include "element_model/items/draw_attribute_item.h"
#include "element_model/pictures/edit_and_filter_model.h"

namespace qm::model {

struct PictureDither {
    // The dithered preview of the bytes at that size, 12 dots a millimetre. Throws when the
    // picture does not decode (or would exceed the decoding limit) or the algorithm fails.
    static QCoro::Task<rj::models::RjFileImage> ditherToRjFileImage(
        std::shared_ptr<const rj::dithers::DitherAlg> alg, QByteArray bytes, QSizeF sizeMm);

    static QCoro::Task<EditAndFilterModel> fastModel(
        rj::models::RjFileImage edited, std::shared_ptr<const rj::dithers::DitherAlg> alg,
        rj::models::RjFileImage picked, QSizeF sizeMm);

    static QCoro::Task<EditAndFilterModel> copyWithToResetDither(EditAndFilterModel model,
                                                                 QSizeF sizeMm);

    static QCoro::Task<EditAndFilterModel> resetDitherArgToModel(
        EditAndFilterModel model, QSizeF sizeMm,
        std::shared_ptr<const rj::dithers::DitherAlg> ditherAlg = nullptr);

    // Pixels taken as printer dots at 12 a millimetre.
    static QSizeF dot12ToSizeMm(const rj::models::RjFileImage& picture);
};

// Rebuilds the preview of every picture element that has an algorithm and no preview, all at
// once, replacing each element in the list by id. False when any picture failed; the others
// are still replaced. The list must outlive the returned task.
QCoro::Task<bool> filterPictureInBatch(std::vector<DrawAttributeItem>& list);

}  // namespace qm::model
