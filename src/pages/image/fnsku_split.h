#pragma once
// Cutting rendered FNSKU sheet pages into one picture per label.

#include <qcoro/qcorotask.h>

#include <QList>
#include <vector>

#include "pages/image/image_items.h"

namespace qm::pages {

// The labels of one page, column by column, as PNG records. FnskuError when the page or its
// first cell is blank; DitherError for bytes that are no picture.
QCoro::Task<std::vector<rj::models::RjFileImage>> cutFnskuPage(rj::models::RjFileImage page,
                                                               rj::dithers::FnskuType type);

// Every page not cut yet replaced by its labels (marked with the type); pages already cut
// stay. Throws FnskuError when no label at all came out.
QCoro::Task<QList<ImageContentItem>> splitFnskuItems(QList<ImageContentItem> items,
                                                     rj::dithers::FnskuType type,
                                                     DitherSettings settings);

}  // namespace qm::pages
