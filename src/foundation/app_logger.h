#pragma once
// The program's one application log. Development builds write to the console; release
// builds write nothing. Secrets are masked before any line leaves the process.

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

namespace qm {

class AppLogger {
public:
    enum class Level { debug, info, warning, error };
    using Sink = std::function<void(Level, const QString&)>;

    // Developer lines (timings, run traces); written like the others, at debug level.
    static void debug(const QString& message);
    static void info(const QString& message);
    static void warning(const QString& message);
    static void error(const QString& message, const QString& error = {},
                      const QString& stackTrace = {});
    // Network log of the cloud client: a debug entry prefixed with "🌐 NETWORK: ".
    static void network(const QString& message);

    // Replaces the console output (tests, the debug panel). Pass {} to restore it.
    static void setSink(Sink sink);
    static void setEnabled(bool enabled);
    static bool isEnabled();

    // A value that must never appear in a log line (a token, a password). Registered values
    // are replaced wherever they occur; key-value pairs of well-known secret keys are masked
    // as well.
    static void addSecret(const QString& secret);
    static void removeSecret(const QString& secret);
    static QString mask(const QString& text);

    // The text of a caught failure for a log line ("unknown error" when it is no exception).
    static QString describe(const std::exception_ptr& failure);

private:
    static void write(Level level, const QString& text);
};

}  // namespace qm
