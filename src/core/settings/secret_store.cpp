/*
 * Keeps secrets in a hash in memory backed by the system keyring, reached through asynchronous
 * QtKeychain jobs. Reads try memory first; writes and removals change memory first and the keyring
 * after. When the keyring is unavailable the store turns memory-only until reset(). Keys whose
 * keyring copy could not be deleted are listed in the settings store, so that store has to be open
 * before preload() can finish them. The mutex is not held over a co_await, since another call
 * resumed on the same thread would block on it.
 */
#include "core/settings/secret_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <QTimer>

#include "core/settings/storage_constants.h"
#include "core/settings/storage_service.h"
#include "foundation/app_logger.h"

namespace qm::core {

namespace {

// Call it after the job has finished, when its error is final. The status decides what the store
// does next: unavailable turns it memory-only, while failed, such as a denied access, mostly
// concerns the one key.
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
    // The job is also the timer's context, so a job destroyed before the timer fires is not
    // started.
    QTimer::singleShot(0, job, [job] { job->start(); });
    co_await qCoro(job, &QKeychain::Job::finished);
}

}  // namespace

KeychainSecretBackend::KeychainSecretBackend(QString service) : service_(std::move(service)) {}

QCoro::Task<SecretResult> KeychainSecretBackend::read(QString key) {
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(service_));
    // QtKeychain jobs delete themselves after finishing by default; here the unique_ptr owns the
    // job, and its result is still read after the wait.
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

// The service name is part of where the keyring files each entry; under another name the secrets
// already stored would not be found.
SecretStore::SecretStore()
    : backend_(std::make_unique<KeychainSecretBackend>(QString::fromUtf8("quillmark_desk"))) {}

SecretStore& SecretStore::instance() {
    static SecretStore s;
    return s;
}

// Only the first call has an effect, so the warning is logged once per run, however many calls
// meet the missing keyring.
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
    // A store with no backend counts as memory-only too, which keeps the callers from using a null
    // backend_.
    return memoryOnly_ || !backend_;
}

QStringList SecretStore::pendingRemovals() const {
    // The marker lives in the settings store; before it opens there is nothing to finish.
    if (!StorageService::instance().isOpen()) return {};
    return Storage::getStringList(StorageConstants::pendingSecretRemovals).value_or(QStringList());
}

void SecretStore::markPendingRemoval(const QString& key, bool pending) {
    if (!StorageService::instance().isOpen()) return;
    QStringList keys = pendingRemovals();
    // Nothing to do when the list already says so: a key not listed and pending false returns here
    // without writing the settings file.
    if (keys.contains(key) == pending) return;
    if (pending) {
        keys.append(key);
    } else {
        keys.removeAll(key);
    }
    // An empty list is not stored; the setting itself goes away.
    if (keys.isEmpty()) {
        Storage::remove(StorageConstants::pendingSecretRemovals);
    } else {
        Storage::setStringList(StorageConstants::pendingSecretRemovals, keys);
    }
}

bool SecretStore::hasKeyring() const {
    QMutexLocker lock(&mutex_);
    return backend_ != nullptr;
}

QCoro::Task<void> SecretStore::preload(QStringList keys) {
    // A removal that did not reach the keyring last time comes first: until it is done the old
    // secret must not come back.
    QStringList pending = pendingRemovals();
    // Loops over a copy, because finished keys are taken out of pending inside the loop.
    for (const QString& key : QStringList(pending)) {
        if (isMemoryOnly()) break;
        const SecretResult r = co_await backend_->remove(key);
        // A missing entry counts as removed: the aim is only that the keyring holds no copy.
        if (r.status == SecretResult::Status::ok || r.status == SecretResult::Status::notFound) {
            markPendingRemoval(key, false);
            pending.removeAll(key);
            AppLogger::info(QString::fromUtf8("Finished the pending keyring removal: ") + key);
        } else if (r.status == SecretResult::Status::unavailable) {
            // The next pass then leaves the loop, and the keys not yet removed stay marked for a
            // later start.
            switchToMemory(r.error);
        } else {
            AppLogger::error(QString::fromUtf8("Keyring delete failed: ") + key, r.error);
        }
    }
    for (const QString& key : keys) {
        if (isMemoryOnly()) co_return;
        if (pending.contains(key)) continue;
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
            // Stricter than read(): at start-up a plain failure also turns the store memory-only,
            // and the remaining keys are not asked for. Values already loaded stay usable.
            case SecretResult::Status::failed:
                switchToMemory(r.error);
                break;
        }
    }
}

std::optional<QString> SecretStore::cached(const QString& key) const {
    QMutexLocker lock(&mutex_);
    const auto it = values_.constFind(key);
    // None means no memory copy; a stored empty text is returned as an empty text.
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<std::optional<QString>> SecretStore::read(QString key) {
    if (auto v = cached(key)) co_return v;
    // A key waiting for removal reads as absent, or a secret the user removed would come back from
    // the keyring.
    if (isMemoryOnly() || pendingRemovals().contains(key)) co_return std::nullopt;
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
    // A removal marker is left in place here, because the keyring may still hold the older value,
    // which must go at the next start.
    if (isMemoryOnly()) co_return true;
    const SecretResult r = co_await backend_->write(key, value);
    // A marker left behind would make the next preload() delete the value just written.
    if (r.status == SecretResult::Status::ok) {
        markPendingRemoval(key, false);  // the keyring now holds the new value
        co_return true;
    }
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
    // This test comes before isMemoryOnly(), which is true in both cases: without a backend no
    // copy can remain, but with a silent keyring one may.
    if (!hasKeyring()) co_return true;  // memory was the only place
    if (isMemoryOnly()) {
        // The keyring did not answer this run and may still hold the value.
        markPendingRemoval(key, true);
        co_return false;
    }
    const SecretResult r = co_await backend_->remove(key);
    if (r.status == SecretResult::Status::ok || r.status == SecretResult::Status::notFound) {
        markPendingRemoval(key, false);
        co_return true;
    }
    if (r.status == SecretResult::Status::unavailable) {
        switchToMemory(r.error);
    } else {
        AppLogger::error(QString::fromUtf8("Keyring delete failed: ") + key, r.error);
    }
    // Reached after either kind of failure, so preload() tries again at the next start.
    markPendingRemoval(key, true);
    co_return false;
}

// Leaves memoryOnly_ as it is; a store that already gave up its keyring needs reset() before it
// uses the new backend.
void SecretStore::setBackend(std::unique_ptr<SecretBackend> backend) {
    QMutexLocker lock(&mutex_);
    backend_ = std::move(backend);
}

// Keeps the backend and the removal markers in the settings store.
void SecretStore::reset() {
    QMutexLocker lock(&mutex_);
    values_.clear();
    memoryOnly_ = false;
}

}  // namespace qm::core
