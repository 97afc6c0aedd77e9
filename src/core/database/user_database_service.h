#pragma once
// Which user's database is current: restored at start-up, switched at sign-in, dropped and
// deleted at sign-out. The visitor ("default_user") keeps its database open throughout.

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <optional>

#include "core/database/app_database.h"

namespace qm::core {

class UserDatabaseService {
public:
    static UserDatabaseService& instance();

    QCoro::Task<void> initialize();
    QCoro::Task<void> setInitialUserDatabase(QString userId);
    // DatabaseStateError when not initialised or without a current database.
    std::shared_ptr<AppDatabase> getDatabaseForCurrentUser() const;
    QCoro::Task<void> setCurrentUser(QString userId);
    QCoro::Task<void> logoutUser();
    QCoro::Task<void> deleteUserDatabase(QString userId);
    // Always the visitor's database.
    std::shared_ptr<AppDatabase> getDatabaseForUser(const QString& userId) const;

    std::optional<QString> currentUserId() const { return currentUserId_; }
    bool isInitialized() const { return initialized_; }

    // The end of the program: closes every registered database and forgets the state. Awaited
    // while the application object lives, since Qt's SQL drivers are gone once it is destroyed.
    QCoro::Task<void> shutdown();
    // Tests: the same.
    QCoro::Task<void> resetForTests();

private:
    UserDatabaseService() = default;
    QCoro::Task<void> restoreLastUser();
    QCoro::Task<void> closeCurrentDatabase();

    std::optional<QString> currentUserId_;
    std::shared_ptr<AppDatabase> currentDatabase_;
    bool initialized_ = false;
};

}  // namespace qm::core
