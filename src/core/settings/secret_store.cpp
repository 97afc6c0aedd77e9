#include "core/settings/secret_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <QTimer>

#include "foundation/app_logger.h"

namespace qm::core {

namespace {

SecretResult fromJob(QKeychain::Job* job, QString value = {}) {
    SecretResult r;
    switch (job->error()) {
        case QKeychain::NoError:
            r.status = SecretResult::Status::ok;
            break;
        case QKeychain::EntryNotFound:
            r.status = SecretResult::Status::notFound;
            break;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
            r.status = SecretResult::Status::unavailable;
            break;
        default:
            r.status = SecretResult::Status::failed;
            break;
    }
    r.value = std::move(value);
    r.error = job->errorString();
    return r;
}

// Starts the job from the event loop, after the caller waits for its end: some backends
// finish inside start().
QCoro::Task<void> runJob(QKeychain::Job* job) {
    QTimer::singleShot(0, job, [job] { job->start(); });
    co_await qCoro(job, &QKeychain::Job::finished);
}

}  // namespace

KeychainSecretBackend::KeychainSecretBackend(QString service) : service_(std::move(service)) {}

QCoro::Task<SecretResult> KeychainSecretBackend::read(QString key) {
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(service_));
    job->setAutoDelete(false);
    job->setKey(key);
    co_await runJob(job.get());
    co_return fromJob(job.get(), job->textData());
}

QCoro::Task<SecretResult> KeychainSecretBackend::write(QString key, QString value) {
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(service_));
    job->setAutoDelete(false);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job.get());
    co_return fromJob(job.get());
}

QCoro::Task<SecretResult> KeychainSecretBackend::remove(QString key) {
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(service_));
    job->setAutoDelete(false);
    job->setKey(key);
    co_await runJob(job.get());
    co_return fromJob(job.get());
}

SecretStore::SecretStore()
    : backend_(std::make_unique<KeychainSecretBackend>(QString::fromUtf8("quillmark_desk"))) {}

SecretStore& SecretStore::instance() {
    static SecretStore s;
    return s;
}

void SecretStore::switchToMemory(const QString& why) {
    QMutexLocker lock(&mutex_);
    if (memoryOnly_) return;
    memoryOnly_ = true;
    lock.unlock();
    AppLogger::warning(QStringLiteral("No keyring available (%1); secrets are kept in memory "
                                      "for this run only")
                           .arg(why));
}

bool SecretStore::isMemoryOnly() const {
    QMutexLocker lock(&mutex_);
    return memoryOnly_ || !backend_;
}

QCoro::Task<void> SecretStore::preload(QStringList keys) {
    for (const QString& key : keys) {
        if (isMemoryOnly()) co_return;
        const SecretResult r = co_await backend_->read(key);
        switch (r.status) {
            case SecretResult::Status::ok: {
                QMutexLocker lock(&mutex_);
                values_.insert(key, r.value);
                break;
            }
            case SecretResult::Status::notFound:
                break;
            case SecretResult::Status::unavailable:
            case SecretResult::Status::failed:
                switchToMemory(r.error);
                break;
        }
    }
}

std::optional<QString> SecretStore::cached(const QString& key) const {
    QMutexLocker lock(&mutex_);
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<std::optional<QString>> SecretStore::read(QString key) {
    if (auto v = cached(key)) co_return v;
    if (isMemoryOnly()) co_return std::nullopt;
    const SecretResult r = co_await backend_->read(key);
    if (r.status == SecretResult::Status::ok) {
        QMutexLocker lock(&mutex_);
        values_.insert(key, r.value);
        co_return r.value;
    }
    if (r.status == SecretResult::Status::unavailable) switchToMemory(r.error);
    co_return std::nullopt;
}

QCoro::Task<bool> SecretStore::write(QString key, QString value) {
    {
        QMutexLocker lock(&mutex_);
        values_.insert(key, value);
    }
    if (isMemoryOnly()) co_return true;
    const SecretResult r = co_await backend_->write(key, value);
    if (r.status == SecretResult::Status::ok) co_return true;
    if (r.status == SecretResult::Status::unavailable) {
        switchToMemory(r.error);
        co_return true;
    }
    // The memory copy still serves this run.
    AppLogger::error(QString::fromUtf8("Keyring write failed: ") + key, r.error);
    co_return false;
}

QCoro::Task<bool> SecretStore::remove(QString key) {
    {
        QMutexLocker lock(&mutex_);
        values_.remove(key);
    }
    if (isMemoryOnly()) co_return true;
    const SecretResult r = co_await backend_->remove(key);
    if (r.status == SecretResult::Status::ok || r.status == SecretResult::Status::notFound) {
        co_return true;
    }
    if (r.status == SecretResult::Status::unavailable) {
        switchToMemory(r.error);
        co_return true;
    }
    AppLogger::error(QString::fromUtf8("Keyring delete failed: ") + key, r.error);
    co_return false;
}

void SecretStore::setBackend(std::unique_ptr<SecretBackend> backend) {
    QMutexLocker lock(&mutex_);
    backend_ = std::move(backend);
}

void SecretStore::reset() {
    QMutexLocker lock(&mutex_);
    values_.clear();
    memoryOnly_ = false;
}

}  // namespace qm::core
