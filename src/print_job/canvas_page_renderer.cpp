#include "print_job/canvas_page_renderer.h"

#include <qcoro/qcorofuture.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>

#include "canvas_kit/ip_label_item.h"
#include "canvas_kit/page_renderer.h"

namespace qm::print {

namespace {

struct Painted {
    QImage page;
    std::exception_ptr error;
};

}  // namespace

LabelPageRenderer canvasPageRenderer() {
    return [](LabelPageRequest r) -> QCoro::Task<QImage> {
        if (!r.drawList) throw canvas::RenderError("no elements to render");
        // A page at a printer's dots is millions of them: it is painted on a worker, never on
        // the window's thread, with the request's work on the painted page. The request holds
        // the elements it paints.
        QFuture<Painted> painting = QtConcurrent::run(QThreadPool::globalInstance(), [r] {
            Painted out;
            try {
                canvas::IpLabelItem page(*r.drawList, r.geometry);
                page.setDotsPerMm(r.dotsPerMm.value_or(r.dpi));
                page.setPage(r.page);
                out.page = page.previewImage();
                if (r.onPainted) r.onPainted(out.page);
            } catch (...) {
                out.error = std::current_exception();
            }
            return out;
        });
        Painted painted = co_await painting;
        if (painted.error) std::rethrow_exception(painted.error);
        co_return std::move(painted.page);
    };
}

}  // namespace qm::print
