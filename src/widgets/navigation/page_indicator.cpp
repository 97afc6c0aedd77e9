/*
 * Turns a page number and a page count into a row of buttons and reports taps through a callback.
 * A tap runs through go(), which filters the target and calls the owner; the shown page stays as
 * it was until the owner answers with setPage(), which throws the row away and builds a new one.
 * The choice of numbers and ellipses is a pure function of the two counts, so it needs no widget.
 * The buttons know nothing of pages: they hold a closure, and an empty one makes them inactive.
 */
#include "widgets/navigation/page_indicator.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "widgets/app_theme.h"
#include "widgets/asset_gen_image.h"
#include "widgets/style/painting.h"
#include "widgets/style/ui_tokens.h"

namespace qm::widgets {

// Pages next to the current one are kept and a longer gap is folded into an ellipsis whose target
// lies about halfway into it. For current 5 of 10 the result is 1, ellipsis to 2, 4, 5, 6,
// ellipsis to 7, 10. The left side folds from page 5 on, the right side once four or more pages
// follow, so an ellipsis stands for at least two hidden pages.
std::vector<PageItem> PageIndicator::items(int current, int pages) {
    std::vector<PageItem> out;
    const auto page = [&](int p) { out.push_back({PageItem::Kind::page, p}); };
    if (current < 5) {
        for (int p = 1; p < current; ++p) page(p);
    } else {
        page(1);
        out.push_back({PageItem::Kind::ellipsis, current / 2});
        page(current - 1);
    }
    page(current);
    if (pages - current >= 4) {
        page(current + 1);
        out.push_back({PageItem::Kind::ellipsis, current + (pages - current) / 2});
        page(pages);
    } else {
        for (int p = current + 1; p <= pages; ++p) page(p);
    }
    return out;
}

PageIndicator::PageIndicator(int current, int pages, std::function<void(int)> onPageChanged,
                             QWidget* parent)
    : QWidget(parent), current_(current), pages_(pages), onPageChanged_(std::move(onPageChanged)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 20, 0, 24);
    row->setSpacing(14);
    rebuild();
}

void PageIndicator::setPage(int current, int pages) {
    current_ = current;
    pages_ = pages;
    rebuild();
}

// Leaves current_ untouched; the highlight moves when the owner calls setPage().
void PageIndicator::go(int page) {
    if (page != current_ && page > 0 && page <= pages_ && onPageChanged_) onPageChanged_(page);
}

void PageIndicator::rebuild() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    // The tapped button may be among these: gone from sight now, deleted after its event.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget, so both are released
        // separately; the stretches have no widget.
        delete item;
    }
    buttons_.clear();
    setVisible(pages_ > 1);
    if (pages_ <= 1) {
        setFixedHeight(0);
        return;
    }
    // Undoes both limits that setFixedHeight(0) set while there was a single page or none.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    const auto add = [&](QString text, QString icon, bool selected, bool active, int target) {
        auto* b = new PageButton(std::move(text), std::move(icon), selected,
                                 active ? std::function<void()>([this, target] { go(target); })
                                        : std::function<void()>(),
                                 this);
        buttons_.push_back(b);
        row->addWidget(b);
    };
    row->addStretch(1);
    add({}, Assets::firstPage.path, false, current_ != 1, 1);
    add({}, Assets::prePage.path, false, current_ >= 2, std::max(current_ - 1, 1));
    for (const PageItem& item : items(current_, pages_)) {
        if (item.kind == PageItem::Kind::ellipsis)
            add({}, Assets::morePage.path, false, true, item.page);
        else
            add(QString::number(item.page), {}, item.page == current_, item.page != current_,
                item.page);
    }
    add({}, Assets::nextPage.path, false, current_ < pages_, std::min(current_ + 1, pages_));
    add({}, Assets::endPage.path, false, current_ != pages_, pages_);
    row->addStretch(1);
}

PageButton::PageButton(QString text, QString iconPath, bool selected, std::function<void()> onTap,
                       QWidget* parent)
    : QWidget(parent),
      text_(std::move(text)),
      icon_(std::move(iconPath)),
      selected_(selected),
      onTap_(std::move(onTap)) {
    setFixedHeight(40);
    setMinimumWidth(40);
    if (onTap_) setCursor(Qt::PointingHandCursor);
}

void PageButton::click() {
    if (onTap_) onTap_();
}

void PageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 1.5 px pen falls on each side of the path, so the 0.75 inset keeps the border
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const QPainterPath path = roundedPath(box, Corners::all(6));
    if (selected_) p.fillPath(path, Ui::color(Ui::kAccent));
    if (pressed_ && onTap_) p.fillPath(path, Ui::color(Ui::kFillSoftHover));
    p.setPen(QPen(Ui::color(Ui::kTextGrey), 1.5));
    p.drawPath(path);
    if (!icon_.isEmpty()) {
        QPixmap pm = AssetGenImage{icon_}.pixmap();
        if (layoutDirection() == Qt::RightToLeft && !pm.isNull())
            pm = QPixmap::fromImage(pm.toImage().mirrored(true, false));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(QRect(rect().center() - QPoint(9, 9), QSize(18, 18)), pm);
    } else {
        QFont f = AppTheme::font();
        f.setPixelSize(16);
        // Scaled down to fit the button.
        const QFontMetrics fm(f);
        // With a 40 px button and a text 48 px wide at size 16, the size becomes 16 * 32 / 48 =
        // 10; it does not go below 8.
        if (fm.horizontalAdvance(text_) > width() - 8)
            f.setPixelSize(
                std::max(8, 16 * (width() - 8) / std::max(1, fm.horizontalAdvance(text_))));
        p.setFont(f);
        p.setPen(Ui::color(selected_ ? Ui::kWhite : Ui::kTextGrey));
        p.drawText(rect(), Qt::AlignCenter, text_);
    }
}

void PageButton::mousePressEvent(QMouseEvent* e) {
    if (!onTap_) return QWidget::mousePressEvent(e);
    pressed_ = true;
    update();
}

void PageButton::mouseReleaseEvent(QMouseEvent* e) {
    if (!onTap_) return QWidget::mouseReleaseEvent(e);
    pressed_ = false;
    update();
    // Letting go outside the button cancels the tap. The callback comes last because it may lead
    // to a rebuild that discards this button.
    if (rect().contains(e->position().toPoint())) onTap_();
}

}  // namespace qm::widgets

#include "moc_page_indicator.cpp"
