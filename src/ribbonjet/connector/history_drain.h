#pragma once
// Right after a Bluetooth link comes up a printer may push data it queued earlier. A drain
// swallows every chunk until the link has been quiet for 500 ms; connect waits for it.

#include <QByteArray>
#include <QString>
#include <optional>

#include "foundation/async/clock.h"
#include "foundation/async/pending.h"

namespace rj::connector {

class HistoryDrain {
public:
    static constexpr int kQuietMs = 500;

    // A fresh wait, with the quiet timer started.
    void start();
    // True when the chunk arrived while the wait is open: it was logged and dropped, and the
    // quiet period starts over.
    bool swallow(const QByteArray& chunk, const QString& logPrefix);
    // Completed once the link was quiet long enough (at once when no wait was started).
    qm::Pending<void> done() const;
    bool isDraining() const { return completer_ && !completer_->isCompleted(); }
    // Forgets the wait; one still awaited completes.
    void clear();

private:
    void armTimer();

    std::optional<qm::Pending<void>> completer_;
    qm::Timer timer_;
};

}  // namespace rj::connector
