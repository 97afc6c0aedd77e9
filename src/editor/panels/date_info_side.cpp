/*
 * Builds the panel where a user edits an element's date item: live or fixed time, the two formats,
 * the date and time themselves and an offset in seconds. The constructor reads the item once, lays
 * out the rows and keeps two factories for the date and time choosers. Edits to these values leave
 * as partial changes through PanelEditor::upDateDrawDate. While the item is live, a timer listener
 * calls tick(), which uses the same factories to swap in choosers for the current moment; the
 * destructor takes the listener off again.
 */
#include "editor/panels/date_info_side.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "core/settings/date_timer_service.h"
#include "editor/panels/item_info_base_side.h"
#include "element_model/items/display_texts.h"
#include "l10n/translate_keys.h"
#include "widgets/forms/form_dropdowns.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/forms/form_selectors.h"
#include "widgets/forms/switch_row.h"
#include "widgets/helpers/aware_views.h"
#include "widgets/helpers/shown_texts.h"

namespace qm::panels {

using l10n::translate;
using l10n::uiText;

// Works on the absolute value and writes the sign once in front, so no part carries a minus of its
// own. With untranslated units, 5400 gives "+1h30min" and -45 gives "-0min".
QString dateOffsetText(std::int64_t seconds) {
    const std::int64_t a = std::llabs(seconds);
    QString s = seconds < 0 ? QStringLiteral("-") : QStringLiteral("+");
    const std::int64_t days = a / 86400;
    // Each remainder first drops the larger units: for 93780, 93780 % 86400 is 7380, which holds 2
    // whole hours, and 93780 % 3600 is 180, which makes 3 minutes.
    const std::int64_t hours = (a % 86400) / 3600;
    const std::int64_t minutes = (a % 3600) / 60;
    if (days > 0) s += QString::number(days) + translate(QStringLiteral("d"));
    if (hours > 0) s += QString::number(hours) + translate(QStringLiteral("h"));
    s += QString::number(minutes) + translate(QStringLiteral("min"));
    return s;
}

// Takes the total apart, replaces one part and adds everything up again. With 93785 (1 day, 2
// hours, 3 minutes, 5 seconds), setting the hour to 5 gives 86400 + 18000 + 180 + 5 = 104585.
// Nothing is clamped here: an hour of 24 or more would simply spill into the days.
std::int64_t DateTimeOffsetSelector::withPart(std::int64_t s, Part part, std::int64_t value) {
    std::int64_t day = s / 86400;
    std::int64_t hour = (s % 86400) / 3600;
    std::int64_t minute = (s % 3600) / 60;
    switch (part) {
        case Part::day:
            day = value;
            break;
        case Part::hour:
            hour = value;
            break;
        case Part::minute:
            minute = value;
            break;
    }
    return day * 86400 + hour * 3600 + minute * 60 + s % 60;
}

// Expects a total of zero or more, since a negative one would split into negative field values;
// the caller handles the sign. The callbacks compute from the total passed in here, so showing or
// editing a different total takes a new selector.
DateTimeOffsetSelector::DateTimeOffsetSelector(std::int64_t s,
                                               std::function<void(std::int64_t)> onChanged,
                                               QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    struct F {
        const char* title;
        const char* name;
        Part part;
        int max;
        std::int64_t value;
    };
    // The limits of 23 and 59 are what keep an edited hour or minute from carrying into the next
    // larger part in withPart().
    const F fields[] = {{"Day", "offsetDay", Part::day, 99, s / 86400},
                        {"Hour", "offsetHour", Part::hour, 23, (s % 86400) / 3600},
                        {"Minute", "offsetMinute", Part::minute, 59, (s % 3600) / 60}};
    for (const F& f : fields) {
        // The callback copies the part because f refers to an array that ends with this
        // constructor, while the callback runs later.
        auto* w = ItemInfoBaseSide::buildNumberField(
            translate(QString::fromLatin1(f.title)), {0, double(f.max), 1, 0}, double(f.value),
            [s, part = f.part, onChanged](double v) {
                if (onChanged) onChanged(withPart(s, part, std::int64_t(v)));
            },
            this);
        w->setObjectName(QString::fromLatin1(f.name));
        row->addWidget(w, 1);
    }
}

// Without a date item the panel uses defaults: not live, yyyy-MM-dd and HH:mm:ss, the current
// moment, both choosers shown and an offset of 0. live_ must be set before the rows are built,
// because the switch, the starting values and the factories all read it.
DateInfoSide::DateInfoSide(const model::DrawAttributeItem& e, TextInfoCallbacks cbs,
                           PanelEditor* editor, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dateInfoSide"));
    // The callbacks check this guarded pointer, so an edit made after the editor is destroyed does
    // nothing.
    QPointer<PanelEditor> ed(editor);
    const std::optional<model::KELDateItem> date = e.dateItem;
    live_ = date && date->isRealTime;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(
        ItemInfoBaseSide::buildTitleWithPadding(translate(QStringLiteral("Time")), this));
    col->addWidget(ItemInfoBaseSide::divider(this));
    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(24);
    col->addLayout(body);

    auto* liveRow = new widgets::SwitchRow(
        translate(QStringLiteral("Real time")), live_,
        [ed](bool on) {
            if (!ed) return;
            // Switching on names only isRealTime and leaves the date and time out of the change.
            // Switching off sends the flag and both halves together, in one update.
            model::KELDateItem::Changes c;
            c.isRealTime = on;
            if (!on) {
                // The label keeps showing the moment at which it stopped.
                const DateTime now = DateTime::fromQDateTime(QDateTime::currentDateTime());
                // One reading serves both halves, so the date and the time cannot end up on
                // different sides of midnight.
                c.ymdDateTime = now;
                c.hmsDateTime = now;
            }
            ed->upDateDrawDate(c);
        },
        24, this);
    liveRow->setObjectName(QStringLiteral("realTimeSwitch"));
    body->addWidget(liveRow);

    // Formats.
    const QStringList ymdList = widgets::CustomPickerItem::ymdFormatList();
    const QStringList& hmsList = widgets::CustomPickerItem::hmsFormatList();
    const QString ymdFormat = date ? date->ymdFormat : QStringLiteral("yyyy-MM-dd");
    const QString hmsFormat = date ? date->hmsFormat : QStringLiteral("HH:mm:ss");
    auto* formats = new QWidget(this);
    auto* fRow = new QHBoxLayout(formats);
    fRow->setContentsMargins(0, 0, 0, 0);
    fRow->setSpacing(16);
    // A stored format that is not in the list leaves the dropdown without a selection. The
    // callback owns a copy of the list and checks the index against it before use.
    auto* ymdBox = new widgets::FormDropdownSelector(
        ymdList,
        ymdList.indexOf(ymdFormat) >= 0 ? std::optional<int>(int(ymdList.indexOf(ymdFormat)))
                                        : std::optional<int>(),
        [ed, ymdList](int i) {
            if (ed && i >= 0 && i < ymdList.size()) ed->upDateDrawDate({.ymdFormat = ymdList[i]});
        },
        {}, {}, formats);
    ymdBox->setObjectName(QStringLiteral("ymdFormat"));
    auto* hmsBox = new widgets::FormDropdownSelector(
        hmsList,
        hmsList.indexOf(hmsFormat) >= 0 ? std::optional<int>(int(hmsList.indexOf(hmsFormat)))
                                        : std::optional<int>(),
        [ed, hmsList](int i) {
            if (ed && i >= 0 && i < hmsList.size()) ed->upDateDrawDate({.hmsFormat = hmsList[i]});
        },
        {}, {}, formats);
    hmsBox->setObjectName(QStringLiteral("hmsFormat"));
    fRow->addWidget(
        new widgets::FormItemContainer(
            {.title = translate(QStringLiteral("YMD Format")), .child = ymdBox}, formats),
        1);
    fRow->addWidget(
        new widgets::FormItemContainer(
            {.title = translate(QStringLiteral("HMS Format")), .child = hmsBox}, formats),
        1);
    body->addWidget(formats);

    // A live panel starts from the current moment and passes over the stored date and time. The
    // clock is read once, so both choosers begin at the same instant.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime ymdValue = live_ ? now : (date ? date->ymdDateTime.toQDateTime() : now);
    const QDateTime hmsValue = live_ ? now : (date ? date->hmsDateTime.toQDateTime() : now);
    // Kept as a factory because tick() needs a new chooser for each new moment. The format is
    // captured by value, as the local it comes from is gone by then.
    makeYmd_ = [this, ed, ymdFormat](const QDateTime& value) -> QWidget* {
        auto* sel = new widgets::FormDateSelector(
            value,
            [ymdFormat](const QDateTime& d) {
                return model::ZNDateTime::znFormatDate(DateTime::fromQDateTime(d), ymdFormat);
            },
            [ed](const QDateTime& d) {
                if (ed) ed->upDateDrawDate({.ymdDateTime = DateTime::fromQDateTime(d)});
            },
            !live_, this);
        sel->setObjectName(QStringLiteral("ymdSelector"));
        // A live chooser is for display only: the next tick would replace it, along with anything
        // picked in it.
        sel->setEnabled(!live_);
        return sel;
    };
    // This chooser shows the time as HH:mm:ss whatever hmsFormat the item has; here that format
    // only sets the selection in the dropdown.
    makeHms_ = [this, ed](const QDateTime& value) -> QWidget* {
        auto* sel = new widgets::FormTimeSelector(
            value,
            [ed](const QDateTime& t) {
                if (ed) ed->upDateDrawDate({.hmsDateTime = DateTime::fromQDateTime(t)});
            },
            !live_, QStringLiteral("HH:mm:ss"), this);
        sel->setObjectName(QStringLiteral("hmsSelector"));
        sel->setEnabled(!live_);
        return sel;
    };
    // A half that is not shown gets no chooser. Its pointer stays null, and tick() passes over it.
    if (!date || date->showYmd) {
        ymd_ = makeYmd_(ymdValue);
        body->addWidget(new widgets::FormItemContainer(
            {.title = translate(QStringLiteral("YMD")), .child = ymd_}, this));
    }
    if (!date || date->showHms) {
        hms_ = makeHms_(hmsValue);
        body->addWidget(hms_);
    }

    // Offset.
    const std::int64_t offset = date ? date->timeOffset : 0;
    // Sign and size are edited apart: the two buttons pick a sign and keep the size, the fields
    // change the size and the sign is put back. For -5400 the fields show 1 hour and 30 minutes,
    // and setting the minutes to 0 sends -3600.
    const std::int64_t absOffset = std::llabs(offset);
    const bool negative = offset < 0;
    auto* offsetHead = new QWidget(this);
    auto* oRow = new QHBoxLayout(offsetHead);
    oRow->setContentsMargins(0, 0, 0, 0);
    auto* offsetLabel = widgets::newLabel(
        uiText(QStringLiteral("Time Offset")) + QStringLiteral(":") + dateOffsetText(offset),
        offsetHead);
    offsetLabel->setObjectName(QStringLiteral("offsetText"));
    oRow->addWidget(offsetLabel, 1);
    for (int tab = 0; tab < 2; ++tab) {
        auto* b = new QToolButton(offsetHead);
        b->setObjectName(tab == 0 ? QStringLiteral("offsetNegative")
                                  : QStringLiteral("offsetPositive"));
        b->setText(tab == 0 ? QStringLiteral("−") : QStringLiteral("+"));
        widgets::setI18nToolTip(b,
                                tab == 0 ? QStringLiteral("Decrease") : QStringLiteral("Increase"));
        b->setCheckable(true);
        // An offset of 0 counts as positive, so "+" is the marked button.
        b->setChecked((tab == 0) == negative);
        b->setFixedSize(50, 24);
        connect(b, &QToolButton::clicked, this, [ed, tab, absOffset] {
            if (ed) ed->upDateDrawDate({.timeOffset = tab == 0 ? -absOffset : absOffset});
        });
        oRow->addWidget(b);
    }
    body->addWidget(offsetHead);
    body->addWidget(new DateTimeOffsetSelector(
        absOffset,
        [ed, negative](std::int64_t total) {
            if (ed) ed->upDateDrawDate({.timeOffset = negative ? -total : total});
        },
        this));

    col->addWidget(ItemInfoBaseSide::divider(this));
    auto* style = new QVBoxLayout();
    style->setContentsMargins(16, 12, 16, 12);
    style->setSpacing(16);
    style->addWidget(itemInfoSideGroupTitle(translate(QStringLiteral("Style")), this));
    TextInfoSide::buildFontStyleWidgets(style, e, cbs, editor, this);
    col->addLayout(style);

    // Registered last, so the choosers and both factories are in place before tick() can run.
    if (live_) core::DateTimerService::addListener(this, [this] { tick(); });
}

// The listener holds a bare pointer to this panel, so it must not stay registered once the panel
// is gone. The call is made for fixed panels too, which never added one.
DateInfoSide::~DateInfoSide() {
    core::DateTimerService::removeListener(this);
}

void DateInfoSide::tick() {
    // While live the choosers show the present moment, replaced in place every second.
    const QDateTime now = QDateTime::currentDateTime();
    // Takes the member by reference, so that the next tick replaces the chooser made by this one.
    const auto swap = [now](QWidget*& w, const std::function<QWidget*(const QDateTime&)>& make) {
        if (!w || !w->parentWidget() || !w->parentWidget()->layout()) return;
        // The factory parents the chooser to the panel; the next step moves it under the parent of
        // the one it replaces.
        QWidget* fresh = make(now);
        fresh->setParent(w->parentWidget());
        // The search covers nested layouts, which hms_ relies on: it sits in a layout inside the
        // panel's main one. The old layout item is handed back to the caller, hence the delete;
        // the old widget itself is not freed by this.
        if (auto* item = w->parentWidget()->layout()->replaceWidget(w, fresh)) delete item;
        w->deleteLater();
        w = fresh;
    };
    swap(ymd_, makeYmd_);
    swap(hms_, makeHms_);
}

}  // namespace qm::panels

#include "moc_date_info_side.cpp"
