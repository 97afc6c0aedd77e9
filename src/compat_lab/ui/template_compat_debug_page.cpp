/*
 * Shows the preset templates as tiles with their expected and computed levels, and uploads one,
 * the selected ones or all of them through the configuration's upload hook. What the page shows
 * follows from selection_, busy_, uploadingId_ and progress_: the handlers change these and then
 * call rebuild, which makes the rows anew. Uploads run as coroutines that hold the page weakly, as
 * it may close while they wait. Their results go to the shared log store, whose signal refreshes
 * the log button without a rebuild.
 */
#include "compat_lab/ui/template_compat_debug_page.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "compat_lab/catalog/template_reader_simulator.h"
#include "compat_lab/host/compat_lab_cloud.h"
#include "compat_lab/host/compat_lab_host.h"
#include "compat_lab/ui/lab_page_frame.h"
#include "compat_lab/ui/template_compat_custom_page.h"
#include "compat_lab/ui/template_compat_json_preview_page.h"
#include "compat_lab/ui/template_compat_upload_log_page.h"
#include "widgets/navigator.h"

namespace qm::compat_lab {

namespace {

QLabel* label(const QString& text, const QString& style = {}) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    if (!style.isEmpty()) l->setStyleSheet(style);
    return l;
}

QPushButton* makeButton(const QString& name, const QString& text, bool enabled) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setEnabled(enabled);
    return b;
}

// Used by rebuild and by the log signal, so both write the same text; an empty log shows no
// number.
QString logButtonText() {
    const auto n = TemplateCompatDebugStore::instance().logs().size();
    return n == 0 ? QStringLiteral("上传记录")
                  : QStringLiteral("上传记录（") + QString::number(n) + QStringLiteral("）");
}

// App version and device id come from the configuration, the rest from the preset, whose bytes go
// in unchanged. The arguments count by position, with the height before the width and the lowest
// reader before the name.
TemplateUploadRequest requestFor(const TemplateCompatFixture& f) {
    const auto& host = labConfig();
    return buildUploadRequest(host.appVersion, f.bytes, host.deviceId, f.minReader, f.name,
                              f.features, f.paperHeight, f.paperWidth, f.version);
}

// Filled by position, so the order must follow that of the log type. Failed uploads get an entry
// too, told apart by the success value.
TemplateCompatDebugLog logEntry(const TemplateCompatFixture& f, const TemplateUploadResult& r) {
    return {f.name, r.cloudId, r.success, layerName(f.layer), f.group, r.message, r.record};
}

}  // namespace

TemplateCompatDebugPage::TemplateCompatDebugPage(QWidget* parent)
    : QWidget(parent), fixtures_(templateCompatFixtures()) {
    labConfig();  // the tiles need the configuration: fail early without it
    list_ = buildLabPageFrame(this, QStringLiteral("templateCompatDebugPage"),
                              QStringLiteral("模板兼容夹具"))
                .list;
    // The button is looked up at each signal, because a rebuild replaces it and a kept pointer
    // would go stale.
    logConnection_ = connect(&TemplateCompatDebugStore::instance(),
                             &TemplateCompatDebugStore::logsChanged, this, [this] {
                                 if (auto* b = button(QStringLiteral("labLogButton")))
                                     b->setText(logButtonText());
                             });
    // The tiles hold level texts worked out when they were built, so another simulated profile
    // needs all of them made again.
    connect(&TemplateReaderSimulator::instance(), &TemplateReaderSimulator::profileChanged, this,
            [this] { rebuild(); });
    rebuild();
}

// The store is shared and stays behind. QObject's own destructor would cut the connection only
// after this class's members are gone, and the handler uses them.
TemplateCompatDebugPage::~TemplateCompatDebugPage() {
    disconnect(logConnection_);
}

// No result gives a dash; a level beyond the three named ones reads as L3.
QString TemplateCompatDebugPage::levelText(
    const std::optional<compat::TemplateCompatResult>& result) {
    if (!result) return QStringLiteral("—");
    switch (result->level) {
        case compat::TemplateCompatLevel::ok:
            return QStringLiteral("L0");
        case compat::TemplateCompatLevel::warning:
            return QStringLiteral("L1");
        case compat::TemplateCompatLevel::danger:
            return QStringLiteral("L2");
        default:
            return QStringLiteral("L3");
    }
}

QString TemplateCompatDebugPage::progressLine() const {
    return progressLabel_ ? progressLabel_->text() : QString();
}

QString TemplateCompatDebugPage::headerText() const {
    return header_ ? header_->text() : QString();
}

// Searches the scrolling column only, so the back button in the bar is not found. An unknown name
// gives null, which callers have to check.
QPushButton* TemplateCompatDebugPage::button(const QString& objectName) const {
    return content_ ? content_->findChild<QPushButton*>(objectName) : nullptr;
}

QCheckBox* TemplateCompatDebugPage::tileBox(const QString& id) const {
    return content_ ? content_->findChild<QCheckBox*>(QStringLiteral("tileBox_") + id) : nullptr;
}

QString TemplateCompatDebugPage::tileText(const QString& id) const {
    auto* l = content_ ? content_->findChild<QLabel*>(QStringLiteral("tileText_") + id) : nullptr;
    return l ? l->text() : QString();
}

// Null for the preset being uploaded, whose tile shows a ⟳ in place of its buttons.
QPushButton* TemplateCompatDebugPage::tileUpload(const QString& id) const {
    return button(QStringLiteral("tileUpload_") + id);
}

// Makes the card of one preset from the page's present state. The object names end in the preset's
// id, which is how tileBox, tileText and tileUpload find their widgets, so the ids must be unique.
QWidget* TemplateCompatDebugPage::tile(const TemplateCompatFixture& f) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("labTile"));
    card->setStyleSheet(
        QStringLiteral("#labTile { border: 1px solid #E5E6EB; border-radius: 6px; }"));
    auto* row = new QHBoxLayout(card);
    auto* box = new QCheckBox;
    box->setObjectName(QStringLiteral("tileBox_") + f.id);
    // Set before the connection below, so that drawing a selected tile does not count as a click.
    // The box is locked while a batch runs.
    box->setChecked(selection_.contains(f.id));
    box->setEnabled(!busy_);
    // The handlers keep the id and not the preset, because f refers to a list that lives only as
    // long as the rebuild.
    const QString id = f.id;
    connect(box, &QCheckBox::toggled, this, [this, id](bool on) { setSelected(id, on); });
    row->addWidget(box, 0, Qt::AlignTop);
    const QString title =
        QStringLiteral("【") +
        (f.layer == TemplateFixtureLayer::core ? QStringLiteral("核心") : QStringLiteral("扩展")) +
        QLatin1Char('/') + f.priority + QLatin1Char('/') + f.group + QStringLiteral("】") + f.name;
    // The third line sets two levels side by side: the current one, labelled with the simulated
    // profile if one is active and with the configuration's label otherwise, and the old reader's.
    // A warning now and no result for the old reader read as L1 and a dash.
    QStringList lines{QStringLiteral("预期：") + f.expected, QStringLiteral("产物：") + f.kind,
                      (TemplateReaderSimulator::instance().isSimulating()
                           ? TemplateReaderSimulator::instance().activeLabel()
                           : labConfig().currentProfileLabel) +
                          QStringLiteral("：") + levelText(f.currentCompat()) +
                          QStringLiteral("　模拟旧读取器：") +
                          levelText(f.simulatedReaderCompat())};
    if (!f.note.isEmpty()) lines << f.note;
    auto* texts = new QVBoxLayout;
    texts->addWidget(label(title, QStringLiteral("font-size: 13px; color: #1D2129;")));
    auto* sub =
        label(lines.join(QLatin1Char('\n')), QStringLiteral("font-size: 12px; color: #4E5969;"));
    sub->setObjectName(QStringLiteral("tileText_") + f.id);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    if (uploadingId_ == f.id) {
        row->addWidget(label(QStringLiteral("⟳"), QStringLiteral("color: #165DFF;")));
    } else {
        auto* preview =
            makeButton(QStringLiteral("tilePreview_") + f.id, QStringLiteral("{ }"), true);
        preview->setToolTip(QStringLiteral("JSON 预览"));
        connect(preview, &QPushButton::clicked, this, [this, id] { this->preview(id); });
        row->addWidget(preview, 0, Qt::AlignTop);
        // Off while any upload is under way, as uploadOne takes one at a time; the JSON preview
        // stays available.
        auto* upload = makeButton(QStringLiteral("tileUpload_") + f.id, QStringLiteral("上传"),
                                  !uploadingId_.has_value());
        connect(upload, &QPushButton::clicked, this, [this, id] { uploadOne(id); });
        row->addWidget(upload, 0, Qt::AlignTop);
    }
    return card;
}

// Often runs inside a signal of a widget it removes, such as a tile's check box. That works
// because clearLabColumn only schedules the deletion, so the sender outlives its handler. The
// label pointers are set anew here and must not be kept by others across a call.
void TemplateCompatDebugPage::rebuild() {
    clearLabColumn(list_);
    QList<TemplateCompatFixture> core, extended;
    for (const auto& f : fixtures_)
        (f.layer == TemplateFixtureLayer::core ? core : extended).append(f);
    const bool allSelected =
        !fixtures_.isEmpty() && selection_.size() == static_cast<qsizetype>(fixtures_.size());

    // Straight into the scrolling column: a widget between would squeeze the wrapped texts.
    QVBoxLayout* col = list_;
    header_ = label(QString::number(fixtures_.size()) + QStringLiteral(" 个预设（核心 ") +
                        QString::number(core.size()) + QStringLiteral(" + 扩展 ") +
                        QString::number(extended.size()) + QStringLiteral("）"),
                    QStringLiteral("font-weight: 600;"));
    col->addWidget(header_);
    col->addWidget(
        label(QStringLiteral(
                  "原样上传原始 JSON 字节，不经过 App 保存序列化。每条同时显示“当前 App "
                  "实际等级”和“模拟旧读取器等级”；“模拟读取器 "
                  "Profile”在上传记录页（本次 debug 会话内保持）。打开/"
                  "弹框按所选 Profile 走；写回仍为真实策略，真实写入能力覆盖不了的模板保持只读。"),
              QStringLiteral("color: #86909C; font-size: 12px;")));
    col->addWidget(label(
        QStringLiteral(
            "⚠️ 上传会在云端账户创建真实模板记录；调试结束请到「上传"
            "记录 → 清理本次上传」删除。"),
        QStringLiteral("color: #F53F3F; font-size: 12px;")));

    auto* picks = new QHBoxLayout;
    auto* core_b = makeButton(QStringLiteral("labSelectCore"),
                              QStringLiteral("选核心 ") + QString::number(core.size()), !busy_);
    auto* ext_b = makeButton(QStringLiteral("labSelectExtended"),
                             QStringLiteral("选扩展 ") + QString::number(extended.size()),
                             !busy_ && !extended.isEmpty());
    auto* clear_b = makeButton(QStringLiteral("labClear"), QStringLiteral("清空"), !busy_);
    connect(core_b, &QPushButton::clicked, this,
            [this] { selectLayer(TemplateFixtureLayer::core); });
    connect(ext_b, &QPushButton::clicked, this,
            [this] { selectLayer(TemplateFixtureLayer::extended); });
    connect(clear_b, &QPushButton::clicked, this, [this] { clearSelection(); });
    picks->addWidget(core_b);
    picks->addWidget(ext_b);
    picks->addWidget(clear_b);
    picks->addStretch(1);
    col->addLayout(picks);

    auto* allRow = new QHBoxLayout;
    selectAll_ = new QCheckBox(QStringLiteral("全选"));
    selectAll_->setObjectName(QStringLiteral("labSelectAll"));
    // Must come before the connection: a new box is unchecked, so checking it emits toggled, and
    // the handler would clear the selection and start a rebuild inside this one.
    selectAll_->setChecked(allSelected);
    selectAll_->setEnabled(!busy_);
    connect(selectAll_, &QCheckBox::toggled, this, [this](bool on) {
        selection_.clear();
        if (on)
            for (const auto& f : fixtures_)
                if (f.uploadable) selection_.insert(f.id);
        rebuild();
    });
    allRow->addWidget(selectAll_);
    // Without progress the label is empty but stays in the row, where its stretch keeps the log
    // button at the right edge.
    progressLabel_ = label(progress_ ? QStringLiteral("上传中 ") + *progress_ : QString(),
                           QStringLiteral("color: #165DFF;"));
    progressLabel_->setObjectName(QStringLiteral("labProgress"));
    allRow->addWidget(progressLabel_, 1);
    auto* log_b = makeButton(QStringLiteral("labLogButton"), logButtonText(), true);
    connect(log_b, &QPushButton::clicked, this, [this] { openLog(); });
    allRow->addWidget(log_b);
    col->addLayout(allRow);

    auto* batch = new QHBoxLayout;
    auto* sel_b = makeButton(
        QStringLiteral("labUploadSelected"),
        QStringLiteral("上传选中（") + QString::number(selection_.size()) + QStringLiteral("）"),
        !busy_ && !selection_.isEmpty());
    auto* all_b = makeButton(
        QStringLiteral("labUploadAll"),
        QStringLiteral("一键上传全部（") + QString::number(fixtures_.size()) + QStringLiteral("）"),
        !busy_ && !fixtures_.isEmpty());
    connect(sel_b, &QPushButton::clicked, this, [this] { uploadSelected(); });
    connect(all_b, &QPushButton::clicked, this, [this] { uploadAll(); });
    batch->addWidget(sel_b, 1);
    batch->addWidget(all_b, 1);
    col->addLayout(batch);

    if (!core.isEmpty()) {
        col->addWidget(label(
            QStringLiteral("核心 12 条（") + QString::number(core.size()) + QStringLiteral("）"),
            QStringLiteral("font-weight: 600; margin-top: 8px;")));
        for (const auto& f : core) col->addWidget(tile(f));
    }
    if (!extended.isEmpty()) {
        col->addWidget(label(
            QStringLiteral("扩展夹具（") + QString::number(extended.size()) + QStringLiteral("）"),
            QStringLiteral("font-weight: 600; margin-top: 8px;")));
        for (const auto& f : extended) col->addWidget(tile(f));
    }
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E5E6EB;"));
    col->addWidget(line);
    auto* custom =
        makeButton(QStringLiteral("labNewCustom"), QStringLiteral("＋ 新建自定义模板"), !busy_);
    connect(custom, &QPushButton::clicked, this, [this] {
        auto pushing = widgets::ContextNavigatorExt::pushTo(this, new TemplateCompatCustomPage);
        Q_UNUSED(pushing);
    });
    col->addWidget(custom);
    col->addStretch(1);
    // The widget that carries the column, through which the lookups by name go. It belongs to the
    // frame and stays the same from one rebuild to the next.
    content_ = list_->parentWidget();
}

// Adds the layer to what is selected already, so choosing core and then extended selects both.
// Presets that are not uploadable can get in as well; uploadMany leaves them out.
void TemplateCompatDebugPage::selectLayer(TemplateFixtureLayer layer) {
    for (const auto& f : fixtures_)
        if (f.layer == layer) selection_.insert(f.id);
    rebuild();
}

void TemplateCompatDebugPage::clearSelection() {
    selection_.clear();
    rebuild();
}

void TemplateCompatDebugPage::setSelected(const QString& id, bool on) {
    // A call that changes nothing stops here and spares the page a rebuild.
    if (on == selection_.contains(id)) return;
    if (on)
        selection_.insert(id);
    else
        selection_.remove(id);
    rebuild();
}

// Does nothing while another upload is marked or when the id is unknown. The mark is set before
// the rebuild, so the tile shows as busy and the other upload buttons are off before the request
// starts.
void TemplateCompatDebugPage::uploadOne(const QString& id) {
    if (uploadingId_) return;
    const auto it = std::find_if(fixtures_.begin(), fixtures_.end(),
                                 [&](const TemplateCompatFixture& f) { return f.id == id; });
    if (it == fixtures_.end()) return;
    const TemplateCompatFixture fixture = *it;
    uploadingId_ = id;
    rebuild();
    // The lambda captures nothing on purpose: captures live in the lambda object, which is gone
    // when this method returns, while parameters are copied into the coroutine's own frame and
    // last through the wait.
    auto run = [](QPointer<TemplateCompatDebugPage> self,
                  TemplateCompatFixture fixture) -> QCoro::Task<void> {
        auto uploading = labConfig().upload(requestFor(fixture));
        const TemplateUploadResult result = co_await std::move(uploading);
        if (!self) co_return;
        TemplateCompatDebugStore::instance().add(logEntry(fixture, result));
        // The mark goes before the rebuild, or the tile would be drawn as still uploading. The
        // signal comes last, so its receivers find the page at rest.
        self->uploadingId_.reset();
        self->rebuild();
        labConfig().toast(result.success ? QStringLiteral("已上传：") + result.cloudId
                                         : QStringLiteral("上传失败：") + fixture.name);
        emit self->uploadsFinished();
    };
    // The handle may be dropped: a QCoro task has already started at the call and runs on to its
    // end by itself.
    auto started = run(QPointer<TemplateCompatDebugPage>(this), fixture);
    Q_UNUSED(started);
}

// Drops the presets that are not uploadable, then stops if a batch is running or none is left; in
// that case neither a toast nor uploadsFinished follows. busy_ is set before the rebuild, which
// turns off selecting, the batch buttons and the button for a new template.
void TemplateCompatDebugPage::uploadMany(const QList<TemplateCompatFixture>& fixtures) {
    QList<TemplateCompatFixture> batch;
    for (const auto& f : fixtures)
        if (f.uploadable) batch.append(f);
    if (busy_ || batch.isEmpty()) return;
    busy_ = true;
    progress_ = QStringLiteral("0/") + QString::number(batch.size());
    rebuild();
    auto run = [](QPointer<TemplateCompatDebugPage> self,
                  QList<TemplateCompatFixture> batch) -> QCoro::Task<void> {
        const QString total = QString::number(batch.size());
        // Uploads one after the other, waiting for each result before the next request. In a batch
        // of three the second, i = 1, shows 2/3. A failed upload is logged like the others and the
        // batch goes on.
        for (qsizetype i = 0; i < batch.size(); ++i) {
            // Checked at the start of each round because the page may have closed during the wait;
            // what is left of the batch is then not sent.
            if (!self) co_return;
            self->uploadingId_ = batch[i].id;
            self->progress_ = QString::number(i + 1) + QLatin1Char('/') + total;
            self->rebuild();
            auto uploading = labConfig().upload(requestFor(batch[i]));
            const TemplateUploadResult result = co_await std::move(uploading);
            // Logged before the page is looked at again, so an upload that finished after the page
            // closed still has its entry. The store does not depend on the page.
            TemplateCompatDebugStore::instance().add(logEntry(batch[i], result));
        }
        // The check in the loop does not run after the last upload, so the page is checked once
        // more before it is touched.
        if (!self) co_return;
        // All three are reset before the rebuild, which would otherwise draw the batch as still
        // running.
        self->busy_ = false;
        self->uploadingId_.reset();
        self->progress_.reset();
        self->rebuild();
        labConfig().toast(QStringLiteral("批量上传完成"));
        emit self->uploadsFinished();
    };
    auto started = run(QPointer<TemplateCompatDebugPage>(this), batch);
    Q_UNUSED(started);
}

// Walks the presets and not the selection, so the uploads follow the order of the page whatever
// order the tiles were picked in.
void TemplateCompatDebugPage::uploadSelected() {
    QList<TemplateCompatFixture> chosen;
    for (const auto& f : fixtures_)
        if (selection_.contains(f.id)) chosen.append(f);
    uploadMany(chosen);
}

void TemplateCompatDebugPage::uploadAll() {
    uploadMany(fixtures_);
}

void TemplateCompatDebugPage::preview(const QString& id) {
    for (const auto& f : fixtures_) {
        if (f.id != id) continue;
        // Stateless makes a character cut off at the end of the bytes an error; otherwise the
        // decoder would hold it back for a next call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode only returns a recipe; turning it into a QString does the work. With auto here,
        // hasError below would be asked before anything was decoded.
        const QString text = utf8.decode(f.bytes);
        if (utf8.hasError()) {
            labConfig().toast(QStringLiteral("预设 ") + f.id + QStringLiteral(" 不是可读文本"));
            return;
        }
        // The description joins the id and the expected result, and adds the note in brackets only
        // if there is one. The preview gets a decoded copy, so the preset's bytes stay as they
        // are.
        QString description = QStringLiteral("预设 ") + f.id + QStringLiteral("：") + f.expected;
        if (!f.note.isEmpty()) description += QStringLiteral("（") + f.note + QStringLiteral("）");
        auto pushing = widgets::ContextNavigatorExt::pushTo(
            this,
            new TemplateCompatJsonPreviewPage(text, f.name + QStringLiteral("-副本"), description));
        Q_UNUSED(pushing);
        return;
    }
}

void TemplateCompatDebugPage::openLog() {
    auto pushing = widgets::ContextNavigatorExt::pushTo(this, new TemplateCompatUploadLogPage);
    Q_UNUSED(pushing);
}

}  // namespace qm::compat_lab

#include "moc_template_compat_debug_page.cpp"
