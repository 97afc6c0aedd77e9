#pragma once
// The libusb transport's levelled log, one per thread: the UI thread's level is set by the
// SDK's start, the worker's comes with its start message. Lines that pass go to the SDK log.

#include <QString>

namespace rj::connector {

class LibusbLogger {
public:
    // In this order.
    enum class Level { all, trace, debug, info, warning, error, fatal, off };

    // This thread's logger, created on first use with the thread's global level.
    static LibusbLogger& instance();
    // This thread's global level; an existing logger takes it as its level but keeps the
    // filter it was created with.
    static void setGlobalLevel(Level level);
    static Level globalLevel();

    // Error as the global level, and a new filter for error.
    void setLevel();
    Level level() const { return level_; }
    // Whether a line of this level passes the filter.
    bool passes(Level line) const;

    void d(const QString& message) { log(Level::debug, message); }
    void i(const QString& message) { log(Level::info, message); }
    void w(const QString& message) { log(Level::warning, message); }
    void e(const QString& message) { log(Level::error, message); }

private:
    explicit LibusbLogger(Level level);
    // The lowest level that passes the filter made for a level.
    static Level createFilter(Level level);
    void log(Level line, const QString& message);

    Level level_;
    Level passFrom_;
};

// The top-level name the transport's code writes to.
inline LibusbLogger& libusbLog() {
    return LibusbLogger::instance();
}

struct RibbonjetSupport {
    // The transport logs errors only from here on (the SDK's start calls it).
    static void setLogLevel();
};

}  // namespace rj::connector
