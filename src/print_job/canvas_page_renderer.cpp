#include "print_job/canvas_page_renderer.h"

#include "canvas_kit/ip_label_item.h"
#include "canvas_kit/page_renderer.h"

namespace qm::print {

LabelPageRenderer canvasPageRenderer() {
    return [](LabelPageRequest r) -> QCoro::Task<QImage> {
        if (!r.drawList) throw canvas::RenderError("no elements to render");
        canvas::IpLabelItem page(*r.drawList, r.geometry);
        page.setDotsPerMm(r.dotsPerMm.value_or(r.dpi));
        page.setPage(r.page);
        co_return page.previewImage();
    };
}

}  // namespace qm::print
