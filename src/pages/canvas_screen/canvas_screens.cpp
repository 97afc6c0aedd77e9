#include "pages/canvas_screen/canvas_screens.h"

#include <QPointer>

#include "pages/canvas_screen/common_use_size_page.h"
#include "pages/canvas_screen/edit_canvas_info_widget.h"
#include "widgets/app_navigator.h"

namespace qm::pages {

void installCanvasScreens() {
    auto& c = widgets::AppNavigator::contents();
    c.editCanvasInfo = [](QWidget* dialog, QWidget* page,
                          const std::optional<core::CanvasInfoData>& size) -> QWidget* {
        QPointer<QWidget> d(dialog);
        return new EditCanvasInfoWidget(
            size,
            [d](const core::CanvasInfoData& record) {
                if (d) widgets::DialogRoute::close(d, QVariant::fromValue(record));
            },
            page);
    };
    c.commonUseSize = [](QWidget* dialog, QWidget*, core::CanvasInfoEnterType type) -> QWidget* {
        return new CommonUseSizePage(dialog, type);
    };
    // Create stores the size and sends it to the cloud itself; a second upload would only
    // repeat it.
    c.addUserCanvas = nullptr;
}

}  // namespace qm::pages
