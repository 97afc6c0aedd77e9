#pragma once
// The shape panel: dash style, keep ratio, line thickness and the corner of a rounded
// rectangle.

#include <QWidget>

#include "editor/panels/panel_editor.h"

namespace qm::panels {

struct DashStyle {
    QString stored;   // written into dashValues
    QString preview;  // drawn in the panel only
};

class ShapeInfoSide : public QWidget {
    Q_OBJECT
public:
    ShapeInfoSide(const model::DrawAttributeItem& element, PanelEditor* editor,
                  QWidget* parent = nullptr);

    static const std::array<DashStyle, 5>& dashStyles();
    // The selected style's index; none for a pattern not in the table.
    static std::optional<int> currentDashStyle(const model::KELShapeItem& shape);
    // The largest thickness offered: the label's largest rounded down to 0.1, never below
    // the present thickness.
    // The unit after the titles of the line thickness and the corner radius.
    static const QString kMillimetres;
    static double lineThicknessMax(double paperMax, double current);
    // The largest corner radius offered: what the size leaves room for, rounded down to 0.1,
    // never below the stored radius.
    static double roundedCornerMax(const model::DrawAttributeItem& e);
};

}  // namespace qm::panels
