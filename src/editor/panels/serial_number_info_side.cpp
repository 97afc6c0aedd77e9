/*
 * Builds the side panel for a serial number element: a preview of the numbering, fields for
 * prefix, suffix, start and interval, and below them the font controls shared with text elements.
 * The values are read from the element's serial item when the panel is built. From then on data
 * flows one way: a field calls its handler, and the handler passes that single change to the
 * PanelEditor. The handlers hold the editor through guarded pointers, so an edit arriving after
 * the editor is destroyed does nothing.
 */
#include "editor/panels/serial_number_info_side.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "editor/panels/item_info_base_side.h"
#include "editor/panels/panel_editor.h"
#include "element_model/items/display_texts.h"
#include "element_model/items/text_limits.h"
#include "l10n/translate_keys.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/forms/form_text_field.h"
#include "widgets/helpers/small_views.h"

namespace qm::panels {

using l10n::translate;

// The translated caption and the sample numbers are joined by a full-width colon, which is the
// same in each language.
widgets::UiText ExpandablePreviewWidget::text(const model::KELSerialNumberItem& item) {
    return l10n::uiText("Preview Example") + QStringLiteral("：") +
           model::KelSerialNumberItemArg::previewString(item);
}

ExpandablePreviewWidget::ExpandablePreviewWidget(const model::KELSerialNumberItem& item,
                                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("serialPreview"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Longer than two lines, the text folds behind an expand control.
    auto* l = new widgets::ExpandableText(text(item), this);
    l->label()->setObjectName(QStringLiteral("serialPreviewText"));
    l->setStyleSheet(QStringLiteral("color: #808080; font-size: 11px;"));
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("serialPreviewBox"));
    // The selector names the box by its object name, so the border is not inherited by the text
    // widgets inside it.
    box->setStyleSheet(
        QStringLiteral("#serialPreviewBox { border: 1px solid #E6E6E6; border-radius: 4px; }"));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(6, 6, 6, 6);
    boxRow->addWidget(l);
    row->addWidget(box);
}

// Works on any set of handlers, so it does not need to know where the changes go. The editor is
// used only for the text length limits and may be null for the start field, which then has just
// its numeric range.
SerialNumberConfigWidget::SerialNumberConfigWidget(const model::KELSerialNumberItem& item,
                                                   SerialHandlers h, PanelEditor* editor,
                                                   std::optional<std::int64_t> maxStart,
                                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("serialNumberConfig"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    // Makes the prefix and suffix fields alike. The object name goes to the inner editor, the
    // widget that takes the typing, and not to the outer form field.
    const auto line = [this, editor](const QString& name, const QString& value,
                                     std::function<void(const QString&)> cb) {
        // A form field: while it has the caret the editor's one-key shortcuts rest.
        widgets::FormTextFieldConfig c{.text = value,
                                       .hintText = translate(QStringLiteral("Double Click Edit")),
                                       .onChanged = std::move(cb),
                                       .height = 32};
        // Has to run before the config is moved into the field, since it adds the limit to the
        // config itself.
        ItemInfoBaseSide::limitTextField(c, editor);
        auto* e = new widgets::FormTextField(std::move(c), this);
        e->field()->editor()->setObjectName(name);
        return e;
    };
    col->addWidget(new widgets::FormItemContainer(
        {.title = translate(QStringLiteral("Prefixes")),
         .child = line(QStringLiteral("serialPrefix"), item.prefixStr, h.prefix)},
        this));
    col->addWidget(new widgets::FormItemContainer(
        {.title = translate(QStringLiteral("Suffix")),
         .child = line(QStringLiteral("serialSuffix"), item.suffixStr, h.suffix)},
        this));

    auto* pair = new QWidget(this);
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    widgets::FormNumberFieldConfig start;
    start.min = QStringLiteral("0");
    // The caller may pass a smaller or larger ceiling; with none given, kMaxStart applies.
    start.max = QString::number(maxStart.value_or(kMaxStart));
    // Start travels as text in both directions, because a number would turn 007 into 7 and lose
    // the width of the numbering.
    start.initNumberStr = item.startNumber;
    start.supportLeadingZero = true;
    start.onChangedWithLeadingZero = h.start;
    // A reported value builds the panel anew: it goes when the typing ends.
    start.keyboardTracking = false;
    if (editor) {
        // Its width counts among the label's texts: typed zeros stay within their total.
        QPointer<PanelEditor> ed(editor);
        // Worked out anew at each call, so it reflects the label's texts at that moment. With the
        // editor gone there is no room left to give.
        start.sharedRoom = [ed]() -> qsizetype {
            return ed ? model::kMaxTotalTextLength - ed->labelTextLength() : 0;
        };
        start.onSharedRoomLimited = ItemInfoBaseSide::sharedRoomLimitedToast;
    }
    auto* startField = new widgets::FormNumberField(std::move(start), pair);
    startField->setObjectName(QStringLiteral("serialStart"));
    widgets::FormNumberFieldConfig interval;
    interval.min = QStringLiteral("1");
    interval.max = QStringLiteral("99999999");
    // The field works in doubles. Whole numbers up to 99999999 are exact in a double, so the cast
    // back to an integer below loses nothing.
    interval.initNumber = double(item.interval);
    // The test for an empty handler sits inside the lambda because the field always receives a
    // callable here, and calling an empty std::function throws.
    interval.onChanged = [cb = h.interval](double v) {
        if (cb) cb(std::int64_t(v));
    };
    // Held back until typing ends for the same reason as the start: a panel rebuilt halfway
    // through 25 would take the field away after the 2.
    interval.keyboardTracking = false;
    auto* intervalField = new widgets::FormNumberField(std::move(interval), pair);
    intervalField->setObjectName(QStringLiteral("serialInterval"));
    // Equal stretch of 1 here and on the interval gives both fields the same share of the row.
    row->addWidget(new widgets::FormItemContainer(
                       {.title = translate(QStringLiteral("Starts")), .child = startField}, pair),
                   1);
    row->addWidget(
        new widgets::FormItemContainer(
            {.title = translate(QStringLiteral("Interval")), .child = intervalField}, pair),
        1);
    col->addWidget(pair);
}

// Each handler fills only its own argument, in the order prefix, suffix, start, interval, and
// passes the others as {}. The handlers may outlive the editor, as each one checks the guarded
// pointer when called.
SerialHandlers SerialNumberInfoSide::drawManagerHandlers(PanelEditor* editor) {
    QPointer<PanelEditor> ed(editor);
    SerialHandlers h;
    h.prefix = [ed](const QString& s) {
        if (ed) ed->upDateDrawSerialNumber(s, {}, {}, {});
    };
    h.suffix = [ed](const QString& s) {
        if (ed) ed->upDateDrawSerialNumber({}, s, {}, {});
    };
    h.start = [ed](const QString& s) {
        // A cleared start field is sent as 0, so the numbering has a start to count from; other
        // text, such as 007, passes unchanged.
        if (ed) ed->upDateDrawSerialNumber({}, {}, s.isEmpty() ? QStringLiteral("0") : s, {});
    };
    h.interval = [ed](std::int64_t v) {
        if (ed) ed->upDateDrawSerialNumber({}, {}, {}, v);
    };
    return h;
}

SerialNumberInfoSide::SerialNumberInfoSide(const model::DrawAttributeItem& e, TextInfoCallbacks cbs,
                                           PanelEditor* editor, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("serialNumberInfoSide"));
    // An element without a serial item gets a default one, so the panel still opens with fields to
    // fill in.
    const model::KELSerialNumberItem item =
        e.serialNumberItem.value_or(model::KELSerialNumberItem{});
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(
        ItemInfoBaseSide::buildTitleWithPadding(translate(QStringLiteral("Serial Number")), this));
    col->addWidget(ItemInfoBaseSide::divider(this));
    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(16);
    body->addWidget(itemInfoSideGroupTitle(translate(QStringLiteral("Serial Number")), this));
    // Shows the item as it was when the panel was built; nothing here links the fields below to
    // it.
    body->addWidget(new ExpandablePreviewWidget(item, this));
    // The empty argument is the start ceiling, which leaves the widget's own default in force.
    body->addWidget(
        new SerialNumberConfigWidget(item, drawManagerHandlers(editor), editor, {}, this));
    col->addLayout(body);
    col->addWidget(ItemInfoBaseSide::divider(this));
    auto* style = new QVBoxLayout();
    style->setContentsMargins(16, 12, 16, 12);
    style->setSpacing(16);
    style->addWidget(itemInfoSideGroupTitle(translate(QStringLiteral("Text")), this));
    // Appends its rows to the layout it is given, so the group title has to be added first to
    // stand above them. These controls report through the callbacks from the caller, unlike the
    // serial fields with their own handlers.
    TextInfoSide::buildFontStyleWidgets(style, e, cbs, editor, this);
    col->addLayout(style);
}

}  // namespace qm::panels

#include "moc_serial_number_info_side.cpp"
