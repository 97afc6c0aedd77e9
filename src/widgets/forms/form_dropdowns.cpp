/*
 * Two drop-downs for forms: a styled combo box over a list of titles, and a field whose face and
 * popover come from builder functions. The combo box passes the user's pick to its callback
 * through report(). In the custom field, clicks, keys and the popover's own content all go through
 * a PopoverController, which forwards to its owner's showPopover and hidePopover. The popover is
 * built at the first show, then kept and placed anew each time it opens.
 */
#include "widgets/forms/form_dropdowns.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/app_theme.h"
#include "widgets/asset_gen_image.h"
#include "widgets/helpers/key_stop.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/style/painting.h"
#include "widgets/style/ui_tokens.h"

namespace qm::widgets {

FormDropdownSelector::FormDropdownSelector(QStringList itemTitles, std::optional<int> value,
                                           std::function<void(int)> onChanged, UiText placeholder,
                                           StyledItemBuilder itemBuilder, QWidget* parent)
    : QComboBox(parent), onChanged_(std::move(onChanged)) {
    auto* model = new QStandardItemModel(this);
    for (int i = 0; i < itemTitles.size(); ++i) {
        auto* entry = new QStandardItem(itemTitles[i]);
        QFont f = AppTheme::textStyle(TextRole::titleSmall).font();
        entry->setFont(f);
        // Runs after the default font is set, so the builder can override it for single entries.
        if (itemBuilder) itemBuilder(i, *entry);
        model->appendRow(entry);
    }
    setModel(model);
    showText(this, "placeholderText", placeholder);
    // A missing or out-of-range value becomes -1, which shows the placeholder. It has to come
    // after setModel, which may itself make the first entry current.
    setCurrentIndex(value && *value >= 0 && *value < itemTitles.size() ? *value : -1);
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The keyboard's place shows as the accent's outline.
    setStyleSheet(QStringLiteral("QComboBox { background: #F5F5F5; border: 1px solid #F5F5F5;"
                                 " border-radius: 4px; padding: 0 7px; color: #1A1A1A;"
                                 " font-size: 12px; }"
                                 "QComboBox:focus { border-color: %1; }"
                                 "QComboBox::drop-down { border: none; width: 24px; }"
                                 "QComboBox QAbstractItemView { background: #FFFFFF; border: none;"
                                 " outline: none; selection-background-color: #E1FAEB;"
                                 " selection-color: #1A1A1A; }")
                      .arg(Ui::color(Ui::kAccent).name()));
    // activated comes from the user's choice only, so setCurrentIndex from code does not reach the
    // callback. Picking the entry that is already current does report again.
    connect(this, &QComboBox::activated, this, [this](int index) { report(index); });
}

// An index outside the list is reported as 0, so the callback gets a valid position: with three
// entries 2 stays 2, while -1 and 3 become 0. An empty list reports nothing.
void FormDropdownSelector::report(int index) {
    if (!onChanged_ || count() == 0) return;
    onChanged_(index >= 0 && index < count() ? index : 0);
}

// Without an owner, as after the field's destructor has begun, show and hide do nothing and
// isShowing() is false.
void PopoverController::show() {
    if (owner_) owner_->showPopover();
}
void PopoverController::hide() {
    if (owner_) owner_->hidePopover();
}
void PopoverController::toggle() {
    if (isShowing())
        hide();
    else
        show();
}
// Asks the widget itself rather than a stored flag, because Qt closes a popup on an outside click
// without going through hide().
bool PopoverController::isShowing() const {
    return owner_ && owner_->popover_ && owner_->popover_->isVisible();
}

FormCustomDropdown::FormCustomDropdown(std::function<QWidget*()> buttonBuilder,
                                       std::function<QWidget*(PopoverController&)> popoverBuilder,
                                       QWidget* parent)
    : QFrame(parent), popoverBuilder_(std::move(popoverBuilder)) {
    // Set before a builder can run, so a controller handed to popover content already has its
    // field.
    controller_.owner_ = this;
    setMinimumHeight(32);
    setCursor(Qt::PointingHandCursor);
    KeyStop::install(this, [this] { controller_.toggle(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    if (buttonBuilder)
        if (QWidget* content = buttonBuilder()) {
            // Clicks pass through the content, and through the arrow below, to the field, whose
            // mouseReleaseEvent toggles the popover. A control inside the content therefore gets
            // no mouse input. The builder may return null, which leaves just the arrow.
            content->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(content, 1);
        }
    auto* arrow = new QLabel(this);
    QPixmap pm = Assets::expandArrow.render({.width = 12, .height = 12, .smooth = true});
    // The picture is flipped by hand, since a layout mirrors positions but not pixmaps.
    if (layoutDirection() == Qt::RightToLeft && !pm.isNull())
        pm = QPixmap::fromImage(pm.toImage().mirrored(true, false));
    arrow->setPixmap(pm);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(arrow);
}

FormCustomDropdown::~FormCustomDropdown() {
    controller_.owner_ = nullptr;
    if (popover_) popover_->deleteLater();
}

// Builds the popover if there is none yet, sizes it, finds a place on the screen and shows it. The
// content builder runs only when the frame is made, so content that must change between openings
// has to update itself.
void FormCustomDropdown::showPopover() {
    if (!popover_) {
        auto* frame = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
        frame->setObjectName(QStringLiteral("customDropdownPopover"));
        // The selector names this one frame, so the border and background do not spread to the
        // content inside.
        frame->setStyleSheet(
            QStringLiteral("#customDropdownPopover { background: #FFFFFF; border: 1px solid "
                           "#E6E6E6; border-radius: 4px; }"));
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        if (popoverBuilder_)
            if (QWidget* content = popoverBuilder_(controller_)) layout->addWidget(content);
        popover_ = frame;
    }
    // Done at every opening, since the content may have changed size, and before the size is read
    // for the placement below.
    popover_->adjustSize();
    // Below the field, pulled back inside the screen: a popover wider than the room to the
    // screen's edge was cut off there.
    const QSize size = popover_->size();
    // Under the field's start edge: its right edge in right-to-left layouts.
    QPoint at = layoutDirection() == Qt::RightToLeft
                    ? mapToGlobal(QPoint(width() - size.width(), height() + 4))
                    : mapToGlobal(QPoint(0, height() + 4));
    if (const QScreen* s = screen()) {
        QRect area = s->availableGeometry();
        // Sideways inside the field's window too, where it fits: a popover wider than the
        // field ran past a side panel's window edge.
        const QRect win = area.intersected(window()->geometry());
        // Only the sideways limits narrow to the window; the vertical ones stay those of the
        // screen. A popover wider than the window part keeps the whole screen width.
        if (win.width() >= size.width()) area.setLeft(win.left()), area.setRight(win.right());
        // With an area from 0 to 1000, a popover 300 wide at x = 800 would end at 1100 and is
        // moved to 700. The max keeps the left edge visible when the popover is wider than the
        // area.
        if (at.x() + size.width() > area.x() + area.width())
            at.setX(std::max(area.x(), area.x() + area.width() - size.width()));
        if (at.x() < area.x()) at.setX(area.x());
        if (at.y() + size.height() > area.y() + area.height()) {
            // Tries the place above the field with the same gap of 4: a popover 200 high starts at
            // -204 and ends at -4. If that passes the top of the screen, it is pushed up from
            // below just far enough to fit and may cover the field.
            const int above = mapToGlobal(QPoint(0, -4 - size.height())).y();
            at.setY(above >= area.y()
                        ? above
                        : std::max(area.y(), area.y() + area.height() - size.height()));
        }
    }
    popover_->move(at);
    popover_->show();
}

// Hides without deleting, so the content keeps its state for the next opening.
void FormCustomDropdown::hidePopover() {
    if (popover_) popover_->hide();
}

void FormCustomDropdown::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(roundedPath(box, Corners::all(4)), Ui::color(Ui::kFill));
    p.setPen(QPen(Ui::color(Ui::kBorder), 1));
    p.drawPath(roundedPath(box, Corners::all(4)));
    if (hasFocus()) paintFocusRing(p, QRectF(rect()), 4);
}

void FormCustomDropdown::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Space and Enter come through its key stop; Alt+Down opens as in Qt's own drop-downs.
    if (key == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
        if (!event->isAutoRepeat()) controller_.toggle();
        return;
    }
    QFrame::keyPressEvent(event);
}

// Acts on release inside the field, so dragging off it before letting go cancels the click.
void FormCustomDropdown::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        controller_.toggle();
}

}  // namespace qm::widgets

#include "moc_form_dropdowns.cpp"
