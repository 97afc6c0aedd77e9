#pragma once
// The after-sales contact accounts per language: memory, then the persistent answer cache,
// then the cloud, with the built-in contact when nothing else is known. Never fails.

#include <QHash>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/http/network_service.h"
#include "services/contact_us_account_model.h"

namespace qm::services {

class ContactUsService {
public:
    using Accounts = std::vector<ContactUsAccountModel>;

    // Where the persistent copies live; the API answer cache unless another is given.
    struct PersistentCache {
        std::function<QCoro::Task<std::optional<Json>>(QString key)> read;
        std::function<QCoro::Task<void>(QString key, Json value)> write;
        static PersistentCache apiResponseCache();
    };

    static ContactUsService& instance();
    explicit ContactUsService(core::NetworkService& net = core::NetworkService::instance(),
                              PersistentCache cache = PersistentCache::apiResponseCache());

    // Callers asking for one language at the same time share one request.
    QCoro::Task<Accounts> getAccounts(QString languageCode);
    QCoro::Task<std::optional<Accounts>> getCachedAccounts(QString languageCode);
    static QString cacheKey(const QString& languageCode);

private:
    struct InFlight;
    QCoro::Task<Accounts> fetchAccounts(QString languageCode);
    // key: the cache key taken when the request started, before the user could change.
    QCoro::Task<void> saveAccounts(QString languageCode, QString key, Accounts list,
                                   std::optional<QString> version);
    static Accounts parseAccounts(const Json& data);
    static Accounts withFallback(const std::optional<Accounts>& list, const QString& languageCode);

    core::NetworkService* net_;
    PersistentCache cache_;
    QHash<QString, Accounts> memory_;
    QHash<QString, std::optional<QString>> versions_;
    QHash<QString, std::shared_ptr<InFlight>> inFlight_;
};

namespace detail {
// Completion signal of a shared request.
class SharedDone : public QObject {
    Q_OBJECT
signals:
    void done();
};
}  // namespace detail

}  // namespace qm::services
