/*
 * Keeps the user's label sizes in the local database and brings them together with the cloud's.
 * Writes go through CanvasInfoModelProvider, which notes the user's changes in a journal of rising
 * marks. A merge takes the current mark before it asks the cloud, and its writes are refused for
 * sizes the user has changed since then. The list helpers sort, drop duplicates and pair local
 * with cloud records; DrawSizeApis and CanvasInfoSaveUtil combine these steps for listing,
 * renaming, deleting and saving. An unsuccessful cloud list request is thrown as a
 * NetworkException, while a failed local read counts as an empty store.
 */
#include "label_sizes/label_size_store.h"

#include <QHash>
#include <algorithm>
#include <deque>
#include <set>

#include "core/database/canvas_info_dao.h"
#include "core/database/database_service.h"
#include "core/http/network_exception.h"
#include "element_model/items/display_texts.h"
#include "foundation/app_logger.h"
#include "foundation/async/await_built.h"
#include "label_sizes/canvas_info_ext.h"

namespace qm::sizes {

namespace {

services::CanvasInfoService* installedService = nullptr;

// What the user changed, in order, so that a merge that read the cloud earlier leaves it.
struct Change {
    std::uint64_t mark;
    CanvasInfoData size;
};
std::uint64_t lastMark = 0;
std::deque<Change> changes;
constexpr size_t kKeptChanges = 256;

// Marks start at 1 and rise by one per change. After 300 changes the journal holds marks 45 to
// 300.
void noteChange(const CanvasInfoData& size) {
    changes.push_back({++lastMark, size});
    while (changes.size() > kKeptChanges) changes.pop_front();
}

// True when the user changed this size after the mark since, matched by shape and dimensions or by
// a shared cloudId. With 45 as the oldest kept mark, since = 44 can still be answered, while 43
// gives true because change 44 is gone.
bool changedSince(const CanvasInfoData& size, std::uint64_t since) {
    // Marks older than the journal cannot be told apart: treat them as changed.
    if (!changes.empty() && since + 1 < changes.front().mark) return true;
    return std::any_of(changes.begin(), changes.end(), [&](const Change& c) {
        return c.mark > since && (CanvasInfoExt::isSame(c.size, size) ||
                                  (!size.cloudId.isEmpty() && c.size.cloudId == size.cloudId));
    });
}

QCoro::Task<std::vector<CanvasInfoData>> readAll() {
    try {
        auto dao = CanvasInfoModelProvider::canvasInfoDao();
        // Awaited inside the try, so that errors during the query are caught here as well as those
        // from getting the dao.
        co_return co_await awaitBuilt([&] { return dao.getAllCanvasInfo(); });
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("读取画布尺寸失败"), QString::fromUtf8(e.what()));
        co_return std::vector<CanvasInfoData>{};
    }
}

[[noreturn]] void raise(const core::ApiResponse<std::vector<CanvasInfoData>>& r) {
    throw core::NetworkException(r.code, r.msg.value_or(QString()));
}

std::optional<qint64> readableTime(const CanvasInfoData& d) {
    if (!d.useTimestamp) return std::nullopt;
    const auto t = model::StringDateZN::znDateTimeToTimestamp(*d.useTimestamp);
    if (!t) return std::nullopt;
    return t->microsSinceEpoch;
}

// A 62.5 × 40 size gives "62.5_40.0_" followed by the shape code. The height counts for circles
// too, unlike in isSizeAndShapeEqual.
QString duplicateKey(const CanvasInfoData& d) {
    return CanvasInfoGetters::realText(d.width) + QLatin1Char('_') +
           CanvasInfoGetters::realText(d.height) + QLatin1Char('_') +
           QString::number(model::canvasShapeCode(d.shapeType));
}

}  // namespace

services::CanvasInfoService& LabelSizeCloud::service() {
    static services::CanvasInfoService programs;
    return installedService ? *installedService : programs;
}

void LabelSizeCloud::setService(services::CanvasInfoService* service) {
    installedService = service;
}

AsyncMutex& CanvasInfoModelProvider::lock() {
    static AsyncMutex mutex;
    return mutex;
}

core::CanvasInfoDao CanvasInfoModelProvider::canvasInfoDao() {
    return core::DatabaseService::instance().canvasInfoDao();
}

std::uint64_t CanvasInfoModelProvider::changeMark() {
    return lastMark;
}

// Writes a record to the row with the same shape, width and height, or creates a row if there is
// none. Without untouchedSince the call is a user's change and is noted; with it the call is a
// merge write, which is not noted and is given up when the size has changed since that mark. None
// is returned for a skipped write and for an update that changed nothing.
QCoro::Task<std::optional<CanvasInfoData>> CanvasInfoModelProvider::insertOrUpdateModel(
    CanvasInfoData record, bool isUse, std::optional<std::uint64_t> untouchedSince) {
    // Held from the check to the write. Without it two calls for one size could both find no row
    // and create it twice, and a change noted while waiting would be missed by the check.
    AsyncMutex::Guard guard = co_await lock().lock();
    if (untouchedSince && changedSince(record, *untouchedSince)) {
        AppLogger::info(QStringLiteral("合并跳过已改动的尺寸: %1").arg(duplicateKey(record)));
        co_return std::nullopt;
    }
    if (!untouchedSince) noteChange(record);
    const std::vector<CanvasInfoData> rows = co_await awaitBuilt([] { return readAll(); });
    const auto found = CanvasInfoModelList::querySameModel(rows, record);
    auto dao = canvasInfoDao();
    if (!found) {
        co_return co_await awaitBuilt(
            [&] { return dao.createCanvasInfo(record.toCompanion(false)); });
    }
    CanvasInfoData copy = record;
    copy.localId = found->localId;
    // A use raises the stored count, whatever the record says: a row at 4 becomes 5. A newly
    // created row takes the record's own count.
    if (isUse) copy.useNum = found->useNum + 1;
    const bool changed = co_await awaitBuilt(
        [&] { return dao.updateCanvasInfoByLocalId(copy.localId, copy.toCompanion(false)); });
    if (!changed) co_return std::nullopt;
    co_return copy;
}

QCoro::Task<std::vector<CanvasInfoData>> CanvasInfoModelProvider::queryCanvasInfoModelListToType(
    CanvasInfoEnterType type) {
    std::vector<CanvasInfoData> rows = co_await awaitBuilt([] { return readAll(); });
    co_return CanvasInfoModelList::customSortAndDuplicateRemoval(std::move(rows), type);
}

QCoro::Task<bool> CanvasInfoModelProvider::renameToCanvasInfoModel(CanvasInfoData record) {
    // Noted before the write, so a merge that has already read the old name from the cloud does
    // not put it back.
    noteChange(record);
    core::CanvasInfoCompanion c;
    c.name = record.name;
    // The inch name follows, or a rename made in inches is lost on the next reading.
    c.nameInch = record.name;
    auto dao = canvasInfoDao();
    co_return co_await awaitBuilt(
        [&] { return dao.updateCanvasInfoByLocalId(record.localId, std::move(c)); });
}

QCoro::Task<bool> CanvasInfoModelProvider::deleteToCanvasInfoModel(CanvasInfoData record) {
    // Noted before the row goes; a merge holding an earlier cloud copy would otherwise create the
    // size again.
    noteChange(record);
    auto dao = canvasInfoDao();
    co_return co_await awaitBuilt([&] { return dao.deleteCanvasInfoByLocalId(record.localId); });
}

std::optional<CanvasInfoData> CanvasInfoModelList::querySameModel(
    const std::vector<CanvasInfoData>& list, const CanvasInfoData& record) {
    for (const auto& e : list)
        if (CanvasInfoExt::isSame(e, record)) return e;
    return std::nullopt;
}

std::vector<CanvasInfoData> CanvasInfoModelList::duplicateRemoval(
    const std::vector<CanvasInfoData>& list) {
    std::vector<CanvasInfoData> out;
    std::set<QString> seen;
    for (const auto& e : list)
        if (seen.insert(duplicateKey(e)).second) out.push_back(e);
    return out;
}

// Puts one size in front and orders the rest by useNum, highest first. The front size is the one
// with the latest time among those of the given type, or among all when no type is given or none
// matches; the type does not filter the list.
std::vector<CanvasInfoData> CanvasInfoModelList::customSort(
    std::vector<CanvasInfoData> list, std::optional<CanvasInfoEnterType> type) {
    // Read every time once. A time that is not a number counts as unreadable, as a missing
    // one does: the size stays listed, so it can still be chosen, renamed or deleted.
    std::vector<std::pair<CanvasInfoData, std::optional<qint64>>> items;
    items.reserve(list.size());
    for (auto& e : list) {
        std::optional<qint64> t;
        try {
            t = readableTime(e);
        } catch (const std::exception&) {
            AppLogger::warning(QStringLiteral("画布尺寸时间无法读取: %1 %2")
                                   .arg(e.localId, e.useTimestamp.value_or(QString())));
        }
        items.emplace_back(std::move(e), t);
    }
    // Short lists end here, which also ensures that candidates has a front below.
    if (items.size() < 2) {
        std::vector<CanvasInfoData> out;
        for (auto& [e, t] : items) out.push_back(std::move(e));
        return out;
    }
    std::vector<size_t> candidates;
    for (size_t i = 0; i < items.size(); ++i)
        if (type && items[i].first.type == *type) candidates.push_back(i);
    if (candidates.empty())
        for (size_t i = 0; i < items.size(); ++i) candidates.push_back(i);
    size_t pinned = candidates.front();
    // Keeps the latest time. Equal times go to the later entry, and an unreadable time loses to a
    // readable one: times 5, none, 9, 9 pin the fourth entry. If no time can be read, the last
    // candidate is pinned.
    for (size_t k = 1; k < candidates.size(); ++k) {
        const size_t b = candidates[k];
        const auto& ta = items[pinned].second;
        const auto& tb = items[b].second;
        if (!ta) {
            pinned = b;
        } else if (!tb) {
            // keep a
        } else if (*ta > *tb) {
            // keep a
        } else {
            pinned = b;
        }
    }
    auto first = std::move(items[pinned]);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(pinned));
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        if (a.first.useNum == b.first.useNum && a.second && b.second) return *a.second > *b.second;
        return a.first.useNum > b.first.useNum;
    });
    std::vector<CanvasInfoData> out;
    out.reserve(items.size() + 1);
    out.push_back(std::move(first.first));
    for (auto& [e, t] : items) out.push_back(std::move(e));
    return out;
}

std::vector<CanvasInfoData> CanvasInfoModelList::customSortAndDuplicateRemoval(
    std::vector<CanvasInfoData> list, std::optional<CanvasInfoEnterType> type) {
    // The order of the two steps matters: duplicateRemoval keeps the first of equal sizes, so
    // sorting before it leaves the higher ranked record.
    return duplicateRemoval(customSort(std::move(list), type));
}

// Sizes up to 300 wide come before wider ones, each group in its given order, but a used first
// entry keeps its place. Widths 400 (used), 50, 320, 100 become 400, 50, 100, 320.
std::vector<CanvasInfoData> CanvasInfoModelList::finallyUserList(
    const std::vector<CanvasInfoData>& list) {
    if (list.empty()) return {};
    std::vector<CanvasInfoData> out;
    size_t from = 0;
    if (list.front().useNum > 0) {
        out.push_back(list.front());
        from = 1;
    }
    std::vector<CanvasInfoData> wide;
    for (size_t i = from; i < list.size(); ++i)
        (list[i].width <= 300 ? out : wide).push_back(list[i]);
    out.insert(out.end(), wide.begin(), wide.end());
    return out;
}

QCoro::Task<std::vector<CanvasInfoData>> CanvasInfoModelList::insetToDB(
    std::vector<CanvasInfoData> cloud, std::uint64_t since) {
    // The writes are all started before the first is awaited; the provider's lock lets them
    // through one at a time. Awaiting them in list order keeps the result in the cloud's order.
    // Skipped sizes are left out.
    std::vector<QCoro::Task<std::optional<CanvasInfoData>>> started;
    started.reserve(cloud.size());
    for (const auto& c : cloud)
        started.push_back(CanvasInfoModelProvider::insertOrUpdateModel(CanvasInfoExt::toDbModel(c),
                                                                       false, since));
    std::vector<CanvasInfoData> stored;
    for (auto& t : started) {
        std::optional<CanvasInfoData> s = co_await std::move(t);
        if (s) stored.push_back(std::move(*s));
    }
    co_return stored;
}

QCoro::Task<std::vector<CanvasInfoData>> CanvasInfoModelList::mergeList(
    std::vector<CanvasInfoData> local, std::vector<CanvasInfoData> cloud, std::uint64_t since) {
    std::vector<bool> paired(cloud.size(), false);
    std::vector<std::pair<CanvasInfoData, CanvasInfoData>> pairs;
    std::vector<CanvasInfoData> result;
    for (const auto& l : local) {
        bool found = false;
        for (size_t i = 0; i < cloud.size(); ++i) {
            // A cloud record is paired at most once; a second one of the same size stays unpaired
            // and is written like a cloud-only record.
            if (paired[i] || !CanvasInfoExt::isSame(l, cloud[i])) continue;
            paired[i] = true;
            pairs.emplace_back(l, cloud[i]);
            found = true;
            break;
        }
        if (!found) result.push_back(l);
    }
    std::vector<CanvasInfoData> cloudOnly;
    for (size_t i = 0; i < cloud.size(); ++i)
        if (!paired[i]) cloudOnly.push_back(cloud[i]);
    std::vector<CanvasInfoData> stored =
        co_await awaitBuilt([&] { return insetToDB(std::move(cloudOnly), since); });
    result.insert(result.end(), stored.begin(), stored.end());
    for (const auto& [l, c] : pairs) {
        switch (CanvasInfoExt::dataState(l, c)) {
            case DataSynchronizationState::localUpdateCouldNoUpdate:
            case DataSynchronizationState::localAndCouldNoUpdate:
                result.push_back(l);
                break;
            case DataSynchronizationState::localNoUpdateCouldUpdate:
            case DataSynchronizationState::localAndCouldUpdate: {
                const CanvasInfoData synced =
                    CanvasInfoExt::dataState(l, c) ==
                            DataSynchronizationState::localNoUpdateCouldUpdate
                        ? CanvasInfoExt::syncToDbModel(l, c)
                        : CanvasInfoExt::syncModel(l, c);
                auto s = co_await awaitBuilt([&] {
                    return CanvasInfoModelProvider::insertOrUpdateModel(synced, false, since);
                });
                // A size the user changed during the merge gets no value here and is left out of
                // the result, while the store keeps the user's change.
                if (s) result.push_back(std::move(*s));
                break;
            }
        }
    }
    co_return result;
}

// Without a shape the stored sizes come first and searchString has no effect. With a shape the
// cloud answers the query, and its list is returned in its own order without being stored.
QCoro::Task<std::vector<CanvasInfoData>> DrawSizeApis::useCanvasInfoList(model::CanvasShape shape,
                                                                         CanvasInfoEnterType type,
                                                                         QString searchString) {
    if (shape == model::CanvasShape::none) {
        CanvasListInfoItem item = co_await awaitBuilt([&] { return getFirstCanvasList(type); });
        co_return std::move(item.list);
    }
    auto r = co_await awaitBuilt(
        [&] { return LabelSizeCloud::service().getCanvasInfoList(type, shape, searchString); });
    if (!r.success) raise(r);
    co_return CanvasInfoModelList::duplicateRemoval(r.data.value_or(std::vector<CanvasInfoData>{}));
}

QCoro::Task<CanvasListInfoItem> DrawSizeApis::getFirstCanvasList(CanvasInfoEnterType type) {
    std::vector<CanvasInfoData> rows = co_await awaitBuilt([] { return readAll(); });
    auto list = CanvasInfoModelList::customSortAndDuplicateRemoval(std::move(rows), type);
    if (!list.empty()) co_return CanvasListInfoItem{CanvasInfoModelList::finallyUserList(list)};
    // The mark must precede the request; taken later, it would hide changes made while the answer
    // was on its way.
    const std::uint64_t since = CanvasInfoModelProvider::changeMark();
    auto r = co_await awaitBuilt([&] {
        return LabelSizeCloud::service().getCanvasInfoList(type, model::CanvasShape::none);
    });
    if (!r.success) raise(r);
    auto cloud =
        CanvasInfoModelList::duplicateRemoval(r.data.value_or(std::vector<CanvasInfoData>{}));
    auto merged = co_await awaitBuilt(
        [&] { return CanvasInfoModelList::mergeList({}, std::move(cloud), since); });
    co_return CanvasListInfoItem{CanvasInfoModelList::finallyUserList(
        CanvasInfoModelList::customSortAndDuplicateRemoval(std::move(merged), type))};
}

QCoro::Task<std::optional<CanvasInfoData>> DrawSizeApis::renameMyDrawSize(QString name,
                                                                          CanvasInfoData record) {
    CanvasInfoData copy = record;
    copy.name = name;
    copy.nameInch = name;
    // The cloud is renamed first. Without data in its answer the local row keeps its old name, so
    // the two do not drift apart.
    if (CanvasInfoGetters::isCould(copy)) {
        auto r =
            co_await awaitBuilt([&] { return LabelSizeCloud::service().updateUserCanvas(copy); });
        if (!r.data) co_return std::nullopt;
    }
    const bool renamed =
        co_await awaitBuilt([&] { return CanvasInfoModelProvider::renameToCanvasInfoModel(copy); });
    if (!renamed) co_return std::nullopt;
    co_return copy;
}

QCoro::Task<bool> DrawSizeApis::deleteMyDrawSize(CanvasInfoData record) {
    // The cloud copy goes first. If that fails the local row stays; deleting it alone would let a
    // later merge bring the size back.
    if (CanvasInfoGetters::isCould(record)) {
        auto r = co_await awaitBuilt(
            [&] { return LabelSizeCloud::service().deleteCloudMyDrawSize(record); });
        if (!r.success) co_return false;
    }
    co_return co_await awaitBuilt(
        [&] { return CanvasInfoModelProvider::deleteToCanvasInfoModel(record); });
}

// Saves a used size locally, then uploads it, then writes the cloud's answer back. An upload that
// fails or throws still returns the stored size, so the size is kept without a network.
QCoro::Task<std::optional<CanvasInfoData>> CanvasInfoSaveUtil::addCanvasInfoModel(
    CanvasInfoData record) {
    const CanvasInfoData used =
        CanvasInfoExt::removeBgImageBytes(CanvasInfoExt::useToDbModel(record));
    std::optional<CanvasInfoData> stored = co_await awaitBuilt(
        [&] { return CanvasInfoModelProvider::insertOrUpdateModel(used, true); });
    if (!stored) co_return std::nullopt;
    std::optional<CanvasInfoData> cloud;
    try {
        auto r =
            co_await awaitBuilt([&] { return LabelSizeCloud::service().addUserCanvas(*stored); });
        if (r.success) cloud = r.data;
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("上传画布尺寸失败"), QString::fromUtf8(e.what()));
    }
    if (!cloud) co_return stored;
    const CanvasInfoData synced = CanvasInfoExt::syncToDbModel(*stored, *cloud);
    // isUse is false here because the first write has already counted this use.
    co_return co_await awaitBuilt(
        [&] { return CanvasInfoModelProvider::insertOrUpdateModel(synced, false); });
}

QCoro::Task<std::vector<CanvasInfoData>> CanvasInfoSaveUtil::getCachedOrFetchCanvasInfoList() {
    std::vector<CanvasInfoData> rows = co_await awaitBuilt([] { return readAll(); });
    if (!rows.empty()) {
        // The merge runs on; the dialog shows the stored sizes at once.
        auto background = []() -> QCoro::Task<void> {
            // Nobody awaits this task, so its errors must be caught here. The lambda captures
            // nothing and has to stay that way: the closure is gone after this statement while the
            // coroutine may still run.
            try {
                co_await awaitBuilt([] { return fetchAndMergeCanvasInfoList(); });
            } catch (const std::exception& e) {
                AppLogger::warning(QStringLiteral("画布尺寸合并失败: %1").arg(e.what()));
            }
        }();
        Q_UNUSED(background);
        co_return rows;
    }
    auto merged = co_await awaitBuilt([] { return fetchAndMergeCanvasInfoList(); });
    co_return merged.value_or(std::vector<CanvasInfoData>{});
}

QCoro::Task<std::optional<std::vector<CanvasInfoData>>>
CanvasInfoSaveUtil::fetchAndMergeCanvasInfoList() {
    // If the mark is 7 and the user deletes a size while the request runs, that change gets mark
    // 8, so the merge skips the cloud's copy instead of restoring it.
    const std::uint64_t since = CanvasInfoModelProvider::changeMark();
    auto r = co_await awaitBuilt([] {
        return LabelSizeCloud::service().getCanvasInfoList(CanvasInfoEnterType::def,
                                                           model::CanvasShape::none);
    });
    if (!r.success) raise(r);
    // Read after the answer, so that local changes made during the request are part of the merge.
    std::vector<CanvasInfoData> rows = co_await awaitBuilt([] { return readAll(); });
    co_return co_await awaitBuilt([&] {
        return CanvasInfoModelList::mergeList(
            std::move(rows), r.data.value_or(std::vector<CanvasInfoData>{}), since);
    });
}

}  // namespace qm::sizes
