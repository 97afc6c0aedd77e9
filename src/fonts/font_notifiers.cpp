/*
 * Counts font changes and keeps the latest set of downloaded names, updating each value before its
 * signal goes out so that a slot reading it sees the new state.
 */
#include "fonts/font_notifiers.h"

namespace qm::fonts {

FontNotifiers& FontNotifiers::instance() {
    static FontNotifiers n;
    return n;
}

void FontNotifiers::notifyFontChanged() {
    ++changes_;
    emit fontChanged(changes_);
}

void FontNotifiers::notifyFontDownloaded(const QSet<QString>& names) {
    QSet<QString> kept;
    for (const QString& n : names) {
        if (!n.isEmpty()) kept.insert(n);
    }
    if (kept.isEmpty()) return;
    downloaded_ = kept;
    emit fontDownloaded(downloaded_);
}

}  // namespace qm::fonts

#include "moc_font_notifiers.cpp"
