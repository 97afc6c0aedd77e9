#pragma once
// The signed-in user as the views see it: the stored user once loaded, none for the visitor.
// Sign-in, registration, sign-out and an expired sign-in go through here, one event at a time,
// so the user the global parameters report is always the one whose token and database are in
// use.

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "core/records/user_model.h"

namespace qm {
class AsyncMutex;
}

namespace qm::core {

// Loads the stored user (the visitor when none).
struct UserInitialize {};
// A sign-in by e-mail, QR code or password reset; registered: it completes a new registration,
// so the visitor's templates and label sizes move into the account.
struct UserLogin {
    UserModel user;
    QString token;
    bool registered = false;
};
// The user asked to sign out: the user's local database goes too.
struct UserLogout {};
// The account's record as the cloud sent it back (after a fetch or an edit).
struct UserInfoUpdated {
    UserModel user;
};
// The cloud rejected this token. Ignored when it is no longer the token in use.
struct UserTokenExpired {
    QString token;
};
using UserEvent =
    std::variant<UserInitialize, UserLogin, UserLogout, UserInfoUpdated, UserTokenExpired>;

enum class UserStatus {
    initial,       // not loaded yet
    initialized,   // the stored user (or the visitor) loaded at start
    signedIn,      // a sign-in completed; error set when the visitor's data did not move
    signInFailed,  // the account's database could not be opened; back to the visitor
    updated,       // the signed-in user's record changed (nickname, avatar)
    tokenExpired,  // the cloud ended the session of user; signedOut follows
    signedOut,     // the visitor again
};

struct UserState {
    UserStatus status = UserStatus::initial;
    std::optional<UserModel> user;
    QString error;
};

// What a sign-in and a sign-out do beyond this holder: the start-up installs the program's
// (stored user and token, the per-user database, the visitor's merge). Without one, only the
// stored user and token change.
struct UserSession {
    // Stores the user and the token and makes the account's database current. On failure it
    // leaves the visitor in place and throws.
    std::function<QCoro::Task<void>(UserModel user, QString token)> signIn;
    // After a registration: moves the visitor's data into the account now current.
    std::function<QCoro::Task<void>()> mergeVisitorData;
    // Forgets the stored user and token and makes the visitor's database current; deleteFiles:
    // the account's database files go as well.
    std::function<QCoro::Task<void>(bool deleteFiles)> signOut;
};

class UserBloc : public QObject {
    Q_OBJECT
public:
    explicit UserBloc(QObject* parent = nullptr);
    ~UserBloc() override;

    static void setSession(UserSession session);
    // Runs after an expiry is announced and before the sign-out switches databases, so open
    // labels can still be saved to the expired user's database.
    void setBeforeExpiredSignOut(std::function<QCoro::Task<void>()> hook) {
        beforeExpiredSignOut_ = std::move(hook);
    }

    // Handled from the event loop, one after another in the order added; never inside add().
    void add(UserEvent event);
    // The same, for a caller that waits until the event has been handled.
    QCoro::Task<void> process(UserEvent event);

    bool isInitialized() const { return initialized_; }
    const std::optional<UserModel>& user() const { return state_.user; }
    const UserState& state() const { return state_; }

signals:
    void stateChanged(const qm::core::UserState& state);
    // The stored user has been loaded at start.
    void userInitialized();

private:
    QCoro::Task<void> handle(UserEvent event);
    void onInitialize();
    QCoro::Task<void> onLogin(UserLogin event);
    QCoro::Task<void> onSignOut(bool deleteFiles);
    QCoro::Task<void> onTokenExpired(UserTokenExpired event);
    void onInfoUpdated(UserInfoUpdated event);
    void emitState(UserState state);

    std::unique_ptr<AsyncMutex> queue_;
    std::function<QCoro::Task<void>()> beforeExpiredSignOut_;
    UserState state_;
    bool initialized_ = false;
};

}  // namespace qm::core

Q_DECLARE_METATYPE(qm::core::UserState)
