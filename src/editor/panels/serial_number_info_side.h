#pragma once
// The serial number panel and the four serial fields it shares with the code panels.

#include <QWidget>

#include "editor/panels/panel_editor.h"
#include "editor/panels/text_info_side.h"
#include "widgets/helpers/shown_texts.h"

namespace qm::panels {

struct SerialHandlers {
    std::function<void(const QString&)> prefix;
    std::function<void(const QString&)> suffix;
    std::function<void(const QString&)> start;  // leading zeros kept
    std::function<void(std::int64_t)> interval;
};

// "Preview Example：" and the first three values.
class ExpandablePreviewWidget : public QWidget {
    Q_OBJECT
public:
    explicit ExpandablePreviewWidget(const model::KELSerialNumberItem& item,
                                     QWidget* parent = nullptr);
    static widgets::UiText text(const model::KELSerialNumberItem& item);
};

class SerialNumberConfigWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int64_t kMaxStart = 999999999999999999LL;
    // The prefix and suffix are bounded as every text the label draws (editor's).
    SerialNumberConfigWidget(const model::KELSerialNumberItem& item, SerialHandlers handlers,
                             PanelEditor* editor, std::optional<std::int64_t> maxStart = {},
                             QWidget* parent = nullptr);
};

class SerialNumberInfoSide : public QWidget {
    Q_OBJECT
public:
    SerialNumberInfoSide(const model::DrawAttributeItem& element, TextInfoCallbacks callbacks,
                         PanelEditor* editor, QWidget* parent = nullptr);
    // What the property panel connects the serial fields of this panel to.
    static SerialHandlers drawManagerHandlers(PanelEditor* editor);
};

}  // namespace qm::panels
