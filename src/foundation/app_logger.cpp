/*
 * Filters, masks and writes log entries for the whole process. The five logging methods end in
 * write(), which checks the enabled flag, masks the text and passes it either to the installed
 * sink or to stderr. The flag, the sink and the registered secrets live in one shared state behind
 * a mutex that is not recursive, so no method may call another locking method while holding it.
 */
#include "foundation/app_logger.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QRegularExpression>
#include <cstdio>

namespace qm {

namespace {

// Developer builds write the log; a release build only when started with QM_LOG=1 (the
// start-up tests read it).
bool startsEnabled() {
#ifdef QM_DEV_BUILD
    return true;
#else
    // An unset or non-numeric variable reads as 0, which leaves the log off.
    return qEnvironmentVariableIntValue("QM_LOG") == 1;
#endif
}

struct LoggerState {
    QMutex mutex;
    AppLogger::Sink sink;
    bool enabled = startsEnabled();
    QStringList secrets;
    QElapsedTimer sinceStart;
    // Runs on the first call of state(), so the elapsed times count from the first use of the
    // logger.
    LoggerState() { sinceStart.start(); }
};

LoggerState& state() {
    // Built on first use, which lets static initialisers elsewhere log before main() runs.
    static LoggerState s;
    return s;
}

const char* levelName(AppLogger::Level level) {
    switch (level) {
        case AppLogger::Level::debug:
            return "DEBUG";
        case AppLogger::Level::info:
            return "INFO";
        case AppLogger::Level::warning:
            return "WARN";
        case AppLogger::Level::error:
            return "ERROR";
    }
    return "";
}

}  // namespace

void AppLogger::debug(const QString& message) {
    write(Level::debug, message);
}
void AppLogger::info(const QString& message) {
    write(Level::info, message);
}
void AppLogger::warning(const QString& message) {
    write(Level::warning, message);
}

void AppLogger::error(const QString& message, const QString& error, const QString& stackTrace) {
    QString text = message;
    // Error and stack trace join the message as further lines of one entry, so they pass through
    // the same masking and reach the sink in a single call.
    if (!error.isEmpty()) text += QLatin1Char('\n') + error;
    if (!stackTrace.isEmpty()) text += QLatin1Char('\n') + stackTrace;
    write(Level::error, text);
}

void AppLogger::network(const QString& message) {
    write(Level::debug, QStringLiteral("🌐 NETWORK: ") + message);
}

void AppLogger::setSink(Sink sink) {
    QMutexLocker lock(&state().mutex);
    state().sink = std::move(sink);
}

void AppLogger::setEnabled(bool enabled) {
    QMutexLocker lock(&state().mutex);
    state().enabled = enabled;
}

bool AppLogger::isEnabled() {
    QMutexLocker lock(&state().mutex);
    return state().enabled;
}

void AppLogger::addSecret(const QString& secret) {
    if (secret.size() < 4) return;  // too short to mask without mangling ordinary text
    QMutexLocker lock(&state().mutex);
    // Kept once however often it is added, so a single removeSecret() ends its masking for
    // everyone who registered it.
    if (!state().secrets.contains(secret)) state().secrets.append(secret);
}

void AppLogger::removeSecret(const QString& secret) {
    QMutexLocker lock(&state().mutex);
    state().secrets.removeAll(secret);
}

QString AppLogger::mask(const QString& text) {
    QStringList secrets;
    {
        QMutexLocker lock(&state().mutex);
        // Works on a copy so that the replacements below run without holding the lock.
        secrets = state().secrets;
    }
    QString out = text;
    for (const QString& s : secrets) out.replace(s, QStringLiteral("***"));
    // "token": "…", password=…, Authorization: … and the like.
    static const QRegularExpression keyed(
        QStringLiteral(
            R"((["']?(?:authorization|token|access_?token|password|pwd|passwd|secret|verif\w*code|(?:auth|sms|email|mail|login|verify)_?code|qr_?Secret)["']?\s*[:=]\s*)("[^"]*"|'[^']*'|[^\s,;&}]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // Group 1 keeps the key and separator, and the value becomes a quoted mask: password=abcd&x=1
    // turns into password="***"&x=1.
    out.replace(keyed, QStringLiteral("\\1\"***\""));
    return out;
}

void AppLogger::write(Level level, const QString& text) {
    Sink sink;
    {
        QMutexLocker lock(&state().mutex);
        if (!state().enabled) return;
        // The sink is copied and the lock released before going on: mask() takes the same mutex
        // and would deadlock, and a sink may itself call the logger's setters. A copy already
        // taken can still run just after setSink() has replaced it.
        sink = state().sink;
    }
    const QString masked = mask(text);
    if (sink) {
        sink(level, masked);
        return;
    }
    const qint64 ms = state().sinceStart.elapsed();
    // Milliseconds are padded to three digits, so 5042 ms prints as +5.042s and not +5.42s. Level
    // and message go into one last arg() call, so a "%1" inside the message is not taken for a
    // placeholder.
    const QString line = QStringLiteral("%1 +%2.%3s [%4] %5\n")
                             .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")))
                             .arg(ms / 1000)
                             .arg(ms % 1000, 3, 10, QLatin1Char('0'))
                             .arg(QLatin1String(levelName(level)), masked);
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
}

QString AppLogger::describe(const std::exception_ptr& failure) {
    try {
        // Rethrowing a null pointer is undefined, so null skips this and gets the same fallback
        // text as a thrown value not derived from std::exception.
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

}  // namespace qm
