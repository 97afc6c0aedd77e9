/*
 * Broadcasts refresh requests through two process-wide objects that are created on first use and
 * never deleted. Each notification raises a counter before emitting it, so listeners first receive
 * 1 and then a new value every time.
 */
#include "pages/template_library/pattern_refresh_notifiers.h"

namespace qm::library {

SharedPatternRefreshNotifier& SharedPatternRefreshNotifier::instance() {
    static auto* n = new SharedPatternRefreshNotifier;
    return *n;
}

void SharedPatternRefreshNotifier::notifyRefresh() {
    emit changed(++value_);
}

SharedPatternRefreshToFirstPageNotifier& SharedPatternRefreshToFirstPageNotifier::instance() {
    static auto* n = new SharedPatternRefreshToFirstPageNotifier;
    return *n;
}

void SharedPatternRefreshToFirstPageNotifier::notifyRefresh() {
    emit changed(++value_);
}

}  // namespace qm::library

#include "moc_pattern_refresh_notifiers.cpp"
