#pragma once
// What the canvas size dialog holds while it is open: the size being edited, its name, the
// last dimensions used with each shape, the background and the size chosen on the common
// sizes page; with the row of the user's sizes it shows and what Create hands back.

#include <QByteArray>
#include <QSizeF>
#include <optional>
#include <vector>

#include "core/records/canvas_info_data.h"
#include "core/settings/supported_unit.h"

namespace qm::sizes {

using core::CanvasInfoData;

// What the common sizes page gives back: the size clicked (none when closed otherwise),
// whether the user's sizes were renamed or deleted there, and the user's sizes as last shown.
struct CommonUseSizePageSelectResult {
    std::optional<CanvasInfoData> selectedCanvasInfo;
    bool isMineChanged = false;
    std::optional<std::vector<CanvasInfoData>> mineList;
};

// Columns of the common sizes grid for a content width, and the card width.
struct CommonUseSizeGrid {
    int columns = 1;
    double cardWidth = 0;
    static CommonUseSizeGrid forWidth(double width);
};

class EditCanvasInfoState {
public:
    // Edit mode with a size, create mode with none (the new-record defaults).
    explicit EditCanvasInfoState(std::optional<CanvasInfoData> given);

    bool isEditMode() const { return given_.has_value(); }
    const CanvasInfoData& edited() const { return edited_; }
    const QString& nameText() const { return nameText_; }
    void setNameText(const QString& text) { nameText_ = text; }
    const std::optional<QSizeF>& rememberedRectangle() const { return rectangle_; }
    const std::optional<QSizeF>& rememberedCircle() const { return circle_; }
    const std::optional<QByteArray>& backgroundBytes() const { return backgroundBytes_; }
    const std::optional<CanvasInfoData>& sizeFromPage() const { return fromPage_; }
    int reloadCounter() const { return reload_; }

    void chooseCircle();
    void chooseRectangle();
    // A field's value in the shown unit; none (an empty field) changes nothing.
    void setFirstField(std::optional<double> value, core::SupportedUnit unit);
    void setSecondField(std::optional<double> value, core::SupportedUnit unit);
    void chooseChip(const CanvasInfoData& size);
    void setBackground(const QByteArray& bytes);
    void clearBackground();
    // What the common sizes page gave back.
    void pageClosed(const std::optional<CanvasInfoData>& selected, bool mineChanged);

    // The row from the user's sizes as loaded; in create mode the edited size becomes the
    // row's first (name and remembered sizes stay).
    std::vector<CanvasInfoData> rowFromLoaded(std::vector<CanvasInfoData> loaded);
    // The order the row is shown in, with the page's size in front.
    std::vector<CanvasInfoData> shownRow(std::vector<CanvasInfoData> row) const;

    // The record Create hands back, or none when the name is blank. pickedFileBytes are the
    // bytes of the picked file, read by the caller.
    std::optional<CanvasInfoData> create(
        const std::optional<QByteArray>& pickedFileBytes = std::nullopt) const;

    // Field limits in millimetres.
    static constexpr double kMinMm = 10;
    static constexpr double kMaxMm = 300;

private:
    void remember();

    std::optional<CanvasInfoData> given_;
    CanvasInfoData edited_;
    QString nameText_;
    std::optional<QSizeF> rectangle_, circle_;
    std::optional<QByteArray> backgroundBytes_;
    std::optional<CanvasInfoData> fromPage_;
    int reload_ = 0;
};

}  // namespace qm::sizes
