/*
 * Drops received chunks until none has come for the quiet period, by restarting a one-shot timer
 * on each dropped chunk. start() opens a wait, swallow() consumes chunks while it is open, and the
 * timer or clear() completes the wait that done() hands out.
 */
#include "ribbonjet/connector/history_drain.h"

#include "ribbonjet/models/rj_logger.h"
#include "ribbonjet/models/uint8_list_ext.h"

namespace rj::connector {

void HistoryDrain::start() {
    // A wait left from an earlier start is completed first, so whoever awaits it is not stranded.
    if (completer_) qm::znCompleteSafe(*completer_);
    completer_.emplace();
    armTimer();
}

void HistoryDrain::armTimer() {
    // Each call moves the end: with the last chunk at 400 ms, the wait completes at 900 ms.
    timer_.cancel();
    timer_ = qm::Timer::singleShot(kQuietMs, [this] {
        if (completer_ && !completer_->isCompleted()) {
            completer_->complete();
            models::RJLogger::t(QStringLiteral("500ms内没有历史数据"));
        }
        timer_.detach();
    });
}

bool HistoryDrain::swallow(const QByteArray& chunk, const QString& logPrefix) {
    if (!isDraining()) return false;
    models::RJLogger::t(logPrefix + models::Uint8ListExt::toHexString(chunk));
    armTimer();
    return true;
}

// Returns a copy of the wait, which stays usable after clear() resets the member.
qm::Pending<void> HistoryDrain::done() const {
    if (completer_) return *completer_;
    qm::Pending<void> ready;
    ready.complete();
    return ready;
}

void HistoryDrain::clear() {
    timer_.cancel();
    if (completer_) qm::znCompleteSafe(*completer_);
    completer_.reset();
}

}  // namespace rj::connector
