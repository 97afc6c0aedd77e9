/*
 * Shows a column of tabs beside a stack of pages and keeps the two on the same index. The view
 * owns the selection in current_; a tab item only paints its state and calls back into
 * selectTab(), which updates the highlight, then the page, then tells the owner. A new
 * configuration rebuilds the tabs and refills the stack, reusing page widgets that appear in it
 * again.
 */
#include "widgets/navigation/side_tab_view.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include "widgets/app_theme.h"
#include "widgets/style/painting.h"
#include "widgets/style/ui_tokens.h"

namespace qm::widgets {

namespace {
QFont tabFont() {
    QFont f = AppTheme::font();
    f.setPixelSize(12);
    return f;
}
constexpr int kColumnWidth = 100;
}  // namespace

SideTabView::SideTabView(SideTabViewConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    tabColumn_ = new QWidget(this);
    tabColumn_->setObjectName(QStringLiteral("sideTabs"));
    tabColumn_->setFixedWidth(kColumnWidth);
    tabColumn_->setStyleSheet(QStringLiteral("#sideTabs { border-right: 1px solid #E6E6E6; }"));
    auto* column = new QVBoxLayout(tabColumn_);
    // The 1 px on the right keeps the tabs off the column's border line.
    column->setContentsMargins(0, 8, 1, 8);
    column->setSpacing(0);
    row->addWidget(tabColumn_);
    auto* pageBox = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(pageBox);
    pageLayout->setContentsMargins(config_.pagePadding);
    pages_ = new QStackedWidget(pageBox);
    pageLayout->addWidget(pages_);
    row->addWidget(pageBox, 1);
    current_ = safeIndex(config_.initialIndex);
    rebuildTabs();
}

// The empty case returns early because clamp needs an upper bound that is not below the lower one,
// and here it would be -1.
int SideTabView::safeIndex(int i) const {
    if (config_.titles.isEmpty()) return 0;
    return std::clamp(i, 0, int(config_.titles.size()) - 1);
}

// With an unchanged number of titles the user's selection survives and the new initialIndex is
// ignored; otherwise the selection starts again from it. The counts are compared before the move
// replaces the old configuration. onTabChanged is not called.
void SideTabView::setConfig(SideTabViewConfig config) {
    const bool sameCount = config.titles.size() == config_.titles.size();
    config_ = std::move(config);
    if (!sameCount) current_ = safeIndex(config_.initialIndex);
    rebuildTabs();
}

SideTabItem* SideTabView::tab(int index) const {
    return index >= 0 && index < int(tabs_.size()) ? tabs_[size_t(index)] : nullptr;
}

// Expects config_ and current_ to be set already, as the items take their selected state from
// them.
void SideTabView::rebuildTabs() {
    auto* column = static_cast<QVBoxLayout*>(tabColumn_->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Deletion is deferred because the owner may set a new configuration from within
            // onTabChanged, while the tapped item is still handling its mouse event.
            w->deleteLater();
        }
        delete item;
    }
    tabs_.clear();
    while (pages_->count() > 0) {
        QWidget* w = pages_->widget(0);
        // removeWidget() takes a page out of the stack without deleting it. Pages that the new
        // configuration lists again are kept and added back below; the others are deleted.
        pages_->removeWidget(w);
        if (std::find(config_.tabPages.begin(), config_.tabPages.end(), w) ==
            config_.tabPages.end())
            w->deleteLater();
    }
    for (int i = 0; i < int(config_.titles.size()); ++i) {
        const auto bg = config_.selectedBackgrounds.find(i);
        const auto fg = config_.selectedTextColors.find(i);
        auto* t = new SideTabItem(
            config_.titles[i], i == current_, [this, i] { selectTab(i); },
            bg == config_.selectedBackgrounds.end() ? std::nullopt : std::optional(bg->second),
            fg == config_.selectedTextColors.end() ? std::nullopt : std::optional(fg->second),
            tabColumn_);
        tabs_.push_back(t);
        column->addWidget(t);
    }
    // Takes up the spare height, so the tabs stay together at the top.
    column->addStretch(1);
    for (QWidget* page : config_.tabPages) pages_->addWidget(page);
    // There may be fewer pages than titles; a tab without a page leaves the stack as it is.
    if (current_ < pages_->count()) pages_->setCurrentIndex(current_);
}

// The index is stored as given, without safeIndex(), so callers must pass a valid one; the tabs
// pass their own position. The callback runs last: it finds the new state in place, and it may
// replace the whole configuration.
void SideTabView::selectTab(int index) {
    if (index == current_) return;
    current_ = index;
    for (size_t i = 0; i < tabs_.size(); ++i) tabs_[i]->setSelected(int(i) == index);
    if (index < pages_->count()) pages_->setCurrentIndex(index);
    if (config_.onTabChanged) config_.onTabChanged(index);
}

SideTabItem::SideTabItem(const UiText& title, bool selected, std::function<void()> onTap,
                         std::optional<QRgb> selectedBackground, std::optional<QRgb> selectedText,
                         QWidget* parent)
    : QWidget(parent),
      selected_(selected),
      onTap_(std::move(onTap)),
      selectedBackground_(selectedBackground),
      selectedText_(selectedText) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTitle(title);
}

void SideTabItem::setTitle(const UiText& title) {
    showText(this, "title", title);
}

void SideTabItem::setShownTitle(const QString& title) {
    title_ = title;
    // The height depends on how the title wraps, so the layout has to ask for sizeHint() again.
    updateGeometry();
    update();
}

void SideTabItem::setSelected(bool selected) {
    selected_ = selected;
    update();
}

// Selection takes precedence over hover. Without a colour of its own, a selected tab gets the
// accent at 8 % opacity; an idle one is fully transparent, and paintEvent() then skips the fill.
QColor SideTabItem::background() const {
    if (selected_) {
        if (selectedBackground_) return Ui::color(*selectedBackground_);
        QColor c = Ui::color(Ui::kAccent);
        c.setAlphaF(0.08f);
        return c;
    }
    return hovered_ ? Ui::color(Ui::kFill) : QColor(Qt::transparent);
}

QColor SideTabItem::textColor() const {
    if (selected_) return Ui::color(selectedText_.value_or(Ui::kAccent));
    return Ui::color(Ui::kText);
}

QSize SideTabItem::sizeHint() const {
    // Up to two lines of 18 px, inside 4 px above and below; at least 28 high.
    const QFontMetrics fm(tabFont());
    const int textWidth = kColumnWidth - 8 - 8;
    const QRect r = fm.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, title_);
    // Rounds the wrapped height up to whole lines and keeps it within 1 to 2. With a font height
    // of 15, text 45 px high counts as 3 lines, is cut to 2 and gives 2 * 18 + 8 = 44; a single
    // line gives 26, raised to 28.
    const int lines = std::min(2, std::max(1, (r.height() + fm.height() - 1) / fm.height()));
    return QSize(kColumnWidth, std::max(28, lines * 18 + 8));
}

void SideTabItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(4, 0, -4, 0);
    const QColor bg = background();
    if (bg.alpha() > 0) p.fillPath(roundedPath(box, Corners::all(2)), bg);
    p.setFont(tabFont());
    p.setPen(textColor());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The 8 px indent goes on the side where reading starts, so it changes sides in right-to-left
    // layouts.
    const QRect text = box.toRect().adjusted(rtl ? 0 : 8, 4, rtl ? -8 : 0, -4);
    const QFontMetrics fm(tabFont());
    QString shown = title_;
    // A title that wraps to more than two lines is shortened to the length of two lines less one
    // average character, which leaves a little room for the space lost at the line break.
    if (fm.boundingRect(text, Qt::TextWordWrap, shown).height() > 2 * fm.height())
        shown = fm.elidedText(shown, Qt::ElideRight, text.width() * 2 - fm.averageCharWidth());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextWordWrap, shown);
}

void SideTabItem::enterEvent(QEnterEvent* e) {
    hovered_ = true;
    update();
    QWidget::enterEvent(e);
}

void SideTabItem::leaveEvent(QEvent* e) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(e);
}

void SideTabItem::mouseReleaseEvent(QMouseEvent* e) {
    // Letting go outside the tab cancels the tap. Tapping the selected tab also calls onTap_, and
    // selectTab() then does nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_)
        onTap_();
}

}  // namespace qm::widgets

#include "moc_side_tab_view.cpp"
