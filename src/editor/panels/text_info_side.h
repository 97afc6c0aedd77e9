#pragma once
// The text panel, the nine text edit callbacks in their direct and keyboard-command variants,
// and the handlers of the text style commands.

#include <QWidget>
#include <functional>

#include "editor/panels/item_info_base_side.h"
#include "editor/panels/panel_editor.h"

namespace qm::panels {

struct TextInfoCallbacks {
    std::function<void(const QString&)> onContentChanged;
    std::function<void(double)> onFontSizeChanged;
    std::function<void(double)> onLetterSpacingChanged;
    std::function<void(double)> onLineHeightChanged;
    std::function<void(bool)> onBoldChanged;
    std::function<void(bool)> onUnderlineChanged;
    std::function<void(bool)> onItalicChanged;
    std::function<void(bool)> onReverseChanged;
    std::function<void(Alignment)> onAlignChanged;

    // Straight to the draw manager.
    static TextInfoCallbacks common(PanelEditor* editor);
    // As common, but the four style toggles go through the editor's style commands on the
    // action table above `context`, the same commands the keyboard issues.
    static TextInfoCallbacks shortcuts(PanelEditor* editor, QWidget* context);
};

// What a text style command without a value does to the first selected element: the
// negation of its current state (an absent element or payload counts as not set).
struct TextStyleState {
    static bool isBold(const model::DrawAttributeItem* e);
    static bool isItalic(const model::DrawAttributeItem* e);
    static bool isUnderline(const model::DrawAttributeItem* e);
    static bool isReverse(const model::DrawAttributeItem* e);
};

// Answers the four text style commands on `host`'s action table unless it answers them
// already; the handlers call TextInfoCallbacks::common.
void installTextStyleIntentHandlers(QWidget* host, PanelEditor* editor);

// The element's content comes from a spreadsheet column: its stored binding mark.
bool isSpreadsheetBound(const model::DrawAttributeItem& e);
// While the tab has a spreadsheet state its bindings tell, else the stored mark.
bool isSpreadsheetBound(const model::DrawAttributeItem& e, const QString& tabId);

class TextInfoSide : public QWidget {
    Q_OBJECT
public:
    TextInfoSide(const model::DrawAttributeItem& element, TextInfoCallbacks callbacks,
                 PanelEditor* editor, QWidget* parent = nullptr);

    // The font row, size fields, alignment and style toggles, shared with the date and serial
    // number panels.
    static void buildFontStyleWidgets(QLayout* into, const model::DrawAttributeItem& element,
                                      const TextInfoCallbacks& cbs, PanelEditor* editor,
                                      QWidget* parent);
    // The font the panel presents as current; none is the default font.
    static std::optional<QString> effectiveFontPath(const model::DrawAttributeItem& element,
                                                    const model::DrawList& selection);
};

}  // namespace qm::panels
