#pragma once
// Form controls for values that are no plain numbers or texts: a day through a drop-down
// calendar, a time of day as hour, minute and second number fields, and a picture file shown
// by its name or its size. None keeps a value of its own.

#include <QDateTime>
#include <QFrame>
#include <QStringList>
#include <functional>
#include <optional>

class QCalendarWidget;
class QLabel;

namespace qm::widgets {

class FormNumberField;

// A grey box with the day in the caller's format; a tap opens a calendar on that day.
class FormDateSelector : public QWidget {
    Q_OBJECT
public:
    FormDateSelector(QDateTime date, std::function<QString(const QDateTime&)> formatDate,
                     std::function<void(const QDateTime&)> onChanged, bool enabled = true,
                     QWidget* parent = nullptr);
    QString shownText() const;
    QCalendarWidget* calendar() const { return calendar_; }
    void openCalendar();
    // The calendar's report: a day, or none when the selection was cleared.
    void picked(std::optional<QDate> day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QDateTime date_;
    QString text_;
    bool enabled_;
    std::function<void(const QDateTime&)> onChanged_;
    QCalendarWidget* calendar_ = nullptr;
};

class FormTimeSelector : public QWidget {
    Q_OBJECT
public:
    // The format decides the parts: the hour always, minutes with "m", seconds with "s", a
    // 12-hour hour with "h".
    FormTimeSelector(QDateTime time, std::function<void(const QDateTime&)> onChanged,
                     bool enabled = true, QString format = QStringLiteral("HH:mm:ss"),
                     QWidget* parent = nullptr);

    FormNumberField* hourField() const { return hour_; }
    FormNumberField* minuteField() const { return minute_; }
    FormNumberField* secondField() const { return second_; }

    // The time that an hour entered into the hour field gives, for a time and a format.
    static QDateTime withHour(const QDateTime& time, int entered, bool twelveHour);
    static int shownHour(const QDateTime& time, bool twelveHour);

private:
    void update(std::optional<int> hour, std::optional<int> minute, std::optional<int> second);

    QDateTime time_;
    std::function<void(const QDateTime&)> onChanged_;
    FormNumberField* hour_ = nullptr;
    FormNumberField* minute_ = nullptr;
    FormNumberField* second_ = nullptr;
};

class FormFileSelector : public QFrame {
    Q_OBJECT
public:
    using Picker = std::function<std::optional<std::pair<QByteArray, QString>>()>;

    FormFileSelector(std::optional<QString> file, std::optional<QByteArray> bytes,
                     std::function<void(const QByteArray&, const QString&)> onChanged,
                     std::function<void()> onClear, QWidget* placeholder,
                     QWidget* parent = nullptr);

    // The name shown: the file's name, else "Picture (nKB)" for bytes alone, else empty.
    static QString fileName(const std::optional<QString>& file,
                            const std::optional<QByteArray>& bytes);
    QWidget* clearButton() const { return clear_; }
    // The picture picker a tap opens (the desktop's single-picture picker by default).
    void setPicker(Picker picker) { picker_ = std::move(picker); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Tab reaches the selector; Space or Enter opens the picker as a click does.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void pick();
    std::function<void(const QByteArray&, const QString&)> onChanged_;
    QWidget* clear_ = nullptr;
    Picker picker_;
};

// The date and time patterns the date element offers, in this order.
namespace CustomPickerItem {
QStringList ymdFormatList();
const QStringList& hmsFormatList();
}  // namespace CustomPickerItem

}  // namespace qm::widgets
