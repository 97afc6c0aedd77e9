#pragma once
// The element palette at the left edge of an editor tab, and the shape picker it opens
// through the editor.

#include <QScrollArea>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "element_model/items/edit_type.h"
#include "element_model/items/kel_shape_item.h"

class QVBoxLayout;

namespace qm::panels {

struct PatternItemsSideModel {
    std::optional<model::EditType> editType;
    QString title;  // translated
    QString icon;
    std::optional<QString> cornerMark;
    std::function<void()> onTap;

    static PatternItemsSideModel shape();
    // The palette's entries, top to bottom.
    static std::vector<PatternItemsSideModel> entries();
};

class PatternItemsSideButton : public QWidget {
    Q_OBJECT
public:
    PatternItemsSideButton(PatternItemsSideModel model, QWidget* parent = nullptr);
    const PatternItemsSideModel& model() const { return model_; }
    void press();
    // Lower buttons for a short window, so the whole palette fits without scrolling.
    void setCompact(bool compact);
    static constexpr int kHeight = 64, kCompactHeight = 54;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    PatternItemsSideModel model_;
    bool hovered_ = false;
    bool compact_ = false;
};

class PatternItemsSide : public QScrollArea {
    Q_OBJECT
public:
    explicit PatternItemsSide(QWidget* parent = nullptr);
    QList<PatternItemsSideButton*> buttons() const;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    // Compact when the full palette is taller than the room it has.
    void fitHeight();
    bool compact_ = false;
};

struct ShapeTypePresentation {
    model::ShapeType type;
    QString title;  // source text
    QString icon;
    // The kinds the shape picker offers, in order; never the triangle.
    static const std::vector<ShapeTypePresentation>& offered();
};

// The list of shape kinds; a click reports the kind.
class ShapeAttachWidget : public QScrollArea {
    Q_OBJECT
public:
    ShapeAttachWidget(std::function<void(model::ShapeType)> onPick, int maxHeight,
                      QWidget* parent = nullptr);
};

}  // namespace qm::panels

namespace qm::panels {
class PatternItemInfo;
// Answers the add command on `host`'s action table (in place of any earlier answer): adds the
// kind through the tab's draw manager, then opens the kind's sheet (the shape picker beside
// the anchor; the text panel's content field takes the keyboard focus after a text).
void installLabelAddItemHandler(QWidget* host, const QString& tabId, PatternItemInfo* info);
}  // namespace qm::panels
