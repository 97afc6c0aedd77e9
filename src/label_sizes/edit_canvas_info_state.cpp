/*
 * Keeps the working copy of a size while the user edits it and turns it into a new record at the
 * end. Field entries, chips and the page's choice go into edited_, and remember files the
 * dimensions under the current shape so that switching shapes can bring them back. The name and
 * the background are held beside edited_ and laid over it in create, so choosing another size does
 * not lose them.
 */
#include "label_sizes/edit_canvas_info_state.h"

#include <algorithm>
#include <cmath>

#include "foundation/ids.h"
#include "label_sizes/canvas_info_ext.h"
#include "label_sizes/label_size_store.h"

namespace qm::sizes {

namespace {
bool exactly(const CanvasInfoData& a, const CanvasInfoData& b) {
    return a.width == b.width && a.height == b.height && a.shapeType == b.shapeType;
}
double toMm(double v, core::SupportedUnit unit) {
    return unit == core::SupportedUnit::inch ? v * 25.4 : v;
}
}  // namespace

// There is one gap of 13 fewer than columns, so adding 13 to the room lets a plain division by 183
// count cards of at least 170. Width 600 gives 573 / 183 → 3 columns of (560 − 26) / 3 = 178. A
// narrow width still gets one column, which may be slimmer.
CommonUseSizeGrid CommonUseSizeGrid::forWidth(double width) {
    const int n = std::max(1, static_cast<int>(std::floor((width - 40 + 13) / 183)));
    return {n, (width - 40 - (n - 1) * 13) / n};
}

// given_ is declared before edited_, so it is already filled when edited_ is initialised from it;
// swapping the members would break this.
EditCanvasInfoState::EditCanvasInfoState(std::optional<CanvasInfoData> given)
    : given_(std::move(given)), edited_(given_ ? *given_ : CanvasInfoExtInit::init()) {
    nameText_ = edited_.name;
    const QSizeF size(edited_.width, edited_.height);
    if (edited_.shapeType == model::CanvasShape::circle) {
        circle_ = size;
    } else {
        rectangle_ = size;
    }
    if (given_) backgroundBytes_ = given_->bgUint8List;
}

void EditCanvasInfoState::remember() {
    const QSizeF size(edited_.width, edited_.height);
    if (edited_.shapeType == model::CanvasShape::circle) {
        circle_ = size;
    } else {
        rectangle_ = size;
    }
}

void EditCanvasInfoState::chooseCircle() {
    // Without a remembered circle the current width becomes the diameter: a 100 × 150 rectangle
    // turns into a circle of 100, and chooseRectangle restores 100 × 150.
    const double d = circle_ ? circle_->width() : edited_.width;
    edited_.shapeType = model::CanvasShape::circle;
    edited_.width = d;
    edited_.height = d;
}

void EditCanvasInfoState::chooseRectangle() {
    edited_.shapeType = model::CanvasShape::rectangle;
    if (rectangle_) {
        edited_.width = rectangle_->width();
        edited_.height = rectangle_->height();
    }
}

void EditCanvasInfoState::setFirstField(std::optional<double> value, core::SupportedUnit unit) {
    if (!value) return;
    edited_.width = toMm(*value, unit);
    if (edited_.shapeType != model::CanvasShape::rectangle) edited_.height = edited_.width;
    remember();
}

void EditCanvasInfoState::setSecondField(std::optional<double> value, core::SupportedUnit unit) {
    if (!value) return;
    edited_.height = toMm(*value, unit);
    remember();
}

void EditCanvasInfoState::chooseChip(const CanvasInfoData& size) {
    edited_ = size;
    // The chip's own background is replaced by the dialog's, or removed when the dialog has none.
    edited_.bgUint8List = backgroundBytes_;
    remember();
}

void EditCanvasInfoState::setBackground(const QByteArray& bytes) {
    backgroundBytes_ = bytes;
    edited_.bgUint8List = bytes;
}

void EditCanvasInfoState::clearBackground() {
    backgroundBytes_.reset();
    edited_.bgUint8List.reset();
}

void EditCanvasInfoState::pageClosed(const std::optional<CanvasInfoData>& selected,
                                     bool mineChanged) {
    if (selected) {
        edited_ = *selected;
        fromPage_ = *selected;
        remember();
    }
    if (mineChanged) ++reload_;
}

std::vector<CanvasInfoData> EditCanvasInfoState::rowFromLoaded(std::vector<CanvasInfoData> list) {
    // The page's size goes in before duplicates are dropped, so it wins over a loaded circle of
    // the same diameter but another height.
    if (fromPage_ && std::none_of(list.begin(), list.end(),
                                  [&](const auto& e) { return exactly(e, *fromPage_); }))
        list.insert(list.begin(), *fromPage_);
    std::vector<CanvasInfoData> unique;
    for (const auto& e : list)
        if (std::none_of(unique.begin(), unique.end(),
                         [&](const auto& u) { return CanvasInfoExt::isSizeAndShapeEqual(u, e); }))
            unique.push_back(e);
    list = CanvasInfoModelList::customSortAndDuplicateRemoval(std::move(unique));
    // Put in after sorting, which could otherwise move the given size away from the front.
    if (given_ &&
        std::none_of(list.begin(), list.end(), [&](const auto& e) { return exactly(e, *given_); }))
        list.insert(list.begin(), CanvasInfoExt::removeBgImageBytes(*given_));
    if (!given_ && !list.empty()) edited_ = list.front();
    return list;
}

std::vector<CanvasInfoData> EditCanvasInfoState::shownRow(std::vector<CanvasInfoData> row) const {
    if (!fromPage_) return row;
    const auto it = std::find_if(row.begin(), row.end(), [&](const auto& e) {
        return CanvasInfoExt::isSizeAndShapeEqual(e, *fromPage_);
    });
    if (it == row.end()) {
        row.insert(row.begin(), *fromPage_);
    } else {
        // Moves the match to the front and keeps the others in order: A, B, C with C chosen gives
        // C, A, B.
        std::rotate(row.begin(), it, it + 1);
    }
    return row;
}

std::optional<CanvasInfoData> EditCanvasInfoState::create(
    const std::optional<QByteArray>& pickedFileBytes) const {
    if (nameText_.trimmed().isEmpty()) return std::nullopt;
    CanvasInfoData d = edited_;
    if (backgroundBytes_) {
        d.bgUint8List = backgroundBytes_;
    } else if (pickedFileBytes) {
        d.bgUint8List = pickedFileBytes;
    }
    d.name = nameText_;
    // A fresh id on each call, in edit mode too, so the result does not carry the given record's
    // localId.
    d.localId = ids::uuidV4();
    d.type = core::CanvasInfoEnterType::edit;
    return d;
}

}  // namespace qm::sizes
