/*
 * Shows a fixed login tip and a management bar with the font count, and between them one
 * exchangeable widget, list_. rebuildList picks that widget from loading_ and fonts_: a progress
 * bar, an empty view or a scrolling column of rows. reload sets this state, draws once before and
 * once after waiting for the list, and uses generation_ to drop overtaken answers. It is started
 * by showing the panel, by a font change while the panel is visible, and by openManageDialog. The
 * coroutines hold a QPointer to the panel, because it can be deleted while they wait.
 */
#include "editor/panels/font_upload_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include "canvas_kit/dashed_border.h"
#include "editor/panels/font_manage_dialog.h"
#include "editor/panels/font_name_item_widget.h"
#include "fonts/font_notifiers.h"
#include "l10n/translate_keys.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/loaders/loader_views.h"
#include "widgets/style/ui_tokens.h"

namespace qm::panels {

using l10n::translate;
using l10n::uiText;

namespace {

// The management entry: a dashed bar that runs its action when pressed.
class ManageEntry : public QWidget {
public:
    ManageEntry(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        canvas::DashedBorder::all({widgets::Ui::color(widgets::Ui::kBorderHover), 1}, 4)
            .paint(p, QRectF(rect()), canvas::BoxShape::rectangle, 4);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The release must be inside the bar, so pressing, dragging off and letting go cancels the
        // action. An unset action is ignored.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

// Returned without a parent; rebuildList puts it into listBox_, which makes the panel its owner.
QWidget* centredProgress() {
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    auto* bar = new QProgressBar(box);
    bar->setObjectName(QStringLiteral("fontsLoading"));
    // Equal minimum and maximum turn the bar into a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(80);
    l->addStretch(1);
    l->addWidget(bar, 0, Qt::AlignCenter);
    l->addStretch(1);
    return box;
}

}  // namespace

FontUploadPanel::FontUploadPanel(FontChooserInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("fontUploadPanel"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(8, 8, 8, 8);
    tip_ = widgets::newLabel(uiText(QStringLiteral("Log in to use uploaded fonts")), this);
    tip_->setObjectName(QStringLiteral("fontLoginTip"));
    tip_->setStyleSheet(QStringLiteral("color: #00CC55; font-size: 11px;"));
    box->addWidget(tip_);
    listBox_ = new QVBoxLayout;
    listBox_->setContentsMargins(0, 0, 0, 0);
    box->addLayout(listBox_, 1);

    // The dropped task does not stop the dialog: a QCoro coroutine starts at once and runs on
    // without its handle.
    manageEntry_ = new ManageEntry(
        [this] {
            auto t = openManageDialog();
            Q_UNUSED(t);
        },
        this);
    manageEntry_->setObjectName(QStringLiteral("fontManageEntry"));
    auto* row = new QHBoxLayout(manageEntry_);
    row->setContentsMargins(12, 0, 12, 0);
    row->addWidget(widgets::newLabel(uiText(QStringLiteral("Font Management")), manageEntry_));
    row->addStretch(1);
    count_ = new QLabel(manageEntry_);
    count_->setObjectName(QStringLiteral("fontCount"));
    row->addWidget(count_);
    row->addWidget(new QLabel(QStringLiteral("/%1").arg(fonts::kUploadFontLimit), manageEntry_));
    row->addWidget(new QLabel(QStringLiteral("›"), manageEntry_));
    box->addWidget(manageEntry_);

    // A hidden panel skips the change, so it costs no request while nobody sees the list.
    listener_ = connect(&fonts::FontNotifiers::instance(), &fonts::FontNotifiers::fontChanged, this,
                        [this] {
                            if (!isVisible()) return;
                            auto t = reload();
                            Q_UNUSED(t);
                        });
    // loading_ starts as true, so this first build shows the progress bar until a reload has
    // finished.
    rebuildList();
}

FontUploadPanel::~FontUploadPanel() {
    // Cut here, before the members are destroyed, so that no font change reaches a half-destroyed
    // panel.
    disconnect(listener_);
}

// One selected text that uses the font's file is enough. If none does, the current path decides,
// also when the selected texts name other files. A font without a path never matches the current
// path.
bool FontUploadPanel::isSelectedByFontRef(const core::FontNameItemData& font,
                                          const model::DrawList& selection,
                                          const std::optional<QString>& currentFontPath) {
    for (const auto& e : selection) {
        if (e.textItem && e.textItem->fontRef && e.textItem->fontRef->fileName == font.fontPath)
            return true;
    }
    return !font.fontPath.isEmpty() && currentFontPath && font.fontPath == *currentFontPath;
}

// Empty while the progress bar or the empty view stands in for the list. The pointers belong to
// the present list_, so don't keep them past the next rebuildList.
QList<FontNameItemWidget*> FontUploadPanel::rows() const {
    return list_ ? list_->findChildren<FontNameItemWidget*>() : QList<FontNameItemWidget*>{};
}

void FontUploadPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadAfterFirstShow(this, firstShown_, [this] {
        auto t = reload();
        Q_UNUSED(t);
    });
}

QCoro::Task<void> FontUploadPanel::reload() {
    QPointer<FontUploadPanel> self(this);
    // Each call takes the next number. If call 1 is still waiting when call 2 starts, generation_
    // is 2, so the answer to call 1 is dropped and only call 2 fills fonts_, clears loading_ and
    // emits reloaded.
    const int generation = ++generation_;
    loading_ = true;
    // Shows the progress bar during the wait. fonts_ still holds the old list, so the count stays
    // as it was.
    rebuildList();
    FontRows fonts = co_await listUploadedOrNone();
    // The pointer has to be tested first, since reading generation_ needs a living panel.
    if (!self || self->generation_ != generation) co_return;
    fonts_ = std::move(fonts);
    loading_ = false;
    rebuildList();
    emit reloaded();
}

// Brings tip, count and list in line with the present state. Call it after any change to fonts_ or
// loading_; nothing else redraws them.
void FontUploadPanel::rebuildList() {
    auto& env = FontChooserEnv::current();
    // An environment without an isLoggedIn function counts as logged out, so the tip shows.
    tip_->setVisible(!(env.isLoggedIn && env.isLoggedIn()));
    const int n = int(fonts_.size());
    count_->setText(QString::number(n));
    // Green while another font fits, red from the limit on: one below kUploadFontLimit is green,
    // exactly the limit is red.
    count_->setStyleSheet(n < fonts::kUploadFontLimit ? QStringLiteral("color: #00CC55;")
                                                      : QStringLiteral("color: #FF4D4D;"));
    if (list_) {
        listBox_->removeWidget(list_);
        // Deletion waits for the event loop, so a handler of an old row that led to this rebuild
        // can still return. Each branch below sets list_ anew, so it never keeps the old pointer.
        list_->deleteLater();
    }
    // Tested before emptiness; otherwise the first load, with fonts_ still empty, would show the
    // empty view.
    if (loading_) {
        list_ = centredProgress();
    } else if (fonts_.empty()) {
        list_ = new widgets::EmptyWidget;
    } else {
        auto* area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        auto* column = new QWidget;
        auto* box = new QVBoxLayout(column);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        // Asked once per rebuild, so all rows are marked against the same selection.
        const model::DrawList selection =
            inputs_.selection ? inputs_.selection() : model::DrawList{};
        for (const auto& font : fonts_) {
            FontNameItemConfig c;
            c.item = font;
            c.isSelected = isSelectedByFontRef(font, selection, inputs_.currentFontPath);
            // The row gets its own copies of callback and font, so it depends neither on the panel
            // nor on fonts_, which a reload replaces.
            auto onChanged = inputs_.onFontChanged;
            c.onPressed = [onChanged, font] {
                if (onChanged) onChanged(font);
            };
            c.checkDownloaded = [font]() -> QCoro::Task<bool> {
                // The captured font is read before the first suspension; after resuming, the
                // coroutine uses only its own local, even if the closure is gone by then.
                auto checking = FontChooserEnv::current().isFontDownloaded(font);
                co_return co_await std::move(checking);
            };
            c.download = [font](FontProgress p) -> QCoro::Task<bool> {
                auto downloading = FontChooserEnv::current().downloadFont(font, std::move(p));
                co_return co_await std::move(downloading);
            };
            c.isUploadFont = true;
            box->addWidget(new FontNameItemWidget(std::move(c), column));
        }
        // Takes the spare height, so a few rows stay at the top.
        box->addStretch(1);
        // Set only after the column has its layout, as QScrollArea requires; the area then owns
        // the column.
        area->setWidget(column);
        list_ = area;
    }
    listBox_->addWidget(list_);
}

QCoro::Task<void> FontUploadPanel::openManageDialog() {
    QPointer<FontUploadPanel> self(this);
    auto& env = FontChooserEnv::current();
    // A logged-out user gets the login dialog first. The list is reloaded even if the login was
    // cancelled, and the login is then asked for again: only a logged-in user reaches the
    // management dialog.
    if (!(env.isLoggedIn && env.isLoggedIn())) {
        if (env.showLoginDialog) co_await env.showLoginDialog(this);
        // The panel may have gone during the wait, so this test follows each co_await before a
        // member is used again.
        if (!self) co_return;
        co_await reload();
        if (!self || !(env.isLoggedIn && env.isLoggedIn())) co_return;
    }
    co_await FontManageDialog::show(this);
    if (!self) co_return;
    // Runs however the dialog was left, since fonts may have been changed in it.
    co_await reload();
}

}  // namespace qm::panels

#include "moc_font_upload_panel.cpp"
