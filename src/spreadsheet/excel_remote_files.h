#pragma once
// The user's cloud spreadsheet files, shared by every tab: the list with its refresh, error
// and retry values, and the cloud calls behind them. The retry waits on the program's clock.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "services/cloud_models.h"

namespace qm::services {
class ExcelService;
}

namespace qm::spreadsheet {

using services::ExcelFileModel;

namespace ExcelFileModelExt {
// fileName, or the untitled name when it is absent or empty.
QString displayName(const ExcelFileModel& f);
// The decimal id, empty when absent.
QString idText(const ExcelFileModel& f);
}  // namespace ExcelFileModelExt

// At most three attempts, 500 ms apart; the counter stays at three after a final failure.
class ExcelRetryPolicy {
public:
    static constexpr int kMaxAttempts = 3;
    static constexpr int kDelayMs = 500;

    // False at once while another run is going.
    QCoro::Task<bool> run(std::function<QCoro::Task<void>()> action,
                          std::function<QCoro::Task<void>(int ms)> sleep);
    int attempts() const { return attempts_; }
    bool running() const { return running_; }
    void resetAttempts() { attempts_ = 0; }

private:
    int attempts_ = 0;
    bool running_ = false;
};

class ExcelRemoteFiles : public QObject {
    Q_OBJECT
public:
    static ExcelRemoteFiles& instance();
    // Tests point the calls at another service; null restores the program's.
    static void setService(services::ExcelService* service);
    static services::ExcelService& service();

    const std::vector<ExcelFileModel>& files() const { return files_; }
    bool loading() const { return loading_ > 0; }
    const QString& error() const { return error_; }
    bool failed() const { return failed_; }
    bool gaveUp() const { return gaveUp_; }
    void setGaveUp(bool v);

    // Reloads the list; a failure keeps the old list, sets the error and reaches the caller.
    QCoro::Task<void> refresh();
    // Nothing for an empty list; the delete's error reaches the caller, a refresh's does not.
    QCoro::Task<void> deleteFiles(QList<std::int64_t> ids);
    // The first listed file with this id text and a usable storage path, or none.
    std::optional<ExcelFileModel> findUsableById(const QString& idText) const;
    std::optional<ExcelFileModel> findById(const QString& idText) const;
    // By display name (or name) equal to `name`; the first in list order.
    std::optional<ExcelFileModel> findByName(const QString& name) const;

    // Tests: an empty list and no error.
    void resetForTests();

signals:
    void filesChanged();
    void loadingChanged(bool loading);
    void errorChanged();

private:
    ExcelRemoteFiles() = default;
    void beginLoading();
    void endLoading();

    std::vector<ExcelFileModel> files_;
    int loading_ = 0;
    QString error_;
    bool failed_ = false;
    bool gaveUp_ = false;
};

// Refreshes the list again after it failed, when the network comes back or the file list
// asks.
class ExcelNetworkRecovery {
public:
    static ExcelNetworkRecovery& instance();
    QCoro::Task<bool> retry();
    void reset() { policy_.resetAttempts(); }
    const ExcelRetryPolicy& policy() const { return policy_; }

private:
    ExcelRetryPolicy policy_;
};

}  // namespace qm::spreadsheet
