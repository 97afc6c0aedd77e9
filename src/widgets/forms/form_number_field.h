#pragma once
// The one numeric input of the forms: a text field with plus and minus buttons, bounded by a
// minimum and a maximum, with a fixed number of decimals and a step. Values are exact
// decimals, so stepping by 0.1 never shows binary noise. Typing reports values inside the
// bounds at once (unless keyboardTracking is off); the end of an edit (Enter or losing focus)
// settles and reports the clamped, formatted value.

#include <QWidget>
#include <functional>
#include <optional>
#include <stdexcept>

#include "foundation/decimal.h"

namespace qm::widgets {

class AppTextField;
class AppButton;

struct FormNumberFieldConfig {
    int decimals = 0;
    QString max;  // numerals, read when the field is made
    QString min;
    double step = 1;
    std::optional<double> initNumber;
    std::optional<QString> initNumberStr;  // shown as it stands (serial numbers "0012")
    bool enabled = true;
    bool supportLeadingZero = false;
    std::function<void(const QString&)> onChangedWithLeadingZero;
    bool removeTrailingZeros = true;
    std::optional<QString> defaultOnParseFailure;
    std::function<void(double)> onChanged;
    // Off: typing reports nothing until the edit ends, and an edit that typed nothing reports
    // nothing. For owners that build themselves anew on every value they are told, which would
    // take the field away from under the caret between two keys.
    bool keyboardTracking = true;
    // Where the text is one of several under a bound on them all (a serial number's start
    // among a label's texts): what the bound leaves free beside the value the owner holds,
    // asked at each edit. Typing may grow the text past the owner's value by at most that;
    // an edit it cuts tells onSharedRoomLimited.
    std::function<qsizetype()> sharedRoom;
    std::function<void()> onSharedRoomLimited;
};

// A bound or default that is not a numeral: a fault of the code that built the field.
class BadNumberFieldBound : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class FormNumberField : public QWidget {
    Q_OBJECT
public:
    // Throws BadNumberFieldBound for a malformed min, max or default.
    explicit FormNumberField(FormNumberFieldConfig config, QWidget* parent = nullptr);
    ~FormNumberField() override;

    // The owner's rebuild: bounds and value again; the text is replaced when the value's text
    // differs from it (a value being typed with focus is kept).
    void setConfig(FormNumberFieldConfig config);
    const FormNumberFieldConfig& config() const { return config_; }

    QString text() const;
    // The value of the current text; none when it is empty or no numeral.
    std::optional<Decimal> currentValue() const;
    AppTextField* field() const { return field_; }
    AppButton* plusButton() const { return plus_; }
    AppButton* minusButton() const { return minus_; }

    // The input filter of the field, for a min and a number of decimals.
    static bool acceptsEdit(const Decimal& min, int decimals, const QString& newText);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readBounds();
    QString initialText() const;
    void onTextChanged(const QString& text);
    void onEditingComplete();
    void setValue(Decimal value, bool ignoreFocus);
    void step(bool up);
    void refreshStepButtons();
    Decimal clamp(const Decimal& value) const;

    FormNumberFieldConfig config_;
    Decimal min_, max_;
    std::optional<Decimal> default_;
    AppTextField* field_ = nullptr;
    AppButton* plus_ = nullptr;
    AppButton* minus_ = nullptr;
    bool hadFocus_ = false;
    qsizetype shownLength_ = 0;  // the field's text as the last edit left it
};

// Fixed text of a double's exact value, then trailing zeros and a bare point dropped when
// asked: 12.50 → "12.5", 3.00 → "3".
QString removeTrailingZeros(const QString& text);

}  // namespace qm::widgets
