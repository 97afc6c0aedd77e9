#pragma once
// The printer SDK's process-wide levelled logger. Lines below the set level are dropped
// before they are formatted by the sink.

#include <QString>
#include <functional>

namespace rj::models {

class RJLogger {
public:
    enum class Level { trace = 0, debug, info, warning, error, off };
    using Sink = std::function<void(Level, const QString&)>;

    static void setLevel(Level level);
    static Level level();
    static bool isEnabled(Level level);
    // Replaces the console output (tests). Pass {} to restore it.
    static void setSink(Sink sink);

    static void t(const QString& message) { write(Level::trace, message); }
    static void d(const QString& message) { write(Level::debug, message); }
    static void i(const QString& message) { write(Level::info, message); }
    static void w(const QString& message) { write(Level::warning, message); }
    static void e(const QString& message) { write(Level::error, message); }

    static void write(Level level, const QString& message);
};

}  // namespace rj::models
