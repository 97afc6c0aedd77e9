/*
 * Edits one element of a template draft directly in its JSON, with no separate save step. The
 * constructor picks the element to work on, and each input handler writes its value to a dotted
 * path in that JSON, tells the draft, and then rebuilds the whole column from scratch. Because the
 * widgets are thrown away on each edit, what the user typed is held outside them, in text maps for
 * the inputs and one string for the raw JSON box. Changing the kind or applying raw JSON replaces
 * the whole element, so those two paths also refresh the held texts before the rebuild.
 */
#include "compat_lab/ui/template_compat_item_edit_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "compat/template_upgrade.h"
#include "compat_lab/draft/compat_item_kinds.h"
#include "compat_lab/host/compat_lab_cloud.h"
#include "compat_lab/host/compat_lab_host.h"
#include "compat_lab/ui/lab_page_frame.h"
#include "widgets/navigator.h"

namespace qm::compat_lab {

namespace {

// Text, number, integer and fontRef share one line edit and differ only in what they write: a
// string, a real, a whole number or a small object.
enum class FieldKind { text, number, integer, dropdown, toggle, fontRef };

struct PayloadField {
    // The editType values this row is shown for; one row can serve several kinds, as {0, 6} does.
    QList<int> kinds;
    QString label;
    // Dotted path inside the element. It is also the key of the held text and the tail of the
    // widget's object name, so two rows shown for the same kind must not share a path.
    QString path;
    FieldKind kind;
    // The position in this list is the value stored, so entries must start at 0 and stay in order:
    // picking "2 竖排" writes 2.
    QStringList choices;  // dropdowns
    int absent = 0;       // dropdowns and switches: shown when nothing usable is stored
    QString hint;         // text fields: shown while empty
};

// The payload fields of each kind, in the order shown.
const QList<PayloadField>& payloadFields() {
    // Built once and returned by reference. A new payload field needs only a row here, since
    // addPayloadFields derives the widget, its starting value and its writer from the row.
    static const QList<PayloadField> table = {
        {{0, 6}, "content", "textItem.content", FieldKind::text, {}, 0},
        {{0, 6},
         "sizeCalcMode",
         "textItem.sizeCalcMode",
         FieldKind::dropdown,
         {"0 legacy（旧口径）", "1 scaled（等比缩放）"},
         0},
        {{0, 6},
         "textOrientation",
         "textItem.textOrientation",
         FieldKind::dropdown,
         {"0 横排", "1 横排旋转", "2 竖排", "3 弧线"},
         0},
        // The name stands for both the display name and the stored file name of an upload.
        {{0, 6},
         "fontRef 名称",
         "textItem.fontRef",
         FieldKind::fontRef,
         {},
         0,
         "留空=不写 fontRef"},
        {{0, 6}, "fontSize", "textItem.textStyle.fontSize", FieldKind::number, {}, 0},
        {{1, 2}, "content（textItem.content）", "textItem.content", FieldKind::text, {}, 0},
        {{1, 2},
         "barCodeType",
         "codeItem.barCodeType",
         FieldKind::dropdown,
         {"0 QR 二维码", "1 PDF417", "2 DataMatrix", "3 Aztec", "4 Code128", "5 Code39", "6 Code93",
          "7 EAN8", "8 EAN13", "9 Codabar", "10 UPC-A", "11 ITF-25"},
         0},
        {{3}, "content（textItem.content）", "textItem.content", FieldKind::text, {}, 0},
        {{3}, "prefixStr", "serialNumberItem.prefixStr", FieldKind::text, {}, 0},
        {{3}, "suffixStr", "serialNumberItem.suffixStr", FieldKind::text, {}, 0},
        {{3}, "startNumber", "serialNumberItem.startNumber", FieldKind::text, {}, 0},
        {{3}, "interval", "serialNumberItem.interval", FieldKind::integer, {}, 0},
        {{4}, "showYmd", "dateItem.showYmd", FieldKind::toggle, {}, 1},
        {{4}, "showHms", "dateItem.showHms", FieldKind::toggle, {}, 0},
        {{4}, "ymdFormat", "dateItem.ymdFormat", FieldKind::text, {}, 0},
        {{4}, "hmsFormat", "dateItem.hmsFormat", FieldKind::text, {}, 0},
        {{4}, "isRealTime", "dateItem.isRealTime", FieldKind::toggle, {}, 1},
        {{5},
         "shapeType",
         "shapeItem.shapeType",
         FieldKind::dropdown,
         {"0 线", "1 矩形", "2 圆角矩形", "3 圆", "4 椭圆", "5 三角"},
         1},
        {{5}, "dashValues", "shapeItem.dashValues", FieldKind::text, {}, 0, "1,1,1,1 表示非虚线"},
        {{5}, "roundedCorner", "shapeItem.roundedCorner", FieldKind::number, {}, 0},
        {{5}, "strokeWidth", "shapeItem.strokeWidth", FieldKind::number, {}, 0},
        {{5}, "isDash", "shapeItem.isDash", FieldKind::toggle, {}, 0},
        {{7, 9}, "material id", "materialItem.id", FieldKind::integer, {}, 0},
        {{7, 9}, "typeId", "materialItem.typeId", FieldKind::integer, {}, 0},
        {{7, 9}, "name", "materialItem.name", FieldKind::text, {}, 0},
        {{7, 9}, "imagePath", "materialItem.imagePath", FieldKind::text, {}, 0},
        {{8}, "imagePath", "pictureItem.imagePath", FieldKind::text, {}, 0, "历史字段，可留空"},
        {{8},
         "imageModel.ditherAlg",
         "pictureItem.imageModel.ditherAlg",
         FieldKind::integer,
         {},
         0,
         "留空=不写（写入后触发 picture.filter 能力）"},
    };
    return table;
}

// A missing number becomes an empty input rather than "0", so the user can tell absent from zero.
QString numText(const std::optional<double>& v) {
    return v ? compatNumberText(*v) : QString();
}

}  // namespace

// With a null draft or an index out of range the page edits its own orphan_ element instead, so
// item_ is never null and the other methods can dereference it without a check.
TemplateCompatItemEditPage::TemplateCompatItemEditPage(TemplateCompatDraft* draft, int index,
                                                       QWidget* parent)
    : QWidget(parent), draft_(draft), index_(index) {
    const auto items = draft ? draft->items() : QList<Json*>();
    if (index >= 0 && index < items.size()) {
        // Points at the draft's own element, not a copy, so later writes through item_ change the
        // draft directly.
        item_ = items[index];
    } else {
        orphan_ = compatNewItem(0, QStringLiteral("item"));
        item_ = &orphan_;
    }
    // The frame must exist before rebuild() runs, because rebuild() writes to title_ and fills
    // list_.
    const LabPageFrame frame =
        buildLabPageFrame(this, QStringLiteral("templateCompatItemEditPage"), QString());
    title_ = frame.title;
    list_ = frame.list;
    auto* dup = new QPushButton(QStringLiteral("复制"));
    dup->setToolTip(QStringLiteral("复制元素"));
    connect(dup, &QPushButton::clicked, this, [this] {
        if (!draft_) return;
        // The copy is made before the navigator is looked up, so without a navigator the draft
        // still gains the element and this page simply stays open.
        const int copy = draft_->duplicateItemAt(index_);
        auto* nav = widgets::Navigator::of(this);
        if (!nav) return;
        // The page for the copy is pushed while this page is still there, since this page is the
        // context for the push; only then is its own route removed.
        auto replacing = widgets::ContextNavigatorExt::pushTo(
            this, new TemplateCompatItemEditPage(draft_, copy));
        Q_UNUSED(replacing);
        nav->removeRoute(this);
    });
    frame.bar->addWidget(dup);
    auto* del = new QPushButton(QStringLiteral("删除"));
    del->setToolTip(QStringLiteral("删除元素"));
    // Removal goes by index_, not by item_. With no draft there is nothing to remove and the
    // button only closes the page.
    connect(del, &QPushButton::clicked, this, [this] {
        if (draft_) draft_->removeItemAt(index_);
        if (auto* nav = widgets::Navigator::of(this)) nav->removeRoute(this);
    });
    frame.bar->addWidget(del);
    // The held texts have to be filled before rebuild(), which builds the inputs from them and not
    // from the element.
    bindFields();
    jsonText_ = QString::fromStdString(item_->dump(2));
    rebuild();
}

// Read from the element each time, so a kind changed through raw JSON takes effect at the next
// rebuild. When no integer can be read the kind is 0, which shows the text fields.
int TemplateCompatItemEditPage::editType() const {
    return static_cast<int>(compatReadInt(*item_, QStringLiteral("editType")).value_or(0));
}

QString TemplateCompatItemEditPage::titleText() const {
    return title_->text();
}

// Reloads the held texts from the element, dropping whatever was typed. It is meant for when the
// element was replaced as a whole; calling it after each keystroke would overwrite half-typed
// input.
void TemplateCompatItemEditPage::bindFields() {
    // An id that is not a string is shown as empty instead of being converted.
    const Json* id = compatReadPath(*item_, QStringLiteral("id"));
    fields_[QStringLiteral("id")] =
        id && id->is_string() ? json::toQString(id->get<std::string>()) : QString();
    fields_[QStringLiteral("w")] = numText(compatReadNum(*item_, QStringLiteral("size.width")));
    fields_[QStringLiteral("h")] = numText(compatReadNum(*item_, QStringLiteral("size.height")));
    fields_[QStringLiteral("x")] = numText(compatReadNum(*item_, QStringLiteral("origin.x")));
    fields_[QStringLiteral("y")] = numText(compatReadNum(*item_, QStringLiteral("origin.y")));
    fields_[QStringLiteral("angle")] = numText(compatReadNum(*item_, QStringLiteral("angle")));
    // Payload texts are not loaded here; addPayloadFields fills each one on demand once its entry
    // is gone.
    payloadTexts_.clear();
}

// These messages inform but do not block: the value is already in the draft when they appear.
QStringList TemplateCompatItemEditPage::errors() const {
    QStringList out;
    const auto w = compatReadNum(*item_, QStringLiteral("size.width"));
    const auto h = compatReadNum(*item_, QStringLiteral("size.height"));
    // Written as !(w > 0) so that NaN fails too, along with zero, negative and missing widths.
    if (!w || !(*w > 0)) out << QStringLiteral("宽度必须大于 0");
    if (!h || !(*h > 0)) out << QStringLiteral("高度必须大于 0");
    return out;
}

QStringList TemplateCompatItemEditPage::warnings() const {
    const auto w = compatReadNum(*item_, QStringLiteral("size.width"));
    const auto h = compatReadNum(*item_, QStringLiteral("size.height"));
    // A missing side is already reported by errors(), and the overflow checks below need both.
    if (!w || !h) return {};
    const double pw = draft_ ? draft_->paperWidth() : 0;
    const double ph = draft_ ? draft_->paperHeight() : 0;
    // Without a usable paper size the overflow checks would mean nothing, so this one message
    // replaces them all.
    if (!(pw > 0) || !(ph > 0)) return {QStringLiteral("纸张宽高未设置，先回自定义页修正纸张")};
    QStringList out;
    const auto x = compatReadNum(*item_, QStringLiteral("origin.x"));
    const auto y = compatReadNum(*item_, QStringLiteral("origin.y"));
    // On paper 50 wide, an element with x 20 and w 40 ends at 60 and is reported. If x is missing,
    // only the width itself is compared. Touching the edge exactly is allowed.
    if (*w > pw || (x && *x + *w > pw))
        out << QStringLiteral("横向超出纸张（纸宽 ") + compatNumberText(pw) +
                   QStringLiteral("mm）");
    if (*h > ph || (y && *y + *h > ph))
        out << QStringLiteral("纵向超出纸张（纸高 ") + compatNumberText(ph) +
                   QStringLiteral("mm）");
    if (editType() == 2 && *w != *h) out << QStringLiteral("二维码宽高不一致，宽度/高度会互相同步");
    return out;
}

// Gives an empty string when no label of that name is on the page, which is how an absent message
// reads.
QString TemplateCompatItemEditPage::messageText(const QString& objectName) const {
    auto* l = findChild<QLabel*>(objectName);
    return l ? l->text() : QString();
}

// Takes the short names used in fields_, such as "w" or "angle". Look the input up again after
// each edit, because the rebuild puts a new widget in its place.
QLineEdit* TemplateCompatItemEditPage::field(const QString& name) const {
    return findChild<QLineEdit*>(QStringLiteral("field_") + name);
}

// Finds line edits only. Dropdowns and switches carry the same "payload_" prefix but are other
// widget types, so their paths give null here.
QLineEdit* TemplateCompatItemEditPage::payloadField(const QString& path) const {
    return findChild<QLineEdit*>(QStringLiteral("payload_") + path);
}

// Takes any JSON value, not just strings: dropdown numbers, switch booleans and whole objects pass
// through here too. An empty optional means there is no value to store.
void TemplateCompatItemEditPage::writeString(const QString& path,
                                             const std::optional<Json>& value) {
    compatWritePath(*item_, path, value);
    afterEdit();
}

// Empty text and text that does not parse are both passed on as no value. The typed text itself
// stays visible, because the caller has already put it in the held texts.
void TemplateCompatItemEditPage::writeNum(const QString& path, const QString& text) {
    const QString t = text.trimmed();
    const auto v = t.isEmpty() ? std::nullopt : json::parseDecimal(json::toStd(t));
    compatWritePath(*item_, path, v ? std::optional<Json>(json::real(*v)) : std::nullopt);
    afterEdit();
}

// The shared end of each write. It must come after the element is changed, since the rebuild
// recomputes the title, errors and warnings from it.
void TemplateCompatItemEditPage::afterEdit() {
    if (draft_) draft_->notifyChanged();
    rebuild();
}

// Starts from a fresh element of the new kind and copies over only what the kinds share, so
// payload fields of the old kind are dropped.
void TemplateCompatItemEditPage::changeEditType(int kind) {
    const Json* id = compatReadPath(*item_, QStringLiteral("id"));
    Json next = compatNewItem(kind, id && id->is_string() ? json::toQString(id->get<std::string>())
                                                          : QStringLiteral("item"));
    for (const char* key : {"origin", "angle", "color", "locked", "scaleMode", "reverseWrite"}) {
        const auto it = item_->find(key);
        if (it != item_->end()) next[key] = *it;
    }
    const auto info = compatEditTypeInfo(kind);
    // A kind with its own default size keeps that size; otherwise the user's current size is
    // carried over.
    if (!info.defaultSize) {
        const auto it = item_->find("size");
        if (it != item_->end()) next["size"] = *it;
    }
    *item_ = std::move(next);
    // Only width and height are reloaded, because the size may now be the new kind's default,
    // while angle and origin were carried over unchanged.
    fields_[QStringLiteral("w")] = numText(compatReadNum(*item_, QStringLiteral("size.width")));
    fields_[QStringLiteral("h")] = numText(compatReadNum(*item_, QStringLiteral("size.height")));
    jsonText_ = QString::fromStdString(item_->dump(2));
    // Some kinds share a path, such as textItem.content, so an old text left here would be shown
    // in place of the new element's value.
    payloadTexts_.clear();
    jsonError_.clear();
    afterEdit();
    if (const auto hint = compatFixedSizeHint(kind)) labConfig().toast(*hint);
}

// Replaces the whole element or nothing. On either failure the element is untouched and the draft
// is not notified; the rejected text is kept so the user can correct it.
void TemplateCompatItemEditPage::applyAdvanced(const QString& text) {
    Json value;
    try {
        value = json::parse(text.toUtf8());
    } catch (const std::exception& e) {
        jsonText_ = text;
        jsonError_ = QStringLiteral("JSON 解析失败：") + QString::fromUtf8(e.what());
        rebuild();
        return;
    }
    // Valid JSON such as 5 or [] still parses, but the page reads the element by named keys and so
    // needs an object.
    if (!value.is_object()) {
        jsonText_ = text;
        jsonError_ = QStringLiteral("元素 JSON 必须是对象");
        rebuild();
        return;
    }
    *item_ = std::move(value);
    // Keeps the user's own layout and key order in the box instead of dumping the element again.
    jsonText_ = text;
    bindFields();
    // Cleared before afterEdit(), whose rebuild would otherwise draw the old error once more.
    jsonError_.clear();
    afterEdit();
    labConfig().toast(QStringLiteral("已应用元素 JSON"));
}

// Edits in the single fields do not refresh the raw JSON box, so this brings it up to date and
// discards what was typed there. The element does not change, hence no notice to the draft.
void TemplateCompatItemEditPage::generateFromFields() {
    jsonText_ = QString::fromStdString(item_->dump(2));
    jsonError_.clear();
    rebuild();
}

void TemplateCompatItemEditPage::addPayloadFields(QVBoxLayout* col) {
    const int kind = editType();
    bool any = false;
    for (const auto& f : payloadFields()) {
        if (!f.kinds.contains(kind)) continue;
        any = true;
        // A copy for the handlers below, which outlive this loop.
        const QString path = f.path;
        switch (f.kind) {
            case FieldKind::text:
            case FieldKind::number:
            case FieldKind::integer:
            case FieldKind::fontRef: {
                col->addWidget(new QLabel(f.label));
                // The element is read only the first time. After that the typed text wins, because
                // re-reading would replace half-typed input with whatever was parsed from it.
                if (!payloadTexts_.contains(path)) {
                    const Json* v = compatReadPath(*item_, f.kind == FieldKind::fontRef
                                                               ? path + QStringLiteral(".name")
                                                               : path);
                    QString text;
                    if (v && v->is_string())
                        text = json::toQString(v->get<std::string>());
                    else if (v && v->is_number())
                        text = numText(v->get<double>());
                    payloadTexts_[path] = text;
                }
                auto* edit = new QLineEdit(payloadTexts_[path]);
                edit->setObjectName(QStringLiteral("payload_") + path);
                edit->setPlaceholderText(f.hint);
                const FieldKind kindOf = f.kind;
                // textEdited fires for user typing only. The text is stored first because the
                // write that follows rebuilds the page from it.
                connect(edit, &QLineEdit::textEdited, this, [this, path, kindOf](const QString& t) {
                    payloadTexts_[path] = t;
                    if (kindOf == FieldKind::text) {
                        writeString(path, json::str(t));
                    } else if (kindOf == FieldKind::fontRef) {
                        const QString name = t.trimmed();
                        // Writes a complete new fontRef, so other keys of an earlier one are not
                        // kept. Typing " A " stores "A" as both name and fileName, while the input
                        // keeps the spaces.
                        writeString(path, name.isEmpty() ? std::nullopt
                                                         : std::optional<Json>(Json{
                                                               {"source", "upload"},
                                                               {"name", json::toStd(name)},
                                                               {"fileName", json::toStd(name)}}));
                    } else if (kindOf == FieldKind::number) {
                        writeNum(path, t);
                    } else {
                        // The typed text goes through the same integer conversion the template
                        // upgrade code uses; text it cannot convert is passed on as no value.
                        const auto n = compat::TemplateUpgrade::asInt(json::str(t));
                        writeString(path, n ? std::optional<Json>(Json(*n)) : std::nullopt);
                    }
                });
                col->addWidget(edit);
                break;
            }
            case FieldKind::dropdown: {
                col->addWidget(new QLabel(f.label));
                auto* combo = new QComboBox;
                combo->setObjectName(QStringLiteral("payload_") + path);
                for (int i = 0; i < f.choices.size(); ++i) combo->addItem(f.choices[i], i);
                const auto v = compatReadInt(*item_, path);
                // A stored number outside the list selects nothing, while an unreadable or missing
                // one shows the row's default. For shapeType, 9 leaves the box blank and a missing
                // value shows "1 矩形".
                combo->setCurrentIndex(v ? (*v >= 0 && *v < f.choices.size() ? int(*v) : -1)
                                         : f.absent);
                connect(combo, &QComboBox::activated, this,
                        [this, path](int i) { writeString(path, Json(i)); });
                col->addWidget(combo);
                break;
            }
            case FieldKind::toggle: {
                auto* check = new QCheckBox(f.label);
                check->setObjectName(QStringLiteral("payload_") + path);
                // Set before the handler is connected, so merely showing a default does not write
                // it into the element.
                check->setChecked(compatReadBool(*item_, path).value_or(f.absent != 0));
                connect(check, &QCheckBox::toggled, this,
                        [this, path](bool on) { writeString(path, Json(on)); });
                col->addWidget(check);
                break;
            }
        }
    }
    // Kind 6 shares the text rows with kind 0 and adds this switch. It stands outside the table
    // because it writes a fixed sample object, not a boolean.
    if (kind == 6) {
        auto* bind = new QCheckBox(QStringLiteral("绑定 excelDataItem 标记"));
        bind->setObjectName(QStringLiteral("payload_textItem.excelDataItem"));
        bind->setToolTip(QStringLiteral("写入最小 ExcelDataItem，触发 text.excelBinding 能力"));
        const Json* v = compatReadPath(*item_, QStringLiteral("textItem.excelDataItem"));
        // An explicit null counts as not bound, the same as a missing key.
        bind->setChecked(v != nullptr && !v->is_null());
        connect(bind, &QCheckBox::toggled, this, [this](bool on) {
            writeString(
                QStringLiteral("textItem.excelDataItem"),
                on ? std::optional<Json>(
                         Json{{"fileId", "debug-excel-file"},
                              {"sheetName", {{"originName", "Sheet1"}, {"displayName", "Sheet1"}}},
                              {"cellName", {{"originName", "A1"}, {"displayName", "A1"}}},
                              {"showCellName", true}})
                   : std::nullopt);
        });
        col->addWidget(bind);
    }
    if (kind == 1) col->addWidget(new QLabel(QStringLiteral("一维码：高度影响条码可读性")));
    if (kind == 2) col->addWidget(new QLabel(QStringLiteral("二维码：宽高强制相等")));
    // The table has rows for kinds 0 to 9, so this note appears only for a kind outside that
    // range.
    if (!any) {
        auto* l = new QLabel(compatEditTypeInfo(kind).label +
                             QStringLiteral(" 没有专属模型字段，通用字段见上方；需要额外字段时用"
                                            "下面的高级 JSON 兜底。"));
        l->setObjectName(QStringLiteral("payloadFallback"));
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: #86909C;"));
        col->addWidget(l);
    }
}

void TemplateCompatItemEditPage::rebuild() {
    // Has to be declared first: it is constructed while the old widgets still exist and destroyed
    // after the new ones are in place. Inputs keep fixed object names across rebuilds.
    const LabFocusKeeper focus(this);
    clearLabColumn(list_);
    const int kind = editType();
    const auto info = compatEditTypeInfo(kind);
    title_->setText(QStringLiteral("元素 ") + QString::number(index_ + 1) + QStringLiteral("：") +
                    info.label);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    if (const auto e = errors(); !e.isEmpty())
        col->addWidget(labMessageBox(QStringLiteral("itemErrors"), QStringLiteral("#F53F3F"),
                                     e.join(QStringLiteral("；"))));
    if (const auto w = warnings(); !w.isEmpty())
        col->addWidget(labMessageBox(QStringLiteral("itemWarnings"), QStringLiteral("#FF7D00"),
                                     w.join(QStringLiteral("；"))));
    if (const auto hint = compatFixedSizeHint(kind))
        col->addWidget(labMessageBox(QStringLiteral("itemHint"), QStringLiteral("#165DFF"), *hint));

    col->addWidget(new QLabel(QStringLiteral("editType")));
    kindBox_ = new QComboBox;
    kindBox_->setObjectName(QStringLiteral("itemEditType"));
    // Stays -1 when the kind is not in the list, which leaves the box without a selection and
    // brings up the note below it.
    int shown = -1;
    const auto& kinds = compatEditTypes();
    for (int i = 0; i < kinds.size(); ++i) {
        // The editType travels as item data, so the order of the list need not match the numbers;
        // the handler reads it back from there.
        kindBox_->addItem(kinds[i].label, kinds[i].editType);
        if (kinds[i].editType == kind) shown = i;
    }
    kindBox_->setCurrentIndex(shown);
    connect(kindBox_, &QComboBox::activated, this,
            [this](int i) { changeEditType(kindBox_->itemData(i).toInt()); });
    col->addWidget(kindBox_);
    if (shown < 0) {
        auto* unknown = new QLabel(QStringLiteral("当前 editType=") + QString::number(kind) +
                                   QStringLiteral(" 不在已知列表里（未知类型兜底）"));
        unknown->setObjectName(QStringLiteral("itemUnknownKind"));
        unknown->setStyleSheet(QStringLiteral("color: #D25F00;"));
        col->addWidget(unknown);
    }

    // Adds two labelled inputs side by side. The outer lambda may capture by reference because it
    // runs only within this call; the inner handler runs later and captures by value.
    auto addPair = [&](const QString& a, const QString& la, const QString& b, const QString& lb) {
        auto* row = new QHBoxLayout;
        for (const auto& [name, label] : {std::pair{a, la}, std::pair{b, lb}}) {
            auto* c = new QVBoxLayout;
            c->addWidget(new QLabel(label));
            auto* edit = new QLineEdit(fields_.value(name));
            edit->setObjectName(QStringLiteral("field_") + name);
            // A plain copy for the handler, since the structured binding refers to a list that
            // ends with the loop and cannot be captured portably.
            const QString key = name;
            connect(edit, &QLineEdit::textEdited, this, [this, key, kind](const QString& t) {
                fields_[key] = t;
                if (key == QLatin1String("id")) {
                    writeString(QStringLiteral("id"), json::str(t));
                } else if (key == QLatin1String("angle")) {
                    writeNum(QStringLiteral("angle"), t);
                } else if (key == QLatin1String("w") || key == QLatin1String("h")) {
                    if (kind == 2) {  // a square code: both sides move together, width first
                        // Both held texts change too, so the other input shows the same number
                        // after the rebuild: typing 20 as the height gives 20 by 20.
                        fields_[QStringLiteral("w")] = t;
                        fields_[QStringLiteral("h")] = t;
                        const QString tt = t.trimmed();
                        const auto v =
                            tt.isEmpty() ? std::nullopt : json::parseDecimal(json::toStd(tt));
                        const std::optional<Json> j =
                            v ? std::optional<Json>(json::real(*v)) : std::nullopt;
                        // Writes both paths directly instead of calling writeNum twice, so the
                        // draft is notified once and never while the sides differ.
                        compatWritePath(*item_, QStringLiteral("size.width"), j);
                        compatWritePath(*item_, QStringLiteral("size.height"), j);
                        afterEdit();
                    } else {
                        writeNum(key == QLatin1String("w") ? QStringLiteral("size.width")
                                                           : QStringLiteral("size.height"),
                                 t);
                    }
                } else {
                    writeNum(key == QLatin1String("x") ? QStringLiteral("origin.x")
                                                       : QStringLiteral("origin.y"),
                             t);
                }
            });
            c->addWidget(edit);
            row->addLayout(c);
        }
        col->addLayout(row);
    };
    addPair(QStringLiteral("id"), QStringLiteral("id"), QStringLiteral("angle"),
            QStringLiteral("angle"));
    addPair(QStringLiteral("w"), QStringLiteral("宽 w (mm)"), QStringLiteral("h"),
            QStringLiteral("高 h (mm)"));
    addPair(QStringLiteral("x"), QStringLiteral("x (mm)"), QStringLiteral("y"),
            QStringLiteral("y (mm)"));
    addPayloadFields(col);

    col->addWidget(new QLabel(QStringLiteral("高级 JSON（元素整体，兜底）")));
    auto* editor = new QPlainTextEdit(jsonText_);
    editor->setObjectName(QStringLiteral("itemJson"));
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    editor->setFont(mono);
    editor->setFixedHeight(QFontMetrics(mono).lineSpacing() * 14 + 12);
    // Typing here only updates the held text, with no write and no rebuild; the element changes
    // when the apply button passes that text to applyAdvanced().
    connect(editor, &QPlainTextEdit::textChanged, this,
            [this, editor] { jsonText_ = editor->toPlainText(); });
    col->addWidget(editor);
    if (!jsonError_.isEmpty()) {
        auto* err = new QLabel(jsonError_);
        err->setObjectName(QStringLiteral("itemJsonError"));
        err->setStyleSheet(QStringLiteral("color: #F53F3F;"));
        err->setWordWrap(true);
        col->addWidget(err);
    }
    auto* buttons = new QHBoxLayout;
    auto* gen = new QPushButton(QStringLiteral("从当前字段生成"));
    connect(gen, &QPushButton::clicked, this, [this] { generateFromFields(); });
    auto* apply = new QPushButton(QStringLiteral("应用 JSON"));
    connect(apply, &QPushButton::clicked, this, [this] { applyAdvanced(jsonText_); });
    buttons->addWidget(gen);
    buttons->addWidget(apply);
    col->addLayout(buttons);
    auto* done = new QPushButton(QStringLiteral("完成"));
    // Only closes the page, because each edit has already been written to the element.
    connect(done, &QPushButton::clicked, this, [this] {
        if (auto* nav = widgets::Navigator::of(this)) nav->removeRoute(this);
    });
    col->addWidget(done);
    list_->addWidget(body);
    list_->addStretch(1);
}

}  // namespace qm::compat_lab

#include "moc_template_compat_item_edit_page.cpp"
