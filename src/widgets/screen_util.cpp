#include "widgets/screen_util.h"

#include <QGuiApplication>
#include <QScreen>
#include <optional>

namespace qm::widgets {

namespace {

struct Config {
    QSizeF view;
    QSizeF design;
    double statusBar = 0;
};

// Read and written on the UI thread only.
std::optional<Config>& config() {
    static std::optional<Config> c;
    return c;
}

QSizeF viewSize() {
    if (config()) return config()->view;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* s = QGuiApplication::primaryScreen()) return QSizeF(s->size());
    return {};
}

}  // namespace

void ZNScreenUtil::configure(QSizeF viewSize, QSizeF designSize, double statusBarHeight) {
    config() = Config{viewSize, designSize, statusBarHeight};
}

void ZNScreenUtil::reset() {
    config().reset();
}

double ZNScreenUtil::screenWidth() {
    return viewSize().width();
}
double ZNScreenUtil::screenHeight() {
    return viewSize().height();
}
double ZNScreenUtil::statusBarHeight() {
    return config() ? config()->statusBar : 0;
}

double ZNScreenUtil::scaleWidth() {
    const double width = screenWidth();
    const double design = config() ? config()->design.width() : kDesignSize.width();
    // An empty view (before the first layout) or a broken design keeps lengths as designed
    // instead of collapsing them to nothing.
    if (!(width > 0) || !(design > 0)) return 1;
    return width / design;
}

}  // namespace qm::widgets
