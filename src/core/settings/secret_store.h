#pragma once
// Protected per-user storage for secrets (the sign-in token, PDF passwords). Values live in
// the system keyring; a copy is kept in memory so reads answer at once. Where no keyring
// answers (headless machines), secrets are held in memory for this run only: they never
// reach the settings file or any other plain file.

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qm::core {

// One answer of a secret backend.
struct SecretResult {
    enum class Status { ok, notFound, unavailable, failed };
    Status status = Status::failed;
    QString value;
    QString error;
};

// Where secrets are kept; the keyring in the program, a fake in tests.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    virtual QCoro::Task<SecretResult> read(QString key) = 0;
    virtual QCoro::Task<SecretResult> write(QString key, QString value) = 0;
    virtual QCoro::Task<SecretResult> remove(QString key) = 0;
};

// The system keyring through QtKeychain, under one service name.
class KeychainSecretBackend : public SecretBackend {
public:
    explicit KeychainSecretBackend(QString service);
    QCoro::Task<SecretResult> read(QString key) override;
    QCoro::Task<SecretResult> write(QString key, QString value) override;
    QCoro::Task<SecretResult> remove(QString key) override;

private:
    QString service_;
};

class SecretStore {
public:
    static SecretStore& instance();

    // Finishes the removals an earlier run could not hand to the keyring, then reads these
    // secrets into memory. A secret whose removal is still pending is not read. A keyring that
    // does not answer switches the store to memory-only for the rest of the run.
    QCoro::Task<void> preload(QStringList keys);
    // The value held in memory; answers at once.
    std::optional<QString> cached(const QString& key) const;
    // The memory copy when there is one, else the keyring's value.
    QCoro::Task<std::optional<QString>> read(QString key);
    // The memory copy is updated at once; true when the keyring (or, without one, memory)
    // holds the value.
    QCoro::Task<bool> write(QString key, QString value);
    // The memory copy goes at once; true only when no keyring copy remains. A removal the
    // keyring did not take is marked in the settings store and finished at the next start.
    QCoro::Task<bool> remove(QString key);
    // Keys whose keyring copy is still to be removed.
    QStringList pendingRemovals() const;

    bool isMemoryOnly() const;

    // Tests: another backend (nullptr: memory only), and a clean slate.
    void setBackend(std::unique_ptr<SecretBackend> backend);
    void reset();

private:
    SecretStore();
    void switchToMemory(const QString& why);
    void markPendingRemoval(const QString& key, bool pending);
    bool hasKeyring() const;

    mutable QMutex mutex_;
    std::unique_ptr<SecretBackend> backend_;
    QHash<QString, QString> values_;
    bool memoryOnly_ = false;
};

}  // namespace qm::core
