#pragma once
// Application-wide reactions to a known user, a change of user, a visitor's registration and
// the network coming and going. The device information is uploaded and the new-account
// question asked once per uuid; a failure is retried every ten minutes.

#include <qcoro/qcorotask.h>

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "foundation/async/clock.h"

namespace qm::core {
class NetworkService;
}

namespace qm::shell {

class GlobalCallbacks {
public:
    static constexpr std::int64_t kRetryIntervalMs = 600 * 1000;

    static GlobalCallbacks& instance();

    void onAppStartedWithCachedUser();
    void onUserChanged();
    QCoro::Task<void> onDefaultUserRegistered();
    QCoro::Task<void> onNetworkConnected();
    void onNetworkDisconnected();

    // The answer's isNew, or none when no answer came.
    QCoro::Task<std::optional<bool>> judgeNewAccount(QString uuid);
    // True when this uuid's device information is (or already was) uploaded.
    QCoro::Task<bool> _checkAndUploadDeviceInfo(QString uuid);

    QCoro::Task<void> _startUploadDeviceInfoTask(QString uuid);
    QCoro::Task<void> _startJudgeNewAccountTask(QString uuid);
    // Moves the visitor's templates, then its label sizes, into the current account and
    // removes them from the visitor's database. Nothing happens while the visitor is current.
    QCoro::Task<void> _mergeLocalDataToUser();

    // Retries a spreadsheet load that failed for lack of network.
    void setNetworkRecovery(std::function<QCoro::Task<void>()> recovery) {
        recovery_ = std::move(recovery);
    }
    // The cloud client; the process-wide one when none is set.
    void setNetworkService(core::NetworkService* net) { net_ = net; }

    // Tests: back to the state at creation.
    void reset();

private:
    GlobalCallbacks() = default;

    struct TaskState {
        bool locked = false;
        Timer retry;
        std::uint64_t generation = 0;
    };
    using Check = QCoro::Task<bool> (GlobalCallbacks::*)(QString);
    QCoro::Task<void> startTask(TaskState& task, Check check, QString uuid,
                                const char* skipMessage);
    QCoro::Task<bool> judgeAnswered(QString uuid);
    void startBoth();
    core::NetworkService& net();

    TaskState upload_;
    TaskState judge_;
    std::function<QCoro::Task<void>()> recovery_;
    core::NetworkService* net_ = nullptr;
};

}  // namespace qm::shell
