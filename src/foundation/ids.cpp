/*
 * Makes random ids and time-based ids; the latter share one atomic that holds the last id given.
 */
#include "foundation/ids.h"

#include <QUuid>
#include <atomic>

#include "foundation/async/clock.h"

namespace qm::ids {

QString uuidV4() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QString timeMicrosId() {
    static std::atomic<std::int64_t> last{0};
    const std::int64_t now = Clock::current().nowMicros();
    std::int64_t prev = last.load();
    std::int64_t next = 0;
    // A failed exchange reloads prev, so next is worked out afresh: prev 100 and now 100 give 101.
    do {
        next = now > prev ? now : prev + 1;
    } while (!last.compare_exchange_weak(prev, next));
    return QString::number(next);
}

}  // namespace qm::ids
