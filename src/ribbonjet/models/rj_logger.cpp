/*
 * Filters messages by an atomic level, then passes them to the sink or, without one, to qDebug.
 */
#include "ribbonjet/models/rj_logger.h"

#include <QDebug>
#include <QMutex>
#include <atomic>

namespace rj::models {

namespace {
std::atomic<int> gLevel{int(RJLogger::Level::info)};
QMutex gSinkMutex;
RJLogger::Sink& sink() {
    static RJLogger::Sink s;
    return s;
}
}  // namespace

void RJLogger::setLevel(Level level) {
    gLevel = int(level);
}
RJLogger::Level RJLogger::level() {
    return Level(gLevel.load());
}
bool RJLogger::isEnabled(Level level) {
    // off is the highest level: as the threshold it silences everything, and as a message's own
    // level it is refused.
    return level != Level::off && int(level) >= gLevel.load();
}

void RJLogger::setSink(Sink s) {
    QMutexLocker lock(&gSinkMutex);
    sink() = std::move(s);
}

void RJLogger::write(Level level, const QString& message) {
    if (!isEnabled(level)) return;
    // Held while the sink runs, so a sink must not log an enabled message or call setSink: the
    // mutex is not recursive.
    QMutexLocker lock(&gSinkMutex);
    if (sink()) {
        sink()(level, message);
        return;
    }
    qDebug().noquote() << "[rj]" << message;
}

}  // namespace rj::models
