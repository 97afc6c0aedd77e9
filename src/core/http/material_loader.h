#pragma once
// Fetching the pictures of material elements through the network file cache, and the batch
// step run over a label's elements before a template opens.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QSizeF>
#include <optional>
#include <vector>

#include "element_model/items/draw_attribute_item.h"
#include "element_model/items/kel_material_item.h"

namespace qm::core {

// The bytes of the cached file of the address; none when there is no file. Throws when the
// cached file cannot be read.
QCoro::Task<std::optional<QByteArray>> getFileToUint8List(QString url);

struct KELMaterialItemArg {
    static QSizeF materialSize(const model::KELMaterialItem& item) {
        return QSizeF(item.width, item.height);
    }
    // The payload with its bytes, or unchanged when they cannot be fetched.
    static QCoro::Task<model::KELMaterialItem> loadMaterialFile(model::KELMaterialItem item);
    static QCoro::Task<std::optional<model::KELMaterialItem>> loadMaterialFileCanNull(
        model::KELMaterialItem item);
};

// Loads every material without bytes, all at once, replacing each element in the list by id.
// False when any could not be loaded (it stays without bytes). The list must outlive the task.
QCoro::Task<bool> checkMaterialDownloadedToLoaded(std::vector<model::DrawAttributeItem>& list);

// Materials and pictures at the same time; true only when both succeed. A picture that cannot
// be dithered makes it false, never an escaping failure.
QCoro::Task<bool> checkAndProcessInBatch(std::vector<model::DrawAttributeItem>& list);

}  // namespace qm::core
