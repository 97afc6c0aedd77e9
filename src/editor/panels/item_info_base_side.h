#pragma once
// The pieces every element panel is built from: title, content field, the three text number
// fields, the alignment bar and the style toggles. Each shows the values handed to it and
// reports changes through the callback handed to it; none edits the label itself.

#include <QIcon>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "foundation/value_codecs.h"
#include "widgets/forms/form_text_field.h"
#include "widgets/helpers/shown_texts.h"

namespace qm::panels {

class PanelEditor;

// Limits of a number field of the panels.
struct NumberLimits {
    double min;
    double max;
    double step;
    int decimals;
};

class ItemInfoBaseSide {
public:
    static constexpr NumberLimits kFontSize{1, 110, 0.5, 1};
    static constexpr NumberLimits kLetterSpacing{-2, 5, 0.1, 1};
    static constexpr NumberLimits kLineHeight{0, 2, 0.1, 1};
    // The content field's fixed box: four lines show, up to ten scroll.
    static constexpr int kContentFieldHeight = 88;
    // left, centre, right; each vertically centred.
    static const std::array<Alignment, 3>& alignments();

    static QWidget* buildTitleWithPadding(const widgets::UiText& title, QWidget* parent);
    // The typing run a content edit belongs to: every move of the keyboard focus starts a new
    // one, so text typed without the caret leaving is one undo step.
    static QString typingRun();
    // Told when an edit was cut to the label's texts' total.
    static void sharedRoomLimitedToast();
    // `bound`: the content comes from a spreadsheet column, so the field is read-only.
    static QWidget* buildTextContent(const QString& elementId, const QString& hint,
                                     const QString& content,
                                     std::function<void(const QString&)> onChanged, bool bound,
                                     PanelEditor* editor, QWidget* parent);
    // The bounds of a field that edits a text the label draws, which a saved template could no
    // longer be opened past: one text's length, and what the label's texts together leave
    // free. An edit past either keeps what fits, and the editor says which bound it met.
    static void limitTextField(widgets::FormTextFieldConfig& c, PanelEditor* editor);
    static QWidget* buildNumberField(const widgets::UiText& title, const NumberLimits& limits,
                                     std::optional<double> value,
                                     std::function<void(double)> onChanged, QWidget* parent);
    static QWidget* buildFontSizeField(std::optional<double> value,
                                       std::function<void(double)> onChanged, QWidget* parent);
    static QWidget* buildLetterSpacingField(std::optional<double> value,
                                            std::function<void(double)> onChanged, QWidget* parent);
    static QWidget* buildLineHeightField(std::optional<double> value,
                                         std::function<void(double)> onChanged, QWidget* parent);
    static QWidget* buildAlignBar(Alignment current, std::function<void(Alignment)> onChanged,
                                  QWidget* parent);
    struct StyleStates {
        bool bold = false;
        bool underline = false;
        bool italic = false;
        bool reverse = false;
    };
    struct StyleCallbacks {
        std::function<void(bool)> bold;
        std::function<void(bool)> underline;
        std::function<void(bool)> italic;
        std::function<void(bool)> reverse;
    };
    // The row "More" with bold, underline, italic and reverse.
    static QWidget* buildMorwActionsButton(const StyleStates& states, const StyleCallbacks& cbs,
                                           QWidget* parent);
    // One toggle: reports the negation of the state it was built with; `tip` is the English
    // source text of its tooltip.
    static QWidget* buildStyleToggle(const QString& objectName, const QString& glyph,
                                     const QString& tip, bool state,
                                     std::function<void(bool)> onChanged, QWidget* parent);
    static QWidget* divider(QWidget* parent);
};

// Lines aligned left (0), centre (1), right (2) or justified (3).
QIcon alignmentIcon(int mode);

// A group heading inside a panel.
QWidget* itemInfoSideGroupTitle(const widgets::UiText& text, QWidget* parent);

}  // namespace qm::panels
