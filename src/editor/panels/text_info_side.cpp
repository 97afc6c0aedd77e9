#include "editor/panels/text_info_side.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

#include "editor/panels/excel/excel_association_widget.h"
#include "element_model/fonts/font_files.h"
#include "l10n/translate_keys.h"
#include "spreadsheet/excel_state.h"
#include "widgets/forms/form_dropdowns.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/shortcuts/editor_intents.h"

namespace qm::panels {

using editor::FontStyleType;
using l10n::translate;

TextInfoCallbacks TextInfoCallbacks::common(PanelEditor* editor) {
    QPointer<PanelEditor> ed(editor);
    TextInfoCallbacks c;
    c.onContentChanged = [ed](const QString& s) {
        if (ed) ed->upDateDrawText({.string = s});
    };
    c.onFontSizeChanged = [ed](double v) {
        model::TextStyle s{};
        s.fontSize = v;
        if (ed) ed->upDataTextStyle(s);
    };
    c.onLetterSpacingChanged = [ed](double v) {
        model::TextStyle s{};
        s.letterSpacing = v;
        if (ed) ed->upDataTextStyle(s);
    };
    c.onLineHeightChanged = [ed](double v) {
        if (ed) ed->upDateDrawText({.lineHeight = v});
    };
    c.onBoldChanged = [ed](bool v) {
        if (ed) ed->upDataFontStyle(v, FontStyleType::bold);
    };
    c.onUnderlineChanged = [ed](bool v) {
        if (ed) ed->upDataFontStyle(v, FontStyleType::underLine);
    };
    c.onItalicChanged = [ed](bool v) {
        if (ed) ed->upDataFontStyle(v, FontStyleType::italic);
    };
    c.onReverseChanged = [ed](bool v) {
        if (ed) ed->upDateDrawText({.reverseWrite = v});
    };
    c.onAlignChanged = [ed](Alignment a) {
        if (ed) ed->upDateDrawText({.alignment = a});
    };
    return c;
}

namespace {
template <class I>
std::function<void(bool)> invoker(QWidget* context) {
    QPointer<QWidget> ctx(context);
    return [ctx](bool v) {
        if (!ctx) return;
        I intent;
        intent.value = v;
        widgets::maybeInvoke(ctx, intent);
    };
}
}  // namespace

TextInfoCallbacks TextInfoCallbacks::shortcuts(PanelEditor* editor, QWidget* context) {
    TextInfoCallbacks c = common(editor);
    c.onBoldChanged = invoker<widgets::TextBoldIntent>(context);
    c.onUnderlineChanged = invoker<widgets::TextUnderlineIntent>(context);
    c.onItalicChanged = invoker<widgets::TextItalicIntent>(context);
    c.onReverseChanged = invoker<widgets::TextReverseIntent>(context);
    return c;
}

bool TextStyleState::isBold(const model::DrawAttributeItem* e) {
    if (!e || !e->textItem || !e->textItem->textStyle.fontWeight) return false;
    return static_cast<int>(*e->textItem->textStyle.fontWeight) >= 700;
}

bool TextStyleState::isItalic(const model::DrawAttributeItem* e) {
    return e && e->textItem && e->textItem->textStyle.fontStyle == FontStyle::italic;
}

bool TextStyleState::isUnderline(const model::DrawAttributeItem* e) {
    return e && e->textItem && e->textItem->textStyle.decoration == TextDecoration::underline;
}

bool TextStyleState::isReverse(const model::DrawAttributeItem* e) {
    return e && e->reverseWrite;
}

namespace {
template <class I>
void installOne(widgets::ActionTable& table, QPointer<PanelEditor> ed,
                bool (*state)(const model::DrawAttributeItem*),
                std::function<void(bool)> TextInfoCallbacks::*cb) {
    if (table.answers(I{})) return;
    table.on<I>([ed, state, cb](const I& intent) {
        if (!ed) return;
        bool value = false;
        if (intent.value) {
            value = *intent.value;
        } else {
            const model::DrawList sel = ed->selectedList();
            value = !state(sel.isEmpty() ? nullptr : &sel.first());
        }
        const TextInfoCallbacks c = TextInfoCallbacks::common(ed);
        (c.*cb)(value);
    });
}
}  // namespace

void installTextStyleIntentHandlers(QWidget* host, PanelEditor* editor) {
    auto& table = widgets::ActionTable::of(host);
    QPointer<PanelEditor> ed(editor);
    installOne<widgets::TextBoldIntent>(table, ed, &TextStyleState::isBold,
                                        &TextInfoCallbacks::onBoldChanged);
    installOne<widgets::TextItalicIntent>(table, ed, &TextStyleState::isItalic,
                                          &TextInfoCallbacks::onItalicChanged);
    installOne<widgets::TextUnderlineIntent>(table, ed, &TextStyleState::isUnderline,
                                             &TextInfoCallbacks::onUnderlineChanged);
    installOne<widgets::TextReverseIntent>(table, ed, &TextStyleState::isReverse,
                                           &TextInfoCallbacks::onReverseChanged);
}

bool isSpreadsheetBound(const model::DrawAttributeItem& e) {
    return (e.textItem && e.textItem->excelDataItem) || (e.codeItem && e.codeItem->excelDataItem);
}

bool isSpreadsheetBound(const model::DrawAttributeItem& e, const QString& tabId) {
    const auto* st = spreadsheet::ExcelState::find(tabId);
    return st ? st->bindingOf(e.id).has_value() : isSpreadsheetBound(e);
}

std::optional<QString> TextInfoSide::effectiveFontPath(const model::DrawAttributeItem& element,
                                                       const model::DrawList& selection) {
    if (!element.textItem) return std::nullopt;
    const auto& t = *element.textItem;
    const bool named = t.textStyle.fontFamily && !t.textStyle.fontFamily->isEmpty();
    if (!named) return std::nullopt;
    if (t.fontPaths && !t.fontPaths->isEmpty() && !t.fontPaths->first().isEmpty())
        return t.fontPaths->first();
    for (const auto& e : selection) {
        if (!e.textItem || !e.textItem->fontRef) continue;
        const auto& ref = *e.textItem->fontRef;
        if (ref.source == model::KelFontSource::upload && !ref.fileName.isEmpty())
            return ref.fileName;
    }
    return std::nullopt;
}

void TextInfoSide::buildFontStyleWidgets(QLayout* into, const model::DrawAttributeItem& element,
                                         const TextInfoCallbacks& cbs, PanelEditor* editor,
                                         QWidget* parent) {
    const model::KELTextItem text = element.textItem.value_or(model::KELTextItem{});
    const auto path =
        effectiveFontPath(element, editor ? editor->selectedList() : model::DrawList{});
    // Until the font chooser arrives: the default font and the fonts the label already uses.
    QStringList paths = editor ? editor->labelFontPaths() : QStringList{};
    if (path && !paths.contains(*path)) paths.prepend(*path);
    QStringList titles{translate(QStringLiteral("Default Font"))};
    for (const QString& p : paths) titles << model::FontPathExtension::baseName(p);
    const int current = path ? int(paths.indexOf(*path)) + 1 : 0;
    QPointer<PanelEditor> ed(editor);
    auto* font = new widgets::FormDropdownSelector(
        titles, current,
        [ed, paths, current](int i) {
            if (!ed || i == current) return;
            if (i <= 0)
                ed->upDataFontName(true, {});
            else if (i - 1 < paths.size())
                ed->upDataFontName(false, {paths[i - 1]});
        },
        {}, {}, parent);
    font->setObjectName(QStringLiteral("fontName"));
    into->addWidget(new widgets::FormItemContainer(
        {.title = translate(QStringLiteral("Font")), .child = font}, parent));
    into->addWidget(ItemInfoBaseSide::buildFontSizeField(text.textStyle.fontSize.value_or(5),
                                                         cbs.onFontSizeChanged, parent));
    auto* pair = new QWidget(parent);
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(ItemInfoBaseSide::buildLetterSpacingField(
        text.textStyle.letterSpacing.value_or(0), cbs.onLetterSpacingChanged, pair));
    row->addWidget(
        ItemInfoBaseSide::buildLineHeightField(text.lineHeight, cbs.onLineHeightChanged, pair));
    into->addWidget(pair);
    into->addWidget(ItemInfoBaseSide::buildAlignBar(text.alignment, cbs.onAlignChanged, parent));
    const model::DrawList sel = editor ? editor->selectedList() : model::DrawList{};
    ItemInfoBaseSide::StyleStates st{
        .bold = TextStyleState::isBold(&element),
        .underline = TextStyleState::isUnderline(&element),
        .italic = TextStyleState::isItalic(&element),
        .reverse = sel.isEmpty() ? false : sel.first().reverseWrite,
    };
    into->addWidget(ItemInfoBaseSide::buildMorwActionsButton(
        st, {cbs.onBoldChanged, cbs.onUnderlineChanged, cbs.onItalicChanged, cbs.onReverseChanged},
        parent));
}

TextInfoSide::TextInfoSide(const model::DrawAttributeItem& element, TextInfoCallbacks cbs,
                           PanelEditor* editor, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("textInfoSide"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(
        ItemInfoBaseSide::buildTitleWithPadding(translate(QStringLiteral("Text")), this));
    col->addWidget(ItemInfoBaseSide::divider(this));
    const QString tabId = editor ? editor->tabId() : QString();
    col->addWidget(new ExcelAssociationSection(element, tabId, this));
    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(16);
    const QString content = element.textItem ? element.textItem->content : QString();
    body->addWidget(ItemInfoBaseSide::buildTextContent(
        element.id, translate(QStringLiteral("Double Click Edit")), content, cbs.onContentChanged,
        isSpreadsheetBound(element, tabId), this));
    buildFontStyleWidgets(body, element, cbs, editor, this);
    col->addLayout(body);
}

}  // namespace qm::panels
