#include "ribbonjet/connector/usb/libusb_logger.h"

#include <memory>

#include "ribbonjet/models/rj_logger.h"

namespace rj::connector {

using models::RJLogger;

namespace {

thread_local LibusbLogger::Level tGlobalLevel = LibusbLogger::Level::warning;
thread_local std::unique_ptr<LibusbLogger> tInstance;

}  // namespace

LibusbLogger::LibusbLogger(Level level) : level_(level), passFrom_(createFilter(level)) {}

LibusbLogger& LibusbLogger::instance() {
    if (!tInstance) tInstance.reset(new LibusbLogger(tGlobalLevel));
    return *tInstance;
}

void LibusbLogger::setGlobalLevel(Level level) {
    tGlobalLevel = level;
    if (tInstance) tInstance->level_ = level;
}

LibusbLogger::Level LibusbLogger::globalLevel() {
    return tGlobalLevel;
}

void LibusbLogger::setLevel() {
    setGlobalLevel(Level::error);
    passFrom_ = createFilter(Level::error);
}

LibusbLogger::Level LibusbLogger::createFilter(Level level) {
    switch (level) {
        case Level::trace:
        case Level::debug:
            return Level::debug;  // the development filter
        case Level::info:
            return Level::info;
        case Level::warning:
            return Level::warning;
        case Level::error:
        case Level::fatal:
            return Level::error;
        case Level::off:
            return Level::off;
        case Level::all:
            break;
    }
    return Level::all;  // the production filter: everything
}

bool LibusbLogger::passes(Level line) const {
    return passFrom_ != Level::off && line >= passFrom_;
}

void LibusbLogger::log(Level line, const QString& message) {
    if (!passes(line)) return;
    static const RJLogger::Level to[] = {RJLogger::Level::trace,   RJLogger::Level::trace,
                                         RJLogger::Level::debug,   RJLogger::Level::info,
                                         RJLogger::Level::warning, RJLogger::Level::error,
                                         RJLogger::Level::error,   RJLogger::Level::off};
    RJLogger::write(to[int(line)], message);
}

void RibbonjetSupport::setLogLevel() {
    LibusbLogger::instance().setLevel();
}

}  // namespace rj::connector
