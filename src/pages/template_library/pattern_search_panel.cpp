/*
 * Draws a list's search field and the card of past searches that drops under it, and turns what is
 * typed or tapped into a stored keyword. The bar opens the panel on a mouse release in its field.
 * Enter and the magnifier both go through the bar's submit, which hands the text to the open panel
 * if there is one and otherwise stores it itself. A single static pointer records the open panel,
 * so at most one is registered at a time. The panel's history work runs in coroutines that may
 * outlive it, which is why they hold a QPointer and test it after each wait.
 */
#include "pages/template_library/pattern_search_panel.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "l10n/translate_keys.h"
#include "pages/template_library/pattern_search.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/helpers/aware_views.h"
#include "widgets/helpers/shown_texts.h"

namespace qm::library {

namespace {

// Holds the open panel for the whole process. As a QPointer it turns null by itself when the panel
// is destroyed together with its window.
QPointer<PatternSearchPanel>& active() {
    static QPointer<PatternSearchPanel> p;
    return p;
}

const char* kButtonStyle =
    "QPushButton { border: none; background: transparent; color: #4E5969; font-size: 12px;"
    " padding: 2px 4px; border-radius: 4px; }"
    "QPushButton:hover { background: #F2F3F5; color: #00B378; }"
    "QPushButton:pressed { background: #E5E6EB; }"
    "QPushButton:disabled { color: #C9CDD4; }";

// One line of the history. It reports through its two callbacks and never touches the stored
// history itself; the panel makes a new set of rows on each rebuild, so text and mode are fixed
// for the row's life.
class HistoryRow : public QWidget {
public:
    HistoryRow(const QString& text, bool manage, std::function<void()> onApply,
               std::function<void()> onDelete, QWidget* parent)
        : QWidget(parent),
          text_(text),
          manage_(manage),
          onApply_(std::move(onApply)),
          onDelete_(std::move(onDelete)) {
        setFixedHeight(PatternSearchPanel::kRowHeight);
        // Repaints the row when the pointer enters or leaves; paintEvent reads underMouse() and
        // would otherwise show a stale highlight.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("historyRow"));
        setAccessibleName(text);
    }
    // The 20 by 20 box of the cross, 16 from the right edge and centred in the 36 high row (8 + 20
    // + 8). Painting and hit testing share it, so the drawn cross and its tap area stay together.
    QRect deleteRect() const { return QRect(width() - 20 - 16, 8, 20, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hover = underMouse();
        if (hover) {
            QPainterPath h;
            h.addRoundedRect(QRectF(8, 2, width() - 16, 32), 6, 6);
            p.fillPath(h, QColor(0xF2, 0xF3, 0xF5));
        }
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(hover ? (manage_ ? QColor(0xF5, 0x3F, 0x3F) : QColor(0x00, 0xB3, 0x78))
                       : QColor(0x1F, 0x23, 0x29));
        // The text starts at 20. In a row 400 wide it gets 360 normally and 336 in manage mode,
        // ending at 356, which leaves 8 before the cross box at 364.
        const QRect t(20, 0, width() - 20 - (manage_ ? 44 : 20), height());
        p.drawText(t, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(text_, Qt::ElideRight, t.width()));
        if (manage_) {
            const QRectF d = deleteRect();
            p.setPen(QPen(QColor(0x86, 0x90, 0x9C), 1.5));
            p.drawLine(d.topLeft() + QPointF(5, 5), d.bottomRight() - QPointF(5, 5));
            p.drawLine(d.topRight() + QPointF(-5, 5), d.bottomLeft() + QPointF(5, -5));
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The cross counts in manage mode only; a release elsewhere on the row applies the entry
        // in either mode.
        if (manage_ && deleteRect().contains(e->position().toPoint())) {
            if (onDelete_) onDelete_();
        } else if (onApply_) {
            onApply_();
        }
    }

private:
    QString text_;
    bool manage_;
    std::function<void()> onApply_;
    std::function<void()> onDelete_;
};

// Paints the bin by hand into a transparent 32 by 32 pixmap, twice the 16 by 16 size at which the
// button shows it.
QIcon trashIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x4E, 0x59, 0x69), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(6, 9), QPointF(26, 9));
    p.drawLine(QPointF(12, 9), QPointF(13, 5));
    p.drawLine(QPointF(13, 5), QPointF(19, 5));
    p.drawLine(QPointF(19, 5), QPointF(20, 9));
    p.drawRoundedRect(QRectF(9, 9, 14, 18), 2, 2);
    p.drawLine(QPointF(14, 14), QPointF(14, 22));
    p.drawLine(QPointF(18, 14), QPointF(18, 22));
    // Painting must end before the pixmap is handed to the icon, since a pixmap should not be
    // copied while a painter is still active on it.
    p.end();
    return QIcon(pm);
}

}  // namespace

// Three entries give 3 * 36 + 40 + 8 = 156. An empty history gives 48 and is raised to 80; twelve
// entries reach exactly 480, and from there on the rows scroll.
int PatternSearchPanel::heightFor(int entries) {
    return std::clamp(entries * kRowHeight + kHeaderHeight + 8, 80, 480);
}

PatternSearchPanel* PatternSearchPanel::activePanel() {
    return active().data();
}

// Returns the panel already open, whatever its field or kind, or null when there is no field to
// hang it on. The new panel is a child of the field's window rather than of the bar, so it can lie
// over the page below.
PatternSearchPanel* PatternSearchPanel::show(QLineEdit* anchor, PatternDataType kind) {
    if (active() || !anchor || !anchor->window()) return active().data();
    auto* panel = new PatternSearchPanel(anchor, kind, anchor->window());
    active() = panel;
    // Qualified because the static show of this class hides the one inherited from QWidget.
    panel->QWidget::show();
    panel->raise();
    return panel;
}

void PatternSearchPanel::submit(const QString& text) {
    if (active()) active()->applyKeyword(text);
}

PatternSearchPanel::PatternSearchPanel(QLineEdit* anchor, PatternDataType kind, QWidget* window)
    : QWidget(window), anchor_(anchor), kind_(kind) {
    setObjectName(QStringLiteral("patternSearchPanel"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 8);
    v->setSpacing(0);
    auto* header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(20, 0, 16, 0);
    auto* title = widgets::newLabel(l10n::uiText(QStringLiteral("Search History")), header);
    title->setStyleSheet(QStringLiteral("color: #86909C; font-size: 12px;"));
    h->addWidget(title);
    h->addStretch();
    trash_ = new QPushButton(header);
    trash_->setIcon(trashIcon());
    trash_->setIconSize(QSize(16, 16));
    trash_->setObjectName(QStringLiteral("historyTrash"));
    widgets::setI18nToolTip(trash_, QStringLiteral("Delete"));
    trash_->setFixedSize(22, 22);
    deleteAll_ = widgets::newPushButton(l10n::uiText(QStringLiteral("Delete All")), header);
    deleteAll_->setObjectName(QStringLiteral("historyDeleteAll"));
    done_ = widgets::newPushButton(l10n::uiText(QStringLiteral("Done")), header);
    done_->setObjectName(QStringLiteral("historyDone"));
    for (auto* b : {trash_, deleteAll_, done_}) {
        b->setStyleSheet(QString::fromLatin1(kButtonStyle));
        b->setCursor(Qt::PointingHandCursor);
        h->addWidget(b);
    }
    // Has to follow the loop: indexOf finds the button only once it is in the layout. The gap
    // separates Done from Delete All.
    h->insertSpacing(h->indexOf(done_), 16);
    connect(trash_, &QPushButton::clicked, this, [this] { setManageMode(true); });
    connect(done_, &QPushButton::clicked, this, [this] { setManageMode(false); });
    connect(deleteAll_, &QPushButton::clicked, this, [this] { clearHistory(); });
    v->addWidget(header);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the rows take the width of the viewport, so their text is cut to the visible width
    // instead of needing a sideways scroll.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Scroll area and rows stay transparent so that the white rounded card from paintEvent shows
    // through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    rows_ = new QWidget(scroll);
    rows_->setStyleSheet(QStringLiteral("background: transparent;"));
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    scroll->setWidget(rows_);
    v->addWidget(scroll, 1);
    history_ = PatternSearchHistory::load();
    // The filter sits on the application because a press that should close the panel lands on
    // widgets the panel doesn't own. The destructor takes it off again.
    qApp->installEventFilter(this);
    // Needs the loaded history and the finished header, as it fills the rows, sets the header
    // buttons and places the panel.
    rebuild();
    // Focus goes back to the field once the current event is done, so typing can go on under the
    // open panel. With the panel as context the call is dropped if the panel dies first.
    QTimer::singleShot(0, this, [this] {
        if (anchor_) anchor_->setFocus();
    });
}

// Also covers a panel destroyed with its window without close(). The pointer is compared first
// because, after close(), a newer panel may already be registered while this one waits for
// deletion.
PatternSearchPanel::~PatternSearchPanel() {
    qApp->removeEventFilter(this);
    if (active() == this) active().clear();
}

// Manage mode can't be entered with an empty history, but leaving it is always accepted.
void PatternSearchPanel::setManageMode(bool on) {
    if (on && history_.isEmpty()) return;
    manage_ = on;
    rebuild();
}

// Makes the rows afresh from history_ and manage_, so whoever changes either must call this
// afterwards. It ends in place(), because the height depends on the number of entries.
void PatternSearchPanel::rebuild() {
    // takeAt gives null once the layout is empty. The layout owns neither the taken item nor its
    // widget any more, so both are deleted; for the stretch at the end widget() is null and that
    // delete does nothing.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& entry : history_) {
        // The callbacks capture the entry by value, because history_ can be replaced while the row
        // still exists.
        rowsLayout_->addWidget(new HistoryRow(
            entry, manage_, [this, entry] { applyKeyword(entry); },
            [this, entry] { removeHistory(entry); }, rows_));
    }
    // Keeps the rows at the top when they don't fill the viewport.
    rowsLayout_->addStretch();
    // Trash shows in normal mode, Delete All and Done in manage mode. Removing the last entry
    // leaves manage mode on, with Delete All greyed and Done still there to leave it.
    trash_->setVisible(!manage_);
    trash_->setEnabled(!history_.isEmpty());
    deleteAll_->setVisible(manage_);
    deleteAll_->setEnabled(!history_.isEmpty());
    done_->setVisible(manage_);
    place();
}

// Hangs the panel 12 below the field. Without the field it falls back to a 400 by 32 box at the
// window's origin.
void PatternSearchPanel::place() {
    QWidget* win = parentWidget();
    if (!win) return;
    QRect a(QPoint(0, 0), QSize(400, 32));
    if (anchor_) a = QRect(anchor_->mapTo(win, QPoint(0, 0)), anchor_->size());
    // Never wider than the field. A field 500 wide at x 100 in a window of 500 gives max(320, 380)
    // = 380; a field of 250 keeps 250, since the 320 is no minimum for the panel itself.
    const int w = std::min(a.width(), std::max(320, win->width() - a.left() - 20));
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a field at y 50 and 32
    // high has its bottom at 81, and the panel starts at 94.
    setGeometry(a.left(), a.bottom() + 1 + 12, w, heightFor(int(history_.size())));
}

void PatternSearchPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half pixel inset puts the one pixel border on pixel centres, which keeps it sharp and
    // inside the widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(card, Qt::white);
    p.setPen(QColor(0xE5, 0xE6, 0xEB));
    p.drawPath(card);
}

// Blank text only brings up a warning and leaves panel, history and keyword alone. Otherwise the
// trimmed text goes into the field, then the history, then the search state, and the panel closes.
void PatternSearchPanel::applyKeyword(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        widgets::AppToast::warning(l10n::translate(QStringLiteral("Please enter search content")));
        return;
    }
    // The lambda captures nothing on purpose: arguments are copied into the coroutine and survive
    // its waits, while captures would die with the lambda object. A QCoro task starts at once and
    // runs on after its Task object is gone, so the result can be dropped.
    auto run = [](QPointer<PatternSearchPanel> self, QString t) -> QCoro::Task<void> {
        if (self && self->anchor_ && self->anchor_->text() != t) self->anchor_->setText(t);
        // Read before the wait, as the panel may be gone after it; the keyword is still set in
        // that case.
        const PatternDataType kind = self ? self->kind_ : PatternDataType::listLocalMine;
        auto adding = PatternSearchHistory::add(t);
        co_await std::move(adding);
        PatternSearchState::setKeyword(kind, 0, t);
        if (self) self->close();
    }(this, t);
    Q_UNUSED(run);
}

// Shows what the store returns after the removal rather than editing history_ in place, so the
// rows follow the store.
void PatternSearchPanel::removeHistory(const QString& entry) {
    auto run = [](QPointer<PatternSearchPanel> self, QString e) -> QCoro::Task<void> {
        auto removing = PatternSearchHistory::remove(e);
        const QStringList list = co_await std::move(removing);
        // The panel may have been closed during the wait; the stored entry is removed all the
        // same.
        if (!self) co_return;
        self->history_ = list;
        self->rebuild();
    }(this, entry);
    Q_UNUSED(run);
}

void PatternSearchPanel::clearHistory() {
    auto run = [](QPointer<PatternSearchPanel> self) -> QCoro::Task<void> {
        auto asking = widgets::PDialog::showCancelConfirmDialog(
            self ? self->window() : nullptr,
            l10n::translate(QStringLiteral("Delete all search history?")), true,
            l10n::translate(QStringLiteral("Tip")));
        const bool confirmed = co_await std::move(asking);
        // Nothing is deleted if the user declines, or if the panel went away while the question
        // was open.
        if (!confirmed || !self) co_return;
        auto clearing = PatternSearchHistory::clear();
        co_await std::move(clearing);
        if (!self) co_return;
        self->history_.clear();
        self->rebuild();
    }(this);
    Q_UNUSED(run);
}

void PatternSearchPanel::close() {
    // Unregistered at once, before the deferred deletion. A press in another bar's field can thus
    // close this panel and the release open a new one there.
    if (active() == this) active().clear();
    hide();
    // Deferred because close() is called from the panel's own event filter and from a coroutine,
    // both of which are still running on this object.
    deleteLater();
}

bool PatternSearchPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        // Qt passes an unaccepted press up from parent to parent, and the filter sees each step. A
        // press on a history row climbs to the window this way, so without the isWindow() test it
        // would close the panel before the release applied the row. Presses in other windows are
        // left out too.
        auto* w = qobject_cast<QWidget*>(watched);
        // Taps on the panel or the field keep it; anywhere else in the window closes it.
        if (w && !w->isWindow() && w != this && !isAncestorOf(w) && w != anchor_ &&
            !(anchor_ && anchor_->isAncestorOf(w)) && w->window() == window()) {
            close();
        }
    } else if (event->type() == QEvent::Resize && watched == parentWidget()) {
        place();
    }
    // The press is watched, not consumed, so the tap that closes the panel still reaches its
    // target.
    return QWidget::eventFilter(watched, event);
}

PatternSearchBar::PatternSearchBar(PatternDataType kind, int tabId, QWidget* parent)
    : QWidget(parent), kind_(kind), tabId_(tabId), field_(new QLineEdit(this)) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    field_->setObjectName(QStringLiteral("patternSearchField"));
    field_->setFixedHeight(32);
    field_->setClearButtonEnabled(true);
    widgets::showText(field_, "placeholderText",
                      l10n::uiText(QStringLiteral("Search template name, size")));
    widgets::showText(field_, "accessibleName",
                      l10n::uiText(QStringLiteral("Search template name, size")));
    field_->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid #E5E6EB; border-radius: 6px; padding: 0 4px;"
                       " font-size: 12px; background: white; }"
                       "QLineEdit:focus { border-color: #00B378; }"));
    // A leading action, so the magnifier moves to the right with right-to-left text.
    searchIcon_ = field_->addAction(QIcon(), QLineEdit::LeadingPosition);
    searchIcon_->setObjectName(QStringLiteral("searchIcon"));
    // A click on the magnifier searches as Enter does; its words name it (only its icon shows).
    widgets::showText(searchIcon_, "text", l10n::uiText(QStringLiteral("Search")));
    widgets::showText(searchIcon_, "toolTip", l10n::uiText(QStringLiteral("Search")));
    connect(searchIcon_, &QAction::triggered, this, [this] { submit(field_->text()); });
    refreshSearchIcon();
    h->addWidget(field_, 1);
    // The field is a QLineEdit of its own, so the bar learns of clicks in it through this filter.
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::returnPressed, this, [this] { submit(field_->text()); });
    connect(field_, &QLineEdit::textChanged, this, &PatternSearchBar::onTextChanged);
    // Brings back the keyword of this list and tab. onTextChanged is already connected, but it
    // ignores text that isn't blank, so restoring starts no new search.
    field_->setText(PatternSearchState::keywordOf(kind_, tabId_));
}

PatternSearchBar::~PatternSearchBar() = default;

void PatternSearchBar::refreshSearchIcon() {
    // Drawn twice the size for sharp 2x screens; the handle points to the end side.
    const qreal ratio = 2;
    QPixmap pm(QSize(16, 16) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Flips x to 16 - x: the handle from (10, 10) to (14, 14) then runs from (6, 10) to (2, 14).
    if (isRightToLeft()) {
        p.translate(16, 0);
        p.scale(-1, 1);
    }
    p.setPen(QPen(QColor(0x86, 0x90, 0x9C), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(2, 2, 9, 9));
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
    p.end();
    searchIcon_->setIcon(QIcon(pm));
}

void PatternSearchBar::changeEvent(QEvent* event) {
    // The icon is a fixed picture, so it has to be redrawn when the direction flips. The null test
    // covers a change that comes before the action exists.
    if (event->type() == QEvent::LayoutDirectionChange && searchIcon_) refreshSearchIcon();
    QWidget::changeEvent(event);
}

// From this call on, the field mirrors the keyword of the shared cloud list, tab 0, on each
// revision of the search state. The comparison leaves the field alone when it already holds that
// text, which would otherwise lose the cursor position.
void PatternSearchBar::followSharedKeyword() {
    connect(&PatternSearchState::instance(), &PatternSearchState::revisionChanged, this, [this] {
        const QString k = PatternSearchState::keywordOf(PatternDataType::listCloudShare, 0);
        if (!k.isEmpty() && field_->text() != k) field_->setText(k);
        if (k.isEmpty() && !field_->text().isEmpty()) field_->clear();
    });
}

void PatternSearchBar::submit(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        widgets::AppToast::warning(l10n::translate(QStringLiteral("Please enter search content")));
        return;
    }
    // An open panel does the history and keyword work itself and then closes, so the bar must not
    // do it a second time.
    if (PatternSearchPanel::activePanel()) {
        PatternSearchPanel::submit(t);
        return;
    }
    // Saving isn't waited for here: the task runs on by itself and the search starts at once.
    auto adding = PatternSearchHistory::add(t);
    Q_UNUSED(adding);
    PatternSearchState::setKeyword(kind_, tabId_, t);
}

// Text of spaces counts as empty. Without the test of the stored keyword, clearing a field that
// has no search running would still write to the search state.
void PatternSearchBar::onTextChanged(const QString& text) {
    // Emptying the field ends the search at once; typing alone never searches.
    if (text.trimmed().isEmpty() && !PatternSearchState::keywordOf(kind_, tabId_).isEmpty())
        PatternSearchState::setKeyword(kind_, tabId_, QString());
}

// The release is passed on, so the field handles the click as usual besides opening the panel.
bool PatternSearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::MouseButtonRelease &&
        !PatternSearchPanel::activePanel()) {
        PatternSearchPanel::show(field_, kind_);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qm::library

#include "moc_pattern_search_panel.cpp"
