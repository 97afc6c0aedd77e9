/*
 * Static factories for the rows of the element panels. Most set up one control from a config or a
 * few properties, give it an object name to be found by, and wrap it with a title in a
 * FormItemContainer. The three text number fields share buildNumberField and differ in their
 * limits, and the four style buttons share buildStyleToggle. Nothing is kept between calls: a
 * control shows the value it was built with, and the caller builds it again to show another. Text
 * fields also get their length bounds from limitTextField, which asks the editor for the room
 * left.
 */
#include "editor/panels/item_info_base_side.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>

#include "core/settings/supported_unit.h"
#include "editor/panels/panel_editor.h"
#include "element_model/items/text_limits.h"
#include "l10n/translate_keys.h"
#include "widgets/app_theme.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_choices.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/forms/form_text_field.h"
#include "widgets/forms/typing_run.h"
#include "widgets/helpers/aware_views.h"

namespace qm::panels {

using l10n::translate;

QIcon alignmentIcon(int mode) {
    QPixmap pm(20, 16);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(0x4D, 0x4D, 0x4D), 2));
    // Uneven lengths make the aligned edge visible. The first, 18, runs from x = 1 to 19 in every
    // mode, so the icons share the same outer edges.
    const int lengths[] = {18, 11, 16, 9};
    for (int i = 0; i < 4; ++i) {
        // Justified lines all take the full length.
        const int len = mode == 3 ? 18 : lengths[i];
        // For the length 11: left starts at 1, centre at (20 - 11) / 2 = 4 in whole numbers, right
        // at 19 - 11 = 8 and so ends at 19. The four lines lie at y = 2, 6, 10 and 14.
        const int x = mode == 0 || mode == 3 ? 1 : mode == 1 ? (20 - len) / 2 : 19 - len;
        p.drawLine(x, 2 + i * 4, x + len, 2 + i * 4);
    }
    return QIcon(pm);
}

// The order matters: buildAlignBar uses the same index for the button's name, tooltip and icon
// mode. Index 2, for example, is {1, 0}, alignRight and the icon of mode 2. The array is built
// once and lives until the program ends, so the reference may be kept.
const std::array<Alignment, 3>& ItemInfoBaseSide::alignments() {
    static const std::array<Alignment, 3> a{{{-1, 0}, {0, 0}, {1, 0}}};
    return a;
}

QString ItemInfoBaseSide::typingRun() {
    return widgets::typingRun();
}

QWidget* ItemInfoBaseSide::buildTitleWithPadding(const widgets::UiText& title, QWidget* parent) {
    auto* l = widgets::newLabel(title, parent);
    l->setObjectName(QStringLiteral("panelTitle"));
    l->setContentsMargins(16, 12, 16, 12);
    l->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: #1A1A1A;"));
    return l;
}

QWidget* ItemInfoBaseSide::divider(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::HLine);
    f->setStyleSheet(QStringLiteral("color: #E6E6E6;"));
    return f;
}

QWidget* itemInfoSideGroupTitle(const widgets::UiText& text, QWidget* parent) {
    auto* l = widgets::newLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700; color: #1A1A1A;"));
    return l;
}

// Fills only the length settings of the config and leaves the rest alone. It must run before the
// config is moved into a field. Without an editor, just the bound for a single text applies.
void ItemInfoBaseSide::limitTextField(widgets::FormTextFieldConfig& c, PanelEditor* editor) {
    c.maxLength = int(model::kMaxTextLength);
    c.onLengthLimited = [] {
        // The sentence is translated with its placeholder and filled afterwards, so a translation
        // has to keep the %s. QLocale writes the number with the user's separators.
        widgets::AppToast::warning(
            l10n::fillPlaceholders(translate(QStringLiteral("A text holds at most %s characters. "
                                                            "The rest was left out.")),
                                   {QLocale().toString(qlonglong(model::kMaxTextLength))}));
    };
    if (!editor) return;
    // The field's callback may be called after the editor has gone, so it holds a guarded pointer.
    QPointer<PanelEditor> ed(editor);
    c.sharedRoom = [ed]() -> qsizetype {
        // Worked out on each call, because other texts of the label change too. With a total of
        // 1000 and 990 in use, 10 would be left. Once the editor is gone, the bound for one text
        // stands in.
        return ed ? model::kMaxTotalTextLength - ed->labelTextLength() : model::kMaxTextLength;
    };
    c.onSharedRoomLimited = sharedRoomLimitedToast;
}

// Needs no editor or field, so it can be handed over directly as the handler, as limitTextField
// does.
void ItemInfoBaseSide::sharedRoomLimitedToast() {
    widgets::AppToast::warning(
        l10n::fillPlaceholders(translate(QString::fromLatin1(editor::kTemplateTextLengthLimitKey)),
                               {QLocale().toString(qlonglong(model::kMaxTotalTextLength))}));
}

// Builds the titled content field. A bound field shows the hint about generated content in place
// of the caller's and can't be typed in. The callback is moved into the field, which gets its
// length bounds before it is created.
QWidget* ItemInfoBaseSide::buildTextContent(const QString& elementId, const QString& hint,
                                            const QString& content,
                                            std::function<void(const QString&)> onChanged,
                                            bool bound, PanelEditor* editor, QWidget* parent) {
    // The form text field: while it has the caret the editor's one-key shortcuts rest.
    widgets::FormTextFieldConfig c;
    c.text = content;
    c.hintText =
        bound ? translate(QStringLiteral("Content is auto-generated from Excel data")) : hint;
    c.onChanged = std::move(onChanged);
    c.maxLines = 10;
    limitTextField(c, editor);
    c.height = kContentFieldHeight;
    c.enabled = !bound;
    auto* field = new widgets::FormTextField(std::move(c), parent);
    // Fixed vertically, so a tall panel does not stretch the field beyond kContentFieldHeight.
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Found by this name to take the caret after a text element is added.
    QWidget* edit = field->field()->editor();
    edit->setObjectName(QStringLiteral("contentField"));
    // The object name is the same for every content field; this property tells which element the
    // editor belongs to.
    edit->setProperty("elementId", elementId);
    // The inner editor is switched off as well as the field, since it is the widget found by name
    // to take the caret.
    edit->setEnabled(!bound);
    return new widgets::FormItemContainer(
        {.title = translate(QStringLiteral("Content")), .child = field}, parent);
}

// Common base of the number fields. The limits become text with as many decimals as the field
// shows: kFontSize gives "1.0" and "110.0", kLetterSpacing "-2.0" and "5.0". An absent value is
// handed on as absent, not replaced by zero.
QWidget* ItemInfoBaseSide::buildNumberField(const widgets::UiText& title,
                                            const NumberLimits& limits, std::optional<double> value,
                                            std::function<void(double)> onChanged,
                                            QWidget* parent) {
    widgets::FormNumberFieldConfig c;
    c.decimals = limits.decimals;
    // QString::number writes a decimal point whatever the user's locale is.
    c.min = QString::number(limits.min, 'f', limits.decimals);
    c.max = QString::number(limits.max, 'f', limits.decimals);
    c.step = limits.step;
    c.initNumber = value;
    c.onChanged = std::move(onChanged);
    // A reported value builds the panel anew: it goes when the typing ends.
    c.keyboardTracking = false;
    auto* field = new widgets::FormNumberField(std::move(c), parent);
    return new widgets::FormItemContainer({.title = title, .child = field}, parent);
}

QWidget* ItemInfoBaseSide::buildFontSizeField(std::optional<double> value,
                                              std::function<void(double)> onChanged,
                                              QWidget* parent) {
    // Font sizes are in the label's own measure, millimetres, whatever unit the sizes show in.
    const widgets::UiText title = l10n::uiText("Font Size") + QStringLiteral(" (") +
                                  core::unitName(core::SupportedUnit::mm) + QStringLiteral(")");
    auto* w = buildNumberField(title, kFontSize, value, std::move(onChanged), parent);
    // The name goes on the container with title and field, so a search by it finds the whole row,
    // not the input. The two builders below do the same.
    w->setObjectName(QStringLiteral("fontSizeField"));
    return w;
}

QWidget* ItemInfoBaseSide::buildLetterSpacingField(std::optional<double> value,
                                                   std::function<void(double)> onChanged,
                                                   QWidget* parent) {
    // The lower limit is negative, so letters can also be drawn closer together, down to -2.
    auto* w = buildNumberField(translate(QStringLiteral("Letter Spacing")), kLetterSpacing, value,
                               std::move(onChanged), parent);
    w->setObjectName(QStringLiteral("letterSpacingField"));
    return w;
}

QWidget* ItemInfoBaseSide::buildLineHeightField(std::optional<double> value,
                                                std::function<void(double)> onChanged,
                                                QWidget* parent) {
    // Runs from 0 to 2 in steps of 0.1, so 1.2 is followed by 1.3.
    auto* w = buildNumberField(translate(QStringLiteral("Line Height")), kLineHeight, value,
                               std::move(onChanged), parent);
    w->setObjectName(QStringLiteral("lineHeightField"));
    return w;
}

// One checkable button per entry of alignments(), in that order. A click reports the button's own
// alignment, whatever was current before.
QWidget* ItemInfoBaseSide::buildAlignBar(Alignment current,
                                         std::function<void(Alignment)> onChanged,
                                         QWidget* parent) {
    auto* bar = new QWidget(parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    const QStringList glyphs{QStringLiteral("⯇≡"), QStringLiteral("≡"),
                             QStringLiteral("≡⯈")};
    const QStringList names{QStringLiteral("alignLeft"), QStringLiteral("alignCenter"),
                            QStringLiteral("alignRight")};
    const QStringList tips{QStringLiteral("Left aligned"), QStringLiteral("Center Horizontally"),
                           QStringLiteral("Right aligned")};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(bar);
        b->setObjectName(names[i]);
        b->setIcon(alignmentIcon(i));
        widgets::setI18nToolTip(b, tips[i]);
        b->setCheckable(true);
        // An alignment equal to none of the three leaves all buttons unchecked.
        b->setChecked(alignments()[i] == current);
        const Alignment a = alignments()[i];
        // Every button holds its own copy of the callback, so it can't be moved into the first
        // one. The alignment is copied too, since the loop is over when the click comes.
        QObject::connect(b, &QToolButton::clicked, b, [onChanged, a] {
            if (onChanged) onChanged(a);
        });
        row->addWidget(b, 1);
    }
    return new widgets::FormItemContainer(
        {.title = translate(QStringLiteral("Align")), .child = bar}, parent);
}

// The glyph serves as label and also selects the font style. A glyph other than B, U or I, such as
// the R for reverse, stays plain.
QWidget* ItemInfoBaseSide::buildStyleToggle(const QString& objectName, const QString& glyph,
                                            const QString& tip, bool state,
                                            std::function<void(bool)> onChanged, QWidget* parent) {
    widgets::FormSelectButton::Icons icons;
    icons.glyph = glyph;
    icons.glyphFont = widgets::AppTheme::font();
    icons.glyphFont.setPixelSize(14);
    // Each letter in the style it sets.
    if (glyph == QLatin1String("B")) icons.glyphFont.setBold(true);
    if (glyph == QLatin1String("U")) icons.glyphFont.setUnderline(true);
    if (glyph == QLatin1String("I")) icons.glyphFont.setItalic(true);
    // The toggle keeps no state: it reports the negation and waits for the rebuild.
    auto* b = new widgets::FormSelectButton(
        state,
        [state, cb = std::move(onChanged)] {
            // state is the value from building time. A button built with false reports true each
            // time, also twice in a row, until it is built again with true.
            if (cb) cb(!state);
        },
        std::move(icons), parent);
    b->setObjectName(objectName);
    widgets::setI18nToolTip(b, tip);
    return b;
}

// Places four toggles in a row, each with its own state and callback. The callbacks are copied
// into the buttons, so the struct need not outlive the call.
QWidget* ItemInfoBaseSide::buildMorwActionsButton(const StyleStates& s, const StyleCallbacks& cbs,
                                                  QWidget* parent) {
    auto* bar = new QWidget(parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(buildStyleToggle(QStringLiteral("boldButton"), QStringLiteral("B"),
                                    QStringLiteral("Bold"), s.bold, cbs.bold, bar));
    // Stretches stand only between the buttons, so the first and the last keep to the edges and
    // the spare width is shared out.
    row->addStretch();
    row->addWidget(buildStyleToggle(QStringLiteral("underlineButton"), QStringLiteral("U"),
                                    QStringLiteral("Underline"), s.underline, cbs.underline, bar));
    row->addStretch();
    row->addWidget(buildStyleToggle(QStringLiteral("italicButton"), QStringLiteral("I"),
                                    QStringLiteral("Italic"), s.italic, cbs.italic, bar));
    row->addStretch();
    row->addWidget(buildStyleToggle(QStringLiteral("reverseButton"), QStringLiteral("R"),
                                    QStringLiteral("Reverse Write"), s.reverse, cbs.reverse, bar));
    return new widgets::FormItemContainer(
        {.title = translate(QStringLiteral("More")), .child = bar}, parent);
}

}  // namespace qm::panels
