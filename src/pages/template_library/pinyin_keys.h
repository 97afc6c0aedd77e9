#pragma once
// Toneless pinyin of template names for the name order: one transliterator for the run,
// keys kept per name, so a re-sort costs no conversion and new records are keyed on a worker
// before they are shown.

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

namespace qm::library::PinyinKeys {

// The pinyin of the text with spaces dropped ("长城" → "changcheng"); characters without a
// reading stay as the conversion leaves them. Memoised; safe from any thread.
QString of(const QString& text);
// Keys every name not yet known, on a worker.
QCoro::Task<void> warm(QStringList names);
// How many names are memoised (tests).
int cachedCount();

}  // namespace qm::library::PinyinKeys
