// A window that shows every shared control in its states, for looking at: not a test and not
// part of the program. --screenshot FILE saves the window and quits; --page overlays shows a
// dialog, a toast and an open context menu with a sub-menu; buttons, forms and views show the
// controls.
#include <QApplication>
#include <QCommandLineParser>
#include <QEnterEvent>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/async/pending.h"
#include "widgets/app_navigator.h"
#include "widgets/app_theme.h"
#include "widgets/buttons/app_button.h"
#include "widgets/buttons/app_radio_button.h"
#include "widgets/buttons/app_text_button.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_choices.h"
#include "widgets/forms/form_dropdowns.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/forms/form_number_range_field.h"
#include "widgets/forms/form_selectors.h"
#include "widgets/forms/form_text_field.h"
#include "widgets/forms/switch_row.h"
#include "widgets/helpers/size_unit_ext.h"
#include "widgets/helpers/small_views.h"
#include "widgets/loaders/default_error_tip_widget.h"
#include "widgets/loaders/loader_views.h"
#include "widgets/loaders/refreshable_future_builder.h"
#include "widgets/menus/app_context_menu.h"
#include "widgets/navigation/page_indicator.h"
#include "widgets/navigation/reverse_axis_scroll.h"
#include "widgets/navigation/side_tab_view.h"
#include "widgets/navigator.h"

using namespace qm::widgets;

namespace {

// Fakes the pointer entering a control, so that several can look hovered at once while the real
// cursor stays where it is. The position (2, 2) lies just inside the widget, and the global
// position is worked out from where the widget is now, so call this after the window is laid out
// and shown. sendEvent delivers before it returns, which is why the event can live on the stack.
void hover(QWidget* w) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(w, &e);
}
// Puts a control in its pressed state. The enter event goes first, as it would with a real mouse,
// and no release follows, so the control is left held down. A release here would end the pressed
// look and could run the button's action.
void hold(QWidget* w) {
    hover(w);
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

QLabel* caption(const QString& text) {
    auto* l = new QLabel(text);
    QFont f = AppTheme::font();
    // A pixel size keeps the caption the same height whatever the screen's DPI, which a point size
    // would not.
    f.setPixelSize(11);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: #999999;"));
    return l;
}

// A titled group of controls with a caption under each.
class Section : public QWidget {
public:
    // Builds the white card: the title on top, then the grid that add() and addWide() fill. The
    // layouts make the section the parent of what is put in them, so callers need not delete the
    // controls.
    explicit Section(const QString& title) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 12);
        column->setSpacing(8);
        auto* t = new QLabel(title);
        QFont f = AppTheme::font();
        f.setPixelSize(14);
        f.setBold(true);
        t->setFont(f);
        column->addWidget(t);
        grid_ = new QGridLayout;
        grid_->setHorizontalSpacing(14);
        grid_->setVerticalSpacing(4);
        column->addLayout(grid_);
        // The stretch takes any spare height, so the title and the grid stay together at the top
        // when the page makes the card taller than it needs to be.
        column->addStretch(1);
        // A plain QWidget subclass does not paint a style sheet background without this attribute.
        // The selector below goes by object name, so the white fill and the rounded corners stay
        // on the card and do not spread to the controls inside it.
        setAttribute(Qt::WA_StyledBackground);
        setObjectName(QStringLiteral("section"));
        setStyleSheet(QStringLiteral("#section { background: #FFFFFF; border-radius: 8px; }"));
    }
    // Adds a control with its caption below, in the next cell of a row of the given width.
    template <class W>
    W* add(W* w, const QString& text, int columns = 4) {
        // Each control takes two grid rows, its own and the caption's, hence the doubling. With
        // five columns and n_ at 7, 7 / 5 is 1 and 7 % 5 is 2, so the control goes to row 2,
        // column 2 and its caption to row 3. The position comes from the count alone, so
        // neighbouring calls in a section must pass the same column count, or two controls can
        // land in one cell. The count must not be zero.
        const int r = (n_ / columns) * 2, c = n_ % columns;
        grid_->addWidget(w, r, c, Qt::AlignLeft | Qt::AlignVCenter);
        grid_->addWidget(caption(text), r + 1, c, Qt::AlignLeft | Qt::AlignTop);
        ++n_;
        // Returning the control with its own type lets a caller add it and store it in a list in
        // one expression.
        return w;
    }
    // Gives a control a whole line across four grid columns, with the caption below across the
    // same four. It counts in lines of four cells whatever width the calls to add() used.
    template <class W>
    W* addWide(W* w, const QString& text) {
        // Rounds up to the next line that starts empty in fours: with n_ at 9, 12 / 4 is 3 and the
        // row is 6. Nine controls added in threes fill rows 0 to 5, so row 6 is the first free
        // one. With n_ at 8 the line is 2 and no line is skipped.
        const int r = ((n_ + 3) / 4) * 2;
        grid_->addWidget(w, r, 0, 1, 4);
        grid_->addWidget(caption(text), r + 1, 0, 1, 4);
        // Moves the count past the whole line, as if all four cells were used: from row 6 it
        // becomes (3 + 1) * 4 = 16. A second wide control straight after it then gets row 8, just
        // below the caption.
        n_ = (r / 2 + 1) * 4;
        return w;
    }

private:
    // Belongs to the column layout once addLayout() has taken it, so the section does not delete
    // it.
    QGridLayout* grid_;
    // The number of cells used so far, counting those that a wide control covers or skips. It sets
    // the place of the next control and does not go down, so controls cannot be taken out and
    // their cells used again.
    int n_ = 0;
};

// Fixes the width so that a control keeps it whatever its column's width is. The result is a plain
// QWidget, so a caller that needs the control's own methods later must keep its pointer before
// calling this.
QWidget* sized(QWidget* w, int width) {
    w->setFixedWidth(width);
    return w;
}

// Shows the button kinds in rows of five. Buttons that should look pressed or hovered are only
// noted in the two lists here; main() sends them their events once the window is on screen. The
// lists do not own the buttons.
QWidget* buttonsSection(std::vector<QWidget*>& held, std::vector<QWidget*>& hovered) {
    auto* s = new Section(QStringLiteral("Buttons"));
    auto* p1 = AppButton::primary([] {}, QStringLiteral("Confirm"), {.size = AppButtonSize::min});
    s->add(p1, QStringLiteral("primary"), 5);
    auto* p2 = AppButton::primary([] {}, QStringLiteral("Confirm"), {.size = AppButtonSize::min});
    hovered.push_back(s->add(p2, QStringLiteral("primary hovered"), 5));
    auto* p3 = AppButton::primary([] {}, QStringLiteral("Confirm"), {.size = AppButtonSize::min});
    held.push_back(s->add(p3, QStringLiteral("primary pressed"), 5));
    s->add(AppButton::primary([] {}, QStringLiteral("Confirm"),
                              {.enabled = false, .size = AppButtonSize::min}),
           QStringLiteral("primary disabled"), 5);
    s->add(AppButton::primary([] {}, QStringLiteral("Print"),
                              {.icon = Assets::successTip, .size = AppButtonSize::min}),
           QStringLiteral("primary with picture"), 5);
    s->add(sized(AppButton::grey([] {}, QStringLiteral("Cancel")), 110), QStringLiteral("grey"), 5);
    hovered.push_back(s->add(sized(AppButton::grey([] {}, QStringLiteral("Cancel")), 110),
                             QStringLiteral("grey hovered"), 5));
    s->add(sized(AppButton::danger([] {}, QStringLiteral("Delete")), 110), QStringLiteral("danger"),
           5);
    held.push_back(s->add(sized(AppButton::danger([] {}, QStringLiteral("Delete")), 110),
                          QStringLiteral("danger pressed"), 5));
    s->add(sized(AppButton::danger([] {}, QStringLiteral("Delete"), {.enabled = false}), 110),
           QStringLiteral("danger disabled"), 5);
    s->add(AppButton::darkIconButton(Assets::closeDialog, [] {},
                                     {.hoverIcon = Assets::closeDialogHover}),
           QStringLiteral("dark icon"), 5);
    hovered.push_back(s->add(AppButton::darkIconButton(Assets::closeDialog, [] {},
                                                       {.hoverIcon = Assets::closeDialogHover}),
                             QStringLiteral("dark icon hovered"), 5));
    held.push_back(s->add(AppButton::darkIconButton(Assets::closeDialog, [] {},
                                                    {.hoverIcon = Assets::closeDialogHover}),
                          QStringLiteral("dark icon pressed"), 5));
    hovered.push_back(s->add(
        AppButton::lightIconButton(Assets::dialogPop, [] {}, {.hoverIcon = Assets::dialogPopHover}),
        QStringLiteral("light icon hovered"), 5));
    s->add(AppButton::lightIconButton(Assets::dialogPop, nullptr),
           QStringLiteral("light icon, no action"), 5);
    s->add(AppButton::textBlack([] {}, QStringLiteral("Sign in")), QStringLiteral("text black"), 5);
    s->add(AppButton::textGrey([] {}, QStringLiteral("Forgot password?")),
           QStringLiteral("text grey"), 5);
    s->add(AppButton::textGreen([] {}, QStringLiteral("Register")), QStringLiteral("text green"),
           5);
    hovered.push_back(s->add(AppButton::textGreen([] {}, QStringLiteral("Register")),
                             QStringLiteral("text hovered"), 5));
    // The three radio buttons share one cell and one caption, so they sit in a small row of their
    // own. Only the middle one goes into the hovered list, not the row, because the enter event
    // must reach the button itself.
    auto* radios = new QWidget;
    auto* rr = new QHBoxLayout(radios);
    rr->setContentsMargins(0, 0, 0, 0);
    rr->addWidget(AppButton::radio([] {}, false));
    auto* rh = AppButton::radio([] {}, false);
    hovered.push_back(rh);
    rr->addWidget(rh);
    rr->addWidget(AppButton::radio([] {}, true));
    s->add(radios, QStringLiteral("radio: off, hovered, on"), 5);
    s->add(PButton::primary([] {}, QMargins(24, 0, 24, 0), QStringLiteral("Connect")),
           QStringLiteral("PButton primary"), 5);
    s->add(PButton::primaryWithBorder(QStringLiteral("Disconnect")),
           QStringLiteral("PButton with border"), 5);
    s->add(sized(PButton::grey([] {}, QStringLiteral("Later")), 120),
           QStringLiteral("PButton grey"), 5);
    s->add(PButton::text([] {}, QStringLiteral("View agreement")), QStringLiteral("PButton text"),
           5);
    return s;
}

// Shows the text and number fields in rows of three and hands back, through focusTarget, the
// editor that should get the keyboard focus. As with the hovered list, nothing happens to it until
// the window is shown.
QWidget* fieldsSection(QWidget*& focusTarget, std::vector<QWidget*>& hovered) {
    auto* s = new Section(QStringLiteral("Text and number fields"));
    s->add(sized(new AppTextField({.hintText = QStringLiteral("Search templates")}), 200),
           QStringLiteral("text field, hint"), 3);
    auto* hov = new AppTextField({.initialText = QStringLiteral("Hovered")});
    hovered.push_back(s->add(sized(hov, 200), QStringLiteral("hovered"), 3));
    // The field is kept in a variable of its own type because editor() has to be called on it, and
    // sized() would give back only a QWidget.
    auto* focused =
        new AppTextField({.initialText = QStringLiteral("Focused text"), .showClearButton = true});
    focusTarget = focused->editor();
    s->add(sized(focused, 200), QStringLiteral("focused, clear button"), 3);
    s->add(
        sized(new AppTextField({.initialText = QStringLiteral("Disabled"), .enabled = false}), 200),
        QStringLiteral("disabled"), 3);
    s->add(
        sized(new AppTextField({.initialText = QStringLiteral("secret"), .isPassword = true}), 200),
        QStringLiteral("password, eye toggle"), 3);
    s->add(sized(new FormTextField(
                     {.hintText = QStringLiteral("Label name"), .showClearButton = true}),
                 200),
           QStringLiteral("form text field"), 3);
    s->add(sized(new FormNumberField({.decimals = 1,
                                      .max = QStringLiteral("200"),
                                      .min = QStringLiteral("1"),
                                      .step = 0.1,
                                      .initNumber = 12.5}),
                 140),
           QStringLiteral("number 12.5, step 0.1"), 3);
    // The starting number equals the maximum of 999, which puts the field at its upper limit from
    // the start.
    s->add(sized(new FormNumberField({.decimals = 0,
                                      .max = QStringLiteral("999"),
                                      .min = QStringLiteral("1"),
                                      .initNumber = 999}),
                 140),
           QStringLiteral("number at max: plus off"), 3);
    s->add(sized(new FormNumberField({.decimals = 0,
                                      .max = QStringLiteral("9"),
                                      .min = QStringLiteral("0"),
                                      .initNumber = 3,
                                      .enabled = false}),
                 140),
           QStringLiteral("number disabled"), 3);
    // The ninth control above has just filled the third row of three, so this wide one starts on a
    // fresh line at grid row 6.
    s->addWide(
        new FormItemContainerWithTwoTitles(QStringLiteral("Start page"), QStringLiteral("End page"),
                                           new FormNumberRangeField({.initialValues = {2, 8}})),
        QStringLiteral("range pair under two titles"));
    return s;
}

QWidget* choicesSection(std::vector<QWidget*>& hovered) {
    auto* s = new Section(QStringLiteral("Rows, choices, switches"));
    auto* badge = new QLabel;
    // A radius of 3 on a 6 by 6 square is half its side, which makes the badge a round dot.
    badge->setFixedSize(6, 6);
    badge->setStyleSheet(QStringLiteral("background: #FF4D4D; border-radius: 3px;"));
    s->add(sized(new FormItemContainer(
                     {.title = QStringLiteral("Label name"),
                      .child = new FormTextField({.text = QStringLiteral("Label 1")}),
                      .required = true,
                      .subTitle = QStringLiteral("(max 30)"),
                      .badge = badge}),
                 220),
           QStringLiteral("form row: badge, sub-title, required"), 3);
    s->add(sized(formSwitch(QStringLiteral("Print by collate"), true, [](bool) {}), 220),
           QStringLiteral("form switch"), 3);
    s->add(sized(themeSwitchRow(QStringLiteral("Show grid"), false, [](bool) {}), 220),
           QStringLiteral("theme switch row, off"), 3);
    // The callbacks are left empty, as in the rest of the gallery, where controls are there to be
    // looked at. The numbers after the titles are 1, 2 and 3, each followed by the same 1, so the
    // pair is equal only in the first button.
    s->add(formRadioGroup({new FormRadio(QStringLiteral("Gap"), 1, 1, {}),
                           new FormRadio(QStringLiteral("Continuous"), 2, 1, {}),
                           new FormRadio(QStringLiteral("Black mark"), 3, 1, {})}),
           QStringLiteral("radio group"), 3);
    auto* selects = new QWidget;
    auto* sr = new QHBoxLayout(selects);
    sr->setContentsMargins(0, 0, 0, 0);
    // One pair of pictures serves all three buttons, so the only differences to be seen between
    // them come from their state.
    const FormSelectButton::Icons bold{.icon = Assets::renameInactivated,
                                       .activeIcon = Assets::renameActivated};
    sr->addWidget(new FormSelectButton(
        false, [] {}, bold));
    auto* hb = new FormSelectButton(
        false, [] {}, bold);
    hovered.push_back(hb);
    sr->addWidget(hb);
    sr->addWidget(new FormSelectButton(
        true, [] {}, bold));
    s->add(selects, QStringLiteral("select button: normal, hover, active"), 3);
    // The picture for the active state comes first in each entry here, while the MenuItem calls in
    // viewsSection() take the inactive one first. The index counts from zero, so 1 is the second
    // tab.
    s->add(sized(new FormTabsSelector({{Assets::copyActivated, Assets::copyInactivated, {}},
                                       {Assets::renameActivated, Assets::renameInactivated, {}},
                                       {Assets::deleteActivated, Assets::deleteInactivated, {}}},
                                      1, {}, 28),
                 150),
           QStringLiteral("tabs selector, second"), 3);
    auto* switches = new QWidget;
    auto* sw = new QHBoxLayout(switches);
    sw->setContentsMargins(0, 0, 0, 0);
    sw->addWidget(new AdaptiveSwitch({.value = true, .height = 28}));
    sw->addWidget(new AdaptiveSwitch({.value = false, .height = 28}));
    sw->addWidget(
        new AdaptiveSwitch({.value = true, .height = 24, .style = AdaptiveSwitchStyle::standard}));
    sw->addWidget(
        new AdaptiveSwitch({.value = true, .height = 24, .style = AdaptiveSwitchStyle::box}));
    s->add(switches, QStringLiteral("switch on, off, standard, box"), 3);
    s->add(sized(new FormDropdownSelector(CustomPickerItem::ymdFormatList(), 4, {}), 180),
           QStringLiteral("drop-down, chosen"), 3);
    s->add(sized(new FormDropdownSelector(CustomPickerItem::hmsFormatList(), std::nullopt, {},
                                          QStringLiteral("Choose a time format")),
                 180),
           QStringLiteral("drop-down, placeholder"), 3);
    s->add(sized(new FormCustomDropdown(
                     [] { return new QLabel(QStringLiteral("Noto Sans")); },
                     [](PopoverController&) { return new QLabel(QStringLiteral("fonts")); }),
                 180),
           QStringLiteral("custom drop-down"), 3);
    auto* thumb = new QLabel;
    // Draws a slider by hand, since only the thumb's painting is on show. The track runs from x =
    // 10 to 190, and its 4 pixels from y = 18 have their middle at y = 20. The green part is 110
    // wide and so ends at x = 120, which is where the thumb is centred.
    QPixmap pm(200, 40);
    pm.fill(Qt::white);
    {
        // The painter lives in a block of its own so that it has finished with the pixmap before
        // the label takes it.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRectF(10, 18, 180, 4), QColor(0xE6, 0xE6, 0xE6));
        p.fillRect(QRectF(10, 18, 110, 4), QColor(0x00, 0xCC, 0x55));
        CommonSliderThumbShape::paint(p, QPointF(120, 20));
    }
    thumb->setPixmap(pm);
    s->add(thumb, QStringLiteral("slider thumb"), 3);
    return s;
}

QWidget* selectorsSection() {
    auto* s = new Section(QStringLiteral("Date, time and file selectors"));
    // A fixed moment keeps the pictures the same from run to run. An hour past noon is needed to
    // tell the two clocks apart: 15 stays 15 on a 24-hour clock and becomes 3 on a 12-hour one.
    const QDateTime t(QDate(2026, 3, 14), QTime(15, 20, 5));
    s->add(sized(new FormDateSelector(
                     t, [](const QDateTime& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); },
                     {}),
                 160),
           QStringLiteral("date"), 2);
    s->add(sized(new FormTimeSelector(t, {}, true, QStringLiteral("hh:mm")), 260),
           QStringLiteral("time hh:mm (15:20 shows 3)"), 2);
    s->addWide(sized(new FormTimeSelector(t, {}), 420), QStringLiteral("time HH:mm:ss"));
    auto* plus = new QLabel(QStringLiteral("+  Please Select Label Background"));
    plus->setStyleSheet(QStringLiteral("color: #B3B3B3; font-size: 12px;"));
    // Both the path and the bytes are absent, so this selector has only the given label to show.
    // The two below set one of them each: first a path, then 1536 bytes with no name.
    s->add(sized(new FormFileSelector(std::nullopt, std::nullopt, {}, {}, plus), 200),
           QStringLiteral("file: placeholder"), 2);
    s->add(sized(new FormFileSelector(
                     QStringLiteral("/home/me/background.png"), std::nullopt, {}, [] {}, nullptr),
                 200),
           QStringLiteral("file: name"), 2);
    s->add(sized(new FormFileSelector(
                     std::nullopt, QByteArray(1536, 'x'), {}, [] {}, nullptr),
                 200),
           QStringLiteral("file: bytes only"), 2);
    return s;
}

QWidget* navigationSection() {
    auto* s = new Section(QStringLiteral("Side tabs, pager, scrolling, sizes"));
    std::vector<QWidget*> pages;
    for (const char* text : {"System fonts", "Uploaded fonts", "Cloud fonts", "Missing"})
        pages.push_back(new QLabel(QString::fromLatin1(text)));
    // Titles and pages are matched by position, so both lists must have the same length, four
    // here. Indexes count from zero: 1 starts on the uploaded fonts, and key 3 in the two colour
    // maps gives the last tab, Missing, its own colours.
    auto* tabs = new SideTabView(
        {.titles = {QStringLiteral("System"), QStringLiteral("Uploaded"),
                    QStringLiteral("Cloud fonts with a long name"), QStringLiteral("Missing")},
         .tabPages = pages,
         .initialIndex = 1,
         .pagePadding = QMargins(12, 12, 12, 12),
         .selectedBackgrounds = {{3, 0xFFFAF0D2}},
         .selectedTextColors = {{3, 0xFFD89716}}});
    tabs->setFixedSize(300, 130);
    s->add(tabs, QStringLiteral("side tabs, second selected"), 2);
    auto* chips = new QWidget;
    auto* cr = new QHBoxLayout(chips);
    cr->setContentsMargins(0, 0, 0, 0);
    // Each size gives two chips, one in millimetres and one in inches, so the seven sizes make
    // fourteen. The last is the exact case: 25.4 mm is one inch.
    for (QSizeF size : {QSizeF(50, 30), QSizeF(40, 30), QSizeF(60, 40), QSizeF(100, 150),
                        QSizeF(70, 50), QSizeF(30, 20), QSizeF(25.4, 25.4)}) {
        cr->addWidget(
            PButton::grey([] {}, SizeUnitExt::unitStr(size, qm::core::SupportedUnit::mm)));
        cr->addWidget(
            PButton::grey([] {}, SizeUnitExt::unitStr(size, qm::core::SupportedUnit::inch)));
    }
    // Gives the row its natural size before it is handed over. The scroller is then fixed at 420
    // pixels, so a wider row has something to scroll.
    chips->adjustSize();
    auto* scroll = new ReverseAxisScroll(chips);
    scroll->setFixedWidth(420);
    s->add(scroll, QStringLiteral("sizes in a wheel-scrolled row (mm, inch)"), 2);
    s->addWide(new PageIndicator(5, 10, {}), QStringLiteral("pager: page 5 of 10"));
    s->addWide(new PageIndicator(1, 4, {}), QStringLiteral("pager: page 1 of 4"));
    return s;
}

QWidget* viewsSection() {
    auto* s = new Section(QStringLiteral("Toasts, loaders and small views"));
    s->add(new AppToastContent(AppToastKind::success, QStringLiteral("Save Successful")),
           QStringLiteral("toast success"), 3);
    s->add(new AppToastContent(AppToastKind::warning, QStringLiteral("Please input your email")),
           QStringLiteral("toast warning"), 3);
    s->add(new AppToastContent(AppToastKind::error, QStringLiteral("Network error")),
           QStringLiteral("toast error"), 3);
    auto* empty = new EmptyWidget;
    empty->setFixedSize(220, 150);
    s->add(empty, QStringLiteral("empty view"), 3);
    auto* error = new DefaultErrorTipWidget(
        QStringLiteral("Server Error"), [] {}, std::nullopt, false);
    error->setFixedSize(220, 90);
    s->add(error, QStringLiteral("error tip with retry"), 3);
    // A loader with cached data and a load that never ends: the refreshing pill.
    static qm::Pending<QStringList> never;
    RefreshableFutureBuilder<QStringList>::Config c;
    // Waits on the static value declared above, which nothing here completes, so the load stays
    // unfinished. The value has to be static: the coroutine is still waiting on it after this
    // function has returned, when a local would be gone.
    c.fetch = []() -> QCoro::Task<QStringList> { co_return co_await never; };
    // Finishes at once with two entries, so the loader has something to show while the fetch is
    // still pending.
    c.cacheLoader = []() -> QCoro::Task<std::optional<QStringList>> {
        co_return QStringList{QStringLiteral("Template A"), QStringLiteral("Template B")};
    };
    c.builder = [](const QStringList& items) {
        auto* l = new QLabel(items.join(QLatin1Char('\n')));
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("background: #F5F5F5; font-size: 14px;"));
        return l;
    };
    auto* loader = new RefreshableFutureBuilder<QStringList>(c);
    loader->setFixedSize(260, 150);
    s->add(loader, QStringLiteral("loader: cached data, refreshing"), 3);
    // The text must stay longer than two lines at the width of 220 set below, or there would be
    // nothing to fold.
    auto* expandable = new ExpandableText(QStringLiteral(
        "A long description of this label template that needs more than two lines at this "
        "width, so it folds and offers an arrow to unfold the rest."));
    expandable->setFixedWidth(220);
    s->add(expandable, QStringLiteral("expandable text, folded"), 3);
    auto* logoRow = new QWidget;
    auto* lr = new QVBoxLayout(logoRow);
    lr->addWidget(new LogoWidget(false));
    // The year is passed as a fixed number, so the footer does not change with the calendar.
    lr->addWidget(icpCopyrightWidget(2026));
    s->add(logoRow, QStringLiteral("logo and footer"), 3);
    auto* tools = new QWidget;
    auto* tr = new QVBoxLayout(tools);
    tr->setContentsMargins(0, 0, 0, 0);
    tr->addWidget(new MenuItem(
        Assets::copyInactivated, Assets::copyActivated, [] {}, true, false));
    tr->addWidget(new MenuItem(
        Assets::renameInactivated, Assets::renameActivated, [] {}, false, true));
    auto* row = new QWidget;
    auto* rh = new QHBoxLayout(row);
    rh->addWidget(new MenuContainer(tools));
    // The tile's picture from a file beside the gallery, as the cache would hand it over.
    static QTemporaryDir pictures;
    // QTemporaryDir deletes its folder when it is destroyed. Being static, it keeps the picture on
    // disk until the program ends, long after this function has returned and the tile may still
    // read it.
    const QString tick = pictures.filePath(QStringLiteral("tick.svg"));
    {
        // The block closes the file, and so writes out what is buffered, before the path is given
        // to the tile. If the file cannot be opened nothing is written, and the path then names a
        // file that does not exist.
        QFile f(tick);
        if (f.open(QIODevice::WriteOnly))
            f.write(
                "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
                "<circle cx='20' cy='20' r='16' fill='#00CC55'/>"
                "<path d='M12 20 l6 6 l10 -12' stroke='white' stroke-width='3' "
                "fill='none'/></svg>");
    }
    // The loader ignores the address it is given and returns the local path, so it needs no
    // network; names ending in "invalid" are reserved and do not resolve. The coroutine reads tick
    // from the lambda object, not from a copy of its own, so putting a wait before that read would
    // make it depend on how long the tile keeps the lambda.
    rh->addWidget(new MaterialPreviewWidget(
        QStringLiteral("https://example.invalid/tick.svg"), [] {},
        [tick](QString) -> QCoro::Task<std::optional<QString>> { co_return tick; }));
    rh->addWidget(new RotatingWidget(
        Assets::morePage.render({.width = 18, .height = 18, .smooth = true}), false));
    s->add(row, QStringLiteral("tool panel, material tile, spinner"), 3);
    return s;
}

// The controls come on three pages, each tall enough for its sections' natural sizes.
QWidget* controlsPage(const QString& name, QWidget*& focusTarget, std::vector<QWidget*>& held,
                      std::vector<QWidget*>& hovered) {
    auto* page = new QWidget;
    // The name ties the grey background to the page alone; a rule without a selector would reach
    // the sections and controls as well.
    page->setObjectName(QStringLiteral("galleryPage"));
    page->setStyleSheet(QStringLiteral("#galleryPage { background: #EEF0EF; }"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    // Only the exact names "buttons" and "forms" are tested, so "views" and any misspelt name both
    // end in the last branch. The focus target and the held list are filled by the "buttons" page
    // alone; on the others they stay null and empty.
    if (name == QLatin1String("buttons")) {
        column->addWidget(buttonsSection(held, hovered));
        column->addWidget(fieldsSection(focusTarget, hovered));
    } else if (name == QLatin1String("forms")) {
        column->addWidget(choicesSection(hovered));
        column->addWidget(selectorsSection());
    } else {
        column->addWidget(navigationSection());
        column->addWidget(viewsSection());
    }
    column->addStretch(1);
    return page;
}

}  // namespace

// Builds one page, shows it, and leaves the rest to timers that run once exec() has started the
// event loop: fake hover, press and focus at 50 ms, the dialog and toast about 150 ms after that,
// and the picture at 700 ms. The timer functions use main()'s variables by reference, which works
// because those variables live until exec() returns.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The theme is applied before the first control is made, so that controls which read it while
    // being built already find it in place.
    AppTheme::apply(app);
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("screenshot"), QStringLiteral("Save the window"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("page"), QStringLiteral("buttons, forms, views or overlays"),
                      QStringLiteral("name"), QStringLiteral("buttons")});
    // On an unknown option or a missing value, process() prints a message and ends the program, so
    // the code below sees only arguments that parsed.
    parser.process(app);

    // Declared after the application object, so it is destroyed before it, as Qt requires of
    // widgets.
    Navigator navigator;
    navigator.setWindowTitle(QStringLiteral("Shared controls"));
    navigator.resize(1600, 1000);
    // The window is attached before any page is built, so code that looks it up through the global
    // key finds it from the start.
    AppNavigator::globalNavigatorKey().attach(&navigator);
    QWidget* focusTarget = nullptr;
    std::vector<QWidget*> held, hovered;
    const bool overlays = parser.value(QStringLiteral("page")) == QLatin1String("overlays");
    // Stays null on the control pages; the timer below touches it only under the same overlays
    // test that creates it.
    AppContextMenu* menu = nullptr;
    if (!overlays) {
        navigator.setHome(
            controlsPage(parser.value(QStringLiteral("page")), focusTarget, held, hovered));
    } else {
        auto* home = new QWidget;
        home->setStyleSheet(QStringLiteral("background: #EEF0EF;"));
        auto language = std::make_shared<AppContextMenuItemModel>();
        language->title = QStringLiteral("Language");
        // A function that makes a new tick label on each call, not a finished label, since the
        // entry model holds data and its widgets are made when the menu needs them.
        auto check = [] {
            auto* l = new QLabel(QStringLiteral("✓"));
            l->setStyleSheet(QStringLiteral("color: #00CC55;"));
            return l;
        };
        // The names are read as UTF-8 because "Français" has a letter outside ASCII. The entries
        // become children of the Language model, which is what gives it a sub-menu, and only
        // English gets the tick.
        for (const char* name : {"English", "Deutsch", "Français"}) {
            auto item = std::make_shared<AppContextMenuItemModel>();
            item->title = QString::fromUtf8(name);
            if (QString::fromUtf8(name) == QLatin1String("English")) item->trailing = check;
            language->children.push_back(item);
        }
        auto unit = std::make_shared<AppContextMenuItemModel>();
        unit->title = QStringLiteral("Unit");
        auto locked = std::make_shared<AppContextMenuItemModel>();
        locked->title = QStringLiteral("Disabled entry");
        locked->disabled = true;
        // The order of the entries matters to the timer below, which picks one by number. Counting
        // from zero and including the divider, copy is 0, rename 1, the divider 2 and Language 3.
        menu = new AppContextMenu(
            {.items = {PatternContextMenuItems::copy({}), PatternContextMenuItems::rename({}),
                       AppContextMenuItemModel::divider(), language, unit, locked,
                       PatternContextMenuItems::deleteItem({})},
             .builder =
                 [](AppContextMenuController& c) {
                     // The button keeps a reference to the menu's controller, not a copy, so the
                     // controller must live at least as long as the button.
                     return AppButton::primary([&c] { c.toggle(); }, QStringLiteral("Settings ▾"),
                                               {.size = AppButtonSize::min});
                 }},
            home);
        // The home widget has no layout, so the menu's place is set by hand.
        menu->move(40, 40);
        navigator.setHome(home);
    }
    navigator.show();

    // The delay lets the window be shown and laid out first, so that the fake events carry true
    // positions. Sent before show(), they would go to controls that do not yet have their final
    // geometry.
    QTimer::singleShot(50, [&] {
        for (QWidget* w : hovered) hover(w);
        for (QWidget* w : held) hold(w);
        if (focusTarget) {
            // A widget shows keyboard focus only while its window is the active one, so the window
            // is activated first.
            navigator.activateWindow();
            focusTarget->setFocus();
        }
        if (overlays) {
            // The menu is opened before its root panel is asked for, because the next lines work
            // on the entries of that open panel.
            menu->controller().show();
            MenuPanel* root = menu->rootPanel();
            // Entry 3 is Language, the one with children. The panel is told that the entry was
            // entered, and its widget then gets the enter event too, as with a real pointer.
            // Adding or removing an entry above Language means changing both numbers.
            root->entryEntered(3);
            hover(root->entryWidget(3));
            QTimer::singleShot(150, [&navigator] {
                // A dialog and a toast beside the open menu.
                QCoro::Task<std::optional<QString>> input = PDialog::showInputDialog(
                    &navigator, QStringLiteral("Rename template"),
                    {.dialogHeight = 240,
                     .dialogMessage = QStringLiteral("Enter a new name for this template."),
                     .hintText = QStringLiteral("Template name"),
                     .initContent = QStringLiteral("Shipping label 100×150")});
                // The task would give the typed name, but nothing here waits for it; the dialog is
                // only there to be seen.
                Q_UNUSED(input);
                AppToast::warning(QStringLiteral("Please Input Template Name"));
            });
        }
    });
    const QString shot = parser.value(QStringLiteral("screenshot"));
    // Without the option the value is empty, no timer is set, and the window stays open to be
    // tried by hand.
    if (!shot.isEmpty()) {
        // This timer starts with the 50 ms one, so the dialog and toast, opened at about 200 ms,
        // have some 500 ms to appear and settle. If the delays above grow, this one must grow with
        // them.
        QTimer::singleShot(700, [&] {
            // grab() renders the window and its child widgets, not the screen, so an overlay gets
            // into the picture only if it is drawn inside this window. The file's suffix chooses
            // the image format.
            navigator.window()->grab().save(shot);
            app.quit();
        });
    }
    return app.exec();
}
