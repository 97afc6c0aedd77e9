#pragma once
// A PDF page item printed at a resolution other than the workbench's (a printer's own need not
// be whole dots per millimetre): the page is drawn again from its file at the size the print
// needs, then prepared as the workbench prepares the imported page (the part of a cut label,
// the crops, the white border, the turn) and dithered at that resolution, so that no picture
// of another resolution is scaled, and the drawing itself is not resized again. A plain page or
// cut label is drawn a whole number of times finer and brought to its dots block by block.

#include <qcoro/qcorotask.h>

#include <QSize>

#include "pages/image/image_items.h"
#include "ribbonjet/dithers/image_after_dither.h"
#include "ribbonjet/dithers/pdf/pdf_engine_process.h"

namespace qm::pages {

// The size to draw the whole page at. `prepared` is the item's prepared picture at the import
// and `dots` that picture on the label at the print's resolution; `turned` tells that the
// preparation turned it. A page or cut label shown unchanged is drawn so that it comes out at
// exactly `dots` (turned back); otherwise the page is scaled by the factor that brings
// `prepared` to `dots`.
QSize pdfPageDrawSize(const PdfPageOrigin& origin, bool bordered, QSize prepared, QSize dots,
                      bool turned);

// The item's page dithered for `settings` (their dots per millimetre) from its file. Throws
// when the page cannot be drawn again: no origin, the file changed or gone, an edit that
// cannot be repeated, the password refused, the engine failing.
QCoro::Task<rj::dithers::ImageAfterDither> ditherPdfPageAgain(
    ImageContentItem item, DitherSettings settings, rj::dithers::PdfEngineLimits limits = {});

}  // namespace qm::pages
