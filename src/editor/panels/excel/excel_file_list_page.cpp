/*
 * Lists the cloud spreadsheets and loads one into the tab, either by opening a listed file or by
 * uploading a picked or dropped one. Files and actions come through the callbacks in the source;
 * the page itself keeps the ticked ids and a copy of the shown list, and rebuild() draws the rows
 * from them. Refreshing, opening, uploading and deleting are coroutines that can outlast the page,
 * so they copy what they need first and check a QPointer before touching members again. An open or
 * upload loads the file, applies the first row, dismisses the progress and only then calls
 * onLoaded.
 */
#include "editor/panels/excel/excel_file_list_page.h"

#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <exception>

#include "canvas_kit/dashed_border.h"
#include "core/http/network_exception.h"
#include "editor/panels/excel/excel_tick_mark.h"
#include "l10n/translate_keys.h"
#include "spreadsheet/excel_error_text.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "widgets/buttons/app_button.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/drop_target_guard.h"
#include "widgets/file_dialogs.h"
#include "widgets/helpers/key_stop.h"
#include "widgets/helpers/left_to_right_runs.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/loaders/loader_views.h"
#include "widgets/smart_dialog_utils.h"
#include "widgets/square_loading_widget.h"
#include "widgets/style/painting.h"
#include "widgets/style/ui_tokens.h"

namespace qm::panels {

using l10n::translate;
using l10n::translateWithArgs;
using l10n::uiText;
using services::ExcelFileModel;
namespace Ui = widgets::Ui;
namespace Loading = widgets::ZNSmartDialogUtils;

namespace {

// Rethrows the stored exception to sort it by type. A NetworkException is caught first for its own
// message, other standard exceptions try excelErrorText before falling back to what(), and
// anything else gives an empty text.
QString errorText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const core::NetworkException& ex) {
        return ex.message();
    } catch (const std::exception& ex) {
        if (const auto text = spreadsheet::excelErrorText(ex)) return *text;
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return {};
    }
}

// Why the file could not be read or parsed; nothing for a failure of the cloud.
std::optional<QString> readFailureText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return spreadsheet::excelErrorText(ex);
    } catch (...) {
        // A thrown object that is no std::exception has no such text either, so the caller falls
        // back to its upload wording.
        return std::nullopt;
    }
}

QLabel* greyLabel(const widgets::UiText& text, QWidget* parent = nullptr) {
    auto* l = widgets::newLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #808080;"));
    return l;
}

// The spreadsheet file picture: a small green sheet with a grid.
QLabel* fileIcon() {
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFF1D7A45));
    p.drawRoundedRect(QRectF(2, 1, 16, 18), 2, 2);
    p.setPen(QPen(Qt::white, 1));
    // At 7.5 a one pixel pen covers just the row from 7 to 8, which keeps the line sharp with
    // antialiasing on.
    for (double y : {7.5, 11.5, 15.5}) p.drawLine(QPointF(5, y), QPointF(15, y));
    p.drawLine(QPointF(10, 5), QPointF(10, 17));
    // Painting has to end before the label takes the pixmap, or the painter would still be active
    // on it.
    p.end();
    auto* l = new QLabel;
    l->setPixmap(pm);
    l->setFixedSize(20, 20);
    return l;
}

// One line that ends in an ellipsis when the name is wider than its slot.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QString text) : full_(std::move(text)) {
        setToolTip(full_);
        setMinimumWidth(40);
        // Ignored lets the layout make the label narrower than its text; otherwise a long name
        // would push the other slots aside.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(full_);
    }
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // The cut is made from the full name each time, so letters come back when the row grows
        // wider.
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

// A row that highlights under the pointer and reports a click outside its controls.
class FileRow : public QWidget {
public:
    FileRow(std::function<void()> onTap, bool enabled) : onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("excelFileRow"));
        setAttribute(Qt::WA_Hover, true);
        // A disabled row receives no mouse events, and its child controls are disabled along with
        // it.
        setEnabled(enabled);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFixedHeight(44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!underMouse() || !isEnabled()) return;
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(Ui::kFill));
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    // A press dragged off the row before the release does nothing, which lets the user back out of
    // opening a file.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

// A small bin: lid, handle and a body with three ribs.
QIcon binIcon() {
    QPixmap pm(32, 32);
    // With a ratio of 2 the 32 pixel pixmap measures 16 by 16 units, the space the coordinates
    // below are written in. It must be set before the painter opens.
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor::fromRgba(Ui::kTextGrey), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 4.5), QPointF(13, 4.5));
    p.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 2.5));
    p.drawLine(QPointF(6.5, 2.5), QPointF(9.5, 2.5));
    p.drawLine(QPointF(9.5, 2.5), QPointF(9.5, 4.5));
    p.drawRoundedRect(QRectF(4.5, 5.5, 7, 8.5), 1, 1);
    for (double x : {6.5, 8.0, 9.5}) p.drawLine(QPointF(x, 7.5), QPointF(x, 12));
    return QIcon(pm);
}

QToolButton* iconButton(const QString& glyph, const widgets::UiText& tooltip, bool enabled) {
    auto* b = new QToolButton;
    b->setText(glyph);
    widgets::showText(b, "toolTip", tooltip);
    // It shows a sign: it is said by the words of its tip.
    widgets::showText(b, "accessibleName", tooltip);
    b->setAutoRaise(true);
    b->setEnabled(enabled);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(28, 28);
    // Enter acts as Space does.
    widgets::KeyStop::install(b, [b] { b->click(); });
    return b;
}

}  // namespace

// ---- drop zone ----

ExcelDropZone::ExcelDropZone(bool accepting, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("excelDropZone"));
    // When drops are not accepted, no drag events arrive and the hover look never appears, but
    // clicking and the keys still pick a file.
    setAcceptDrops(accepting);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(120);
    // A Tab stop: Space or Enter picks a file as a click does.
    widgets::KeyStop::install(this, [this] { emit clicked(); });
    auto* l = new QVBoxLayout(this);
    l->setAlignment(Qt::AlignCenter);
    line_ = new QLabel;
    line_->setAlignment(Qt::AlignCenter);
    hint_ = widgets::newLabel(uiText(QStringLiteral("Drag in an Excel file, or click to select")));
    hint_->setAlignment(Qt::AlignCenter);
    QColor hintColor = QColor::fromRgba(Ui::kTextGrey);
    hintColor.setAlphaF(0.6f);
    hint_->setStyleSheet(
        QStringLiteral("font-size: 12px; color: %1;").arg(hintColor.name(QColor::HexArgb)));
    l->addWidget(line_);
    l->addWidget(hint_);
    // Comes last because it writes to line_, and gives the zone its resting text and colour.
    setHovering(false);
}

void ExcelDropZone::setHovering(bool on) {
    // paintEvent picks the fill and the dash colour by this flag, hence the update() at the end.
    hovering_ = on;
    widgets::showText(line_, "text",
                      on ? uiText(QStringLiteral("Release to upload"))
                         : uiText(QStringLiteral("Click to upload")));
    line_->setStyleSheet(on ? QStringLiteral("color: #00CC55;")
                            : QStringLiteral("color: #808080;"));
    update();
}

QString ExcelDropZone::lineText() const {
    return line_->text();
}

void ExcelDropZone::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QColor fill = hovering_ ? QColor::fromRgba(Ui::kAccentPale) : QColor::fromRgba(Ui::kFill);
    const QColor line =
        hovering_ ? QColor::fromRgba(Ui::kAccent) : QColor::fromRgba(Ui::kTextSecondary);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    canvas::DashedBorder::all({line, 1}, 4)
        .paint(p, QRectF(rect()), canvas::BoxShape::rectangle, 6);
    // Drawn after the fill and the dashes so that neither covers the ring.
    if (hasFocus()) widgets::paintFocusRing(p, QRectF(rect()), 6);
}

void ExcelDropZone::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

void ExcelDropZone::dragEnterEvent(QDragEnterEvent* e) {
    // An enter event left unaccepted means that no drop follows. File types are not looked at yet;
    // handleDrop does that once the files are let go.
    if (!e->mimeData()->hasUrls()) return;
    e->acceptProposedAction();
    setHovering(true);
}

void ExcelDropZone::dragLeaveEvent(QDragLeaveEvent*) {
    setHovering(false);
}

void ExcelDropZone::dropEvent(QDropEvent* e) {
    // Qt sends no leave event after a drop, so the hover look has to be cleared here.
    setHovering(false);
    QStringList paths;
    // Web links dragged from a browser are left out. If nothing else was dropped, the list is
    // empty and handleDrop shows its warning.
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile()) paths << u.toLocalFile();
    e->acceptProposedAction();
    emit dropped(paths);
}

// ---- page ----

ExcelFileListPage::ExcelFileListPage(QString tabId, ExcelFileListSource source,
                                     std::function<void()> onLoaded, QWidget* parent)
    : QWidget(parent),
      tabId_(std::move(tabId)),
      source_(std::move(source)),
      onLoaded_(std::move(onLoaded)) {
    setObjectName(QStringLiteral("excelFileListPage"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(24, 16, 24, 16);
    l->setSpacing(12);
    drop_ = new ExcelDropZone(
        widgets::DropTargetGuard::canAccept(widgets::DropTargetGuard::kExcelDataDialog));
    connect(drop_, &ExcelDropZone::clicked, this, [this] { pickAndUpload(); });
    connect(drop_, &ExcelDropZone::dropped, this,
            [this](const QStringList& paths) { handleDrop(paths); });
    l->addWidget(drop_);

    titleRow_ = new QWidget;
    auto* tl = new QHBoxLayout(titleRow_);
    tl->setContentsMargins(0, 0, 0, 0);
    auto* title = widgets::newLabel(uiText(QStringLiteral("Cloud files")));
    title->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700; color: #1A1A1A;"));
    tl->addWidget(title);
    tl->addStretch(1);
    refresh_ = iconButton(QStringLiteral("⟳"), translate(QStringLiteral("Refresh list")), true);
    refresh_->setObjectName(QStringLiteral("refreshButton"));
    // The returned task is dropped at once; a QCoro coroutine runs on without it, so the refresh
    // still finishes.
    connect(refresh_, &QToolButton::clicked, this, [this] { auto t = refreshFiles(); });
    tl->addWidget(refresh_);
    l->addWidget(titleRow_);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Only a frame round the files: Tab goes to the files' own controls.
    scroll->setFocusPolicy(Qt::NoFocus);
    listHost_ = new QWidget;
    list_ = new QVBoxLayout(listHost_);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    scroll->setWidget(listHost_);
    l->addWidget(scroll, 1);

    // Shows what the source already holds, so the page has content before the fetch ends.
    rebuild();
    // The list is fetched after the first frame, every time the page is shown.
    QPointer<ExcelFileListPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) auto t = self->refreshFiles();
    });
}

// Sizes are in kilobytes: 512 gives "512.0 KB" and 1536 gives "1.50 MB". A missing, zero or
// negative size gives an empty text, which the row shows as a dash; the negated comparison catches
// NaN as well.
QString ExcelFileListPage::formatSize(std::optional<double> size) {
    if (!size || !(*size > 0)) return {};
    if (*size >= 1024) return QString::number(*size / 1024, 'f', 2) + QStringLiteral(" MB");
    return QString::number(*size, 'f', 1) + QStringLiteral(" KB");
}

// Tries ISO text with milliseconds, then without, and returns unreadable text as it came. A time
// ending in Z is moved to the local zone, so 08:00:00Z shows as 16:00:00 eight hours ahead of UTC;
// text with no offset is taken as local and keeps its hour.
QString ExcelFileListPage::formatCreateTime(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return {};
    QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(*text, Qt::ISODate);
    if (!t.isValid()) return *text;
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool ExcelFileListPage::isExcelFile(const QString& path) {
    // Judges by the ending alone, without opening the file. Case does not matter, so "REPORT.XLSX"
    // passes.
    const QString p = path.toLower();
    return p.endsWith(QLatin1String(".xlsx")) || p.endsWith(QLatin1String(".xls")) ||
           p.endsWith(QLatin1String(".ods")) || p.endsWith(QLatin1String(".csv"));
}

QString ExcelFileListPage::lastSegment(const QString& path) {
    // The later of the two separators counts, so "a/b\c.csv" gives "c.csv". With neither present
    // both searches return -1 and mid(0) keeps the whole text.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

// False for an empty list, and also as soon as one shown file has no id, since ticks are kept by
// id.
bool ExcelFileListPage::allChecked() const {
    if (shown_.empty()) return false;
    for (const auto& f : shown_)
        if (!f.id || !ticked_.contains(*f.id)) return false;
    return true;
}

// Ticks everything unless everything is ticked already. With three files that all have ids and two
// of them ticked, the first click ticks the third and the next clears all three.
void ExcelFileListPage::toggleCheckAll() {
    if (allChecked())
        ticked_.clear();
    else
        for (const auto& f : shown_)
            if (f.id) ticked_.insert(*f.id);
    rebuild();
}

void ExcelFileListPage::toggleChecked(std::int64_t id, bool ticked) {
    if (ticked)
        ticked_.insert(id);
    else
        ticked_.remove(id);
    // The whole list is redrawn because the header's box and the delete button depend on the ticks
    // too.
    rebuild();
}

void ExcelFileListPage::sourceChanged() {
    rebuild();
}

bool ExcelFileListPage::loading() const {
    // A source without this callback counts as idle.
    return source_.loading && source_.loading();
}

void ExcelFileListPage::rebuild() {
    // Read before anything is built, since allChecked() and the branches below work on shown_.
    shown_ = source_.remoteFiles ? source_.remoteFiles() : std::vector<ExcelFileModel>{};
    const bool busy = loading();
    refresh_->setEnabled(!busy);

    // Title row: the delete button only with files.
    // Old views leave the tree at once; they are deleted later since a click on one of
    // them may be what rebuilds the page.
    const auto drop = [](QWidget* w) {
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
    };
    if (delete_) {
        drop(delete_);
        delete_ = nullptr;
    }
    if (!shown_.empty()) {
        widgets::AppButtonOptions o;
        // The enabled state is fixed when the button is made, so a change in ticks reaches it only
        // through another rebuild().
        o.enabled = !busy && !ticked_.isEmpty();
        o.size = widgets::AppButtonSize::min;
        o.fontSize = 12;
        o.padding = QMargins(12, 6, 12, 6);
        QPointer<ExcelFileListPage> self(this);
        delete_ = widgets::AppButton::danger(
            [self] {
                if (!self) return;
                // The ids are taken from ticked_ at the moment of the click and copied into a list
                // of their own.
                auto t = self->confirmDelete(
                    QList<std::int64_t>(self->ticked_.cbegin(), self->ticked_.cend()));
            },
            translate(QStringLiteral("Delete")), o);
        delete_->setObjectName(QStringLiteral("deleteTickedButton"));
        auto* tl = static_cast<QHBoxLayout*>(titleRow_->layout());
        // The refresh button is the last item, so this puts the delete button just before it. With
        // title, stretch and refresh in the row, count() is 3 and the button goes in at 2.
        tl->insertWidget(tl->count() - 1, delete_);
    }

    while (QLayoutItem* item = list_->takeAt(0)) {
        // takeAt() hands over the layout item, which is deleted here, but the item does not own
        // its widget, so that goes through drop. A stretch has no widget.
        if (QWidget* w = item->widget()) drop(w);
        delete item;
    }
    if (shown_.empty()) {
        // While a fetch is running an empty list proves nothing yet, so a spinner stands in for
        // the "no files" message.
        if (busy) {
            auto* spin = new widgets::DotsWaveIndicator(QColor::fromRgba(Ui::kAccent), 32);
            spin->setObjectName(QStringLiteral("listSpinner"));
            list_->addWidget(spin, 0, Qt::AlignHCenter);
        } else {
            list_->addWidget(
                new widgets::EmptyWidget(translate(QStringLiteral("No cloud Excel files"))));
        }
        list_->addStretch(1);
        return;
    }
    list_->addWidget(buildHeaderRow());
    for (const auto& f : shown_) {
        auto* divider = new QFrame;
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
        list_->addWidget(divider);
        list_->addWidget(buildFileRow(f));
    }
    // Takes up the spare height, so a short list stays at the top.
    list_->addStretch(1);
}

namespace {
// Slots shared by the header and the rows: tick 20, name 3, size 3, time 2, action 48.
void addSlots(QHBoxLayout* l, QWidget* tick, QWidget* name, QWidget* size, QWidget* time,
              QWidget* action) {
    l->setContentsMargins(8, 0, 8, 0);
    l->setSpacing(0);
    tick->setFixedWidth(20);
    l->addWidget(tick);
    l->addSpacing(12);
    // The stretches 3, 3 and 2 share what the fixed parts leave. Margins, gaps, tick and action
    // take 114 pixels, so a 514 pixel row has 400 left, split 150, 150 and 100 unless a slot needs
    // more for its content.
    l->addWidget(name, 3);
    l->addSpacing(6);
    l->addWidget(size, 3);
    l->addSpacing(6);
    l->addWidget(time, 2);
    l->addSpacing(6);
    action->setFixedWidth(48);
    l->addWidget(action);
}
}  // namespace

QWidget* ExcelFileListPage::buildHeaderRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("excelFileHeader"));
    row->setFixedHeight(36);
    auto* tick = new ExcelTickBox(allChecked());
    tick->setObjectName(QStringLiteral("checkAll"));
    connect(tick, &ExcelTickBox::clicked, this, [this] {
        if (!shown_.empty()) toggleCheckAll();
    });
    // The last slot is an empty widget that still takes its 48 pixels, which keeps the headings
    // above their columns.
    addSlots(new QHBoxLayout(row), tick, greyLabel(translate(QStringLiteral("文件名"))),
             greyLabel(translate(QStringLiteral("File size"))),
             greyLabel(translate(QStringLiteral("创建时间"))), new QWidget);
    return row;
}

QWidget* ExcelFileListPage::buildFileRow(const ExcelFileModel& file) {
    const bool busy = loading();
    QPointer<ExcelFileListPage> self(this);
    auto* row = new FileRow(
        [self, file] {
            // Loading is asked about again at the click, as a read may have begun since the row
            // was drawn. The lambda holds its own copy of the file, because shown_ is replaced on
            // each rebuild.
            if (self && !self->loading()) auto t = self->openRemoteFile(file);
        },
        !busy);
    row->setProperty("fileId", file.id ? QVariant::fromValue(*file.id) : QVariant());

    QWidget* tick = new QWidget;
    // Ticking and deleting both work by id. A file without one can still be opened, and a plain
    // widget fills the slot so that the columns line up.
    if (file.id) {
        const std::int64_t id = *file.id;
        auto* box = new ExcelTickBox(ticked_.contains(id));
        // The new state is worked out from ticked_ at the click, not from what the box shows.
        connect(box, &ExcelTickBox::clicked, this,
                [this, id] { toggleChecked(id, !ticked_.contains(id)); });
        tick = box;
    }

    auto* name = new QWidget;
    auto* nl = new QHBoxLayout(name);
    nl->setContentsMargins(0, 0, 0, 0);
    nl->setSpacing(6);
    nl->addWidget(fileIcon());
    // The file's own name as written, in right-to-left screens too.
    const QString shownName = file.fileName && !file.fileName->isEmpty()
                                  ? widgets::leftToRightRun(*file.fileName)
                                  : translate(QStringLiteral("Untitled.xlsx"));
    auto* nameLabel = new ElidedLabel(shownName);
    nameLabel->setObjectName(QStringLiteral("fileName"));
    nl->addWidget(nameLabel, 1);

    const QString sizeText = formatSize(file.fileSize);
    auto* size = new QLabel(sizeText.isEmpty() ? QStringLiteral("-") : sizeText);
    size->setObjectName(QStringLiteral("fileSize"));
    auto* time = new QLabel(formatCreateTime(file.createTime));
    time->setObjectName(QStringLiteral("createTime"));

    QWidget* action = new QWidget;
    if (file.id) {
        const std::int64_t id = *file.id;
        auto* del = iconButton({}, translate(QStringLiteral("Delete this file")), !busy);
        del->setIcon(binIcon());
        del->setObjectName(QStringLiteral("deleteFileButton"));
        connect(del, &QToolButton::clicked, this, [self, id] {
            if (self) auto t = self->confirmDelete({id});
        });
        action = del;
    }
    addSlots(new QHBoxLayout(row), tick, name, size, time, action);
    return row;
}

QCoro::Task<void> ExcelFileListPage::refreshFiles() {
    QPointer<ExcelFileListPage> self(this);
    // The copy keeps the callbacks usable after the wait, when the page and its source_ may be
    // gone.
    const ExcelFileListSource source = source_;
    Loading::showLoading();
    bool ok = false;
    if (source.refreshWithRetry) {
        auto refreshing = source.refreshWithRetry();
        ok = co_await std::move(refreshing);
    }
    // Dismissed ahead of the page check, so the progress goes away even if the page was closed
    // during the wait.
    Loading::dismissLoading();
    if (!self) co_return;
    // Ticks for files that have left the list are dropped, or Delete would still send their ids:
    // ticks 3, 5 and 9 with only 3 and 9 listed become 3 and 9. After a failed refresh the ticks
    // stay as they were.
    if (ok) {
        QSet<std::int64_t> listed;
        for (const auto& f : source.remoteFiles()) {
            if (f.id) listed.insert(*f.id);
        }
        self->ticked_.intersect(listed);
    }
    // Runs after a failure too, so that the controls follow the source's present loading state.
    self->rebuild();
}

namespace {
// Counts a read of the page while it runs; the count outlives the page.
struct CountedRead {
    explicit CountedRead(std::shared_ptr<int> count) : count_(std::move(count)) { ++*count_; }
    ~CountedRead() { --*count_; }
    // A copy would take one off the count a second time for a read that was added once.
    CountedRead(const CountedRead&) = delete;
    CountedRead& operator=(const CountedRead&) = delete;
    std::shared_ptr<int> count_;
};

// The progress of a read, saying so while it waits for the readers ahead of it; shown again
// whenever that changes, until the progress is dismissed.
void showReadingAs(const ExcelFileListSource& source, bool waiting,
                   const QList<QPointer<QWidget>>& reachable) {
    // Widgets destroyed since the list was made have turned into null pointers and are skipped.
    QWidgetList live;
    for (const QPointer<QWidget>& w : reachable)
        if (w) live << w.data();
    Loading::showCancellableLoading(
        waiting ? translate(QStringLiteral("Waiting for the spreadsheets opened earlier…"))
                : QString(),
        source.cancelLoading, nullptr, live);
    QWidget* overlay = Loading::loadingOverlay();
    if (!overlay || !source.watchReaderWaiting) return;
    // Shared by all copies of the callback below. Each watcher may redraw the progress a single
    // time, because the redraw registers a watcher of its own for the new overlay.
    auto once = std::make_shared<bool>(false);
    source.watchReaderWaiting(overlay, [source, waiting, once, reachable](bool now) {
        // If the progress was shown as waiting, calls with true change nothing; the first false
        // shows the plain progress, and later calls to this watcher are ignored.
        if (now == waiting || *once) return;
        *once = true;
        showReadingAs(source, now, reachable);
    });
}
}  // namespace

// Starts from the reader's present state and leaves later changes to the watcher. Without a
// readerWaiting callback it starts as not waiting.
void ExcelFileListPage::showReading(const ExcelFileListSource& source,
                                    const QList<QPointer<QWidget>>& reachable) {
    // Reading a file can take a while: the user may stop it from its progress.
    showReadingAs(source, source.readerWaiting && source.readerWaiting(), reachable);
}

// Climbs the parents until it meets the dialog by object name and returns its close button, which
// showReading passes to the progress. The list is empty when the page sits in no such dialog or
// the button is not found.
QList<QPointer<QWidget>> ExcelFileListPage::reachableWhileReading() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("excelDataDialog"))
            if (auto* close = w->findChild<QToolButton*>(QStringLiteral("excelDialogClose")))
                return {close};
    return {};
}

ExcelFileListPage::~ExcelFileListPage() {
    // Cancels only if a read begun by this page is still counted and the source reports loading,
    // so closing an idle page does not stop a load started elsewhere.
    if (*reading_ > 0 && source_.cancelLoading && source_.loading && source_.loading())
        source_.cancelLoading();
}

void ExcelFileListPage::warnCellsLeftOut(const ExcelFileListSource& source) {
    // A missing callback counts as zero, and zero stays silent. Both callers get here only after a
    // load that succeeded, so this is a warning and not an error.
    const std::int64_t n = source.cellsLeftOut ? source.cellsLeftOut() : 0;
    if (n <= 0) return;
    widgets::AppToast::warning(translateWithArgs(
        QStringLiteral("Cells beyond row 1048576 or column XFD, the most a worksheet can hold, "
                       "were left out: %s"),
        {qlonglong(n)}));
}

QCoro::Task<void> ExcelFileListPage::openRemoteFile(ExcelFileModel file) {
    QPointer<ExcelFileListPage> self(this);
    const ExcelFileListSource source = source_;
    const std::function<void()> onLoaded = onLoaded_;
    showReading(source, reachableWhileReading());
    bool failed = false;
    std::optional<QString> why;  // a file too large, protected: said as such
    try {
        {
            // The inner block takes the read off the count as soon as the load ends, before the
            // first row is applied. An exception leaves through the same block, so the count is
            // right then as well.
            const CountedRead counted(reading_);
            auto loading = source.downloadAndLoad(std::move(file));
            co_await std::move(loading);
        }
        // Inside the try, so a failure here is reported in the same way as a failed load.
        if (source.applyFirstRow) source.applyFirstRow();
    } catch (const sheets::ExcelImportCancelled&) {
        // Cancelling is caught ahead of the general handlers, which would otherwise report it as a
        // file that failed to parse.
        Loading::dismissLoading();
        co_return;  // the user's own choice: nothing to tell
    } catch (const std::exception& e) {
        failed = true;
        why = spreadsheet::excelErrorText(e);
    } catch (...) {
        failed = true;
    }
    Loading::dismissLoading();
    if (failed) {
        // The general sentence is used when excelErrorText has no wording for the failure or when
        // the thrown object was no std::exception.
        widgets::AppToast::error(
            why.value_or(translate(QStringLiteral("Failed to parse the Excel file. Please check "
                                                  "the file format."))));
        co_return;
    }
    warnCellsLeftOut(source);
    // The file is loaded even if the page has been closed meanwhile; only the callback to the
    // page's owner is left out then.
    if (self && onLoaded) onLoaded();
}

// The ids are held by value, so ticks changed while the question is open do not alter what gets
// deleted.
QCoro::Task<void> ExcelFileListPage::confirmDelete(QList<std::int64_t> ids) {
    // Nothing is asked for an empty list, nor while the source is loading.
    if (ids.isEmpty() || loading()) co_return;
    QPointer<ExcelFileListPage> self(this);
    const ExcelFileListSource source = source_;
    auto asking = widgets::PDialog::showCancelConfirmDialog(
        this,
        translateWithArgs(
            QStringLiteral("Delete the selected %s cloud Excel file(s)? This cannot be undone."),
            {ids.size()}),
        true, translate(QStringLiteral("Delete Excel file")));
    const bool confirmed = co_await std::move(asking);
    // Declining leaves the ticks and the list untouched.
    if (!confirmed) co_return;
    Loading::showLoading();
    std::exception_ptr error;
    try {
        auto deleting = source.deleteRemoteFiles(ids);
        co_await std::move(deleting);
    } catch (...) {
        // Kept for later so that a single dismissLoading() serves both outcomes and comes before
        // either toast.
        error = std::current_exception();
    }
    Loading::dismissLoading();
    if (error) {
        widgets::AppToast::error(
            translateWithArgs(QStringLiteral("Delete failed: %s"), {errorText(error)}));
        co_return;
    }
    if (self) {
        // Deleted ids must leave the ticks, or they would keep the delete button enabled. A failed
        // delete has returned above, so its ticks remain for another try.
        for (std::int64_t id : ids) self->ticked_.remove(id);
        self->rebuild();
    }
    // Said even when the page is gone, because the files were deleted all the same.
    widgets::AppToast::success(
        translateWithArgs(QStringLiteral("Deleted %s file(s)"), {ids.size()}));
}

void ExcelFileListPage::handleDrop(const QStringList& paths) {
    for (const QString& p : paths)
        if (isExcelFile(p)) {
            auto t = uploadFromPath(p);
            return;
        }
    widgets::AppToast::warning(translate(
        QStringLiteral("Please drag an Excel file in .xlsx / .xls / .ods / .csv format")));
}

void ExcelFileListPage::pickAndUpload() {
    // The filter offers the same four endings that isExcelFile accepts, so the two lists have to
    // change together. The chosen path itself is not checked again.
    const QString path = widgets::FileDialogs::openFile(
        this, {}, {},
        widgets::FileDialogs::filter(translate(QStringLiteral("Excel")),
                                     {QStringLiteral("*.xlsx"), QStringLiteral("*.xls"),
                                      QStringLiteral("*.ods"), QStringLiteral("*.csv")}));
    // An empty path means that no file was chosen, and nothing happens.
    if (!path.isEmpty()) auto t = uploadFromPath(path);
}

QCoro::Task<void> ExcelFileListPage::uploadFromPath(QString path) {
    QPointer<ExcelFileListPage> self(this);
    const ExcelFileListSource source = source_;
    const std::function<void()> onLoaded = onLoaded_;
    showReading(source, reachableWhileReading());
    std::exception_ptr error;
    try {
        {
            // Counts the read so that the destructor can cancel it if the page closes before it
            // ends.
            const CountedRead counted(reading_);
            // The source gets the full path for reading and the bare file name beside it:
            // "/data/june.xlsx" goes along with "june.xlsx".
            auto uploading = source.uploadAndLoad(path, lastSegment(path));
            co_await std::move(uploading);
        }
        if (source.applyFirstRow) source.applyFirstRow();
    } catch (const sheets::ExcelImportCancelled&) {
        // The user's own cancel ends quietly, with neither a toast nor onLoaded.
        Loading::dismissLoading();
        co_return;
    } catch (...) {
        // Stored and not reported here, so the progress is dismissed before the cause is sorted
        // out below.
        error = std::current_exception();
    }
    Loading::dismissLoading();
    if (error) {
        // A file is read before it is uploaded: one refused then never went anywhere. Why it
        // was not read says so in a whole sentence of its own.
        const std::optional<QString> unread = readFailureText(error);
        widgets::AppToast::error(
            unread ? *unread
                   : translateWithArgs(QStringLiteral("Upload failed: %s"), {errorText(error)}));
        co_return;
    }
    warnCellsLeftOut(source);
    if (self && onLoaded) onLoaded();
}

}  // namespace qm::panels

#include "moc_excel_file_list_page.cpp"
