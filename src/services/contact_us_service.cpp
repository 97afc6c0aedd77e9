/*
 * Serves contact accounts per language and ends in the built-in contact when neither the cloud nor
 * a stored copy has any. getAccounts joins callers of one language onto a single fetchAccounts
 * run. That run loads the cached copy first, which also restores the version sent with the
 * request, then either saves and returns the new list or goes back to the copy. The maps for
 * lists, versions and running requests are all keyed by language, while the persistent key also
 * holds the user's uuid.
 */
#include "services/contact_us_service.h"

#include <QCoro/QCoroSignal>

#include "core/settings/api_response_cache_util.h"
#include "core/settings/global_params.h"

namespace qm::services {

// State shared by the caller that runs a request and those waiting for it. Each holds a
// shared_ptr, so it outlives its removal from inFlight_.
struct ContactUsService::InFlight {
    detail::SharedDone signal;
    std::optional<Accounts> result;
};

ContactUsService::PersistentCache ContactUsService::PersistentCache::apiResponseCache() {
    PersistentCache c;
    // The lambda captures nothing and takes its key by value, so the task owns what it needs while
    // suspended. An uninitialised cache reads as having no entry.
    c.read = [](QString key) -> QCoro::Task<std::optional<Json>> {
        auto& cache = core::ApiResponseCacheUtil::instance();
        if (!cache.isInitialized()) co_return std::nullopt;
        co_return co_await cache.getCacheData(key);
    };
    c.write = [](QString key, Json value) -> QCoro::Task<void> {
        auto& cache = core::ApiResponseCacheUtil::instance();
        if (!cache.isInitialized()) co_return;
        co_await cache.storeCacheDataList(std::move(value), key);
    };
    return c;
}

ContactUsService& ContactUsService::instance() {
    static ContactUsService service;
    return service;
}

ContactUsService::ContactUsService(core::NetworkService& net, PersistentCache cache)
    : net_(&net), cache_(std::move(cache)) {}

QString ContactUsService::cacheKey(const QString& languageCode) {
    return QStringLiteral("ContactUsAccount_") + core::GlobalParams::uuid() + QLatin1Char('_') +
           languageCode;
}

QCoro::Task<ContactUsService::Accounts> ContactUsService::getAccounts(QString languageCode) {
    if (auto it = inFlight_.find(languageCode); it != inFlight_.end()) {
        std::shared_ptr<InFlight> shared = it.value();
        // Waits only while there is no result; a signal emitted earlier would never arrive again.
        if (!shared->result) co_await qCoro(&shared->signal, &detail::SharedDone::done);
        // A copy for each waiter (QCoro moves from a non-const lvalue given to co_return).
        co_return Accounts(*shared->result);
    }
    auto shared = std::make_shared<InFlight>();
    // Registered before the first co_await, so a second caller arriving while this one is
    // suspended finds the entry. fetchAccounts turns request errors into a result, which lets the
    // cleanup below run.
    inFlight_.insert(languageCode, shared);
    Accounts result = co_await fetchAccounts(languageCode);
    // The order matters: waiters read the result as soon as done() resumes them, and with the
    // entry already removed, a new call made from there starts a fresh request.
    shared->result = result;
    inFlight_.remove(languageCode);
    emit shared->signal.done();
    co_return result;
}

QCoro::Task<ContactUsService::Accounts> ContactUsService::fetchAccounts(QString languageCode) {
    // The key names the user; a sign-in while the request runs must not file this answer
    // under the next user.
    const QString key = cacheKey(languageCode);
    // Must come before versions_ is read below: after a start, this call is what loads the stored
    // version into it.
    const std::optional<Accounts> cached = co_await getCachedAccounts(languageCode);
    Json query{{"languageCode", json::toStd(languageCode)}};
    const std::optional<QString> known = versions_.value(languageCode);
    if (known && !known->isEmpty()) query["version"] = json::toStd(*known);
    try {
        auto r = co_await net_->get<Accounts>(
            QStringLiteral("/printer/afterSaleWhatsappAccount/getAccount"),
            &ContactUsService::parseAccounts, query);
        const Accounts data = r.data.value_or(Accounts());
        const bool hasData = !data.empty();
        // Code 304 without data means the version sent is still current, so the copy read above is
        // the answer.
        if (r.code == 304 && !hasData) co_return withFallback(cached, languageCode);
        // Data counts even when the answer is not marked successful; a successful answer without
        // accounts keeps the cached ones.
        if (r.success || hasData) {
            if (!hasData) co_return withFallback(cached, languageCode);
            co_await saveAccounts(languageCode, key, data, r.version);
            co_return data;
        }
    } catch (const std::exception&) {
        // the cached or built-in contact below
    }
    co_return withFallback(cached, languageCode);
}

QCoro::Task<std::optional<ContactUsService::Accounts>> ContactUsService::getCachedAccounts(
    QString languageCode) {
    // An empty list in memory counts as missing, so the persistent copy is still tried.
    if (const auto it = memory_.constFind(languageCode); it != memory_.constEnd() && !it->empty())
        co_return *it;
    if (!cache_.read) co_return std::nullopt;
    try {
        const std::optional<Json> stored = co_await cache_.read(cacheKey(languageCode));
        if (!stored || !stored->is_object()) co_return std::nullopt;
        const Json& version = json::at(*stored, "version");
        if (version.is_null()) {
            versions_[languageCode] = std::nullopt;
        } else {
            // A version stored as a number is kept as text: 7 becomes "7".
            versions_[languageCode] = version.is_string()
                                          ? json::toQString(version.get<std::string>())
                                          : QString::fromUtf8(json::dump(version));
        }
        Accounts list = parseAccounts(json::at(*stored, "accounts"));
        if (list.empty()) co_return std::nullopt;
        memory_[languageCode] = list;
        co_return list;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> ContactUsService::saveAccounts(QString languageCode, QString key, Accounts list,
                                                 std::optional<QString> version) {
    memory_[languageCode] = list;
    // An answer without a version leaves the known one in place, and that one is written below.
    if (version) versions_[languageCode] = version;
    if (!cache_.write) co_return;
    Json accounts = Json::array();
    for (const auto& a : list) accounts.push_back(a.toJson());
    const std::optional<QString> known = versions_.value(languageCode);
    Json stored = Json::object();
    stored["version"] = known ? json::str(*known) : Json();
    stored["accounts"] = accounts;
    try {
        co_await cache_.write(key, stored);
    } catch (const std::exception&) {
        // a failed write only loses the copy for the next start
    }
}

// Reads both the cloud answer and the stored list. Accepted are a bare array, an object with an
// array under "records" or, failing that, "accounts", and a single account object. Other values
// give an empty list, and elements that are not objects are skipped.
ContactUsService::Accounts ContactUsService::parseAccounts(const Json& data) {
    const Json* list = nullptr;
    // Declared out here because list may point to it until the loop ends.
    Json single = Json::array();
    if (data.is_array()) {
        list = &data;
    } else if (data.is_object()) {
        const Json& records = json::at(data, "records");
        const Json& accounts = json::at(data, "accounts");
        if (records.is_array())
            list = &records;
        else if (accounts.is_array())
            list = &accounts;
        else {
            single.push_back(data);
            list = &single;
        }
    }
    Accounts out;
    if (!list) return out;
    for (const Json& e : *list) {
        if (e.is_object()) out.push_back(ContactUsAccountModel::fromJson(e));
    }
    return out;
}

ContactUsService::Accounts ContactUsService::withFallback(const std::optional<Accounts>& list,
                                                          const QString& languageCode) {
    if (list && !list->empty()) return *list;
    return Accounts{ContactUsAccountModel::fallback(languageCode)};
}

}  // namespace qm::services

#include "moc_contact_us_service.cpp"
