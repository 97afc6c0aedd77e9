#pragma once
// The material and border picker: categories from the cloud as side tabs, each category's
// items in a grid of eight; a tile adds its material through the tab's draw manager.

#include <qcorotask.h>

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/http/api_response.h"
#include "element_model/items/edit_type.h"
#include "element_model/items/kel_material_item.h"
#include "services/cloud_models.h"

namespace qm::widgets {
class SideTabView;
}

namespace qm::panels {

class MaterialAttachWidget : public QWidget {
    Q_OBJECT
public:
    using Types = core::ApiResponse<std::vector<services::KELMaterialTypeItem>>;
    using Items = core::ApiResponse<std::vector<model::KELMaterialItem>>;
    // What the picker reads and writes; the defaults are the cloud and the settings store.
    struct Sources {
        std::function<QCoro::Task<Types>(model::EditType)> types;
        std::function<QCoro::Task<Items>(model::EditType, std::int64_t)> items;
        std::function<std::optional<QString>(model::EditType)> lastTypeId;
        std::function<void(model::EditType, const QString&)> setLastTypeId;
        // The local file of a tile's picture; none when it cannot be fetched. The program's
        // network file cache, so a picker opened again shows its tiles without the network.
        std::function<QCoro::Task<std::optional<QString>>(QString imagePath)> pictureFile;
        static Sources program();
    };
    MaterialAttachWidget(model::EditType kind, int maxHeight, int width,
                         std::function<QCoro::Task<void>(model::KELMaterialItem)> onPick,
                         Sources sources = Sources::program(), QWidget* parent = nullptr);

    // The first category whose id, as decimal text, is the stored text; else the first.
    static int initialIndex(const std::vector<services::KELMaterialTypeItem>& types,
                            const std::optional<QString>& stored);
    widgets::SideTabView* tabs() const;

private:
    QWidget* categories(const std::vector<services::KELMaterialTypeItem>& types);
    model::EditType kind_;
    Sources sources_;
    std::function<QCoro::Task<void>(model::KELMaterialItem)> onPick_;
};

}  // namespace qm::panels
