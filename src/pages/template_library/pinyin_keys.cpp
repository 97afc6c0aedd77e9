/*
 * Names become Latin sort keys through one ICU transliterator, and each result is remembered, with
 * both behind a single mutex. A lookup converts on its first miss while it holds the lock. Warming
 * runs that same lookup over a list on a worker, so later calls find their keys ready.
 */
#include "pages/template_library/pinyin_keys.h"

#include <qcoro/qcorofuture.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <QHash>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include "foundation/app_logger.h"

namespace qm::library::PinyinKeys {

namespace {

struct Store {
    QMutex mutex;
    std::unique_ptr<icu::Transliterator> transliterator;
    bool failed = false;
    QHash<QString, QString> keys;
};

Store& store() {
    static Store s;
    return s;
}

// Under the store's lock: ICU transliterators are not safe for concurrent use.
QString convert(Store& s, const QString& text) {
    // Created at the first conversion and tried once: after a failure the flag stays set and each
    // text serves as its own key.
    if (!s.transliterator && !s.failed) {
        UErrorCode status = U_ZERO_ERROR;
        s.transliterator.reset(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        if (U_FAILURE(status) || !s.transliterator) {
            s.transliterator.reset();
            s.failed = true;
            AppLogger::warning(QStringLiteral("pinyin conversion unavailable: %1")
                                   .arg(QString::fromLatin1(u_errorName(status))));
        }
    }
    if (!s.transliterator) return text;
    // The length counts UTF-16 units, as ICU expects, not characters.
    icu::UnicodeString u(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    s.transliterator->transliterate(u);
    QString out(reinterpret_cast<const QChar*>(u.getBuffer()), u.length());
    out.remove(QLatin1Char(' '));
    return out;
}

}  // namespace

QString of(const QString& text) {
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    const auto it = s.keys.constFind(text);
    if (it != s.keys.constEnd()) return it.value();
    QString key = convert(s, text);
    s.keys.insert(text, key);
    return key;
}

QCoro::Task<void> warm(QStringList names) {
    auto work = QtConcurrent::run([names] {
        // The lock is taken anew for each name, so other threads can look up keys between two
        // conversions.
        for (const QString& n : names) of(n);
    });
    co_await std::move(work);
}

int cachedCount() {
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    return int(s.keys.size());
}

}  // namespace qm::library::PinyinKeys
