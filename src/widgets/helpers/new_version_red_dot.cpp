/*
 * Paints a small red circle whose visibility follows a shared version notifier. The constructor
 * subscribes and then applies the current value, and each later change takes the same path through
 * follow().
 */
#include "widgets/helpers/new_version_red_dot.h"

#include <QPainter>

#include "core/settings/app_setting_storage_service.h"
#include "core/settings/global_params.h"

namespace qm::widgets {

bool shouldShowNewVersionDot(const std::optional<QString>& marker, const QString& runningVersion) {
    // With "2.1.0" running, a marker of "2.1.0" shows the dot; "2.0.0", an empty marker or none
    // hides it.
    return marker && !marker->isEmpty() && *marker == runningVersion;
}

NewVersionRedDot::NewVersionRedDot(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setObjectName(QStringLiteral("newVersionRedDot"));
    setFixedSize(size_, size_);
    auto& notifier = core::AppSettingStorageService::newVersionNotifier();
    listener_ = notifier.listen([this](const std::optional<QString>& m) { follow(m); });
    follow(notifier.value());
}

NewVersionRedDot::~NewVersionRedDot() {
    // The listener captures this, so it must be removed before the widget is gone.
    core::AppSettingStorageService::newVersionNotifier().removeListener(listener_);
}

void NewVersionRedDot::follow(const std::optional<QString>& marker) {
    // A dot without a parent yet is only kept from showing: shown, it would be a window.
    if (!shouldShowNewVersionDot(marker, core::GlobalParams::appversion())) {
        hide();
    } else if (parentWidget()) {
        show();
    }
}

void NewVersionRedDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF5, 0x3F, 0x3F));
    // The widget is fixed to a square, so the ellipse is a circle.
    p.drawEllipse(rect());
}

}  // namespace qm::widgets

#include "moc_new_version_red_dot.cpp"
