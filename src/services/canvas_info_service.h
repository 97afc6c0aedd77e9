#pragma once
// Label sizes in the cloud: the size categories, the sizes of a kind and shape, and the
// user's own sizes; with the cloud's JSON form of a label size.

#include <optional>
#include <vector>

#include "core/http/network_service.h"
#include "core/records/canvas_info_data.h"
#include "element_model/canvas/canvas_shape.h"

namespace qm::services {

// The cloud's JSON of a label size, keys in the cloud's order.
namespace CanvasInfoServerExt {
Json toServerJson(const core::CanvasInfoData& size);
// Missing values give the defaults of the cloud form; a value of the wrong kind fails.
core::CanvasInfoData fromServerJson(const Json& j);
}  // namespace CanvasInfoServerExt

// Request bodies of the user's own sizes.
namespace CanvasInfoModelArg {
Json putJson(const core::CanvasInfoData& size);
// putJson with "id", the cloud id read as a decimal integer (std::invalid_argument when it
// is not one).
Json upDateJson(const core::CanvasInfoData& size);
}  // namespace CanvasInfoModelArg

struct SizeChooseTypeModel {
    QString typeName;
    model::CanvasShape typeValue = model::CanvasShape::rectangle;

    static SizeChooseTypeModel fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
    bool operator==(const SizeChooseTypeModel&) const = default;
};

class CanvasInfoService {
public:
    explicit CanvasInfoService(core::NetworkService& net = core::NetworkService::instance())
        : net_(&net) {}

    // Never fails: an empty or missing list, or a failed call, gives the built-in categories.
    QCoro::Task<core::ApiResponse<std::vector<SizeChooseTypeModel>>> getTypeList();
    QCoro::Task<core::ApiResponse<std::vector<core::CanvasInfoData>>> getCanvasInfoList(
        core::CanvasInfoEnterType type, model::CanvasShape shape,
        std::optional<QString> searchKeyword = {});
    QCoro::Task<core::ApiResponse<core::CanvasInfoData>> addUserCanvas(core::CanvasInfoData size);
    QCoro::Task<core::ApiResponse<core::CanvasInfoData>> updateUserCanvas(
        core::CanvasInfoData size);
    QCoro::Task<core::ApiResponse<core::NoData>> deleteCloudMyDrawSize(core::CanvasInfoData size);

    static std::vector<SizeChooseTypeModel> defaultTypes();

private:
    core::NetworkService* net_;
};

}  // namespace qm::services
