/*
 * Fills the materials of a draw list with their original bytes and runs the picture filter beside
 * it. A download goes through the file cache to a path, is read into memory and ends as
 * svgOriginalBytes on a copy of the item, which loadOne() writes back into the list by id. The
 * coroutines hold the list by reference, so the caller must keep it alive until the returned task
 * ends.
 */
#include "core/http/material_loader.h"

#include <QFile>

#include "core/http/network_file_cache.h"
#include "element_model/canvas/element_geometry.h"
#include "element_model/pictures/picture_batch.h"
#include "element_model/pictures/picture_limits.h"
#include "foundation/app_logger.h"
#include "foundation/async/measure_time.h"

namespace qm::core {

namespace {

QCoro::Task<bool> loadOne(std::vector<model::DrawAttributeItem>& list,
                          model::DrawAttributeItem candidate) {
    const auto loaded =
        co_await KELMaterialItemArg::loadMaterialFileCanNull(*candidate.materialItem);
    if (!loaded) co_return false;
    const auto updated = candidate.copyWith({.materialItem = *loaded});
    // Searched by id after the wait, so no position or iterator has to survive the suspension. An
    // id that is not found leaves the list unchanged and still counts as loaded.
    for (auto& e : list) {
        if (e.id == candidate.id) {
            e = updated;
            break;
        }
    }
    co_return true;
}

// Every request starts before any is awaited, so the downloads run side by side.
QCoro::Task<bool> loadAll(std::vector<model::DrawAttributeItem>& list,
                          std::vector<model::DrawAttributeItem> candidates) {
    std::vector<QCoro::Task<bool>> tasks;
    tasks.reserve(candidates.size());
    for (const auto& c : candidates) tasks.push_back(loadOne(list, c));
    bool all = true;
    // The await stands left of &&, so the remaining tasks are awaited even after one has failed;
    // swapped, a false would skip them.
    for (auto& t : tasks) all = (co_await std::move(t)) && all;
    co_return all;
}

}  // namespace

// Empty when the cache gives no path; a file that cannot be opened throws, which
// loadMaterialFile() catches.
QCoro::Task<std::optional<QByteArray>> getFileToUint8List(QString url) {
    const std::optional<QString> path = co_await CustomCacheManager::getFile(std::move(url));
    if (!path) co_return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the cached file: " +
                                 file.errorString().toStdString());
    }
    co_return file.readAll();
}

QCoro::Task<model::KELMaterialItem> KELMaterialItemArg::loadMaterialFile(
    model::KELMaterialItem item) {
    if (item.svgOriginalBytes) co_return item;
    // A failure is logged and the item comes back without bytes, so success shows in
    // svgOriginalBytes and not in an exception.
    try {
        const std::optional<QByteArray> bytes = co_await znMeasureTime(
            getFileToUint8List(item.imagePath), QStringLiteral("素材：下载缩略图和原始数据"));
        if (bytes) co_return item.copyWith({.svgOriginalBytes = *bytes});
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("material load failed: ") + QString::fromUtf8(e.what()));
    }
    co_return item;
}

QCoro::Task<std::optional<model::KELMaterialItem>> KELMaterialItemArg::loadMaterialFileCanNull(
    model::KELMaterialItem item) {
    model::KELMaterialItem loaded = co_await loadMaterialFile(std::move(item));
    if (!loaded.svgOriginalBytes) co_return std::nullopt;
    co_return loaded;
}

QCoro::Task<bool> checkMaterialDownloadedToLoaded(std::vector<model::DrawAttributeItem>& list) {
    std::vector<model::DrawAttributeItem> candidates;
    for (const auto& e : list) {
        // Materials that already have their bytes are left out. With no candidates loadAll() gives
        // true.
        if (model::isRealMaterial(e) && !e.materialItem->svgOriginalBytes) candidates.push_back(e);
    }
    // Taken before the move below, which may empty the vector.
    const QString name = QStringLiteral("素材资源下载并滤镜批处理:%1").arg(candidates.size());
    co_return co_await znMeasureTime(loadAll(list, std::move(candidates)), name);
}

QCoro::Task<bool> checkAndProcessInBatch(std::vector<model::DrawAttributeItem>& list) {
    model::PictureLimits::install();
    auto materials = checkMaterialDownloadedToLoaded(list);
    auto pictures = model::filterPictureInBatch(list);
    // Both results are awaited before they are combined, so a failed material does not cut the
    // picture filter short.
    const bool materialsOk = co_await std::move(materials);
    const bool picturesOk = co_await std::move(pictures);
    co_return materialsOk&& picturesOk;
}

}  // namespace qm::core
