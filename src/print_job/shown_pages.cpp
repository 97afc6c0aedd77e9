#include "print_job/shown_pages.h"

namespace qm::print {

namespace {

qint64 bytesOf(const IpBaseItem& item) {
    return item.drawnBytesAt(std::nullopt);
}

}  // namespace

qint64 ShownPages::bytes() const {
    qint64 sum = 0;
    for (const auto& weak : order_) {
        if (const auto item = weak.lock()) sum += bytesOf(*item);
    }
    return sum;
}

void ShownPages::shown(const std::shared_ptr<IpBaseItem>& item) {
    if (!item) return;
    order_.remove_if([&item](const std::weak_ptr<IpBaseItem>& w) {
        const auto kept = w.lock();
        return !kept || kept == item;
    });
    order_.push_back(item);
    // Sizes are read now: a page's dots may have changed since it was shown.
    qint64 held = bytes();
    for (auto it = order_.begin(); held > budget_ && std::next(it) != order_.end();) {
        const auto old = it->lock();
        if (old && old->isDithering()) {
            // Cancelling would fail whoever waits for it (a job's page drawn ahead).
            ++it;
            continue;
        }
        if (old) {
            held -= bytesOf(*old);
            old->clearDither();
        }
        it = order_.erase(it);
    }
}

}  // namespace qm::print
