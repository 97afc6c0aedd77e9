#pragma once
// The signed-in user and the sign-in token. The token lives in the secret store only.

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

#include "core/records/user_model.h"

namespace qm::core::UserStorageService {

// None for a visitor (missing or empty text). Throws when the stored text is not a user
// record; callers decide what a broken record means.
std::optional<UserModel> getCurrentUser();
bool saveCurrentUser(const UserModel& user);
bool clearCurrentUser();

// Answers at once from the copy read during start-up.
std::optional<QString> getCurrentUserToken();
QCoro::Task<bool> saveCurrentUserToken(QString token);
QCoro::Task<bool> clearCurrentUserToken();

}  // namespace qm::core::UserStorageService
