/*
 * Draws the whole form from one draft and writes each edit straight back to it. The draft's change
 * signal queues a rebuild, which throws the rows away and makes new ones from the draft. The page
 * itself keeps the raw texts of the paper sizes and the extra feature, so that a rebuild shows
 * them as they were typed. The element edit page is handed the same draft object, while the JSON
 * preview gets a text made when it is opened.
 */
#include "compat_lab/ui/template_compat_custom_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "compat_lab/catalog/template_compat_fixtures.h"
#include "compat_lab/draft/compat_item_kinds.h"
#include "compat_lab/host/compat_lab_cloud.h"
#include "compat_lab/host/compat_lab_host.h"
#include "compat_lab/ui/lab_page_frame.h"
#include "compat_lab/ui/template_compat_item_edit_page.h"
#include "compat_lab/ui/template_compat_json_preview_page.h"
#include "widgets/navigator.h"

namespace qm::compat_lab {

namespace {

QFrame* divider() {
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E5E6EB;"));
    return line;
}

}  // namespace

// The draft is a child of the page and is destroyed with it. The size texts and list_ must be set
// before the first rebuild, which reads them.
TemplateCompatCustomPage::TemplateCompatCustomPage(QWidget* parent)
    : QWidget(parent), draft_(new TemplateCompatDraft(labConfig().featureToggles, this)) {
    widthText_ = compatNumberText(draft_->paperWidth());
    heightText_ = compatNumberText(draft_->paperHeight());
    list_ = buildLabPageFrame(this, QStringLiteral("templateCompatCustomPage"),
                              QStringLiteral("自定义模板夹具"))
                .list;
    // Queued: a change made from one of this page's own fields rebuilds after its handler.
    connect(
        draft_, &TemplateCompatDraft::changed, this, [this] { rebuild(); }, Qt::QueuedConnection);
    rebuild();
}

// Empty when there is no such box, which is how a draft without errors or warnings reads. As the
// rebuild is queued, the answer right after an edit is still that of the form before it.
QString TemplateCompatCustomPage::messageText(const QString& objectName) const {
    auto* l = findChild<QLabel*>(objectName);
    return l ? l->text() : QString();
}

// Counts on the draft putting the new element last in drawInfo: with three entries after the call,
// index 2 is opened.
void TemplateCompatCustomPage::addItem(int editType) {
    draft_->addItem(editType);
    openItem(static_cast<int>(draft_->root()["drawInfo"].size()) - 1);
}

// index is the position in the raw drawInfo array, the same numbering the cards in rebuild carry.
void TemplateCompatCustomPage::openItem(int index) {
    auto pushing =
        widgets::ContextNavigatorExt::pushTo(this, new TemplateCompatItemEditPage(draft_, index));
    Q_UNUSED(pushing);
}

void TemplateCompatCustomPage::openPreview() {
    auto pushing = widgets::ContextNavigatorExt::pushTo(
        this, new TemplateCompatJsonPreviewPage(
                  QString::fromUtf8(draft_->prettyJson()), draft_->name,
                  QStringLiteral("当前草稿：") + QString::number(draft_->items().size()) +
                      QStringLiteral(" 个元素，上传走原样字节。")));
    Q_UNUSED(pushing);
}

// The rebuild is queued, so when it runs both texts and both sizes are already the preset's, and
// the fields never show one new and one old value.
void TemplateCompatCustomPage::applyPaperPreset(double w, double h) {
    widthText_ = compatNumberText(w);
    heightText_ = compatNumberText(h);
    draft_->setPaperWidth(w);
    draft_->setPaperHeight(h);
}

void TemplateCompatCustomPage::rebuild() {
    // Declared first so that it notes the focused field before the column is emptied and,
    // destroyed last, looks for the new one after the body is in place.
    const LabFocusKeeper focus(this);
    clearLabColumn(list_);
    // The rows are gathered on this one widget, which joins the page only at the end. Until then a
    // search by name from the page does not find them.
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    // Makes a label over a text field and returns the layout without a parent; the caller must add
    // it to one. The object name has to stay the same from one rebuild to the next, because the
    // focus keeper finds the new field by it. textEdited fires for the user's typing only, so
    // values set by code do not come back as edits.
    auto text = [&](const QString& name, const QString& label, const QString& value,
                    std::function<void(const QString&)> onEdit) {
        auto* c = new QVBoxLayout;
        c->addWidget(new QLabel(label));
        auto* e = new QLineEdit(value);
        e->setObjectName(name);
        connect(e, &QLineEdit::textEdited, this, std::move(onEdit));
        c->addWidget(e);
        return c;
    };
    // The name is written to a member and not through a setter, so typing here queues no rebuild;
    // the field already shows the text.
    col->addLayout(text(QStringLiteral("customName"), QStringLiteral("模板名称（中文）"),
                        draft_->name, [this](const QString& t) { draft_->name = t; }));
    auto* stamps = new QHBoxLayout;
    stamps->addLayout(text(QStringLiteral("customVersion"), QStringLiteral("version"),
                           draft_->version(), [this](const QString& t) { draft_->setVersion(t); }));
    stamps->addLayout(text(QStringLiteral("customMinReader"), QStringLiteral("minReaderVersion"),
                           draft_->minReaderVersion(),
                           [this](const QString& t) { draft_->setMinReaderVersion(t); }));
    col->addLayout(stamps);
    col->addWidget(new QLabel(QStringLiteral("writerApp")));
    auto* writer = new QComboBox;
    writer->setObjectName(QStringLiteral("customWriterApp"));
    const QStringList& writerApps = labConfig().writerApps;
    writer->addItems(writerApps);
    // indexOf gives -1 for a writer that is not in the list, and max turns that into the first
    // entry. This only sets what is shown: the draft is written from activated, which fires when
    // the user picks an entry.
    writer->setCurrentIndex(std::max<qsizetype>(0, writerApps.indexOf(draft_->writerApp())));
    connect(writer, &QComboBox::activated, this,
            [this, writerApps](int i) { draft_->setWriterApp(writerApps.value(i)); });
    col->addWidget(writer);

    col->addWidget(divider());
    col->addWidget(new QLabel(QStringLiteral("纸张")));
    auto* presets = new QHBoxLayout;
    for (const auto& [w, h] : labConfig().paperPresets) {
        auto* chip =
            new QPushButton(compatNumberText(w) + QStringLiteral("×") + compatNumberText(h));
        chip->setObjectName(QStringLiteral("customPreset_") + chip->text());
        // Plain copies for the handler, which runs long after the loop and its bindings are gone.
        const double pw = w, ph = h;
        connect(chip, &QPushButton::clicked, this, [this, pw, ph] { applyPaperPreset(pw, ph); });
        presets->addWidget(chip);
    }
    presets->addStretch(1);
    col->addLayout(presets);
    auto* paper = new QHBoxLayout;
    // Makes the edit handler of one size field. store refers to a member of the page, so it
    // outlives the field. The text is kept as typed and a trimmed copy is parsed: " 40 " sets 40
    // while the field shows " 40 " again after the rebuild. A text that parseDecimal cannot read
    // sets 0.
    auto paperEdit = [this](QString& store, bool width) {
        return [this, &store, width](const QString& t) {
            store = t;
            const auto v = json::parseDecimal(json::toStd(t.trimmed()));
            if (width)
                draft_->setPaperWidth(v.value_or(0));
            else
                draft_->setPaperHeight(v.value_or(0));
        };
    };
    paper->addLayout(text(QStringLiteral("customPaperWidth"), QStringLiteral("纸张宽度 mm"),
                          widthText_, paperEdit(widthText_, true)));
    paper->addLayout(text(QStringLiteral("customPaperHeight"), QStringLiteral("纸张高度 mm"),
                          heightText_, paperEdit(heightText_, false)));
    col->addLayout(paper);
    auto* shapeRow = new QHBoxLayout;
    auto* shape = new QComboBox;
    shape->setObjectName(QStringLiteral("customShape"));
    // The shape number travels as item data because it differs from the row: row 0 is shape 2 and
    // row 1 is shape 1. A draft with a shape other than 1 is shown as row 0.
    shape->addItem(QStringLiteral("矩形"), 2);
    shape->addItem(QStringLiteral("圆形"), 1);
    shape->setCurrentIndex(draft_->shapeType() == 1 ? 1 : 0);
    connect(shape, &QComboBox::activated, this,
            [this, shape](int i) { draft_->setShapeType(shape->itemData(i).toInt()); });
    shapeRow->addWidget(new QLabel(QStringLiteral("纸张形状")));
    shapeRow->addWidget(shape, 1);
    auto* bg = new QCheckBox(QStringLiteral("打印底纹"));
    // Set before the signal is connected, so filling the form does not write back to the draft;
    // the feature boxes below keep the same order.
    bg->setChecked(draft_->printBgImage());
    connect(bg, &QCheckBox::toggled, this, [this](bool on) { draft_->setPrintBgImage(on); });
    shapeRow->addWidget(bg);
    col->addLayout(shapeRow);
    if (const auto e = draft_->paperErrors(); !e.isEmpty())
        col->addWidget(labMessageBox(QStringLiteral("customPaperErrors"), QStringLiteral("#F53F3F"),
                                     e.join(QStringLiteral("；"))));

    col->addWidget(divider());
    col->addWidget(new QLabel(QStringLiteral("能力")));
    auto* chips = new QWidget;
    auto* grid = new QGridLayout(chips);
    grid->setContentsMargins(0, 0, 0, 0);
    const auto features = draft_->features();
    const QStringList& toggles = labConfig().featureToggles;
    for (int i = 0; i < toggles.size(); ++i) {
        auto* chip = new QCheckBox(toggles[i]);
        chip->setObjectName(QStringLiteral("customFeature_") + toggles[i]);
        chip->setChecked(features.contains(toggles[i]));
        const QString id = toggles[i];
        connect(chip, &QCheckBox::toggled, this,
                [this, id](bool on) { draft_->setFeature(id, on); });
        // Two to a row: the fifth toggle, i = 4, goes to row 2, column 0.
        grid->addWidget(chip, i / 2, i % 2);
    }
    col->addWidget(chips);
    col->addLayout(text(QStringLiteral("customExtraFeature"),
                        QStringLiteral("额外能力 id（未知能力测试）"), extraText_,
                        [this](const QString& t) {
                            // Kept here as well as in the draft, since the next rebuild fills the
                            // field from extraText_.
                            extraText_ = t;
                            draft_->setExtraFeature(t);
                        }));

    col->addWidget(divider());
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("元素")), 1);
    auto* add = new QPushButton(QStringLiteral("＋ 新增元素"));
    add->setObjectName(QStringLiteral("customAddItem"));
    connect(add, &QPushButton::clicked, this, [this, add] {
        QMenu menu(this);
        for (const auto& info : compatEditTypes())
            menu.addAction(info.label)->setData(info.editType);
        // The menu opens just below the button, at a point worked out before exec starts its own
        // event loop. exec gives null when the menu is dismissed. The chosen action belongs to the
        // menu, so its data is read while the menu still exists.
        if (QAction* chosen = menu.exec(add->mapToGlobal(QPoint(0, add->height()))))
            addItem(chosen->data().toInt());
    });
    head->addWidget(add);
    col->addLayout(head);
    auto* hint = new QLabel(QStringLiteral("列表只显示类型/尺寸/位置，点进元素编辑页改字段。"));
    hint->setStyleSheet(QStringLiteral("color: #86909C; font-size: 11px;"));
    col->addWidget(hint);
    // One arm of the choice is a temporary, so the result is one too; binding it to a const
    // reference keeps it alive to the end of the function.
    const Json& draw = draft_->root().is_object() ? draft_->root()["drawInfo"] : Json();
    int objects = 0;
    if (draw.is_array()) {
        for (std::size_t i = 0; i < draw.size(); ++i) {
            // Entries that are not objects get no card but still count as positions: in [object,
            // 5, object] the cards carry 0 and 2. The draft's calls therefore reach the right
            // entry.
            if (!draw[i].is_object()) continue;
            ++objects;
            const int index = static_cast<int>(i);
            auto* card = new QFrame;
            card->setObjectName(QStringLiteral("customItem"));
            card->setStyleSheet(
                QStringLiteral("#customItem { border: 1px solid #E5E6EB; border-radius: 6px; }"));
            auto* row = new QHBoxLayout(card);
            // A missing id or one that is not a string leaves the text after "id: " empty.
            const Json* id = compatReadPath(draw[i], QStringLiteral("id"));
            auto* open = new QPushButton(
                compatItemSummary(draw[i]) + QStringLiteral("\nid: ") +
                (id && id->is_string() ? json::toQString(id->get<std::string>()) : QString()));
            open->setObjectName(QStringLiteral("customItemOpen_") + QString::number(index));
            open->setFlat(true);
            open->setStyleSheet(QStringLiteral("text-align: left;"));
            connect(open, &QPushButton::clicked, this, [this, index] { openItem(index); });
            row->addWidget(open, 1);
            auto* dup = new QPushButton(QStringLiteral("复制"));
            dup->setToolTip(QStringLiteral("复制元素"));
            // index is the position at the time of this rebuild. Copying or deleting shifts the
            // entries, and the cards get fresh numbers when the rebuild after the change makes
            // them anew.
            connect(dup, &QPushButton::clicked, this,
                    [this, index] { draft_->duplicateItemAt(index); });
            row->addWidget(dup);
            auto* del = new QPushButton(QStringLiteral("删除"));
            del->setToolTip(QStringLiteral("删除元素"));
            connect(del, &QPushButton::clicked, this,
                    [this, index] { draft_->removeItemAt(index); });
            row->addWidget(del);
            col->addWidget(card);
        }
    }
    // Only objects were counted, so this also shows when drawInfo is no array or holds nothing but
    // other values.
    if (objects == 0) col->addWidget(new QLabel(QStringLiteral("暂无元素，先「新增元素」")));
    if (const auto e = draft_->itemErrors(); !e.isEmpty())
        col->addWidget(labMessageBox(QStringLiteral("customItemErrors"), QStringLiteral("#F53F3F"),
                                     e.join(QStringLiteral("；"))));
    if (const auto w = draft_->itemWarnings(); !w.isEmpty())
        col->addWidget(labMessageBox(QStringLiteral("customItemWarnings"),
                                     QStringLiteral("#FF7D00"), w.join(QStringLiteral("；"))));
    col->addWidget(divider());
    auto* preview = new QPushButton(QStringLiteral("JSON 预览 / 上传"));
    preview->setObjectName(QStringLiteral("customPreview"));
    connect(preview, &QPushButton::clicked, this, [this] { openPreview(); });
    col->addWidget(preview);
    col->addWidget(divider());
    col->addWidget(new QLabel(QStringLiteral("从预设复制")));
    auto* copyHint = new QLabel(QStringLiteral("点编号直接打开格式化 JSON 预览页，可一键上传。"));
    copyHint->setStyleSheet(QStringLiteral("color: #86909C; font-size: 11px;"));
    col->addWidget(copyHint);
    auto* fixtures = new QWidget;
    auto* fgrid = new QGridLayout(fixtures);
    fgrid->setContentsMargins(0, 0, 0, 0);
    const auto all = templateCompatFixtures();
    for (int i = 0; i < all.size(); ++i) {
        auto* chip = new QPushButton(all[i].id);
        // A copy of its own for the handler, as the list it comes from ends with this function.
        const TemplateCompatFixture f = all[i];
        // The preset goes to the preview as text under a new name; the draft of this page is left
        // as it is.
        connect(chip, &QPushButton::clicked, this, [this, f] {
            QString description =
                QStringLiteral("预设 ") + f.id + QStringLiteral("：") + f.expected;
            if (!f.note.isEmpty())
                description += QStringLiteral("（") + f.note + QStringLiteral("）");
            auto pushing = widgets::ContextNavigatorExt::pushTo(
                this,
                new TemplateCompatJsonPreviewPage(QString::fromUtf8(f.bytes),
                                                  f.name + QStringLiteral("-副本"), description));
            Q_UNUSED(pushing);
        });
        // Seven to a row: i = 9 goes to row 1, column 2.
        fgrid->addWidget(chip, i / 7, i % 7);
    }
    col->addWidget(fixtures);
    list_->addWidget(body);
    // Takes the spare height, so a short form stays at the top.
    list_->addStretch(1);
}

}  // namespace qm::compat_lab

#include "moc_template_compat_custom_page.cpp"
