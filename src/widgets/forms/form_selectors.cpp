/*
 * Shows a date, a time or a picture file and reports what the user picks through callbacks,
 * leaving the shown value as it was built. The date box opens a popup calendar, the time selector
 * combines the edited part with the rest of its time, and the file selector runs a picker from
 * mouse, keyboard or accessibility alike. Owners are expected to build a selector anew with the
 * value they were told. The pattern lists at the end supply date and time formats.
 */
#include "widgets/forms/form_selectors.h"

#include <QCalendarWidget>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "canvas_kit/dashed_border.h"
#include "foundation/decimal.h"
#include "l10n/translate_keys.h"
#include "widgets/app_theme.h"
#include "widgets/asset_gen_image.h"
#include "widgets/buttons/accessible_buttons.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/helpers/elided_label.h"
#include "widgets/image_picker_util.h"
#include "widgets/style/ui_tokens.h"

namespace qm::widgets {

// The text is made once, from date_ and not from the moved parameter, so date_ has to stay
// declared before text_. Without a formatter it is the ISO day, such as "2024-03-09".
FormDateSelector::FormDateSelector(QDateTime date,
                                   std::function<QString(const QDateTime&)> formatDate,
                                   std::function<void(const QDateTime&)> onChanged, bool enabled,
                                   QWidget* parent)
    : QWidget(parent),
      date_(std::move(date)),
      text_(formatDate ? formatDate(date_) : date_.date().toString(Qt::ISODate)),
      enabled_(enabled),
      onChanged_(std::move(onChanged)) {
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (enabled_) setCursor(Qt::PointingHandCursor);
}

QString FormDateSelector::shownText() const {
    return text_;
}

void FormDateSelector::openCalendar() {
    if (!enabled_) return;
    if (!calendar_) {
        // Made on the first opening and kept for later ones; as a child of this box it is deleted
        // with it.
        calendar_ = new QCalendarWidget(this);
        calendar_->setWindowFlags(Qt::Popup);
        calendar_->setGridVisible(false);
        connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate day) {
            calendar_->hide();
            picked(day.isValid() ? std::optional(day) : std::nullopt);
        });
    }
    // Set on every opening, as the calendar is reused and may still hold a day picked earlier,
    // while date_ has not changed.
    calendar_->setSelectedDate(date_.date());
    calendar_->setCurrentPage(date_.date().year(), date_.date().month());
    // A popup is a window of its own although it has a parent, so it is placed in screen
    // coordinates, 4 pixels below the box.
    calendar_->move(mapToGlobal(QPoint(0, height() + 4)));
    calendar_->show();
}

void FormDateSelector::picked(std::optional<QDate> day) {
    if (!onChanged_) return;
    // A cleared selection reports the day the owner gave.
    if (!day) {
        onChanged_(date_);
        return;
    }
    // The time of day is carried over: the 12th picked for 2024-03-09 14:30 reports 2024-03-12
    // 14:30.
    onChanged_(QDateTime(*day, date_.time()));
}

void FormDateSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(path, Ui::color(Ui::kFill));
    QFont f = AppTheme::font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(Ui::color(enabled_ ? Ui::kText : Ui::kTextSecondary));
    p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

void FormDateSelector::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged off the box before the release opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openCalendar();
}

FormTimeSelector::FormTimeSelector(QDateTime time, std::function<void(const QDateTime&)> onChanged,
                                   bool enabled, QString format, QWidget* parent)
    : QWidget(parent), time_(std::move(time)), onChanged_(std::move(onChanged)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    // Case matters in these tests: "hh:mm" gives an hour field from 1 to 12, "HH:mm" one from 0 to
    // 23, and an upper-case "MM" would add no minute field.
    const bool twelve = format.contains(QLatin1Char('h'));
    const auto part = [&](const char* title, int min, int max, int shown,
                          std::function<void(double)> changed) {
        auto* field = new FormNumberField({.decimals = 0,
                                           .max = QString::number(max),
                                           .min = QString::number(min),
                                           .step = 1,
                                           .initNumber = double(shown),
                                           .enabled = enabled,
                                           .removeTrailingZeros = false,
                                           .onChanged = std::move(changed),
                                           // Its owners build it anew on every time told.
                                           .keyboardTracking = false});
        row->addWidget(new FormItemContainer(
                           {.title = l10n::translate(QString::fromUtf8(title)), .child = field}),
                       1);
        return field;
    };
    // The hour is the one part that needs converting: withHour() turns the entered number into an
    // hour from 0 to 23 before update() takes it.
    hour_ =
        part("Hour", twelve ? 1 : 0, twelve ? 12 : 23, shownHour(time_, twelve),
             [this, twelve](double v) {
                 update(withHour(time_, int(v), twelve).time().hour(), std::nullopt, std::nullopt);
             });
    if (format.contains(QLatin1Char('m')))
        minute_ = part("Minute", 0, 59, time_.time().minute(),
                       [this](double v) { update(std::nullopt, int(v), std::nullopt); });
    if (format.contains(QLatin1Char('s')))
        second_ = part("Second", 0, 59, time_.time().second(),
                       [this](double v) { update(std::nullopt, std::nullopt, int(v)); });
}

// On the 12-hour clock both midnight and noon show as 12: 0 gives 12, 9 gives 9, 12 gives 12 and
// 15 gives 3.
int FormTimeSelector::shownHour(const QDateTime& time, bool twelveHour) {
    const int h = time.time().hour();
    if (!twelveHour) return h;
    if (h > 12) return h - 12;
    return h == 0 ? 12 : h;
}

// The reverse of shownHour(), with the half of the day taken from the given time. At 14:30 an
// entered 3 gives 15:30 and 12 gives 12:30; at 09:30 a 3 gives 03:30 and 12 gives 00:30.
QDateTime FormTimeSelector::withHour(const QDateTime& time, int entered, bool twelveHour) {
    int hour = entered;
    if (twelveHour) {
        // The half of the day stays.
        if (time.time().hour() >= 12)
            hour = entered == 12 ? 12 : entered + 12;
        else
            hour = entered == 12 ? 0 : entered;
    }
    return QDateTime(time.date(), QTime(hour, time.time().minute(), time.time().second()),
                     time.timeSpec());
}

// Parts passed as none keep their value from time_. The result is only reported and time_ stays,
// so a second edit on the same selector would start from the old time again; the owner has to
// rebuild it with the new one.
void FormTimeSelector::update(std::optional<int> hour, std::optional<int> minute,
                              std::optional<int> second) {
    const QTime t = time_.time();
    const QDateTime next(
        time_.date(),
        QTime(hour.value_or(t.hour()), minute.value_or(t.minute()), second.value_or(t.second())),
        time_.timeSpec());
    if (onChanged_) onChanged_(next);
}

// A file path wins over bytes. From 1000 bytes up the size has no decimals, below that it has two:
// 1234567 bytes show as "1235KB", 512 bytes as "0.51KB".
QString FormFileSelector::fileName(const std::optional<QString>& file,
                                   const std::optional<QByteArray>& bytes) {
    if (file) return QFileInfo(*file).fileName();
    if (!bytes) return QString();
    // Kilobytes of 1000 bytes, exactly, rounded half away from zero.
    const Decimal kb = Decimal::parse(std::to_string(bytes->size()) + "e-3").value_or(Decimal());
    const QString size = QString::fromStdString(kb.toFixed(kb >= Decimal(1) ? 0 : 2));
    return l10n::translate(QStringLiteral("Picture")) + QStringLiteral(" (") + size +
           QStringLiteral("KB)");
}

FormFileSelector::FormFileSelector(std::optional<QString> file, std::optional<QByteArray> bytes,
                                   std::function<void(const QByteArray&, const QString&)> onChanged,
                                   std::function<void()> onClear, QWidget* placeholder,
                                   QWidget* parent)
    : QFrame(parent), onChanged_(std::move(onChanged)) {
    setFixedHeight(32);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Said as a button, by the file's name or the hint it shows.
    setAccessibleRole(this, QAccessible::Button, [this] { pick(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    // With nothing chosen the row holds at most the placeholder, and clear_ stays null, so
    // clearButton() may return null.
    if (!file && !bytes) {
        if (placeholder) {
            // Clicks pass through the placeholder to the selector, which opens the picker.
            placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(placeholder);
        }
        return;
    }
    auto* name = new ElidedLabel(fileName(file, bytes), this);
    name->setObjectName(QStringLiteral("fileName"));
    name->setFont(AppTheme::textStyle(TextRole::titleSmall).font());
    row->addWidget(name, 1);
    auto* clear = new QLabel(this);
    clear->setObjectName(QStringLiteral("clearFile"));
    clear->setPixmap(Assets::clearInput.render({.width = 14, .height = 14, .smooth = true}));
    clear->setFixedSize(14, 14);
    row->addWidget(clear);
    clear_ = clear;
    // The clear picture is its own tap target.
    struct ClearTap : QObject {
        std::function<void()> onClear;
        bool eventFilter(QObject*, QEvent* e) override {
            // Both press and release are consumed here. Otherwise the label would pass them on to
            // the selector, whose mouseReleaseEvent() would open the picker on top of the
            // clearing.
            if (e->type() == QEvent::MouseButtonRelease) {
                if (onClear) onClear();
                return true;
            }
            return e->type() == QEvent::MouseButtonPress;
        }
    };
    auto* tap = new ClearTap;
    // The parent owns the filter, so it lives as long as the label it watches.
    tap->setParent(clear);
    tap->onClear = std::move(onClear);
    clear->installEventFilter(tap);
}

void FormFileSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        // The focus shows as the accent border, solid.
        p.setPen(QPen(Ui::color(Ui::kAccent), 2, Qt::SolidLine, Qt::SquareCap));
        // The pen is 2 wide and centred on its path, so an inset of 1 keeps the whole stroke
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        return;
    }
    canvas::DashedBorder::all({Ui::color(Ui::kBorderHover), 1}, 4)
        .paint(p, QRectF(rect()), canvas::BoxShape::rectangle, 4);
}

void FormFileSelector::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        pick();
        return;
    }
    QFrame::keyPressEvent(event);
}

void FormFileSelector::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    // paintEvent() picks its border by focus, so a change of focus needs a repaint.
    update();
}

void FormFileSelector::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    update();
}

void FormFileSelector::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    pick();
}

// A picker set through setPicker() runs synchronously and replaces the default one; a result of
// none reports nothing. The default picker is awaited in a coroutine, so pick() returns before the
// user has chosen.
void FormFileSelector::pick() {
    if (picker_) {
        if (auto picked = picker_(); picked && onChanged_)
            onChanged_(picked->first, picked->second);
        return;
    }
    // The selector may be deleted while the picker is open, for instance by an owner's rebuild,
    // and the guarded pointer then turns null.
    QPointer<FormFileSelector> self(this);
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures would go with the lambda when pick() returns.
    auto run = [](QPointer<FormFileSelector> self) -> QCoro::Task<void> {
        auto picking = PcImagePickerUtil::pickSingleImage(self.data());
        auto picked = co_await std::move(picking);
        // self has to be tested first, as the members may be gone after the wait.
        if (self && picked && self->onChanged_)
            self->onChanged_(picked->first.fileBytes, picked->second);
    };
    // The task runs on after this handle is destroyed; QCoro does not cancel it.
    QCoro::Task<void> started = run(self);
    Q_UNUSED(started);
}

namespace CustomPickerItem {

QStringList ymdFormatList() {
    return {QStringLiteral("yyyy年MM月dd日"), QStringLiteral("yyyy年MM月"),
            QStringLiteral("MM月dd日"),       QStringLiteral("yyyyMMdd"),
            QStringLiteral("yyyy-MM-dd"),     QStringLiteral("yyyy-MM"),
            QStringLiteral("MM-dd"),          QStringLiteral("yyyy/MM/dd"),
            QStringLiteral("yyyy/MM"),        QStringLiteral("MM/dd"),
            QStringLiteral("MM-dd-yyyy"),     QStringLiteral("dd-MM-yyyy"),
            QStringLiteral("dd/MM/yyyy"),     QStringLiteral("MMM d,yyyy"),
            QStringLiteral("MMMM d,yyyy"),    QStringLiteral("d MMM,yyyy"),
            QStringLiteral("d MMMM,yyyy")};
}

// Built once and returned by reference. The case of the hour letters decides the clock: given to
// FormTimeSelector, "hh:ss" makes an hour field from 1 to 12 and a second field, but no minute
// field.
const QStringList& hmsFormatList() {
    static const QStringList list{QStringLiteral("HH:mm"),   QStringLiteral("hh:mm"),
                                  QStringLiteral("HH:ss"),   QStringLiteral("hh:ss"),
                                  QStringLiteral("mm:ss"),   QStringLiteral("HH:mm:ss"),
                                  QStringLiteral("hh:mm:ss")};
    return list;
}

}  // namespace CustomPickerItem

}  // namespace qm::widgets

#include "moc_form_selectors.cpp"
