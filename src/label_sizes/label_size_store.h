#pragma once
// The user's label sizes, kept in the user's database and in the cloud: saving a used size,
// merging the cloud's list into the local rows, ordered duplicate-free lists for the screens,
// rename and delete on both sides.

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

#include "core/records/canvas_info_data.h"
#include "element_model/canvas/canvas_shape.h"
#include "foundation/async/async_mutex.h"
#include "services/canvas_info_service.h"

namespace qm::core {
class CanvasInfoDao;
}

namespace qm::sizes {

using core::CanvasInfoData;
using core::CanvasInfoEnterType;

// The cloud the size operations talk to; the program's client unless a test installs one.
namespace LabelSizeCloud {
services::CanvasInfoService& service();
void setService(services::CanvasInfoService* service);  // nullptr: the program's own
}  // namespace LabelSizeCloud

class CanvasInfoModelProvider {
public:
    // Stores the size once per shape and dimensions: a row of the same size takes the
    // record's values but keeps its local id (and counts a use when isUse). With
    // untouchedSince (a merge's start), a size the user saved or deleted after that moment
    // is left as it is: the merge read the cloud before the user's change.
    static QCoro::Task<std::optional<CanvasInfoData>> insertOrUpdateModel(
        CanvasInfoData record, bool isUse = false,
        std::optional<std::uint64_t> untouchedSince = std::nullopt);
    static QCoro::Task<std::vector<CanvasInfoData>> queryCanvasInfoModelListToType(
        CanvasInfoEnterType type);
    // The row keeps the record's name under both the millimetre and the inch name.
    static QCoro::Task<bool> renameToCanvasInfoModel(CanvasInfoData record);
    static QCoro::Task<bool> deleteToCanvasInfoModel(CanvasInfoData record);
    static core::CanvasInfoDao canvasInfoDao();

    // A mark of the user's changes so far; merges compare against it.
    static std::uint64_t changeMark();

private:
    static AsyncMutex& lock();
};

namespace CanvasInfoModelList {
std::optional<CanvasInfoData> querySameModel(const std::vector<CanvasInfoData>& list,
                                             const CanvasInfoData& record);
std::vector<CanvasInfoData> duplicateRemoval(const std::vector<CanvasInfoData>& list);
// The most recent of the given enter type (or of all) first, then by use count and recency.
// A size whose time is not a number is left out (and logged), never failing the list.
std::vector<CanvasInfoData> customSort(std::vector<CanvasInfoData> list,
                                       std::optional<CanvasInfoEnterType> type = std::nullopt);
std::vector<CanvasInfoData> customSortAndDuplicateRemoval(
    std::vector<CanvasInfoData> list, std::optional<CanvasInfoEnterType> type = std::nullopt);
// Sizes up to 300 mm wide before wider ones; a used first size stays first.
std::vector<CanvasInfoData> finallyUserList(const std::vector<CanvasInfoData>& list);
QCoro::Task<std::vector<CanvasInfoData>> insetToDB(std::vector<CanvasInfoData> cloud,
                                                   std::uint64_t since);
QCoro::Task<std::vector<CanvasInfoData>> mergeList(std::vector<CanvasInfoData> local,
                                                   std::vector<CanvasInfoData> cloud,
                                                   std::uint64_t since);
}  // namespace CanvasInfoModelList

struct CanvasListInfoItem {
    std::vector<CanvasInfoData> list;
};

namespace DrawSizeApis {
// The user's own sizes for shape none, else the cloud's sizes of that shape and search.
QCoro::Task<std::vector<CanvasInfoData>> useCanvasInfoList(model::CanvasShape shape,
                                                           CanvasInfoEnterType type,
                                                           QString searchString = {});
QCoro::Task<CanvasListInfoItem> getFirstCanvasList(CanvasInfoEnterType type);
QCoro::Task<std::optional<CanvasInfoData>> renameMyDrawSize(QString name, CanvasInfoData record);
QCoro::Task<bool> deleteMyDrawSize(CanvasInfoData record);
}  // namespace DrawSizeApis

namespace CanvasInfoSaveUtil {
QCoro::Task<std::optional<CanvasInfoData>> addCanvasInfoModel(CanvasInfoData record);
QCoro::Task<std::vector<CanvasInfoData>> getCachedOrFetchCanvasInfoList();
QCoro::Task<std::optional<std::vector<CanvasInfoData>>> fetchAndMergeCanvasInfoList();
}  // namespace CanvasInfoSaveUtil

}  // namespace qm::sizes
