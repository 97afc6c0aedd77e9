#pragma once
// The signed-in user's record, as the cloud sends it and the settings store keeps it.

#include <QString>
#include <cstdint>
#include <optional>

#include "foundation/json.h"

namespace qm::core {

struct UserModel {
    std::int64_t userId = 0;
    QString uuid;
    QString userName;
    std::optional<QString> nickName;
    std::optional<QString> email;
    std::optional<QString> phoneNumber;
    std::optional<QString> sex;
    std::optional<QString> avatar;
    std::optional<bool> newUser;

    // Throws JsonTypeError when "userId", "uuid" or "userName" is missing or of another
    // kind; "userId" may be any number and is truncated.
    static UserModel fromJson(const Json& j);
    // All nine keys in their fixed order, absent values as null.
    Json toJson() const;
    // "UserModel{userId: …, …}".
    QString toString() const;
    bool operator==(const UserModel&) const = default;
};

}  // namespace qm::core
