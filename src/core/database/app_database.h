#pragma once
// One user's SQLite database. Its connection lives on a worker thread of its own and opens at
// the first statement (folder and file created, schema created or migrated then); the UI
// thread only awaits results. A process-wide registry keeps one open instance per user id.

#include <qcoro/qcorotask.h>

#include <QCoro/QCoroFuture>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/database/database_error.h"

namespace qm::core {

class AppDatabase : public std::enable_shared_from_this<AppDatabase> {
public:
    ~AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    // The folder holding "users/<id>/quillmark_pro.db": the one set here (tests), else the
    // program's database folder once the folders are set.
    static void setDatabaseFolder(const QString& folder);
    static QString databaseFolder();
    // The file of a user id; UnsafePathError for an id that is not one path segment.
    static QString databasePath(const QString& userId);

    static std::shared_ptr<AppDatabase> getInstance(const QString& userId);
    static QCoro::Task<void> closeUser(QString userId);
    static QCoro::Task<bool> deleteUserDatabaseFile(QString userId);
    static QMap<QString, bool> getActiveInstances();

    const QString& userId() const { return userId_; }
    QString path() const { return databasePath(userId_); }
    bool isClosed() const { return closed_; }
    QCoro::Task<void> close();

    // Runs f(QSqlDatabase&) on the worker, opening the connection first when needed; its
    // value or failure comes back to the awaiting side.
    template <class F>
    auto run(F f) -> QCoro::Task<std::invoke_result_t<F, QSqlDatabase&>> {
        using R = std::invoke_result_t<F, QSqlDatabase&>;
        using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
        using Outcome = std::variant<Stored, std::exception_ptr>;
        if (closed_) throw DatabaseError(QStringLiteral("database of %1 is closed").arg(userId_));
        // The frame keeps the instance alive until the worker answers; the worker itself holds
        // no owning reference, so the last one is never dropped on the worker thread.
        auto self = shared_from_this();
        QFuture<Outcome> future =
            QtConcurrent::run(&pool_, [me = this, f = std::move(f)]() mutable -> Outcome {
                try {
                    QSqlDatabase& db = me->connection();
                    if constexpr (std::is_void_v<R>) {
                        f(db);
                        return Outcome(std::in_place_index<0>, std::monostate{});
                    } else {
                        return Outcome(std::in_place_index<0>, f(db));
                    }
                } catch (...) {
                    return Outcome(std::in_place_index<1>, std::current_exception());
                }
            });
        Outcome outcome = co_await future;
        if (outcome.index() == 1) std::rethrow_exception(std::get<1>(outcome));
        if constexpr (!std::is_void_v<R>) co_return std::move(std::get<0>(outcome));
    }

private:
    explicit AppDatabase(QString userId);
    // Worker thread only.
    QSqlDatabase& connection();
    void openAndMigrate();
    void closeConnection();

    QString userId_;
    QString connectionName_;
    std::atomic<bool> closed_{false};
    QThreadPool pool_;
    std::optional<QSqlDatabase> db_;  // worker thread only
};

}  // namespace qm::core
