#include "print_job/canvas_page_renderer.h"

#include <QThreadPool>

#include "canvas_kit/ip_label_item.h"
#include "canvas_kit/page_renderer.h"
#include "ribbonjet/dithers/worker.h"

namespace qm::print {

LabelPageRenderer canvasPageRenderer() {
    return [](LabelPageRequest r) -> QCoro::Task<QImage> {
        if (!r.drawList) throw canvas::RenderError("no elements to render");
        // A page at a printer's dots is millions of them: it is painted on a worker, never on
        // the window's thread, with the request's work on the painted page. The request holds
        // the elements it paints.
        auto painting = rj::dithers::runOnPool(QThreadPool::globalInstance(), [r] {
            canvas::IpLabelItem page(*r.drawList, r.geometry);
            page.setDotsPerMm(r.dotsPerMm.value_or(r.dpi));
            page.setPage(r.page);
            QImage painted = page.previewImage();
            if (r.onPainted) r.onPainted(painted);
            return painted;
        });
        co_return co_await std::move(painting);
    };
}

}  // namespace qm::print
