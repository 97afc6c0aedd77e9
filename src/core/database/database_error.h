#pragma once
// Failures of the per-user database: a statement or migration that failed, and use of the
// database service in a state that cannot answer.

#include <QString>
#include <stdexcept>

namespace qm::core {

class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// "用户数据库服务尚未初始化" or "没有当前用户，请先登录用户".
class DatabaseStateError : public std::runtime_error {
public:
    explicit DatabaseStateError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

}  // namespace qm::core
