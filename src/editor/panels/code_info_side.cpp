/*
 * Builds the settings panel of a barcode or two-dimensional code element: spreadsheet link,
 * content or serial number, encoding and, for barcodes, the text style. The rows are filled once
 * from the element passed to the constructor, and edits leave through the PanelEditor, which is
 * held weakly so that handlers do nothing after it is gone. Serial edits send a whole code payload
 * copied at build time, so the panel has to be built anew when that payload changes, or the next
 * edit would carry old values.
 */
#include "editor/panels/code_info_side.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/panels/excel/excel_association_widget.h"
#include "editor/panels/item_info_base_side.h"
#include "editor/panels/serial_number_info_side.h"
#include "editor/panels/text_info_side.h"
#include "l10n/translate_keys.h"
#include "widgets/forms/form_dropdowns.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/forms/switch_row.h"
#include "widgets/helpers/aware_views.h"
#include "widgets/helpers/shown_texts.h"

namespace qm::panels {

using l10n::translate;
using model::CodeEncodingType;

// The position in the list is also the dropdown index, which the selection handler turns back into
// a type, so labels and types must stay paired. The lists are static, so the returned reference
// stays valid.
const std::vector<std::pair<CodeEncodingType, QString>>& CodeInfoSide::symbologies(Kind kind) {
    static const std::vector<std::pair<CodeEncodingType, QString>> one{
        {CodeEncodingType::code128, QStringLiteral("CODE128")},
        {CodeEncodingType::code39, QStringLiteral("CODE39")},
        {CodeEncodingType::code93, QStringLiteral("CODE93")},
        {CodeEncodingType::ean13, QStringLiteral("EAN13")},
        {CodeEncodingType::ean8, QStringLiteral("EAN8")},
        {CodeEncodingType::codaBar, QStringLiteral("CODABAR")},
        {CodeEncodingType::upcA, QStringLiteral("UPC-A")},
        {CodeEncodingType::itf25, QStringLiteral("ITF25")},
    };
    static const std::vector<std::pair<CodeEncodingType, QString>> two{
        {CodeEncodingType::qrCode, QStringLiteral("QR_CODE")},
        {CodeEncodingType::pdf417, QStringLiteral("PDF417")},
        {CodeEncodingType::dataMatrix, QStringLiteral("DATA_MATRIX")},
        {CodeEncodingType::aztec, QStringLiteral("AZTEC")},
    };
    return kind == Kind::oneCode ? one : two;
}

// Switching off changes only the content type and keeps the serial settings, so switching on again
// brings them back. A default serial item is created only when there is none yet.
model::KELCodeItem CodeInfoSide::withSerialSwitch(const model::KELCodeItem& code, bool on) {
    model::KELCodeItem c = code;
    c.contentType = on ? model::CodeContentType::serial : model::CodeContentType::fixed;
    if (on && !c.serialNumberItem) c.serialNumberItem = model::KELSerialNumberItem{};
    return c;
}

// Returns null without an editor, without a selection or for an element type not listed below, so
// callers must test the result before adding it. With several elements selected, the first one
// decides both whether the row appears and how the switch stands.
QWidget* equalRatioStretchWidget(PanelEditor* editor, QWidget* parent) {
    const model::DrawList sel = editor ? editor->selectedList() : model::DrawList{};
    if (sel.isEmpty()) return nullptr;
    const auto& e = sel.first();
    using model::EditType;
    switch (e.editType) {
        case EditType::picture:
        case EditType::decal:
        case EditType::border:
        case EditType::shape:
        case EditType::text:
        case EditType::oneCode:
        case EditType::twoCode:
            break;
        default:
            return nullptr;
    }
    QPointer<PanelEditor> ed(editor);
    auto* row = new widgets::SwitchRow(
        translate(QStringLiteral("Equal Radio Stretch")), e.scaleMode == model::ScaleMode::equal,
        [ed](bool on) {
            BasicEdit b;
            b.changes.scaleMode = on ? model::ScaleMode::equal : model::ScaleMode::nonEqual;
            if (ed) ed->upDataBasic(b);
        },
        24, parent);
    row->setObjectName(QStringLiteral("equalRatioSwitch"));
    return row;
}

namespace {

// The element as it is now: a drag moves it without building the panel again, so a copy
// taken when the panel was built would put it back.
model::DrawAttributeItem currentOf(const PanelEditor* ed, const model::DrawAttributeItem& e) {
    // The editor must not be null here; the handlers that call this test their QPointer first.
    for (const auto& s : ed->selectedList()) {
        if (s.id == e.id) return s;
    }
    // An element that is no longer selected falls back to the copy taken at build time.
    return e;
}

QToolButton* tabButton(const QString& name, const widgets::UiText& text, bool checked,
                       QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    widgets::showText(b, "text", text);
    b->setCheckable(true);
    b->setChecked(checked);
    return b;
}

}  // namespace

CodeInfoSide::CodeInfoSide(Kind kind, const model::DrawAttributeItem& e, PanelEditor* editor,
                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(kind == Kind::oneCode ? QStringLiteral("oneCodeInfoSide")
                                        : QStringLiteral("qrcodeInfoSide"));
    QPointer<PanelEditor> ed(editor);
    // An element without a code payload is shown with the defaults, and the first serial edit then
    // writes a full payload.
    const model::KELCodeItem code = e.codeItem.value_or(model::KELCodeItem{});
    // The parameter is only a reference, while the handlers run long after the constructor, so
    // they capture this copy.
    const model::DrawAttributeItem element = e;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(ItemInfoBaseSide::buildTitleWithPadding(
        translate(kind == Kind::oneCode ? QStringLiteral("One Code") : QStringLiteral("Two Code")),
        this));
    col->addWidget(ItemInfoBaseSide::divider(this));
    const QString tabId = editor ? editor->tabId() : QString();
    col->addWidget(new ExcelAssociationSection(e, tabId, this));
    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(16);
    col->addLayout(body);

    // Content area.
    const bool bound = isSpreadsheetBound(e, tabId);
    // A spreadsheet link outranks the serial setting: a linked element gets the plain content
    // field and no switch, although its stored content type may still be serial.
    const bool serial = !bound && code.contentType == model::CodeContentType::serial;
    if (!bound) {
        auto* serialRow = new widgets::SwitchRow(
            translate(QStringLiteral("Serial Number")), serial,
            [ed, element, code](bool on) {
                if (!ed) return;
                BasicEdit b;
                // The payload comes from the build, but the element itself is looked up again so
                // that a drag since then is not undone.
                b.checkedItem = currentOf(ed, element);
                b.changes.codeItem = withSerialSwitch(code, on);
                ed->upDataBasic(b);
            },
            24, this);
        serialRow->setObjectName(QStringLiteral("serialSwitch"));
        body->addWidget(serialRow);
    }
    if (!serial) {
        body->addWidget(ItemInfoBaseSide::buildTextContent(
            e.id, QStringLiteral("123456"), e.textItem ? e.textItem->content : QString(),
            [ed](const QString& s) {
                if (ed) ed->upDateDrawText({.string = s, .run = ItemInfoBaseSide::typingRun()});
            },
            bound, editor, this));
    } else {
        const model::KELSerialNumberItem s =
            code.serialNumberItem.value_or(model::KELSerialNumberItem{});
        body->addWidget(new ExpandablePreviewWidget(s, this));
        // Each field writes a copy of the serial item into a copy of the code payload.
        const auto write = [ed, element, code, s](auto change) {
            return [ed, element, code, s, change](auto v) {
                if (!ed) return;
                model::KELSerialNumberItem n = s;
                change(n, v);
                model::KELCodeItem c = code;
                c.serialNumberItem = n;
                BasicEdit b;
                b.checkedItem = currentOf(ed, element);
                b.changes.codeItem = c;
                ed->upDataBasic(b);
            };
        };
        SerialHandlers h;
        h.prefix = write([](model::KELSerialNumberItem& n, const QString& v) { n.prefixStr = v; });
        h.suffix = write([](model::KELSerialNumberItem& n, const QString& v) { n.suffixStr = v; });
        h.start = write([](model::KELSerialNumberItem& n, const QString& v) { n.startNumber = v; });
        h.interval = write([](model::KELSerialNumberItem& n, std::int64_t v) { n.interval = v; });
        body->addWidget(new SerialNumberConfigWidget(s, h, editor, {}, this));
    }

    // Encoding.
    col->addWidget(ItemInfoBaseSide::divider(this));
    auto* enc = new QVBoxLayout();
    enc->setContentsMargins(16, 12, 16, 12);
    enc->setSpacing(16);
    col->addLayout(enc);
    const auto& list = symbologies(kind);
    QStringList labels;
    // Stays empty when the stored type is not in this panel's list, for instance a QR type in the
    // barcode panel, and the dropdown then starts with no current entry.
    std::optional<int> current;
    for (int i = 0; i < int(list.size()); ++i) {
        labels << list[i].second;
        if (list[i].first == code.barCodeType) current = i;
    }
    auto* box = new widgets::FormDropdownSelector(
        labels, current,
        [ed, kind](int i) {
            const auto& l = symbologies(kind);
            // The index is checked before it is used, so −1 or a value past the end sends nothing.
            // In the barcode list, index 3 sends ean13.
            if (ed && i >= 0 && i < int(l.size())) ed->upDataCode(l[i].first, {}, {});
        },
        {}, {}, this);
    box->setObjectName(QStringLiteral("encodingBox"));
    enc->addWidget(new widgets::FormItemContainer(
        {.title = translate(QStringLiteral("Encoding")), .child = box}, this));
    // Two-dimensional codes are finished here. The text style group and the equal-ratio row below
    // it are built for barcodes only.
    if (kind == Kind::twoCode) return;

    // Style of the human-readable text.
    col->addWidget(ItemInfoBaseSide::divider(this));
    auto* style = new QVBoxLayout();
    style->setContentsMargins(16, 12, 16, 12);
    style->setSpacing(16);
    col->addLayout(style);
    style->addWidget(itemInfoSideGroupTitle(translate(QStringLiteral("Style")), this));
    auto* tabs = new QWidget(this);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    // Only these two positions are offered; any other stored value leaves both buttons unchecked.
    const std::pair<model::PTextPosition, QString> positions[] = {
        {model::PTextPosition::bottom, QStringLiteral("textBottom")},
        {model::PTextPosition::none, QStringLiteral("textNone")}};
    for (const auto& [pos, name] : positions) {
        auto* b = tabButton(name,
                            pos == model::PTextPosition::bottom ? QStringLiteral("|||\n123")
                                                                : QStringLiteral("|||"),
                            code.textPosition == pos, tabs);
        // The text under the bars, or none.
        widgets::setI18nToolTip(b, pos == model::PTextPosition::bottom
                                       ? QStringLiteral("Bottom aligned")
                                       : QStringLiteral("Hide"));
        connect(b, &QToolButton::clicked, this, [ed, pos] {
            if (ed) ed->upDataCode({}, pos, {});
        });
        tabRow->addWidget(b, 1);
    }
    // The group is already headed "Style": the row names what it sets, the text.
    auto* textRow = new widgets::FormItemContainer(
        {.title = translate(QStringLiteral("Text")), .child = tabs}, this);
    textRow->setObjectName(QStringLiteral("textPositionRow"));
    style->addWidget(textRow);
    // Hidden text has no size or alignment to set, so both rows are left out.
    if (code.textPosition != model::PTextPosition::none) {
        // A text item without a font size is shown as 5, while an element without a text item
        // passes no size at all.
        const std::optional<double> size =
            e.textItem ? std::optional(e.textItem->textStyle.fontSize.value_or(5)) : std::nullopt;
        style->addWidget(ItemInfoBaseSide::buildFontSizeField(
            size,
            [ed](double v) {
                // Only the size is filled in, so the style sent to the editor carries no other
                // choice made here.
                model::TextStyle s{};
                s.fontSize = v;
                if (ed) ed->upDataTextStyle(s);
            },
            this));
        // The alignment row works on the tab's first selected element.
        const model::DrawList sel = editor ? editor->selectedList() : model::DrawList{};
        // This looks at the live selection rather than at the element the panel was built from, so
        // the row is also missing when nothing is selected or the first element carries no code.
        if (!sel.isEmpty() && sel.first().codeItem &&
            sel.first().codeItem->textPosition != model::PTextPosition::none) {
            auto* align = new QWidget(this);
            auto* aRow = new QHBoxLayout(align);
            aRow->setContentsMargins(0, 0, 0, 0);
            // The numbers are positions in the two arrays below: left 0, centre 1, right 2,
            // justify 3. An alignment not named here counts as centre, so one button is always
            // checked.
            const int selected = [&] {
                switch (sel.first().codeItem->textAlignment) {
                    case model::CodeTextAlignment::left:
                        return 0;
                    case model::CodeTextAlignment::right:
                        return 2;
                    case model::CodeTextAlignment::justify:
                        return 3;
                    default:
                        return 1;
                }
            }();
            const model::CodeTextAlignment aligns[] = {
                model::CodeTextAlignment::left, model::CodeTextAlignment::center,
                model::CodeTextAlignment::right, model::CodeTextAlignment::justify};
            const QString tips[] = {QStringLiteral("Left aligned"),
                                    QStringLiteral("Center Horizontally"),
                                    QStringLiteral("Right aligned"), QStringLiteral("Justify")};
            // One index picks the alignment, the tooltip, the icon and the object name, so a
            // reordering has to be made in all of them and in the switch above.
            for (int i = 0; i < 4; ++i) {
                auto* b = tabButton(QStringLiteral("codeAlign%1").arg(i), QString(), i == selected,
                                    align);
                b->setIcon(alignmentIcon(i));
                widgets::setI18nToolTip(b, tips[i]);
                // Copied for the click handler, because the array ends with the constructor.
                const auto a = aligns[i];
                connect(b, &QToolButton::clicked, this, [ed, a] {
                    if (ed) ed->upDataCode({}, {}, a);
                });
                aRow->addWidget(b, 1);
            }
            style->addWidget(new widgets::FormItemContainer(
                {.title = translate(QStringLiteral("Align")), .child = align}, this));
        }
    }
    if (auto* ratio = equalRatioStretchWidget(editor, this)) style->addWidget(ratio);
}

}  // namespace qm::panels

#include "moc_code_info_side.cpp"
