#pragma once
// The canvas size dialog's body: name, shape, the user's sizes as chips with "More", the size
// fields in the current unit, a background picture that never prints, and a live preview.
// Create saves the size as a user size and hands the record to the opener.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "label_sizes/edit_canvas_info_state.h"

class QBoxLayout;
class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;

namespace qm::widgets {
class AppTextField;
class FormTextField;
}  // namespace qm::widgets

namespace qm::pages {

class CanvasSizePreview;

class EditCanvasInfoWidget : public QWidget {
    Q_OBJECT
public:
    using Completion = std::function<void(const core::CanvasInfoData&)>;
    EditCanvasInfoWidget(std::optional<core::CanvasInfoData> size, Completion onCreated,
                         QWidget* openerContext, QWidget* parent = nullptr);
    ~EditCanvasInfoWidget() override;

    const sizes::EditCanvasInfoState& state() const { return state_; }
    const std::vector<core::CanvasInfoData>& row() const { return row_; }
    CanvasSizePreview* preview() const { return preview_; }
    // Create: the toast for a blank name, else the record goes to the store and the opener.
    void create();
    void chooseChip(int index);
    void setNameText(const QString& text);

signals:
    void rowLoaded();

private:
    core::SupportedUnit unit() const;
    void reloadRow();
    void rebuildShape();
    void rebuildFields();
    void rebuildChips();
    void refreshPreview();
    void openMore();
    void pickBackground(const QByteArray& bytes, const QString& file);
    // Tab goes Name, the size fields, the shape choices, the user's sizes with "Try Again"
    // and "More", the background, Create.
    void orderTabs();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The gaps between the sections narrow (to no less than a third) where the type is tall,
    // so every section shows whole above the button without scrolling.
    void fitSections();

    sizes::EditCanvasInfoState state_;
    Completion onCreated_;
    QPointer<QWidget> opener_;
    std::vector<core::CanvasInfoData> row_;
    std::optional<QString> pickedFile_;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);

    widgets::FormTextField* name_ = nullptr;
    QWidget* shapeBox_ = nullptr;
    QWidget* fieldsBox_ = nullptr;
    QWidget* chipsBox_ = nullptr;
    QWidget* chipScroll_ = nullptr;
    QWidget* rowStatus_ = nullptr;
    QWidget* backgroundBox_ = nullptr;
    QWidget* createButton_ = nullptr;
    QWidget* more_ = nullptr;
    QScrollArea* sectionsScroll_ = nullptr;
    QBoxLayout* sectionsColumn_ = nullptr;
    CanvasSizePreview* preview_ = nullptr;
};

}  // namespace qm::pages
