#pragma once
// The property panel at the right edge of an editor tab: the canvas information panel with
// nothing selected, the element's panel with one selected, nothing with several.

#include <QPointer>
#include <QScrollArea>
#include <optional>

#include "core/settings/supported_unit.h"
#include "editor/panels/panel_editor.h"

namespace qm::panels {

class CanvasInfoSide;

class PatternItemInfo : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    // The editor is kept by the caller and outlives the panel.
    explicit PatternItemInfo(PanelEditor* editor, QWidget* parent = nullptr);

    // Rebuilds from the editor's state now (changes are otherwise applied on the next turn of
    // the event loop, after the edit that caused them).
    void rebuild();
    // Applies the editor's state on the next turn: the shown element panel stays while it shows
    // the same element with the same values (a drag, a key typed into its content field).
    void refresh();
    void setUnit(core::SupportedUnit unit);
    // The panel shown now; null with several elements selected.
    QWidget* current() const { return current_; }

protected:
    // Joins the unit and main-window state holders provided above the editor, if any.
    void showEvent(QShowEvent* event) override;
    // A new interface language rebuilds the panel in it.
    void changeEvent(QEvent* event) override;

private:
    void scheduleRebuild();
    bool joined_ = false;
    QPointer<PanelEditor> editor_;
    QPointer<QWidget> current_;
    QPointer<CanvasInfoSide> canvasInfo_;
    core::SupportedUnit unit_ = core::SupportedUnit::mm;
    bool pending_ = false;
    // The element the shown panel was built for, as it is now, and whether its content was
    // bound to a spreadsheet column then.
    std::optional<model::DrawAttributeItem> shown_;
    bool shownBound_ = false;
    bool shownReadOnly_ = false;
};

}  // namespace qm::panels
