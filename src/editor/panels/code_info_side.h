#pragma once
// The one- and two-dimensional code panels: content or serial number, symbology and, for
// barcodes, where and how the human-readable text is printed.

#include <QWidget>
#include <utility>
#include <vector>

#include "editor/panels/panel_editor.h"

namespace qm::panels {

class CodeInfoSide : public QWidget {
    Q_OBJECT
public:
    enum class Kind { oneCode, twoCode };
    CodeInfoSide(Kind kind, const model::DrawAttributeItem& element, PanelEditor* editor,
                 QWidget* parent = nullptr);

    // The symbologies a panel offers, in order, with their untranslated labels.
    static const std::vector<std::pair<model::CodeEncodingType, QString>>& symbologies(Kind kind);
    // The payload after the serial switch: on brings back (or creates) the serial item, off
    // keeps it.
    static model::KELCodeItem withSerialSwitch(const model::KELCodeItem& code, bool on);
};

// The keep-ratio row for the tab's first selected element: only for kinds that can keep it.
QWidget* equalRatioStretchWidget(PanelEditor* editor, QWidget* parent);

}  // namespace qm::panels
