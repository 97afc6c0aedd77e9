#pragma once
// The signed-in user as the views see it: the stored user once loaded, none for the visitor.
// Sign-in and sign-out come with the account screens.

#include <QObject>
#include <optional>

#include "core/records/user_model.h"

namespace qm::core {

struct UserInitialize {};

class UserBloc : public QObject {
    Q_OBJECT
public:
    explicit UserBloc(QObject* parent = nullptr) : QObject(parent) {}

    // Loads the stored user from the event loop.
    void add(UserInitialize event);

    bool isInitialized() const { return initialized_; }
    const std::optional<UserModel>& user() const { return user_; }

signals:
    void userInitialized();

private:
    bool initialized_ = false;
    std::optional<UserModel> user_;
};

}  // namespace qm::core
