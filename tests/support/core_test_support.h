/*
 * Core tests get a fresh home for each test, plus helpers that run coroutines to their end and
 * collect log lines. TempHome redirects the environment first and opens the settings store
 * afterwards, then closes it before the folder is removed with the fixture. The run() overloads
 * wrap a task in a driver coroutine that leaves its value or exception in run()'s locals and quits
 * a local event loop, so a test reads as plain sequential code.
 */
#pragma once
// A temporary home for the core tests: the XDG folders and HOME point into a fresh folder,
// the settings store is opened there and secrets stay in memory.

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <exception>
#include <optional>
#include <vector>

#include "core/settings/global_params.h"
#include "core/settings/secret_store.h"
#include "core/settings/storage_service.h"
#include "foundation/app_logger.h"
#include "support/core_app.h"

namespace qm::test {

// The names are set on every call, because coreApp() may already have made the application without
// them.
inline QCoreApplication& testApp() {
    QCoreApplication& app = coreApp();
    QCoreApplication::setOrganizationName(QStringLiteral("QuillmarkTest"));
    QCoreApplication::setApplicationName(QStringLiteral("DeskTest"));
    return app;
}

namespace detail {
template <class T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error,
                        bool& done, QEventLoop& loop) {
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        // Caught here so that the lines below still run; otherwise the loop in run() would never
        // be told to quit.
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
// A separate driver, as std::optional<void> cannot be formed.
inline QCoro::Task<void> driveVoid(QCoro::Task<void> task, std::exception_ptr& error, bool& done,
                                   QEventLoop& loop) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
}  // namespace detail

// Runs a task to its end on a local event loop; its failure is rethrown here.
template <class T>
T run(QCoro::Task<T>&& task) {
    // The driver writes to these locals by reference, so run() has to stay on the stack until it
    // is through. No time limit applies here.
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto driver = detail::drive(std::move(task), result, error, done, loop);
    // A task that never suspends has already ended by now. Its quit() came before exec() and had
    // no effect, so entering the loop would wait for ever.
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}
inline void run(QCoro::Task<void>&& task) {
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto driver = detail::driveVoid(std::move(task), error, done, loop);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
}

// The sink holds this object's address, so a capture must stay where it was built until its
// destructor clears the sink.
struct LogCapture {
    std::vector<std::pair<AppLogger::Level, QString>> lines;
    LogCapture() {
        AppLogger::setEnabled(true);
        AppLogger::setSink([this](AppLogger::Level l, const QString& t) {
            lines.push_back({l, t});
        });
    }
    ~LogCapture() { AppLogger::setSink({}); }
    // Counts lines, not occurrences: a line holding the part twice adds one. Case matters.
    int count(const QString& part) const {
        int n = 0;
        for (const auto& l : lines) n += l.second.contains(part) ? 1 : 0;
        return n;
    }
};

class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        testApp();
        ASSERT_TRUE(home_.isValid());
        const QString root = home_.path();
        for (const char* sub : {"config", "data", "cache", "tmp"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        // These stay set after the test; the next SetUp overwrites them with its own folder.
        qputenv("HOME", root.toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
        qputenv("TMPDIR", (root + QStringLiteral("/tmp")).toUtf8());
        core::SecretStore::instance().setBackend(nullptr);
        core::SecretStore::instance().reset();
        core::GlobalParams::reset();
        core::StorageService::instance().close();
        if (openStore_) core::StorageService::instance().open();
    }
    void TearDown() override {
        core::StorageService::instance().close();
        core::SecretStore::instance().reset();
        core::GlobalParams::reset();
    }
    QString homePath() const { return home_.path(); }

    // Read in SetUp, so a derived fixture that wants the store closed must clear it earlier, for
    // instance in its constructor.
    bool openStore_ = true;
    QTemporaryDir home_;
};

}  // namespace qm::test
